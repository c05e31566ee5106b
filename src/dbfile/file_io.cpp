#include "dbfile/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "dbfile/open_files.h"

namespace {

// The system's error of the call on the file that just failed.
Status read_failure(const std::string& name) {
  return Status::from_errno(errno, Status::Code::ReadFailed, name);
}
Status write_failure(const std::string& name) {
  return Status::from_errno(errno, Status::Code::WriteFailed, name);
}
Status no_room(const std::string& name) {
  return Status::from_errno(ENOSPC, Status::Code::WriteFailed, name);
}

// A file's birth time where the file system keeps one, else 0: of the
// name (at fd's directory; every link followed unless nofollow) or, for an
// empty name, of fd itself.
long long born_of(int fd, const char* name, bool nofollow) {
  struct statx stx;
  int flags = *name ? (nofollow ? AT_SYMLINK_NOFOLLOW : 0) : AT_EMPTY_PATH;
  if (statx(fd, name, flags | AT_STATX_DONT_SYNC, STATX_BTIME, &stx) != 0 ||
      !(stx.stx_mask & STATX_BTIME))
    return 0;
  return static_cast<long long>(stx.stx_btime.tv_sec) * 1000000000LL + stx.stx_btime.tv_nsec;
}

// The record file's gate (File::gate): one byte no record reaches.
constexpr off_t GATE_BYTE = off_t(1) << 62;

FileInfo info_of(const struct stat& st) {
  FileInfo info;
  if (S_ISREG(st.st_mode))
    info.kind = FileInfo::Kind::Regular;
  else if (S_ISDIR(st.st_mode))
    info.kind = FileInfo::Kind::Directory;
  else if (S_ISLNK(st.st_mode))
    info.kind = FileInfo::Kind::Link;
  else
    info.kind = FileInfo::Kind::Other;
  info.device = st.st_dev;
  info.inode = st.st_ino;
  info.mode = st.st_mode & 07777;
  info.size = static_cast<long>(st.st_size);
  info.links = static_cast<long>(st.st_nlink);
  info.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return info;
}

// A descriptor of the real file system, in the register a termination
// signal closes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) { note_open_descriptor(fd); }
  // A close that fails here has no one left to be told; a writer that
  // cares closes first and looks.
  ~Descriptor() { close().ignore(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }
  Status close(const std::string& name = {}) {
    if (fd_ < 0) return {};
    note_closed_descriptor(fd_);
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? Status() : write_failure(name);
  }

 private:
  int fd_;
};

// Every failure it makes names it, as its opener named it.
class PosixFile : public File {
 public:
  PosixFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixFile() override { unmap(); }

  Result<long> read(void* buffer, long count) override {
    long done = 0;
    while (done < count) {
      ssize_t n = ::read(fd_.fd(), static_cast<char*>(buffer) + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return read_failure();
      if (n == 0) break;
      done += n;
    }
    return done;
  }

  Status write(const void* buffer, long count) override {
    long done = 0;
    while (done < count) {
      ssize_t n = ::write(fd_.fd(), static_cast<const char*>(buffer) + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return write_failure();
      if (n == 0) return no_room();
      done += n;
    }
    return {};
  }

  Status seek(long offset) override {
    return lseek(fd_.fd(), offset, SEEK_SET) == offset ? Status() : read_failure();
  }
  Result<long> seek_end() override {
    off_t at = lseek(fd_.fd(), 0, SEEK_END);
    if (at < 0) return read_failure();
    return static_cast<long>(at);
  }
  Status truncate(long size) override {
    return ftruncate(fd_.fd(), size) == 0 ? Status() : write_failure();
  }
  Status sync() override { return fsync(fd_.fd()) == 0 ? Status() : write_failure(); }
  Status start_writing_out(long offset, long length) override {
    return sync_file_range(fd_.fd(), offset, length, SYNC_FILE_RANGE_WRITE) == 0 ? Status()
                                                                                 : write_failure();
  }
  Status write_out_and_let_go(long offset, long length) override {
    constexpr unsigned WHOLLY =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (sync_file_range(fd_.fd(), offset, length, WHOLLY) != 0) return write_failure();
    const int advised = posix_fadvise(fd_.fd(), offset, length, POSIX_FADV_DONTNEED);
    return advised == 0 ? Status() : Status::from_errno(advised, Status::Code::WriteFailed, name());
  }

  Status close() override {
    unmap();
    return fd_.close(name_);
  }

  Status lock(bool exclusive) override {
    return flock(fd_.fd(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 ? Status()
                                                                           : write_failure();
  }

  Status gate(Gate how) override {
    // A byte far past any record, locked by this open file alone (an OFD
    // lock, apart from flock's), so that threads and processes alike see it.
    struct flock byte = {};
    byte.l_type = how == Gate::Close ? F_WRLCK : F_RDLCK;
    byte.l_whence = SEEK_SET;
    byte.l_start = GATE_BYTE;
    byte.l_len = 1;
    if (fcntl(fd_.fd(), F_OFD_SETLK, &byte) != 0) {
      if (errno == EAGAIN || errno == EACCES)
        return Status::error(Status::Code::InUse, "a writer waits for it", name_);
      return {};  // no such locks here: no gate
    }
    if (how == Gate::Close) return {};
    byte.l_type = F_UNLCK;
    fcntl(fd_.fd(), F_OFD_SETLK, &byte);  // passed: what it held goes with its handle in any case
    return {};
  }

  Result<char*> map(long size) override {
    unmap();
    if (size <= 0) return Status::invalid("nothing to map");
    // A file opened to read is mapped to read alone.
    const bool read_only = (fcntl(fd_.fd(), F_GETFL) & O_ACCMODE) == O_RDONLY;
    void* p = mmap(nullptr, size, read_only ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED,
                   fd_.fd(), 0);
    if (p == MAP_FAILED) return read_failure();
    mapping_ = static_cast<char*>(p);
    mapped_size_ = size;
    return mapping_;
  }

  Result<FileInfo> identity() override {
    struct stat st;
    if (fstat(fd_.fd(), &st) != 0) return read_failure();
    FileInfo info = info_of(st);
    info.born = born_of(fd_.fd(), "", false);
    info.terminal = isatty(fd_.fd()) == 1;
    return info;
  }

  const std::string& name() const override { return name_; }

  Status link() override { return Status::invalid("it has a name already", name_); }

  Status link_as(const std::string& other_name) override {
    // By its name, which its holder has checked leads to it (a link there
    // is linked as a link, and then found to be no name of this file).
    if (::linkat(AT_FDCWD, name_.c_str(), AT_FDCWD, other_name.c_str(), 0) != 0)
      return ::write_failure(other_name);
    struct stat mine, named;
    if (fstat(fd_.fd(), &mine) == 0 && lstat(other_name.c_str(), &named) == 0 &&
        mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
      return {};
    ::unlink(other_name.c_str());
    return Status::invalid("the name no longer leads to this file", name_);
  }

 protected:
  int fd() const { return fd_.fd(); }

 private:
  Status read_failure() const { return ::read_failure(name_); }
  Status write_failure() const { return ::write_failure(name_); }
  Status no_room() const { return ::no_room(name_); }

  void unmap() {
    if (mapping_) munmap(mapping_, mapped_size_);
    mapping_ = nullptr;
  }

  Descriptor fd_;
  const std::string name_;
  char* mapping_ = nullptr;
  long mapped_size_ = 0;
};

class PosixPrinter : public PrinterOutput {
 public:
  PosixPrinter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

  Result<long> write_available(const void* buffer, long count) override {
    for (;;) {
      ssize_t n = ::write(fd_.fd(), buffer, count);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0L;
      if (n < 0) return write_failure(name_);
      if (n == 0 && count > 0) return no_room(name_);
      return static_cast<long>(n);
    }
  }

  Result<bool> wait_writable(int milliseconds) override {
    struct pollfd fd = {fd_.fd(), POLLOUT, 0};
    int n = ::poll(&fd, 1, milliseconds);
    if (n < 0 && errno == EINTR) return false;
    if (n < 0) return write_failure(name_);
    return n > 0;
  }

  Status close() override { return fd_.close(name_); }

 private:
  Descriptor fd_;
  const std::string name_;
};

// The calls given, the system's own where none is.
SystemCalls with_the_systems(SystemCalls calls) {
  if (!calls.open)
    calls.open = [](const char* path, int flags, unsigned mode) {
      return ::open(path, flags, mode);
    };
  if (!calls.linkat) calls.linkat = ::linkat;
  return calls;
}

// The directory that holds the name, as a path to open.
std::string directory_of(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? "." : name.substr(0, slash + 1);
}

int open_retrying(const SystemCalls& calls, const std::string& name, int flags) {
  int fd;
  do fd = calls.open(name.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// The descriptor closed, the failure that made it useless said of the name.
Status closed_on_failure(int fd, const std::string& name) {
  Status failed = write_failure(name);
  ::close(fd);
  return failed;
}

// A new file under the name, where it is free, never through a link.
Result<int> create_new(const SystemCalls& calls, const std::string& name) {
  const int fd = open_retrying(calls, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return write_failure(name);
  return fd;
}

// A new file under the name, locked before the name leads to it: made
// nameless in its directory, locked, then linked in, so that no opener
// settling what is beside a database can take it for a leftover in
// between. Where the file system cannot make a nameless file or link one
// in, it is made under its name and then locked: a remover that opened it
// in between and took the name away leaves it nameless, so the name is
// checked to lead to it still, and it is made again where not.
Result<int> create_locked(const SystemCalls& calls, const std::string& name) {
  int fd = open_retrying(calls, directory_of(name), O_TMPFILE | O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    // Nobody else has it: only a file system without locks refuses.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return closed_on_failure(fd, name);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (calls.linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return fd;
    if (errno == EEXIST) return closed_on_failure(fd, name);
    ::close(fd);
  }
  for (int turn = 0; turn < 100; turn++) {
    Result<int> made = create_new(calls, name);
    if (!made.is_ok()) return made;
    fd = *made;
    // A remover that opened it first holds it for a moment only.
    int locked;
    do locked = flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) return closed_on_failure(fd, name);
    struct stat held, named;
    if (fstat(fd, &held) == 0 && lstat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return fd;
    ::close(fd);
  }
  return Status::from_errno(EEXIST, Status::Code::WriteFailed, name);
}

// A file no name leads to, locked, in the directory of name: nameless from
// its making where the file system can make one so (linkable then); else
// made under a name of its own beside name and unlinked at once.
struct Nameless {
  int fd;
  bool linkable;
};
Result<Nameless> create_nameless_locked(const SystemCalls& calls, const std::string& name) {
  int fd = open_retrying(calls, directory_of(name), O_TMPFILE | O_RDWR | O_CLOEXEC);
  const bool linkable = fd >= 0;
  for (int turn = 0; fd < 0 && turn < 100; turn++) {
    const std::string own = name + "." + std::to_string(getpid()) + "-" + std::to_string(turn);
    Result<int> made = create_new(calls, own);
    if (!made.is_ok() && made.status().error_number() != EEXIST)
      return made.status().with_file(name);
    if (!made.is_ok()) continue;
    fd = *made;
    // Its own name goes at once; should that fail, the file is this
    // command's all the same.
    unlink(own.c_str());
  }
  if (fd < 0) return Status::from_errno(EEXIST, Status::Code::WriteFailed, name);
  // Nobody else can have it: only a file system without locks refuses.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return closed_on_failure(fd, name);
  return Nameless{fd, linkable};
}

// A file made nameless, which link names.
class NamelessFile : public PosixFile {
 public:
  NamelessFile(int fd, std::string name, const SystemCalls& calls, bool linkable)
      : PosixFile(fd, std::move(name)), calls_(calls), linkable_(linkable) {}

  Status link() override {
    if (named_) return PosixFile::link();
    if (!linkable_) return cannot_be_named();
    const std::string self = "/proc/self/fd/" + std::to_string(fd());
    int made = calls_.linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name().c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc, the descriptor itself, where the process may.
    if (made != 0 && errno == ENOENT)
      made = calls_.linkat(fd(), "", AT_FDCWD, name().c_str(), AT_EMPTY_PATH);
    if (made != 0) {
      switch (errno) {
        case ENOENT:
        case EPERM:
        case EOPNOTSUPP:
        case EXDEV:
        case EINVAL:
          return cannot_be_named();
        default:
          return ::write_failure(name());
      }
    }
    named_ = true;
    note_side_file(name());
    return {};
  }

 private:
  Status cannot_be_named() const {
    return Status::invalid("a nameless file cannot be named on this file system", name());
  }

  const SystemCalls calls_;
  const bool linkable_;
  bool named_ = false;
};

// Status of an open descriptor of a kind the mode refuses, closed.
Status refused_kind(int fd, const struct stat& st, const std::string& name) {
  ::close(fd);
  return S_ISDIR(st.st_mode) ? Status::from_errno(EISDIR, Status::Code::ReadFailed, name)
                             : Status::invalid("not a plain file", name);
}

class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(const SystemCalls& calls = {}) : calls_(with_the_systems(calls)) {}

  Result<std::unique_ptr<File>> open(const std::string& name, OpenMode mode) override {
    // Without waiting: a FIFO of the name fails at once instead of holding
    // the program at its open. A stream is read as its writer gives it, so
    // a FIFO waits there for one; an output for its reader.
    const bool waits = mode == OpenMode::Stream || mode == OpenMode::Output;
    int flags = O_CLOEXEC | (waits ? 0 : O_NONBLOCK);
    switch (mode) {
      case OpenMode::Read:
      case OpenMode::Stream:
        flags |= O_RDONLY;
        break;
      case OpenMode::Write:
      case OpenMode::Output:
        flags |= O_WRONLY;
        break;
      case OpenMode::ReadWrite:
        flags |= O_RDWR;
        break;
      case OpenMode::Create:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    }
    const int fd = open_retrying(calls_, name, flags);
    const bool reading = mode == OpenMode::Read || mode == OpenMode::Stream;
    if (fd < 0) return reading ? read_failure(name) : write_failure(name);
    struct stat st;
    if (fstat(fd, &st) != 0) {
      Status status = read_failure(name);
      ::close(fd);
      return status;
    }
    if (!S_ISREG(st.st_mode) && !(waits && !S_ISDIR(st.st_mode))) return refused_kind(fd, st, name);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::unique_ptr<File>(std::make_unique<PosixFile>(fd, name));
  }

  Result<std::unique_ptr<PrinterOutput>> open_printer(const std::string& name) override {
    // It stays without waiting, so that a full printer is watched instead
    // of waited for.
    const int fd =
        open_retrying(calls_, name, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return write_failure(name);
    return std::unique_ptr<PrinterOutput>(std::make_unique<PosixPrinter>(fd, name));
  }

  Result<std::unique_ptr<File>> standard_input() override {
    return duplicate(STDIN_FILENO, "standard input");
  }
  Result<std::unique_ptr<File>> standard_output() override {
    return duplicate(STDOUT_FILENO, "standard output");
  }

  Result<std::unique_ptr<File>> create_side_file(const std::string& name, SideFile kind) override {
    // A name taken is never taken over: whatever is there (another writer's
    // file, a leftover, a link, a FIFO) is its owner's to remove.
    struct stat st;
    if (lstat(name.c_str(), &st) == 0)
      return Status::from_errno(S_ISDIR(st.st_mode) ? EISDIR : EEXIST, Status::Code::WriteFailed,
                                name);
    // A file written beside is held by its writer from its first moment.
    Result<int> fd =
        kind == SideFile::Kept ? create_new(calls_, name) : create_locked(calls_, name);
    if (!fd.is_ok()) return fd.status();
    if (kind == SideFile::Removed) note_side_file(name);
    return std::unique_ptr<File>(std::make_unique<PosixFile>(*fd, name));
  }

  Result<std::unique_ptr<File>> create_nameless(const std::string& name) override {
    Result<Nameless> made = create_nameless_locked(calls_, name);
    if (!made.is_ok()) return made.status();
    return std::unique_ptr<File>(
        std::make_unique<NamelessFile>(made->fd, name, calls_, made->linkable));
  }

  Result<std::unique_ptr<File>> open_beside(const std::string& name, OpenMode mode) override {
    // Without waiting, so that a FIFO of that name cannot hold the opener.
    const int access = mode == OpenMode::ReadWrite ? O_RDWR : O_RDONLY;
    const int fd = open_retrying(calls_, name, access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return read_failure(name);
    struct stat st;
    if (fstat(fd, &st) != 0) {
      Status status = read_failure(name);
      ::close(fd);
      return status;
    }
    if (!S_ISREG(st.st_mode)) return refused_kind(fd, st, name);
    // Its writer took its name away as it was opened: there is none now.
    if (st.st_nlink == 0) {
      ::close(fd);
      return Status::from_errno(ENOENT, Status::Code::ReadFailed, name);
    }
    // A file of other names too (a hard link) may be anyone's, elsewhere.
    if (st.st_nlink != 1) {
      ::close(fd);
      return Status::invalid("a hard link, which is never used", name);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::unique_ptr<File>(std::make_unique<PosixFile>(fd, name));
  }

  FileInfo info(const std::string& name) override {
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return {};
    FileInfo info = info_of(st);
    info.born = born_of(AT_FDCWD, name.c_str(), false);
    return info;
  }

  FileInfo entry(const std::string& name) override {
    struct stat st;
    if (lstat(name.c_str(), &st) != 0) return {};
    FileInfo info = info_of(st);
    info.born = born_of(AT_FDCWD, name.c_str(), true);
    return info;
  }

  std::string resolve(const std::string& name) override {
    if (char* path = realpath(name.c_str(), nullptr)) {
      std::string resolved = path;
      std::free(path);
      return resolved;
    }
    // A name that leads to nothing yet: its directory resolved.
    const size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    char* path = realpath(directory.c_str(), nullptr);
    if (path == nullptr) return name;
    std::string resolved = std::string(path) + "/" + name.substr(slash + 1);
    std::free(path);
    return resolved;
  }

  Status sync_directory(const std::string& name) override {
    const std::string directory = directory_of(name);
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return write_failure(directory);
    Status synced = fsync(fd) == 0 ? Status() : write_failure(directory);
    ::close(fd);
    return synced;
  }

  Result<std::string> make_private_directory(const std::string& pattern) override {
    std::string name = pattern;
    if (!mkdtemp(name.data())) return write_failure(pattern);
    return name;
  }

  Status remove_directory(const std::string& name) override {
    return rmdir(name.c_str()) == 0 ? Status() : write_failure(name);
  }

  Status remove(const std::string& name) override {
    if (unlink(name.c_str()) != 0) return write_failure(name);
    keep_side_file(name);
    return {};
  }

  bool replaceable(const std::string& name) override {
    struct stat st;
    return lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
  }

  Status rename_over(const std::string& temp, const std::string& name) override {
    struct stat old_file, new_file;
    if (stat(temp.c_str(), &new_file) != 0) return write_failure(temp);
    bool existed = stat(name.c_str(), &old_file) == 0;
    if (!existed && errno != ENOENT) return write_failure(name);
    if (existed && chmod(temp.c_str(), old_file.st_mode & 07777) != 0) return write_failure(temp);
    if (existed && (new_file.st_uid != old_file.st_uid || new_file.st_gid != old_file.st_gid) &&
        chown(temp.c_str(), old_file.st_uid, old_file.st_gid) != 0)
      return write_failure(temp);
    if (rename(temp.c_str(), name.c_str()) != 0) return write_failure(name);
    keep_side_file(temp);
    return {};
  }

 private:
  const SystemCalls calls_;

  static Result<std::unique_ptr<File>> duplicate(int fd, const std::string& name) {
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return read_failure(name);
    return std::unique_ptr<File>(std::make_unique<PosixFile>(copy, name));
  }
};

PosixFileSystem real_file_system;
FileSystem* current = &real_file_system;

}  // namespace

Result<long> read_at(File& file, long offset, void* into, long count) {
  if (Status at = file.seek(offset); !at.is_ok()) return at;
  return file.read(into, count);
}

Status read_all_at(File& file, long offset, void* into, long count) {
  Result<long> got = read_at(file, offset, into, count);
  if (!got.is_ok()) return got.status();
  if (*got != count) return Status::error(Status::Code::ReadFailed, "ends early", file.name());
  return {};
}

Status write_at(File& file, long offset, const void* bytes, long count) {
  if (Status at = file.seek(offset); !at.is_ok()) return at;
  return file.write(bytes, count);
}

FileSystem& file_system() { return *current; }

void set_file_system(FileSystem* fs) { current = fs ? fs : &real_file_system; }

std::unique_ptr<FileSystem> posix_file_system(const SystemCalls& calls) {
  return std::make_unique<PosixFileSystem>(calls);
}
