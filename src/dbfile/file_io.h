// The one thin layer every file access goes through. Every call says how it
// went as a Status (base/status.h), the system's reason captured where the
// call failed and the file's name with it; errno is read nowhere else. Tests put their own file
// system in its place to count calls and inject faults.
//
// Two roles: a File is a plain record or text file (or a stream read or
// written in order); a PrinterOutput is the printer, written as far as it
// takes without waiting, so that a full one can be watched instead of
// waited for.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "base/status.h"

enum class OpenMode {
  Read,       // existing file, reading
  Write,      // existing file, writing only; not created, not emptied
  ReadWrite,  // existing file, reading and writing
  Create,     // created, or emptied when it exists; writing
  Stream,     // existing file of any kind but a directory (a pipe, a FIFO, a
              // device), reading, waited for as its bytes come
  Output,     // existing file of any kind but a directory, writing where it
              // is (not emptied), waited for: a device, a FIFO, a terminal
};
// Every mode but Stream and Output opens plain files only: a FIFO, a device
// or a directory of that name cannot be opened, and is not waited for.

// What a name leads to, every link followed (info), or the name itself
// (entry: a link is a Link, whatever it leads to).
struct FileInfo {
  enum class Kind { Missing, Regular, Directory, Link, Other };
  Kind kind = Kind::Missing;
  unsigned long device = 0, inode = 0;  // which file it is, however it is named
  unsigned mode = 0;                    // its permission bits
  long size = 0;                        // its bytes, for a regular file
  long links = 0;                       // its names (hard links)
  long long modified = 0;               // when its bytes last changed, in nanoseconds
  // When it was made, in nanoseconds, where the file system says (0 where
  // not): a file made under an inode number another one freed is another.
  long long born = 0;
  bool terminal = false;  // a terminal (of an open file's identity)
  bool same_file(const FileInfo& other) const {
    return kind != Kind::Missing && device == other.device && inode == other.inode &&
           (born == 0 || other.born == 0 || born == other.born);
  }
};

// How a side file is held, and how it goes when a termination signal ends
// the process.
enum class SideFile {
  Removed,  // a file written beside, held by its writer, useless once it is gone
  Held,     // held by its writer as Removed is, and kept: a new record file
  Kept,     // a journal, which the next opener needs; its lock is the record file's
};

// What a handle does with a record file's gate (File::gate).
enum class Gate { Close, Pass };

class File {
 public:
  virtual ~File() = default;  // closes the file if still open
  // Bytes read: fewer only at the end of the file, 0 there.
  virtual Result<long> read(void* buffer, long count) = 0;
  // All count bytes written; a disk that takes only part of them (full) is
  // an error, the part left where it went.
  virtual Status write(const void* buffer, long count) = 0;
  virtual Status seek(long offset) = 0;
  // Moves to the end: the file's size.
  virtual Result<long> seek_end() = 0;
  virtual Status truncate(long size) = 0;
  virtual Status sync() = 0;
  // Has the disk begin writing the bytes at offset, without waiting, so
  // that the sync after finds less to do. Nothing is durable by it; a file
  // that cannot be told so is no failure.
  virtual Status start_writing_out(long /*offset*/, long /*length*/) { return {}; }
  // Waits for the bytes at offset to be written out, then lets the memory
  // that held them go, so that a file far larger than the machine's memory
  // does not crowd out what is still to be read. As above, nothing is
  // durable by it (the disk's own cache may hold them), and a file that
  // cannot do it is no failure.
  virtual Status write_out_and_let_go(long /*offset*/, long /*length*/) { return {}; }
  virtual Status close() = 0;
  // Advisory lock without waiting, exclusive for a writer, shared for a
  // reader: InUse when another program holds it.
  virtual Status lock(bool exclusive) = 0;
  // The gate beside the lock, as SQLite's PENDING lock: a writer that waits
  // closes it (held by this handle, of one opened to write, until it
  // closes), so that no new reader comes in while the readers there
  // finish; a reader passes it before it takes its shared lock, InUse where
  // a writer holds it closed. Ok, and no gate, on a file system without
  // such locks.
  virtual Status gate(Gate how) = 0;
  // The first size bytes mapped for reading and writing (for reading alone,
  // of a file opened to read), shared with the file; released when the
  // file closes.
  virtual Result<char*> map(long size) = 0;
  // Which file this is (device and inode), so that a name can be checked to
  // lead to it still.
  virtual Result<FileInfo> identity() = 0;
  // The name it was opened by; every failure it makes says it.
  virtual const std::string& name() const = 0;
  // Gives a nameless file (FileSystem::create_nameless) the name it was
  // made for, where that name is free; from then on it is a side file of
  // the Removed kind, still held. EEXIST where the name is taken (whatever
  // is there left alone); Invalid where this file system cannot name a file
  // made nameless (its caller copies it into a file made under the name),
  // or where the file has a name already.
  virtual Status link() = 0;
  // Gives this named file one more name, where that name is free (EEXIST
  // where it is taken, whatever is there left alone), never through a link:
  // a record file kept by the name of its old version. The directory is not
  // synced.
  virtual Status link_as(const std::string& other_name) = 0;
};

// Seeks, then reads: bytes read, fewer only at the end of the file.
Result<long> read_at(File& file, long offset, void* into, long count);
// Seeks, then reads all count bytes: a file that ends before them is a
// failed read (ReadFailed, "ends early").
Status read_all_at(File& file, long offset, void* into, long count);
// Seeks, then writes all count bytes.
Status write_at(File& file, long offset, const void* bytes, long count);

// The printer: prn, appended to, which may be a device or a FIFO a spooler
// reads, and is never waited for at its open.
class PrinterOutput {
 public:
  virtual ~PrinterOutput() = default;
  // What it takes now, without waiting: bytes written, 0 when it can take
  // none yet (a printer or a pipe that is full).
  virtual Result<long> write_available(const void* buffer, long count) = 0;
  // Waits up to the time, or until a signal comes, for it to take more:
  // true when it can, false when not yet.
  virtual Result<bool> wait_writable(int milliseconds) = 0;
  virtual Status close() = 0;
};

// Passes every call to another file, so that a wrapper (a test's, a
// benchmark's) overrides only the calls it is about.
class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}
  Result<long> read(void* buffer, long count) override { return inner_->read(buffer, count); }
  Status write(const void* buffer, long count) override { return inner_->write(buffer, count); }
  Status seek(long offset) override { return inner_->seek(offset); }
  Result<long> seek_end() override { return inner_->seek_end(); }
  Status truncate(long size) override { return inner_->truncate(size); }
  Status sync() override { return inner_->sync(); }
  Status close() override { return inner_->close(); }
  Status lock(bool exclusive) override { return inner_->lock(exclusive); }
  Status gate(Gate how) override { return inner_->gate(how); }
  Result<char*> map(long size) override { return inner_->map(size); }
  Result<FileInfo> identity() override { return inner_->identity(); }
  const std::string& name() const override { return inner_->name(); }
  Status link() override { return inner_->link(); }
  Status link_as(const std::string& other_name) override { return inner_->link_as(other_name); }

 protected:
  std::unique_ptr<File> inner_;
};

class ForwardingPrinter : public PrinterOutput {
 public:
  explicit ForwardingPrinter(std::unique_ptr<PrinterOutput> inner) : inner_(std::move(inner)) {}
  Result<long> write_available(const void* buffer, long count) override {
    return inner_->write_available(buffer, count);
  }
  Result<bool> wait_writable(int milliseconds) override {
    return inner_->wait_writable(milliseconds);
  }
  Status close() override { return inner_->close(); }

 protected:
  std::unique_ptr<PrinterOutput> inner_;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual Result<std::unique_ptr<File>> open(const std::string& name, OpenMode mode) = 0;
  // The printer of that name, created when missing.
  virtual Result<std::unique_ptr<PrinterOutput>> open_printer(const std::string& name) = 0;
  // Standard input as a file read as a stream, standard output as one
  // written.
  virtual Result<std::unique_ptr<File>> standard_input() = 0;
  virtual Result<std::unique_ptr<File>> standard_output() = 0;
  // A side file made new for reading and writing where the name is free,
  // never through a link. A name taken by anything (a file, a link, a FIFO,
  // a directory) is left alone and refused (EEXIST, EISDIR): whoever may
  // remove what is there does that first (record_lock.h). A Removed or Held
  // one is held (locked alone, by this handle) from before its name leads
  // to it; until a Removed one is removed or put in place by replace, a
  // termination signal takes it away (see open_files.h).
  virtual Result<std::unique_ptr<File>> create_side_file(const std::string& name,
                                                         SideFile kind) = 0;
  // A file for reading and writing that no name leads to, in the directory
  // of name (which its failures say), held by this handle alone: no other
  // program can find it, take it or wait for it, and it goes with its
  // handle whatever ends the process, unless File::link names it first.
  virtual Result<std::unique_ptr<File>> create_nameless(const std::string& name) = 0;
  // A file beside a database (a journal, NAME.IMP, NAME.CPG), opened Read or
  // ReadWrite as it is named: never through a link, only a plain file, and
  // only one of no other name (a hard link is refused, Invalid). One whose
  // name went as it was opened is not found.
  virtual Result<std::unique_ptr<File>> open_beside(const std::string& name, OpenMode mode) = 0;
  // A directory made new for this user alone (mode 0700), named as
  // pattern says with its last six characters, XXXXXX, made unique: its
  // name. Nobody else can put anything in it, or take anything out.
  virtual Result<std::string> make_private_directory(const std::string& pattern) = 0;
  // Removes an empty directory.
  virtual Status remove_directory(const std::string& name) = 0;
  // What the name leads to.
  virtual FileInfo info(const std::string& name) = 0;
  // What the name is itself: a link is a Link, never followed.
  virtual FileInfo entry(const std::string& name) = 0;
  // The path the name leads to once every link is followed; for a name that
  // leads to nothing yet, its directory's path and its last part.
  virtual std::string resolve(const std::string& name) = 0;
  // Syncs the directory that holds the name, so that its creation or removal
  // is on disk.
  virtual Status sync_directory(const std::string& name) = 0;
  virtual Status remove(const std::string& name) = 0;
  // Whether a file written beside name may be put in its place without
  // breaking anything: name is a plain file, not a link, with one name.
  virtual bool replaceable(const std::string& name) = 0;
  // Puts the file written as temp in the place of name (with name's mode and
  // owner, where there is one), its directory not yet synced: until it is,
  // a power cut may bring the old name back. Any failure leaves name as it
  // was.
  virtual Status rename_over(const std::string& temp, const std::string& name) = 0;
  // The clock a wait for another program's lock is counted by, and its
  // pause between two tries: the system's, through the seam so that a test
  // can let a wait's seconds pass at once.
  virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
  virtual void pause(std::chrono::milliseconds how_long) { std::this_thread::sleep_for(how_long); }
  // rename_over, then the directory synced, so that name is the old file
  // or the new one whatever happens. NotDurable when name is the new file
  // but the directory could not be synced; any other failure leaves name as
  // it was. The two steps go through the seam one by one, so that a test's
  // file system sees each.
  Status replace(const std::string& temp, const std::string& name) {
    if (Status renamed = rename_over(temp, name); !renamed.is_ok()) return renamed;
    Status synced = sync_directory(name);
    if (synced.is_ok()) return synced;
    return Status::error(Status::Code::NotDurable, synced.reason(), synced.file());
  }
};

// Passes every call to another file system (see ForwardingFile).
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}
  Result<std::unique_ptr<File>> open(const std::string& name, OpenMode mode) override {
    return inner_.open(name, mode);
  }
  Result<std::unique_ptr<PrinterOutput>> open_printer(const std::string& name) override {
    return inner_.open_printer(name);
  }
  Result<std::unique_ptr<File>> standard_input() override { return inner_.standard_input(); }
  Result<std::unique_ptr<File>> standard_output() override { return inner_.standard_output(); }
  Result<std::unique_ptr<File>> create_side_file(const std::string& name, SideFile kind) override {
    return inner_.create_side_file(name, kind);
  }
  Result<std::unique_ptr<File>> create_nameless(const std::string& name) override {
    return inner_.create_nameless(name);
  }
  Result<std::unique_ptr<File>> open_beside(const std::string& name, OpenMode mode) override {
    return inner_.open_beside(name, mode);
  }
  Result<std::string> make_private_directory(const std::string& pattern) override {
    return inner_.make_private_directory(pattern);
  }
  Status remove_directory(const std::string& name) override {
    return inner_.remove_directory(name);
  }
  FileInfo info(const std::string& name) override { return inner_.info(name); }
  FileInfo entry(const std::string& name) override { return inner_.entry(name); }
  std::string resolve(const std::string& name) override { return inner_.resolve(name); }
  Status sync_directory(const std::string& name) override { return inner_.sync_directory(name); }
  Status remove(const std::string& name) override { return inner_.remove(name); }
  bool replaceable(const std::string& name) override { return inner_.replaceable(name); }
  Status rename_over(const std::string& temp, const std::string& name) override {
    return inner_.rename_over(temp, name);
  }
  std::chrono::steady_clock::time_point now() override { return inner_.now(); }
  void pause(std::chrono::milliseconds how_long) override { inner_.pause(how_long); }

 protected:
  FileSystem& inner_;
};

// The calls to the system the real file system makes its files with, a seam
// of their own, so that a test can have them answer as other file systems
// do (no O_TMPFILE on NFS and some FUSE ones, no /proc in a container) or
// change what a name is between a look at it and its open.
// A call left null is the system's own.
struct SystemCalls {
  int (*open)(const char* path, int flags, unsigned mode) = nullptr;
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags) = nullptr;
};
// A real file system making its calls through those (tests).
std::unique_ptr<FileSystem> posix_file_system(const SystemCalls& calls);

// The file system every access goes through: the real one unless a test
// has put its own in place. It is one for the process, as the disk is.
FileSystem& file_system();
// Puts another file system in place (tests); nullptr restores the real one.
void set_file_system(FileSystem* fs);
