// The one thin layer every file access goes through. Failures come back as
// -1 (or a null file from open), never as exceptions, and errno is read
// nowhere else; tests put their own file system in its place to count calls
// and inject faults.
#pragma once

#include <memory>
#include <string>

enum class OpenMode {
  Read,       // existing file, reading
  Write,      // existing file, writing only; not created, not emptied
  ReadWrite,  // existing file, reading and writing
  Create,     // created, or emptied when it exists; writing
  Append,     // created when missing; every write goes to the end; may be a
              // device or a FIFO, which is never waited for at its open
  Stream,     // existing file of any kind but a directory (a pipe, a FIFO, a
              // device), reading, waited for as its bytes come
  Output,     // existing file of any kind but a directory, writing where it
              // is (not emptied), waited for: a device, a FIFO, a terminal
};
// Every mode but Append, Stream and Output opens plain files only: a FIFO, a
// device or a directory of that name cannot be opened, and is not waited for.

// What a name leads to, every link followed (info), or the name itself
// (entry: a link is a Link, whatever it leads to).
struct FileInfo {
  enum class Kind { Missing, Regular, Directory, Link, Other };
  Kind kind = Kind::Missing;
  unsigned long device = 0, inode = 0;  // which file it is, however it is named
  unsigned mode = 0;                    // its permission bits
  bool same_file(const FileInfo& other) const {
    return kind != Kind::Missing && device == other.device && inode == other.inode;
  }
};

// How a side file goes when a termination signal ends the process.
enum class SideFile {
  Removed,  // a file written beside, useless once its writer is gone
  Kept,     // a journal, which the next opener needs
};

class File {
 public:
  virtual ~File() = default;  // closes the file if still open
  // Bytes read (fewer at the end of the file, 0 there), or -1.
  virtual long read(void* buffer, long count) = 0;
  // Bytes written (fewer when the disk is full), or -1 when none could be.
  virtual long write(const void* buffer, long count) = 0;
  // What the file takes now, without waiting: bytes written, 0 when it can
  // take none yet (a printer or a pipe that is full), or -1.
  virtual long write_available(const void* buffer, long count) = 0;
  // Waits up to the time, or until a signal comes, for the file to take
  // more: 1 when it can, 0 when not yet, -1 on error.
  virtual int wait_writable(int milliseconds) = 0;
  // The new position, or -1.
  virtual long seek(long offset) = 0;
  // Moves to the end; the file's size, or -1.
  virtual long seek_end() = 0;
  virtual int truncate(long size) = 0;  // 0, or -1
  virtual int sync() = 0;               // 0, or -1
  virtual int close() = 0;              // 0, or -1
  // Advisory lock without waiting, exclusive for a writer, shared for a
  // reader: 0, or -1 when another program holds it.
  virtual int lock(bool exclusive) = 0;
  // The first size bytes mapped for reading and writing, shared with the file;
  // nullptr where the file cannot be mapped. Released when the file closes.
  virtual char* map(long size) = 0;
  // Which file this is (device and inode), so that a name can be checked
  // to lead to it still; Missing kind when that cannot be learnt.
  virtual FileInfo identity() = 0;
};

// Passes every call to another file, so that a wrapper (a test's, a
// benchmark's) overrides only the calls it is about.
class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}
  long read(void* buffer, long count) override { return inner_->read(buffer, count); }
  long write(const void* buffer, long count) override { return inner_->write(buffer, count); }
  long write_available(const void* buffer, long count) override {
    return inner_->write_available(buffer, count);
  }
  int wait_writable(int milliseconds) override { return inner_->wait_writable(milliseconds); }
  long seek(long offset) override { return inner_->seek(offset); }
  long seek_end() override { return inner_->seek_end(); }
  int truncate(long size) override { return inner_->truncate(size); }
  int sync() override { return inner_->sync(); }
  int close() override { return inner_->close(); }
  int lock(bool exclusive) override { return inner_->lock(exclusive); }
  char* map(long size) override { return inner_->map(size); }
  FileInfo identity() override { return inner_->identity(); }

 protected:
  std::unique_ptr<File> inner_;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The open file, or nullptr when it cannot be opened.
  virtual std::unique_ptr<File> open(const std::string& name, OpenMode mode) = 0;
  // Standard input as a file read as a stream, standard output as one
  // written; nullptr when closed.
  virtual std::unique_ptr<File> standard_input() = 0;
  virtual std::unique_ptr<File> standard_output() = 0;
  // A side file made new for reading and writing: a stale one of that name removed
  // first (a plain file or a link, which is removed, never followed), then
  // the file created where none may be, never through a link. A name that
  // is a FIFO, a device or a directory is left alone and refused. Until it is removed or put in
  // place by replace, remove_side_files() takes it away when it is Removed. nullptr when it cannot
  // be made.
  virtual std::unique_ptr<File> create_side_file(const std::string& name, SideFile kind) = 0;
  // A file beside a database (a journal, NAME.IMP, NAME.CPG), opened Read or
  // ReadWrite as it is named: never through a link, and only a plain file;
  // nullptr otherwise, the reason kept.
  virtual std::unique_ptr<File> open_beside(const std::string& name, OpenMode mode) = 0;
  // What the name leads to.
  virtual FileInfo info(const std::string& name) = 0;
  // What the name is itself: a link is a Link, never followed.
  virtual FileInfo entry(const std::string& name) = 0;
  // The path the name leads to once every link is followed; for a name that
  // leads to nothing yet, its directory's path and its last part.
  virtual std::string resolve(const std::string& name) = 0;
  // Syncs the directory that holds the name, so that its creation or removal
  // is on disk: 0, or -1.
  virtual int sync_directory(const std::string& name) = 0;
  // Removes the file: 0, or -1.
  virtual int remove(const std::string& name) = 0;
  // Whether a file written beside name may be put in its place without
  // breaking anything: name is a plain file, not a link, with one name.
  virtual bool replaceable(const std::string& name) = 0;
  // Puts the file written as temp in the place of name (with name's mode and
  // owner, where there is one), and syncs the directory, so that name is the
  // old file or the new one whatever happens. 0; -1 with name as it was; -2
  // when name is the new file but the directory could not be synced, so
  // that a crash might still bring the old one back.
  virtual int replace(const std::string& temp, const std::string& name) = 0;
};

// Passes every call to another file system (see ForwardingFile).
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}
  std::unique_ptr<File> open(const std::string& name, OpenMode mode) override {
    return inner_.open(name, mode);
  }
  std::unique_ptr<File> standard_input() override { return inner_.standard_input(); }
  std::unique_ptr<File> standard_output() override { return inner_.standard_output(); }
  std::unique_ptr<File> create_side_file(const std::string& name, SideFile kind) override {
    return inner_.create_side_file(name, kind);
  }
  std::unique_ptr<File> open_beside(const std::string& name, OpenMode mode) override {
    return inner_.open_beside(name, mode);
  }
  FileInfo info(const std::string& name) override { return inner_.info(name); }
  FileInfo entry(const std::string& name) override { return inner_.entry(name); }
  std::string resolve(const std::string& name) override { return inner_.resolve(name); }
  int sync_directory(const std::string& name) override { return inner_.sync_directory(name); }
  int remove(const std::string& name) override { return inner_.remove(name); }
  bool replaceable(const std::string& name) override { return inner_.replaceable(name); }
  int replace(const std::string& temp, const std::string& name) override {
    return inner_.replace(temp, name);
  }

 protected:
  FileSystem& inner_;
};

FileSystem& file_system();
// Puts another file system in place (tests); nullptr restores the real one.
void set_file_system(FileSystem* fs);

// Closes every file the real file system has open, on the way out of the
// program after a termination signal.
void close_all_files();

// Removes every side file of the Removed kind made and not yet removed or
// put in place. Safe in a signal handler.
void remove_side_files();
// From now on the side file stays whatever ends the process: a journal
// has come to need it.
void keep_side_file(const std::string& name);

// The system's reason for the latest failure of this layer, for messages
// ("No such file or directory"); note_failure sets it (test doubles).
std::string last_failure();
void note_failure(int error);
