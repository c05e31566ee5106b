/*
 * Gives tests a scripted keyboard and screen, a disk kept in memory, and wrappers around a file
 * system that make one chosen operation go wrong. Handles opened on the memory disk share their
 * bytes through one data object, so what one handle writes another sees. FaultyFileSystem counts
 * calls of a chosen kind and fails the n-th; KillingFileSystem counts operations, ends the process
 * at the n-th, and can first rewrite the real folder to what a power cut would leave. The sweeps
 * repeat a piece of work with n = 1, 2, 3 and so on until a run finishes before its n-th call
 * comes. The file system and the terminal are set for the whole process, so the fixture and the
 * sweeps put them back after use.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/signals.h"
#include "dbfile/database.h"
#include "dbfile/definition_file.h"
#include "dbfile/kept_version.h"
#include "dbfile/record_lock.h"

void ScriptTerminal::present(const Screen& screen) {
  presents++;
  last_presented = screen;
  // Once the watched text has been seen it stays seen: the loop does not run again, even when a
  // later screen no longer shows the text. A match must lie within one row.
  for (int r = 0; r < SCREEN_ROWS && !watch.empty() && !watched_seen; r++)
    watched_seen = screen.row_text(r).find(watch) != std::string::npos;
}

// The hook runs before the queue is looked at, so it may itself add the key that this call
// returns. NO_KEY entries stand for a poll that finds nothing and mean nothing to a blocking wait,
// so they are skipped. An empty script throws, because a real wait would hang the test.
int ScriptTerminal::wait_key() {
  if (on_key_wait) on_key_wait();
  while (!keys.empty() && keys.front() == NO_KEY) keys.pop_front();
  if (keys.empty()) throw ScriptRanDry();
  int key = keys.front();
  keys.pop_front();
  return key;
}

// Takes a key only when the very next one is Ctrl-C; other keys stay queued for wait_key and
// poll_key, so asking this between keys does not disturb the script.
bool ScriptTerminal::interrupt_typed() {
  if (keys.empty() || keys.front() != CTRL_C_KEY) return false;
  keys.pop_front();
  request_termination(SIGINT);
  return true;
}

// A NO_KEY entry is used up and returned as 0, so a script can place a poll that finds nothing
// between two keys. It counts as a key found, and so restarts the count of empty polls.
int ScriptTerminal::poll_key() {
  if (on_key_wait) on_key_wait();
  // A screen that only polls, with nothing left to find, would never end.
  if (keys.empty()) {
    const auto now = std::chrono::steady_clock::now();
    // The time is taken at the first empty poll of a run. Either limit ends the test: the count
    // stops a loop that polls fast, the time one that sleeps between its polls.
    if (empty_polls++ == 0) dry_since = now;
    if (empty_polls > MAX_EMPTY_POLLS || now - dry_since > std::chrono::seconds(MAX_DRY_SECONDS)) {
      std::string shown;
      for (int r = 0; r < SCREEN_ROWS; r++)
        if (const std::string row = last_presented.row_text(r);
            row.find_first_not_of(' ') != std::string::npos)
          shown += "\n  " + std::to_string(r) + ": " + row;
      throw ScriptRanDry("the key script ran dry: " + std::to_string(empty_polls) +
                         " polls found no key, the screen showing" + shown);
    }
    return 0;
  }
  empty_polls = 0;
  int key = keys.front();
  keys.pop_front();
  return key == NO_KEY ? 0 : key;
}

// The screen is kept as it stands at the pause, since the program may draw over it right
// afterwards.
void ScriptTerminal::pause() { paused_screens.push_back(console_screen()); }

namespace {
// The kind defaults to a failed write; callers on the reading side pass ReadFailed, so that code
// which tells the two apart sees the right one.
Status mem_failure(int error, const std::string& name,
                   Status::Code kind = Status::Code::WriteFailed) {
  return Status::from_errno(error, kind, name);
}

// One open handle: its position, rights and lock are its own, while the bytes, version, lock
// counts and gate live in the shared MemFileData. A handle therefore goes on working after its
// name is removed or given to another file, as an open file does on a POSIX system.
class MemFile : public File {
 public:
  MemFile(MemFileSystem& fs, std::string name, std::shared_ptr<MemFileData> data, bool readable,
          bool writable, bool append, bool nameless = false)
      : fs_(fs),
        nameless_(nameless),
        name_(std::move(name)),
        data_(std::move(data)),
        readable_(readable),
        writable_(writable),
        append_(append) {
    fs_.open_count++;
  }
  ~MemFile() override { close().ignore(); }

  Result<long> read(void* buffer, long count) override {
    if (!open_ || !readable_) return mem_failure(EBADF, name_, Status::Code::ReadFailed);
    fs_.reads++;
    long size = static_cast<long>(data_->bytes.size());
    // At or past the end this gives 0 bytes and no error. With 10 bytes in the file and the
    // position at 8, a read of 5 gives 2.
    long n = pos_ >= size ? 0 : std::min(count, size - pos_);
    if (n > 0) std::memcpy(buffer, data_->bytes.data() + pos_, n);
    pos_ += n;
    return n;
  }

  Status write(const void* buffer, long count) override {
    if (!open_ || !writable_) return mem_failure(EBADF, name_);
    fs_.writes++;
    fs_.bytes_written += count;
    // An appending handle goes to the end before each write, so two handles on the same data add
    // after one another and do not overwrite.
    if (append_) pos_ = static_cast<long>(data_->bytes.size());
    // Nothing to write must not stretch the file. Without this return a position beyond the end
    // would also be used as an index into the bytes below, where no byte exists.
    if (count == 0) return {};
    // A write beyond the end fills the gap with zeros: with 4 bytes in the file and the position
    // at 6, writing 3 makes it 9 bytes long, bytes 4 and 5 being zero.
    if (static_cast<long>(data_->bytes.size()) < pos_ + count)
      data_->bytes.resize(pos_ + count, '\0');
    std::memcpy(&data_->bytes[pos_], buffer, count);
    // The version stands in for the modification time in identity() and info(), so two changes
    // within the same clock tick still differ.
    data_->version++;
    pos_ += count;
    return {};
  }

  // A position past the end is accepted and leaves the size alone; a later write does the growing.
  Status seek(long offset) override {
    if (!open_ || offset < 0) return mem_failure(EINVAL, name_, Status::Code::ReadFailed);
    pos_ = offset;
    return {};
  }
  Result<long> seek_end() override {
    if (!open_) return mem_failure(EBADF, name_, Status::Code::ReadFailed);
    return pos_ = static_cast<long>(data_->bytes.size());
  }
  // Works both ways: a larger size adds zeros at the end. The position stays where it was, so a
  // write after a cut can leave a gap that is filled with zeros.
  Status truncate(long size) override {
    if (!open_ || !writable_) return mem_failure(EBADF, name_);
    data_->bytes.resize(size, '\0');
    data_->version++;
    return {};
  }
  Status sync() override { return open_ ? Status() : mem_failure(EBADF, name_); }
  Status close() override {
    // Closing may happen twice, by a call and then by the destructor. The open count falls only
    // the first time, and unlock finds nothing held the second time.
    if (open_) fs_.open_count--;
    unlock();
    if (data_->gate_closed_by == this) data_->gate_closed_by = nullptr;
    open_ = false;
    return {};
  }
  // A gate closed by another handle refuses this one whatever it asks. One closed by this handle
  // stays closed until the handle itself is closed; asking again with another value does not open
  // it.
  Status gate(Gate how) override {
    if (!open_) return mem_failure(EBADF, name_);
    if (data_->gate_closed_by && data_->gate_closed_by != this)
      return mem_failure(EWOULDBLOCK, name_);
    if (how == Gate::Close) data_->gate_closed_by = this;
    return {};
  }
  // As flock: another handle's lock keeps this one from it.
  Status lock(bool exclusive) override {
    if (!open_) return mem_failure(EBADF, name_);
    // This handle's own shared lock is left out of the count, so the sole shared holder may go on
    // to an exclusive lock (1 - 1 = 0 others), while with two shared holders either one is
    // refused.
    const int others_shared = data_->shared - (held_ == Held::Shared ? 1 : 0);
    const bool others_alone = data_->exclusive && held_ != Held::Alone;
    if (others_alone || (exclusive && others_shared > 0)) return mem_failure(EWOULDBLOCK, name_);
    // The old lock is let go only after the checks have passed, so a refused request leaves the
    // handle holding what it held before.
    unlock();
    if (exclusive)
      data_->exclusive = true;
    else
      data_->shared++;
    held_ = exclusive ? Held::Alone : Held::Shared;
    return {};
  }
  Result<char*> map(long) override { return Status::invalid("not mapped"); }
  Result<FileInfo> identity() override {
    FileInfo info;
    info.kind = FileInfo::Kind::Regular;
    // The address of the shared data serves as the inode: two handles, or two names, on the same
    // data compare as one file, and a replaced file gets a different number while the old data is
    // still held.
    info.inode = reinterpret_cast<uintptr_t>(data_.get());
    info.size = static_cast<long>(data_->bytes.size());
    info.modified = data_->version;
    info.links = 0;
    // Counted from the names that lead to this data now, so a nameless file, or one whose name was
    // removed while open, reports 0 links.
    for (const auto& [name, data] : fs_.files) info.links += data == data_;
    info.terminal =
        (name_ == "standard output" && fs_.standard_output_terminal) || fs_.terminals.count(name_);
    return info;
  }
  const std::string& name() const override { return name_; }
  // Gives a nameless file its name. It fails when the name is taken in whatever form and does not
  // replace it; names_nameless set to false plays a disk that cannot do this, so that callers'
  // other way can be tested.
  Status link() override {
    if (!nameless_) return Status::invalid("it has a name already", name_);
    if (!fs_.names_nameless) return Status::invalid("cannot be named here", name_);
    if (fs_.files.count(name_) || fs_.links.count(name_) || fs_.kinds.count(name_))
      return mem_failure(EEXIST, name_);
    fs_.files[name_] = data_;
    nameless_ = false;
    return {};
  }
  // Adds a second name to the same data, so a change made through one name shows under the other.
  // The file must have a name already.
  Status link_as(const std::string& other_name) override {
    if (nameless_) return Status::invalid("it has no name", name_);
    if (fs_.files.count(other_name) || fs_.links.count(other_name) || fs_.kinds.count(other_name))
      return mem_failure(EEXIST, other_name);
    fs_.files[other_name] = data_;
    return {};
  }

 private:
  enum class Held { None, Shared, Alone };
  // Takes back just what this handle added to the shared lock state; the count of shared holders
  // would otherwise go wrong for the other handles.
  void unlock() {
    if (held_ == Held::Shared) data_->shared--;
    if (held_ == Held::Alone) data_->exclusive = false;
    held_ = Held::None;
  }

  MemFileSystem& fs_;
  bool nameless_;
  const std::string name_;
  std::shared_ptr<MemFileData> data_;
  bool readable_, writable_, append_;
  bool open_ = true;
  long pos_ = 0;
  Held held_ = Held::None;
};

// The printer on the in-memory disk: it takes everything at once.
class MemPrinter : public PrinterOutput {
 public:
  explicit MemPrinter(std::unique_ptr<File> file) : file_(std::move(file)) {}
  // The whole count is taken or an error is told, so callers never see a partial write from this
  // printer.
  Result<long> write_available(const void* buffer, long count) override {
    Status written = file_->write(buffer, count);
    if (!written.is_ok()) return written;
    return count;
  }
  Result<bool> wait_writable(int) override { return true; }
  Status close() override { return file_->close(); }

 private:
  std::unique_ptr<File> file_;
};

// Passes calls through, failing the chosen one.
class FaultyFile : public ForwardingFile {
 public:
  FaultyFile(FaultyFileSystem& fs, std::unique_ptr<File> inner)
      : ForwardingFile(std::move(inner)), fs_(fs) {}

  Result<long> read(void* buffer, long count) override {
    // The first half is really read, so the buffer is partly filled and the inner position has
    // moved when the error is told: a read of 100 asks for 50 and then fails. A caller that trusts
    // the buffer after a failure is caught this way.
    if (fs_.should_fail(Fault::ShortRead)) {
      Result<long> n = inner_->read(buffer, count / 2);
      if (!n.is_ok()) return n;
      return mem_failure(EIO, name(), Status::Code::ReadFailed);
    }
    return inner_->read(buffer, count);
  }
  // Half goes out, then the disk is full.
  Status write(const void* buffer, long count) override {
    if (fs_.should_fail(Fault::ShortWrite)) {
      inner_->write(buffer, count / 2).ignore();  // half, then the disk is full
      return mem_failure(ENOSPC, name());
    }
    return inner_->write(buffer, count);
  }
  Status seek(long offset) override {
    return fs_.should_fail(Fault::SeekFails) ? mem_failure(EIO, name(), Status::Code::ReadFailed)
                                             : inner_->seek(offset);
  }
  Result<long> seek_end() override {
    if (fs_.should_fail(Fault::SeekFails))
      return mem_failure(EIO, name(), Status::Code::ReadFailed);
    return inner_->seek_end();
  }
  Status truncate(long size) override {
    return fs_.should_fail(Fault::TruncateFails) ? mem_failure(EIO, name())
                                                 : inner_->truncate(size);
  }
  Status sync() override {
    return fs_.should_fail(Fault::SyncFails) ? mem_failure(EIO, name()) : inner_->sync();
  }
  Status close() override {
    // The inner file is closed even when the failure is to be told, as a close that reports an
    // error still gives up the handle. Without that the count of open files and the locks would be
    // wrong after each injected fault.
    bool fail = fs_.should_fail(Fault::CloseFails);
    Status result = inner_->close();
    return fail ? mem_failure(EIO, name()) : result;
  }
  Status lock(bool exclusive) override {
    return fs_.should_fail(Fault::LockFails) ? mem_failure(EWOULDBLOCK, name())
                                             : inner_->lock(exclusive);
  }
  Result<char*> map(long size) override {
    if (fs_.should_fail(Fault::MapFails))
      return mem_failure(ENOMEM, name(), Status::Code::ReadFailed);
    return inner_->map(size);
  }
  Status link() override {
    // Link, link_as and rename_over count as the same kind of fault, so a sweep of ReplaceFails
    // reaches a new file's taking of its name whichever way the code does it.
    return fs_.should_fail(Fault::ReplaceFails) ? mem_failure(EACCES, name()) : inner_->link();
  }
  Status link_as(const std::string& other_name) override {
    return fs_.should_fail(Fault::ReplaceFails) ? mem_failure(EACCES, other_name)
                                                : inner_->link_as(other_name);
  }

 private:
  FaultyFileSystem& fs_;
};

// The printer's counterpart of FaultyFile. The name is kept here because its errors need one and
// are built without asking the inner printer.
class FaultyPrinter : public ForwardingPrinter {
 public:
  FaultyPrinter(FaultyFileSystem& fs, std::unique_ptr<PrinterOutput> inner, std::string name)
      : ForwardingPrinter(std::move(inner)), fs_(fs), name_(std::move(name)) {}
  // Half goes out, then the printer fails, as a full disk does.
  Result<long> write_available(const void* buffer, long count) override {
    if (fs_.should_fail(Fault::ShortWrite)) {
      inner_->write_available(buffer, count / 2).status().ignore();  // as above
      return mem_failure(ENOSPC, name_);
    }
    return inner_->write_available(buffer, count);
  }
  Result<bool> wait_writable(int milliseconds) override {
    if (fs_.should_fail(Fault::WaitFails)) return mem_failure(EIO, name_);
    return inner_->wait_writable(milliseconds);
  }
  Status close() override {
    bool fail = fs_.should_fail(Fault::CloseFails);
    Status result = inner_->close();
    return fail ? mem_failure(EIO, name_) : result;
  }

 private:
  FaultyFileSystem& fs_;
  const std::string name_;
};

std::unique_ptr<File> mem_file(MemFileSystem& fs, const std::string& name,
                               std::shared_ptr<MemFileData> data, bool readable, bool writable,
                               bool append) {
  return std::make_unique<MemFile>(fs, name, std::move(data), readable, writable, append);
}
}  // namespace

Result<std::unique_ptr<File>> MemFileSystem::open(const std::string& name, OpenMode mode) {
  auto it = files.find(name);
  bool exists = it != files.end();
  // Marked unreadable, a file is refused in whatever mode it is opened, creating included.
  if (exists && it->second->unreadable) return mem_failure(EACCES, name, Status::Code::ReadFailed);
  auto kind = kinds.find(name);
  if (kind != kinds.end()) {
    // A directory opens in no mode; a device or a FIFO only as a stream.
    const bool stream = mode == OpenMode::Stream || mode == OpenMode::Output;
    if (kind->second == FileInfo::Kind::Directory) return mem_failure(EISDIR, name);
    if (!stream) return Status::invalid("not a plain file");
    // What is written to a device or FIFO is kept as a file's bytes under the same name, made at
    // first opening, so that a test can read it back with get().
    if (!exists) it = files.emplace(name, std::make_shared<MemFileData>()).first;
    return mem_file(*this, name, it->second, mode == OpenMode::Stream, mode == OpenMode::Output,
                    true);
  }
  // Only Create makes a missing plain file; the other modes fail with ENOENT, Output among them.
  const bool creates = mode == OpenMode::Create;
  if (!exists && !creates) return mem_failure(ENOENT, name, Status::Code::ReadFailed);
  switch (mode) {
    case OpenMode::Output:
      // Output does not clear what is there: writing starts at position 0 over the old bytes, and
      // whatever lies beyond the new ones stays.
      return mem_file(*this, name, it->second, false, true, false);
    case OpenMode::Read:
    case OpenMode::Stream:
      return mem_file(*this, name, it->second, true, false, false);
    case OpenMode::Write:
    case OpenMode::ReadWrite:
      if (it->second->read_only) return mem_failure(EACCES, name);
      return mem_file(*this, name, it->second, mode == OpenMode::ReadWrite, true, false);
    case OpenMode::Create:
      if (exists && it->second->read_only) return mem_failure(EACCES, name);
      if (!exists) it = files.emplace(name, std::make_shared<MemFileData>()).first;
      // The bytes are cleared in place, not replaced by a new object, so other names and open
      // handles of the same file see it emptied too, as with O_TRUNC.
      it->second->bytes.clear();
      return mem_file(*this, name, it->second, false, true, false);
  }
  return mem_failure(EINVAL, name);
}

// A missing name is made, and writing goes to the end of what is there, so two print jobs to one
// name stand one after the other.
Result<std::unique_ptr<PrinterOutput>> MemFileSystem::open_printer(const std::string& name) {
  auto kind = kinds.find(name);
  if (kind != kinds.end() && kind->second == FileInfo::Kind::Directory)
    return mem_failure(EISDIR, name);
  auto it = files.find(name);
  if (it != files.end() && it->second->read_only) return mem_failure(EACCES, name);
  if (it == files.end()) it = files.emplace(name, std::make_shared<MemFileData>()).first;
  return std::unique_ptr<PrinterOutput>(
      std::make_unique<MemPrinter>(mem_file(*this, name, it->second, false, true, true)));
}

// Each call gives a new appending handle on the same data, so output written through several
// handles collects in order in standard_output_data.
Result<std::unique_ptr<File>> MemFileSystem::standard_output() {
  return mem_file(*this, "standard output", standard_output_data, false, true, true);
}

Result<std::unique_ptr<File>> MemFileSystem::create_side_file(const std::string& name,
                                                              SideFile kind) {
  // The name must be free of devices, links and files alike: nothing already there is opened or
  // emptied, as with O_EXCL.
  if (kinds.count(name))
    return mem_failure(kinds[name] == FileInfo::Kind::Directory ? EISDIR : EEXIST, name);
  if (links.count(name) || files.count(name)) return mem_failure(EEXIST, name);
  auto data = std::make_shared<MemFileData>();
  files[name] = data;
  std::unique_ptr<File> made = mem_file(*this, name, data, true, true, false);
  // A file written beside is held by its writer from its first moment.
  if (kind != SideFile::Kept) {
    EXPECT_TRUE(made->lock(true).is_ok());
  }
  return made;
}

// The name is only remembered for later: no entry appears in files until link() is called, and
// dropping the handle before that leaves no trace on the disk.
Result<std::unique_ptr<File>> MemFileSystem::create_nameless(const std::string& name) {
  std::unique_ptr<File> made = std::make_unique<MemFile>(
      *this, name, std::make_shared<MemFileData>(), true, true, false, true);
  EXPECT_TRUE(made->lock(true).is_ok());
  return made;
}

// A symbolic link is refused and not followed, as O_NOFOLLOW does. A mode other than ReadWrite is
// taken as Read, so this call neither creates nor empties a file.
Result<std::unique_ptr<File>> MemFileSystem::open_beside(const std::string& name, OpenMode mode) {
  if (links.count(name)) return mem_failure(ELOOP, name, Status::Code::ReadFailed);
  if (kinds.count(name)) return Status::invalid("not a plain file");
  return open(name, mode == OpenMode::ReadWrite ? OpenMode::ReadWrite : OpenMode::Read);
}

Result<std::string> MemFileSystem::make_private_directory(const std::string& pattern) {
  // The pattern must end in six placeholder characters, as for mkdtemp. They give way to a
  // six-digit number, so "a-XXXXXX" becomes "a-100001" when the counter goes from 0 to 1, and
  // names are the same from run to run.
  std::string name = pattern.substr(0, pattern.size() - 6);
  name += std::to_string(100000 + ++directories_made);
  directories.insert(name);
  return name;
}

Status MemFileSystem::remove_directory(const std::string& name) {
  if (!directories.count(name)) return mem_failure(ENOENT, name);
  // The slash is part of the prefix, so that a file in "d10/" does not keep "d1" from being
  // removed.
  for (const auto& [file, data] : files)
    if (file.rfind(name + "/", 0) == 0) return mem_failure(ENOTEMPTY, name);
  directories.erase(name);
  return {};
}

Status MemFileSystem::remove(const std::string& name) {
  links.erase(name);
  kinds.erase(name);
  return files.erase(name) ? Status() : mem_failure(ENOENT, name);
}

// As lstat to info's stat: a link is reported as a link, with an inode made from its own name.
// Names that are not links go on to info().
FileInfo MemFileSystem::entry(const std::string& name) {
  if (!links.count(name)) return info(name);
  FileInfo link;
  link.kind = FileInfo::Kind::Link;
  link.inode = std::hash<std::string>()(name);
  return link;
}

FileInfo MemFileSystem::info(const std::string& name) {
  FileInfo info;
  auto kind = kinds.find(name);
  if (kind != kinds.end()) {
    info.kind = kind->second;
    info.inode = std::hash<std::string>()(name);
    return info;
  }
  auto it = files.find(name);
  // A missing name gives a FileInfo with its default values and no error, so callers tell by its
  // kind that nothing is there.
  if (it == files.end()) return info;
  info.kind = FileInfo::Kind::Regular;
  // Names that share their bytes are one file.
  info.inode = reinterpret_cast<uintptr_t>(it->second.get());
  info.mode = 0644;
  info.size = static_cast<long>(it->second->bytes.size());
  info.modified = it->second->version;
  info.links = 0;
  for (const auto& [other, data] : files) info.links += data == it->second;
  return info;
}

// Each call copies standard_input_bytes anew, so the input starts from the beginning for each
// reader.
Result<std::unique_ptr<File>> MemFileSystem::standard_input() {
  auto data = std::make_shared<MemFileData>();
  data->bytes = standard_input_bytes;
  return mem_file(*this, "standard input", data, true, false, false);
}

Status MemFileSystem::rename_over(const std::string& temp, const std::string& name) {
  auto it = files.find(temp);
  if (it == files.end()) return mem_failure(ENOENT, name);
  // A link standing at the name is itself replaced; what it points to is not touched. The data
  // object moves along with its inode and its locks, while handles open on the replaced file keep
  // its old bytes.
  links.erase(name);
  files[name] = it->second;
  files.erase(it);
  return {};
}

void MemFileSystem::put(const std::string& name, const std::string& bytes) {
  // A new data object is made even for a name that exists, so the file counts as replaced: its
  // inode differs, and handles already open, or other names of the old file, keep the old bytes.
  auto data = std::make_shared<MemFileData>();
  data->bytes = bytes;
  files[name] = data;
}

// A missing file and an empty one both give an empty string; a test that must tell them apart has
// to look at files or info().
std::string MemFileSystem::get(const std::string& name) const {
  auto it = files.find(name);
  return it == files.end() ? std::string() : it->second->bytes;
}

// Only calls of the chosen kind are counted, across all the wrapped files together, and exactly
// one fails. With the third ShortWrite chosen, writes 1 and 2 pass, the third fails and sets
// injected, and the fourth passes again, so recovery code can be seen working.
bool FaultyFileSystem::should_fail(Fault kind) {
  if (kind != fault_) return false;
  if (++calls != fail_at_) return false;
  injected = true;
  return true;
}

namespace {
// A failure of the inner file system itself is handed on as it is and does not count as injected.
Result<std::unique_ptr<File>> faulty(FaultyFileSystem& fs, Result<std::unique_ptr<File>> inner) {
  if (!inner.is_ok()) return inner;
  return std::unique_ptr<File>(std::make_unique<FaultyFile>(fs, std::move(*inner)));
}
}  // namespace

Result<std::unique_ptr<File>> FaultyFileSystem::open(const std::string& name, OpenMode mode) {
  // A file whose name does not contain this text is returned unwrapped, so neither its opening nor
  // its later reads and writes are counted, and n refers to the files under test alone.
  if (name.find(only) == std::string::npos) return inner_.open(name, mode);
  if (should_fail(Fault::OpenFails)) return mem_failure(EACCES, name, Status::Code::ReadFailed);
  return faulty(*this, inner_.open(name, mode));
}

Result<std::unique_ptr<PrinterOutput>> FaultyFileSystem::open_printer(const std::string& name) {
  if (name.find(only) == std::string::npos) return inner_.open_printer(name);
  if (should_fail(Fault::OpenFails)) return mem_failure(EACCES, name);
  Result<std::unique_ptr<PrinterOutput>> inner = inner_.open_printer(name);
  if (!inner.is_ok()) return inner;
  return std::unique_ptr<PrinterOutput>(
      std::make_unique<FaultyPrinter>(*this, std::move(*inner), name));
}

Result<std::unique_ptr<File>> FaultyFileSystem::standard_input() {
  // Standard input has no file name that could match, so it takes part in the faults only when no
  // name was chosen.
  if (!only.empty()) return inner_.standard_input();
  if (should_fail(Fault::OpenFails))
    return mem_failure(EBADF, "standard input", Status::Code::ReadFailed);
  return faulty(*this, inner_.standard_input());
}

Result<std::unique_ptr<File>> FaultyFileSystem::create_side_file(const std::string& name,
                                                                 SideFile kind) {
  if (name.find(only) == std::string::npos) return inner_.create_side_file(name, kind);
  if (should_fail(Fault::OpenFails)) return mem_failure(EACCES, name);
  return faulty(*this, inner_.create_side_file(name, kind));
}

Result<std::unique_ptr<File>> FaultyFileSystem::create_nameless(const std::string& name) {
  if (name.find(only) == std::string::npos) return inner_.create_nameless(name);
  if (should_fail(Fault::OpenFails)) return mem_failure(EACCES, name);
  return faulty(*this, inner_.create_nameless(name));
}

Result<std::unique_ptr<File>> FaultyFileSystem::open_beside(const std::string& name,
                                                            OpenMode mode) {
  if (name.find(only) == std::string::npos) return inner_.open_beside(name, mode);
  if (should_fail(Fault::OpenFails)) return mem_failure(EACCES, name, Status::Code::ReadFailed);
  return faulty(*this, inner_.open_beside(name, mode));
}

Status FaultyFileSystem::sync_directory(const std::string& name) {
  // The name is asked first on purpose: should_fail counts each time it is called, so asking it
  // first would count calls for files that are not under test.
  if (name.find(only) != std::string::npos && should_fail(Fault::DirectorySyncFails))
    return mem_failure(EIO, name);
  return inner_.sync_directory(name);
}

Status FaultyFileSystem::remove(const std::string& name) {
  if (name.find(only) != std::string::npos && should_fail(Fault::RemoveFails))
    return mem_failure(EACCES, name);
  return inner_.remove(name);
}

Status FaultyFileSystem::rename_over(const std::string& temp, const std::string& name) {
  // The final name decides whether the rename is counted, not the temporary one.
  if (name.find(only) != std::string::npos && should_fail(Fault::ReplaceFails))
    return mem_failure(EACCES, name);
  return inner_.rename_over(temp, name);
}

namespace {
// A file whose close (or end) gives the other program its turn.
class ClosedForAnother : public ForwardingFile {
 public:
  // The name comes from the member inner_, which the base has already taken over; the parameter
  // has been moved from and is empty by then. It is copied because the destructor needs it after
  // the inner file is gone.
  ClosedForAnother(std::unique_ptr<File> inner, TakesTheNameAtClose& fs)
      : ForwardingFile(std::move(inner)), fs_(fs), name_(inner_->name()) {}
  ~ClosedForAnother() override {
    if (closed_) return;
    // The inner file must go first: its lock would still be held otherwise, and take() would leave
    // the name alone.
    inner_.reset();
    fs_.take(name_);
  }
  Status close() override {
    Status closed = inner_->close();
    // The other program gets one turn, at the first close; a second close, or the destructor after
    // it, must not take the name again.
    if (!closed_) fs_.take(name_);
    closed_ = true;
    return closed;
  }

 private:
  TakesTheNameAtClose& fs_;
  const std::string name_;
  bool closed_ = false;
};
}  // namespace

// Wraps just the files whose names are being watched; others, and failures, pass through
// unchanged.
Result<std::unique_ptr<File>> TakesTheNameAtClose::watched(Result<std::unique_ptr<File>> file) {
  if (!file.is_ok() || !names_.count((*file)->name())) return file;
  return std::unique_ptr<File>(std::make_unique<ClosedForAnother>(std::move(*file), *this));
}

Result<std::unique_ptr<File>> TakesTheNameAtClose::create_side_file(const std::string& name,
                                                                    SideFile kind) {
  return watched(inner_.create_side_file(name, kind));
}

Result<std::unique_ptr<File>> TakesTheNameAtClose::create_nameless(const std::string& name) {
  return watched(inner_.create_nameless(name));
}

// Plays another program that keeps to the locks: it removes the file only if it can lock it, and
// then makes its own under that name. A link is not followed and a FIFO does not block it.
void TakesTheNameAtClose::take(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(name.c_str());
    ::close(fd);
  }
  // O_EXCL succeeds only when the name is free. While someone holds the lock the name was not
  // removed above, so this fails and the turn is not counted in taken.
  const int made = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (made < 0) return;
  EXPECT_EQ(::write(made, "theirs", 6), 6);
  ::close(made);
  taken++;
}

const char* fault_name(Fault fault) {
  switch (fault) {
    case Fault::None:
      return "no fault";
    case Fault::OpenFails:
      return "open fails";
    case Fault::ShortRead:
      return "short read";
    case Fault::ShortWrite:
      return "short write";
    case Fault::WaitFails:
      return "wait fails";
    case Fault::SeekFails:
      return "seek fails";
    case Fault::TruncateFails:
      return "truncate fails";
    case Fault::SyncFails:
      return "sync fails";
    case Fault::CloseFails:
      return "close fails";
    case Fault::LockFails:
      return "lock fails";
    case Fault::MapFails:
      return "map fails";
    case Fault::RemoveFails:
      return "remove fails";
    case Fault::ReplaceFails:
      return "replace fails";
    case Fault::DirectorySyncFails:
      return "directory sync fails";
  }
  return "?";
}

const std::vector<Fault> FILE_FAULTS = {Fault::OpenFails, Fault::ShortRead,  Fault::ShortWrite,
                                        Fault::SeekFails, Fault::CloseFails, Fault::SyncFails};
// A sweep over this list tries only the kinds that stand in it, so a new Fault value has to be
// added here, and to fault_name for a readable trace.
const std::vector<Fault> ALL_FAULTS = {
    Fault::OpenFails,         Fault::ShortRead,     Fault::ShortWrite,  Fault::WaitFails,
    Fault::SeekFails,         Fault::TruncateFails, Fault::SyncFails,   Fault::CloseFails,
    Fault::LockFails,         Fault::MapFails,      Fault::RemoveFails, Fault::ReplaceFails,
    Fault::DirectorySyncFails};

// Work that makes 3 writes is run four times for ShortWrite: writes 1, 2 and 3 fail in turn, the
// fourth run meets no fault and ends that kind, and 3 is added to the result. The work must make
// the same calls each time for every place to be reached.
long sweep_faults(const FaultSweep& sweep) {
  FileSystem& before = file_system();
  long injected = 0;
  for (Fault kind : sweep.kinds) {
    for (long n = 1;; n++) {
      SCOPED_TRACE(std::string(fault_name(kind)) + " at " + std::to_string(n));
      sweep.reset();
      FaultyFileSystem faulty(before);
      faulty.only = sweep.only;
      faulty.fail_at(n, kind);
      set_file_system(&faulty);
      sweep.run();
      // The former file system is put back before the check, so that the check's own reads are
      // neither counted nor failed, and before the faulty one goes out of scope.
      set_file_system(&before);
      // A run without a fault shows that n has passed the last call of this kind. It is not handed
      // to check, which is asked only about failures.
      if (!faulty.injected) break;
      injected++;
      sweep.check(kind, n);
    }
  }
  return injected;
}

// The console screen is shared by the whole process, so what an earlier test drew has to be wiped
// before this one starts.
void ScreenTest::SetUp() {
  console_screen() = Screen();
  set_terminal(&term);
  set_file_system(&fs);
}

// The terminal and the file system are members of the fixture and end with it, so the process must
// stop pointing at them here.
void ScreenTest::TearDown() {
  set_file_system(nullptr);
  set_terminal(nullptr);
}

void ScreenTest::type(const std::string& text) {
  // A carriage return becomes the Enter key. Other bytes go through unsigned char, since a letter
  // above 127 would become a negative key code where char is signed.
  for (char c : text) {
    if (c == '\r')
      term.keys.push_back(KEY_ENTER);
    else
      term.keys.push_back(static_cast<unsigned char>(c));
  }
}

void ScreenTest::press(int key, int times) {
  for (int i = 0; i < times; i++) term.keys.push_back(key);
}

std::string ScreenTest::row(int r) const { return console_screen().row_text(r); }

static std::string as_picture(const Screen& screen) {
  std::string text;
  for (int r = 0; r < SCREEN_ROWS; r++) {
    std::string line = screen.row_text(r);
    // On a row of spaces find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased. Empty rows at the bottom are then dropped: "AB", an empty row, "CD" and blanks below
    // give "AB\n\nCD\n", and a blank screen gives an empty text.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  while (text.size() >= 2 && text[text.size() - 2] == '\n') text.pop_back();
  return text == "\n" ? "" : text;
}

std::string ScreenTest::picture(const Screen& shown) const { return as_picture(shown); }

void ScreenTest::expect_picture(const char* expected, const Screen& shown) const {
  std::string want = expected;
  // One leading newline is dropped, so that a raw string can open on its own line and the picture
  // begin at the left margin below it.
  if (!want.empty() && want[0] == '\n') want.erase(0, 1);
  EXPECT_EQ(picture(shown), want);
}

std::string ScreenTest::text_at(int r, int c, int length) const {
  return console_screen().text(r, c, length);
}

// The reason for a failure is lost here; the caller gets a null pointer and has to test it before
// use.
std::unique_ptr<File> opened(Result<std::unique_ptr<File>> file) {
  return file.is_ok() ? std::move(*file) : nullptr;
}

std::string definition_bytes(const std::vector<std::pair<std::string, int>>& fields) {
  std::vector<StoredField> stored;
  for (const auto& [name, width] : fields)
    stored.push_back(stored_field(name, std::to_string(width)));
  return encode_definition_file(stored);
}

// The records are stored exactly as given, with no check against the widths, so a test can also
// make a database whose data does not fit its definition.
void ScreenTest::make_database(const std::string& name,
                               const std::vector<std::pair<std::string, int>>& fields,
                               const std::string& records) {
  fs.put(name + ".FLD", definition_bytes(fields));
  fs.put(name + ".DBS", records);
}

TempDir::TempDir() {
  // Has to be a writable array, since mkdtemp puts the chosen name in place of the X's.
  char name[] = "/tmp/quartole-test-XXXXXX";
  path = mkdtemp(name);
  char cwd[4096];
  previous = getcwd(cwd, sizeof cwd) ? cwd : "/";
  // The whole process moves into the folder, so plain relative names in the code under test land
  // there. The folder left is remembered for the destructor.
  if (chdir(path.c_str()) != 0) throw std::runtime_error("cannot enter " + path);
}

TempDir::~TempDir() {
  // The process has to be out of the folder before it is deleted; when it cannot get out, nothing
  // is deleted.
  if (chdir(previous.c_str()) != 0) return;
  // A folder left behind is only litter in /tmp.
  if (std::system(("rm -rf '" + path + "'").c_str()) != 0) return;
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path + "/" + name, std::ios::binary) << bytes;
}

// Goes to the current folder, where write() goes to this object's path. The two are the same as
// long as nothing has changed the folder since the constructor.
void TempDir::put(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string TempDir::read(const std::string& name) const {
  std::stringstream all;
  all << std::ifstream(path + "/" + name, std::ios::binary).rdbuf();
  return all.str();
}

void TempDir::write_outside() const {
  write("outside", "keep");
  chmod((path + "/outside").c_str(), 0600);
}

void TempDir::expect_outside_untouched() const {
  // Both the bytes and the mode are checked, since code that follows a link out of its place may
  // change the permissions without writing to the file.
  EXPECT_EQ(read("outside"), "keep");
  struct stat st;
  ASSERT_EQ(stat((path + "/outside").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

OnOneCore::OnOneCore() {
  if (sched_getaffinity(0, sizeof before_, &before_) != 0) throw std::runtime_error("no affinity");
  // The first core this thread may use is searched for, since core 0 need not be in its set.
  // Threads started afterwards inherit the restriction, which is how both sides of a helper thread
  // come to share one core.
  int first = 0;
  while (!CPU_ISSET(first, &before_)) first++;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0)
    throw std::runtime_error("cannot keep to one core");
}

OnOneCore::~OnOneCore() { sched_setaffinity(0, sizeof before_, &before_); }

InEnvironment::InEnvironment(const char* name, const char* value)
    : name_(name), was_set_(getenv(name) != nullptr) {
  // The old value is copied before setenv, which may make the pointer that getenv returned
  // invalid. Whether it was set is kept apart, because a variable set to nothing and an unset one
  // have to be restored differently.
  if (was_set_) before_ = getenv(name);
  setenv(name, value, 1);
}

InEnvironment::~InEnvironment() {
  if (was_set_)
    setenv(name_.c_str(), before_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

InLocale::InLocale(const char* name) {
  // setlocale returns null when the machine lacks the locale and leaves the old one in force;
  // going on would test the wrong one, so this throws.
  if (std::setlocale(LC_CTYPE, name) == nullptr)
    throw std::runtime_error(std::string("no locale ") + name + " here");
}

// Goes back to "C", where a program starts, and not to whatever was set before, so one of these
// inside another does not bring the outer one back.
InLocale::~InLocale() { std::setlocale(LC_CTYPE, "C"); }

namespace {
// Reads the real disk past the killing file system, so it is not counted as an operation. A
// missing file gives an empty string.
std::string disk_bytes(const std::string& name) {
  std::stringstream all;
  all << std::ifstream(name, std::ios::binary).rdbuf();
  return all.str();
}

// A file nameless until it is linked: what it holds is on disk under no
// name, so that only whether it was synced since its last change counts.
class KilledFile : public ForwardingFile {
 public:
  KilledFile(std::unique_ptr<File> inner, KillingFileSystem& fs, std::string name,
             bool nameless = false)
      : ForwardingFile(std::move(inner)), fs_(fs), name_(std::move(name)), nameless_(nameless) {}
  // Each changing call asks step() first and acts after it, so a process killed at operation n has
  // done the n - 1 before it and nothing of the n-th, save for a torn write.
  Status write(const void* b, long n) override {
    if (nameless_) {
      fs_.step();
      unsynced_ = true;
      return inner_->write(b, n);
    }
    if (fs_.tears_next()) {
      // The power goes half-way through the write.
      fs_.changed(name_);
      // The half that was written is recorded as synced, so that the power cut in the step below
      // does not take it back and the file is left with a half-finished write.
      if (inner_->write(b, n / 2).is_ok()) fs_.synced(name_);
    }
    fs_.step();
    // Must come before the write: for a file not yet known it reads the disk to learn the durable
    // bytes, and afterwards it would take the new, unsynced bytes for them.
    fs_.changed(name_);
    Status written = inner_->write(b, n);
    // Recorded at the offset where the write began, before at_ moves on; mixed_bytes replays the
    // write at that place.
    if (written.is_ok()) fs_.wrote(name_, at_, b, n);
    at_ += n;
    return written;
  }
  // Reading moves the file's offset too. Left out of at_, it would make the next write be replayed
  // at the wrong place.
  Result<long> read(void* b, long n) override {
    Result<long> got = inner_->read(b, n);
    if (got.is_ok()) at_ += *got;
    return got;
  }
  Status seek(long offset) override {
    at_ = offset;
    return inner_->seek(offset);
  }
  Result<long> seek_end() override {
    Result<long> end = inner_->seek_end();
    if (end.is_ok()) at_ = *end;
    return end;
  }
  Status truncate(long size) override {
    fs_.step();
    if (nameless_)
      unsynced_ = true;
    else
      fs_.changed(name_);
    Status cut = inner_->truncate(size);
    if (cut.is_ok() && !nameless_) fs_.truncated(name_, size);
    return cut;
  }
  // The disk that counts is the one the file system models: the real one
  // never loses its power, so a real sync would only cost the sweep time
  // (and on a busy machine, much of it).
  Status sync() override {
    fs_.step();
    if (nameless_)
      unsynced_ = false;
    else
      fs_.file_synced(name_);
    return Status();
  }
  // Writes through a mapping cannot be seen here, so the file is marked as changed in an unknown
  // way, and a cut brings back its last synced bytes. Without mapping allowed, the caller has to
  // manage with plain writes.
  Result<char*> map(long size) override {
    if (!fs_.mapped()) return Status::invalid("not mapped");
    if (nameless_)
      unsynced_ = true;
    else
      fs_.truncated(name_, -1);  // changed through the mapping from now on
    return inner_->map(size);
  }
  Status link() override {
    fs_.step();
    Status linked = inner_->link();
    // From here on the file is followed under its name like the others; whether it was synced
    // before it was linked decides what a power cut leaves of it.
    if (linked.is_ok() && nameless_) {
      fs_.linked(name_, !unsynced_);
      nameless_ = false;
    }
    return linked;
  }
  Status link_as(const std::string& other_name) override {
    fs_.step();
    Status linked = inner_->link_as(other_name);
    if (linked.is_ok()) fs_.linked_as(name_, other_name);
    return linked;
  }

 private:
  KillingFileSystem& fs_;
  std::string name_;
  bool nameless_;
  bool unsynced_ = false;
  long at_ = 0;  // the file's offset, as the kernel has it
};

class KilledPrinter : public ForwardingPrinter {
 public:
  KilledPrinter(std::unique_ptr<PrinterOutput> inner, KillingFileSystem& fs)
      : ForwardingPrinter(std::move(inner)), fs_(fs) {}
  Result<long> write_available(const void* b, long n) override {
    // Each write to the printer can be the last, but it is not entered in the model: what a
    // printer has been sent is not undone by a power cut.
    fs_.step();
    return inner_->write_available(b, n);
  }

 private:
  KillingFileSystem& fs_;
};
}  // namespace

void KillingFileSystem::step() {
  // Starting at 1, the first call ends the process; starting at -1, the count only moves away from
  // 0 and no call does. That is how a run is left to finish before its power cut.
  if (--left_ != 0) return;
  if (power_cut_) power_cut();
  // Leaves at once, with no destructors and no flushing, as a killed process would. The sweep
  // takes status 9 to mean killed, so the work itself must not return 9.
  _exit(9);
}

void KillingFileSystem::wrote(const std::string& name, long offset, const void* bytes, long count) {
  Durable& durable = files_[name];
  // The bytes are copied, because the caller's buffer may have been used again by the time a cut
  // replays the write.
  durable.since.push_back({offset, std::string(static_cast<const char*>(bytes), count), false});
}

void KillingFileSystem::truncated(const std::string& name, long size) {
  // Called first so that the flag below, or the entry added to since, belongs to a file whose
  // durable bytes are already recorded. A size of -1 is the sign from map() and cuts nothing.
  changed(name);
  Durable& durable = files_[name];
  if (size < 0)
    durable.mapped = true;
  else
    durable.since.push_back({size, "", true});
}

std::string KillingFileSystem::mixed_bytes(const Durable& durable, std::mt19937& pick) const {
  // Which bytes changed through the mapping is not known, so no mixture can be made and the last
  // synced bytes stand for the file.
  if (durable.mapped) return durable.bytes;
  std::string bytes = durable.bytes;
  for (const Change& change : durable.since) {
    // Each change since the last sync gets its own fate, so a later write may survive an earlier
    // one that is lost. For a write: 0 lost, 1 whole, 2 cut at a 512-byte boundary, 3 at a
    // 4096-byte one, 4 the size alone. A truncation takes effect for 1 and 3.
    const unsigned fate = pick() % 5;
    if (change.truncation) {
      if (fate % 2) bytes.resize(static_cast<size_t>(change.offset), '\0');
      continue;
    }
    const long end = change.offset + static_cast<long>(change.bytes.size());
    long kept = 0;  // the bytes of the write that reached the disk
    if (fate == 1) kept = static_cast<long>(change.bytes.size());
    if (fate == 2 || fate == 3) {
      const long boundary = fate == 2 ? 512 : 4096;
      // Keeps the write up to the last boundary before its end. 1000 bytes at offset 1000 end at
      // 2000: 1999 / 512 * 512 = 1536, so 536 bytes are kept, while with 4096 the boundary is 0
      // and nothing is. Using end - 1 means a write that ends exactly on a boundary still loses
      // its last block.
      kept = std::max(0L, (end - 1) / boundary * boundary - change.offset);
    }
    if (fate == 4 && end > static_cast<long>(bytes.size())) {
      bytes.resize(static_cast<size_t>(end), '\0');  // its size, not its bytes
      continue;
    }
    if (kept == 0) continue;
    // When an earlier write was lost, this one may begin beyond the end; the gap shows as zeros,
    // as a hole in a file does.
    if (static_cast<long>(bytes.size()) < change.offset + kept)
      bytes.resize(static_cast<size_t>(change.offset + kept), '\0');
    bytes.replace(static_cast<size_t>(change.offset), static_cast<size_t>(kept), change.bytes, 0,
                  static_cast<size_t>(kept));
  }
  return bytes;
}

// Rewrites the real folder to what would be found after the power failed now. A mixed cut gives
// each changed file a random blend of its unsynced changes; the others fall back to synced bytes,
// with every name kept or with the unsynced names undone.
void KillingFileSystem::power_cut() {
  if (mixed_) {
    // Seeded from the operation and the sample, so that a failure can be run again with the same
    // picks.
    std::mt19937 pick(mixed_);
    for (const auto& [name, durable] : files_) {
      // A name made since keeps its bytes only where the cut keeps the name.
      if (!durable.changed || (made_.count(name) && !prefix_)) continue;
      std::ofstream(name, std::ios::binary | std::ios::trunc) << mixed_bytes(durable, pick);
    }
    // The blends are on disk now. With the marks still set, the loop at the end would write the
    // synced bytes over them when only the names are left to undo.
    for (auto& [name, durable] : files_) durable.changed = false;
    if (prefix_) {
      // Keeps a random number of the name changes, from 0 up to changes_ itself, always the oldest
      // ones, so the folder is one it really passed through.
      keep_changes_up_to(changes_ > 0 ? static_cast<long>(pick() % (changes_ + 1)) : 0);
      return;
    }
    mixed_ = 0;  // the names as the last sync left them, as below
  }
  if (names_ == Names::AllKept) {
    // Every name as it is now; of the bytes only what was synced, a file's
    // size as it is, the part beyond its synced bytes zeros.
    for (const auto& [name, durable] : files_) {
      if (!durable.changed) continue;
      struct stat st;
      // A name no longer there is skipped, since opening it for writing below would bring it back.
      if (lstat(name.c_str(), &st) != 0) continue;
      std::string bytes = durable.bytes;
      // With 100 bytes synced and a size of 150 now, the file keeps its 100 and gets 50 zeros; cut
      // to 60 since, it shows the first 60 synced bytes.
      bytes.resize(static_cast<size_t>(st.st_size), '\0');
      std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
    }
    // No rename is undone in this mode, so the extra links kept for undoing would just be left
    // lying in the folder.
    for (const Before& before : unsynced_)
      if (!before.kept_at.empty()) unlink(before.kept_at.c_str());
    return;
  }
  // What no sync put on disk is not there: the bytes, then the names.
  for (const auto& [name, durable] : files_) {
    if (!durable.changed || made_.count(name)) continue;
    std::ofstream(name, std::ios::binary | std::ios::trunc) << durable.bytes;
  }
  // Names go back after the bytes: files_ is keyed by the names as they are now, and after the
  // renames are undone the same name may lead to another file.
  keep_changes_up_to(0);
}

// A file not in the table has not been changed through this file system, so what is on disk counts
// as synced.
std::string KillingFileSystem::durable_bytes(const std::string& name) {
  auto it = files_.find(name);
  return it != files_.end() ? it->second.bytes : disk_bytes(name);
}

void KillingFileSystem::synced(const std::string& name) {
  Durable& durable = files_[name];
  durable.bytes = disk_bytes(name);
  durable.changed = false;
  durable.since.clear();
  durable.mapped = false;
}

// Under OwnKept a file's sync also puts its newly made name on disk, as some file systems do.
// Otherwise the name waits for sync_directory.
void KillingFileSystem::file_synced(const std::string& name) {
  synced(name);
  if (names_ == Names::OwnKept) made_.erase(name);
}

void KillingFileSystem::changed(const std::string& name) {
  // Only the first change reads the disk; on later ones the durable bytes are already known, and
  // the disk holds unsynced ones.
  auto [it, fresh] = files_.try_emplace(name);
  if (fresh) it->second.bytes = disk_bytes(name);
  it->second.changed = true;
}

Result<std::unique_ptr<File>> KillingFileSystem::open(const std::string& name, OpenMode mode) {
  const bool creates = mode == OpenMode::Create;
  // Asked before the inner open, which may itself make the file; afterwards a new name could not
  // be told from an old one.
  const bool existed = access(name.c_str(), F_OK) == 0;
  if (creates) step();
  if (mode != OpenMode::Read && mode != OpenMode::Stream && !files_.count(name)) {
    // Read before the inner open, since Create empties the file there and the bytes a cut must
    // bring back would be gone.
    files_[name].bytes = disk_bytes(name);
    if (!existed) made(name);
  }
  Result<std::unique_ptr<File>> file = inner_.open(name, mode);
  if (!file.is_ok()) return file;
  // The emptying is itself an unsynced change: a cut before the first sync brings the old bytes
  // back.
  if (creates) changed(name);
  return std::unique_ptr<File>(std::make_unique<KilledFile>(std::move(*file), *this, name));
}

Result<std::unique_ptr<PrinterOutput>> KillingFileSystem::open_printer(const std::string& name) {
  step();
  Result<std::unique_ptr<PrinterOutput>> printer = inner_.open_printer(name);
  if (!printer.is_ok()) return printer;
  return std::unique_ptr<PrinterOutput>(
      std::make_unique<KilledPrinter>(std::move(*printer), *this));
}

Result<std::unique_ptr<File>> KillingFileSystem::create_side_file(const std::string& name,
                                                                  SideFile kind) {
  step();
  Result<std::unique_ptr<File>> file = inner_.create_side_file(name, kind);
  if (!file.is_ok()) return file;
  // Replaces whatever was known of an earlier file with this name; nothing of the new one is
  // durable until it is synced.
  files_[name] = Durable{};
  made(name);
  return std::unique_ptr<File>(std::make_unique<KilledFile>(std::move(*file), *this, name));
}

Result<std::unique_ptr<File>> KillingFileSystem::create_nameless(const std::string& name) {
  // Counts as an operation but adds nothing to the table: while the file has no name, a cut has
  // nothing to undo in the folder.
  step();
  Result<std::unique_ptr<File>> file = inner_.create_nameless(name);
  if (!file.is_ok()) return file;
  return std::unique_ptr<File>(std::make_unique<KilledFile>(std::move(*file), *this, name, true));
}

void KillingFileSystem::linked(const std::string& name, bool synced) {
  // Unsynced, none of its bytes can be counted on: a power cut leaves the
  // file as its last sync did, which for a file never synced is nothing.
  files_[name] = Durable{synced ? disk_bytes(name) : "", !synced, {}, false};
  made(name);
}

void KillingFileSystem::linked_as(const std::string& name, const std::string& other_name) {
  // A name made since the directory's last sync; the bytes it leads to are
  // those of the file it names, as far as they were synced.
  files_[other_name] = Durable{durable_bytes(name), false, {}, false};
  made(other_name);
}

Result<std::unique_ptr<File>> KillingFileSystem::open_beside(const std::string& name,
                                                             OpenMode mode) {
  Result<std::unique_ptr<File>> file = inner_.open_beside(name, mode);
  if (!file.is_ok()) return file;
  // The bytes are noted before the first write to an existing file; a file opened just for reading
  // needs no entry.
  if (mode == OpenMode::ReadWrite && !files_.count(name)) files_[name].bytes = disk_bytes(name);
  return std::unique_ptr<File>(std::make_unique<KilledFile>(std::move(*file), *this, name));
}

Status KillingFileSystem::remove(const std::string& name) {
  step();
  // Until its directory is synced, a removal may not have happened. One of
  // a name made since matters only where a cut keeps that making.
  const bool durable = access(name.c_str(), F_OK) == 0 && !made_.count(name);
  const bool kept_made = prefix_ && made_.count(name);
  // The bytes have to be fetched before the removal, as they are the only means of putting the
  // file back. For a name made since the last directory sync they are kept just where a cut may
  // keep the making and lose the removal.
  const std::string bytes = durable ? durable_bytes(name) : kept_made ? disk_bytes(name) : "";
  Status removed = inner_.remove(name);
  if (removed.is_ok()) {
    if (durable || kept_made) unsynced_.push_back({name, true, bytes, {}, {}, ++changes_});
    files_.erase(name);
    made_.erase(name);
    made_at_.erase(name);
  }
  return removed;
}

void KillingFileSystem::made(const std::string& name) {
  made_.insert(name);
  // Makings, removals and renames draw from one counter, so that their order can be cut at a
  // single point.
  made_at_[name] = ++changes_;
}

void KillingFileSystem::keep_changes_up_to(long last) {
  // Undone from the newest: a name made after the last kept goes, and each
  // removal and rename after it is put back.
  for (const std::string& name : made_) {
    // Taking names made too late away comes before the undoing, so that the files put back below
    // are not removed again.
    const auto at = made_at_.find(name);
    if (at == made_at_.end() || at->second > last) unlink(name.c_str());
  }
  for (auto it = unsynced_.rbegin(); it != unsynced_.rend(); ++it) {
    // This change is kept, so the link to the file it replaced is no longer needed and would
    // litter the folder.
    if (it->change <= last) {
      if (!it->kept_at.empty()) unlink(it->kept_at.c_str());
      continue;
    }
    if (!it->moved_to.empty())
      rename(it->moved_to.c_str(), it->name.c_str());
    else if (!it->kept_at.empty())
      rename(it->kept_at.c_str(), it->name.c_str());
    else if (it->existed)
      std::ofstream(it->name, std::ios::binary | std::ios::trunc) << it->bytes;
    else
      unlink(it->name.c_str());
  }
}

Status KillingFileSystem::rename_over(const std::string& temp, const std::string& name) {
  step();
  // Until the directory is synced the rename may not have happened: both
  // names as they were are kept to be put back.
  const bool existed = access(name.c_str(), F_OK) == 0 && !made_.count(name);
  Before old_name = {name, existed, existed ? durable_bytes(name) : ""};
  const bool temp_durable = !made_.count(temp);
  Before old_temp = {temp, temp_durable, temp_durable ? durable_bytes(temp) : ""};
  // A cut puts the very files back under their names, as a journaling file
  // system does, so that a file's other names stay its own.
  if (power_cut_ && existed) {
    // A hard link keeps the replaced file itself alive, not a copy, so its inode and its other
    // names survive the undoing. If no link can be made, kept_at is cleared and the saved bytes
    // are used to rebuild the file.
    old_name.kept_at = ".killed-rename-" + std::to_string(backups_++);
    if (link(name.c_str(), old_name.kept_at.c_str()) != 0) old_name.kept_at.clear();
  }
  // A name made since goes back too where a cut keeps its making.
  const bool temp_back = temp_durable || prefix_;
  if (power_cut_ && temp_back) old_temp.moved_to = name;
  Status renamed = inner_.rename_over(temp, name);
  // Nothing was replaced, so the extra link must not stay behind.
  if (!renamed.is_ok() && !old_name.kept_at.empty()) unlink(old_name.kept_at.c_str());
  if (renamed.is_ok()) {
    old_name.change = old_temp.change = ++changes_;
    // The order matters, since undoing runs backwards: first the new file moves back to its
    // temporary name, then the old one returns to its place. The other way round, the old file
    // would be renamed over the new one and destroy it.
    unsynced_.push_back(old_name);
    if (temp_back) unsynced_.push_back(old_temp);
    // The file's bytes go with it under its new name.
    auto it = files_.find(temp);
    if (it != files_.end()) {
      // What was synced belongs to the file, not to its name, so a renamed file that was never
      // synced is still lost at a cut.
      files_[name] = it->second;
      files_.erase(temp);
    } else {
      files_.erase(name);
    }
    if (made_.erase(temp)) {
      made_.insert(name);
      // The name keeps the number of the making, not of the rename. Make A is change 1 and rename
      // A over B is change 2: a cut after 1 finds B made in time, moves it back to A and restores
      // the old B.
      made_at_[name] = made_at_[temp];
    }
    made_at_.erase(temp);
  }
  // A second stop, so that a sweep also ends the process just after the rename, before the caller
  // has done anything more.
  step();
  return renamed;
}

// As a file's sync, in the model alone.
Status KillingFileSystem::sync_directory(const std::string&) {
  // Before this point the names can still be undone; from here on the records for that are
  // dropped, and the links that kept replaced files alive are removed with them.
  step();
  // One directory: every name made, removed or renamed in it is now there
  // for good.
  made_.clear();
  made_at_.clear();
  for (const Before& before : unsynced_)
    if (!before.kept_at.empty()) unlink(before.kept_at.c_str());
  unsynced_.clear();
  return Status();
}

// The work runs in a child process, so that the file system set there does not reach the test,
// while the folder on disk is shared and shows the result. The cut comes whether or not the work
// succeeded, and the result is true only if the work was done and the child ended normally.
bool run_then_power_cut(const std::function<bool()>& work) {
  pid_t child = fork();
  if (child == 0) {
    set_file_system(nullptr);
    KillingFileSystem killing(-1, true);
    set_file_system(&killing);
    const bool done = work();
    killing.power_cut();
    _exit(done ? 0 : 1);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

CsvOptions csv_options(const std::string& name, const std::string& file) {
  CsvOptions o;
  o.name = name;
  o.input = file;
  return o;
}

// Replaces the raw bytes of kept versions by a readable line, so that folders can be compared and
// differences understood. The versions are read from the current folder, not from the map, so the
// folder must still be as it was when the map was filled.
void describe_kept(std::map<std::string, std::string>& files) {
  for (auto& [name, bytes] : files) {
    // The length is tested first: for a shorter name size() - 4 would wrap round, and compare
    // would throw for a start beyond the end.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".UND") != 0) continue;
    Result<std::optional<KeptVersion>> kept = read_kept(name.substr(0, name.size() - 4));
    if (!kept.is_ok()) {
      bytes = "not a version kept: " + kept.status().message();
      continue;
    }
    // A readable file without a complete version is not an error, so it gets a text of its own,
    // apart from the failures above.
    if (!*kept) {
      bytes = "cut short";
      continue;
    }
    const KeptVersion& k = **kept;
    auto text = [](const DatabaseText& t) {
      return t.definitions + (t.has_code_page ? " code page " + t.code_page : " no code page");
    };
    bytes = std::string("kept before ") + static_cast<char>(k.change) +
            (k.undone ? " undone" : "") + " slot " + std::to_string(k.slot) + ", " +
            std::to_string(k.kept.size) + " bytes (" + std::to_string(k.whole) + " and '" +
            k.stray + "'), " + text(k.text) + "; left " + std::to_string(k.now.size) + " bytes, " +
            text(k.now_text);
  }
}

std::map<std::string, std::string> folder_after_recovery(const std::string& db_name) {
  // The database is opened for writing in a child and the power is then cut, so the folder read
  // below shows just what that opening had put on disk for good. A database that does not load is
  // accepted too, and its folder is still returned.
  EXPECT_TRUE(run_then_power_cut([&] {
    Result<Database> db = load_database(db_name);
    return !db.is_ok() || open_to_write(*db).is_ok();
  }));
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream all;
      all << in.rdbuf();
      files[entry.path().filename().string()] = all.str();
    }
  describe_kept(files);
  return files;
}

namespace {
using Names = KillingFileSystem::Names;

// sample (not 0): a mixed power cut, its picks seeded by the operation and
// the sample, an odd sample keeping synced files' names.
long sweep_kills_of(const KillSweep& sweep, bool power_cut, Names names, unsigned sample) {
  // Work of 5 operations is run six times: killed at 1 to 5, finished the sixth time, and 5 is
  // returned. Unlike sweep_faults, the finished run is checked as well, with false.
  long killed = 0;
  for (long at = 1;; at++) {
    // The seed differs for each operation: operation 3 with sample 2 gives 6002. As 2000 is even,
    // the seed is odd exactly when the sample is.
    const unsigned mixed = sample ? static_cast<unsigned>(at) * 2000 + sample : 0;
    SCOPED_TRACE(std::string(!power_cut                ? "process killed"
                             : mixed                   ? "mixed power cut " + std::to_string(mixed)
                             : names == Names::AllKept ? "power cut, every name kept"
                             : names == Names::OwnKept ? "power cut, synced files' names kept"
                                                       : "power cut") +
                 " at operation " + std::to_string(at));
    // The folder is made anew before the fork, in the parent, since the child works on the same
    // real files and leaves them changed.
    sweep.reset();
    pid_t child = fork();
    if (child == 0) {
      set_file_system(nullptr);
      // Torn writes are tried in the plain power cut alone; a mixed one breaks up writes in its
      // own way.
      KillingFileSystem killing(at, sweep.mapped,
                                sweep.torn && power_cut && names == Names::AsSynced && !mixed,
                                power_cut, names, mixed);
      set_file_system(&killing);
      const int status = sweep.run();
      // Done, it says: then all of it is on disk, and the power may go.
      if (power_cut) killing.power_cut();
      // Only this status gets back to the parent: an expectation that fails inside the child is
      // not counted in the test, so run has to return nonzero for it. _exit also keeps the child
      // from going on with the rest of the tests.
      _exit(status);
    }
    int status = 0;
    // A child ended by a signal has crashed on its own, since a planned kill ends through _exit.
    // The sweep stops there, as further runs would likely end the same way.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
      ADD_FAILURE() << "the child did not end by itself";
      return killed;
    }
    const bool was_killed = WEXITSTATUS(status) == 9;
    sweep.check(was_killed);
    if (!was_killed) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      return killed;
    }
    killed++;
  }
}
}  // namespace

const std::vector<Crash> EVERY_CRASH = {
    {"PowerCut", true, Names::AsSynced, 0},
    {"PowerCutEveryNameKept", true, Names::AllKept, 0},
    {"PowerCutSyncedFilesNamesKept", true, Names::OwnKept, 0},
    {"MixedPowerCut1", true, Names::AsSynced, 1},
    {"MixedPowerCut2", true, Names::AsSynced, 2},
    {"Killed", false, Names::AsSynced, 0},
};

// The name becomes part of the test's name, where googletest takes only letters, digits and
// underscores; the entries above keep to that.
std::string crash_name(const ::testing::TestParamInfo<Crash>& info) { return info.param.name; }

long sweep_kills(const KillSweep& sweep, const Crash& crash) {
  return sweep_kills_of(sweep, crash.power_cut, crash.names, crash.sample);
}

long sweep_kills(const KillSweep& sweep) {
  long killed = 0;
  for (const Crash& crash : EVERY_CRASH) killed += sweep_kills(sweep, crash);
  return killed;
}
