#include "dbfile/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

std::set<int>& open_descriptors() {
  static std::set<int> fds;
  return fds;
}

// The errno of the latest failure, for last_failure().
thread_local int failure = 0;

// -1, with the reason kept.
int failed() {
  failure = errno;
  return -1;
}

// The side files a termination signal removes: fixed places, so that a
// signal handler can walk them without allocating.
constexpr int SIDE_FILES = 8;
char side_file_names[SIDE_FILES][PATH_MAX];
volatile sig_atomic_t side_file_used[SIDE_FILES];

void register_side_file(const std::string& name) {
  if (name.size() >= PATH_MAX) return;
  for (int i = 0; i < SIDE_FILES; i++) {
    if (side_file_used[i]) continue;
    std::memcpy(side_file_names[i], name.c_str(), name.size() + 1);
    side_file_used[i] = 1;
    return;
  }
}

void forget_side_file(const std::string& name) {
  for (int i = 0; i < SIDE_FILES; i++)
    if (side_file_used[i] && name == side_file_names[i]) side_file_used[i] = 0;
}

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
  return info;
}

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) { open_descriptors().insert(fd); }
  ~PosixFile() override { close(); }

  long read(void* buffer, long count) override {
    long done = 0;
    while (done < count) {
      ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return done > 0 ? done : failed();
      if (n == 0) break;
      done += n;
    }
    return done;
  }

  long write(const void* buffer, long count) override {
    long done = 0;
    while (done < count) {
      long n = write_available(static_cast<const char*>(buffer) + done, count - done);
      if (n < 0) return done > 0 ? done : -1;
      if (n == 0 && wait_writable(-1) < 0) return done > 0 ? done : -1;
      done += n;
    }
    return done;
  }

  long write_available(const void* buffer, long count) override {
    for (;;) {
      ssize_t n = ::write(fd_, buffer, count);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
      if (n < 0) return failed();
      return n == 0 && count > 0 ? -1 : n;
    }
  }

  int wait_writable(int milliseconds) override {
    struct pollfd fd = {fd_, POLLOUT, 0};
    int n = ::poll(&fd, 1, milliseconds);
    if (n < 0) return errno == EINTR ? 0 : -1;
    return n > 0 ? 1 : 0;
  }

  long seek(long offset) override {
    off_t at = lseek(fd_, offset, SEEK_SET);
    return at < 0 ? -1 : at;
  }
  long seek_end() override {
    off_t at = lseek(fd_, 0, SEEK_END);
    return at < 0 ? -1 : at;
  }
  int truncate(long size) override { return ftruncate(fd_, size) == 0 ? 0 : failed(); }
  int sync() override { return fsync(fd_) == 0 ? 0 : failed(); }

  int close() override {
    if (fd_ < 0) return 0;
    unmap();
    open_descriptors().erase(fd_);
    int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : failed();
  }

  int lock(bool exclusive) override {
    return flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 ? 0 : -1;
  }

  char* map(long size) override {
    unmap();
    if (size <= 0) return nullptr;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return nullptr;
    mapping_ = static_cast<char*>(p);
    mapped_size_ = size;
    return mapping_;
  }

  FileInfo identity() override {
    struct stat st;
    if (fstat(fd_, &st) != 0) {
      failed();
      return {};
    }
    return info_of(st);
  }

 private:
  void unmap() {
    if (mapping_) munmap(mapping_, mapped_size_);
    mapping_ = nullptr;
  }

  int fd_;
  char* mapping_ = nullptr;
  long mapped_size_ = 0;
};

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& name, OpenMode mode) override {
    // Without waiting: a FIFO that no spooler reads fails at once instead of
    // holding the program at its open. A stream is read as its writer
    // gives it, so a FIFO waits there for one; an output for its reader.
    const bool waits = mode == OpenMode::Stream || mode == OpenMode::Output;
    int flags = O_CLOEXEC | (waits ? 0 : O_NONBLOCK);
    switch (mode) {
      case OpenMode::Read:
        flags |= O_RDONLY;
        break;
      case OpenMode::Write:
        flags |= O_WRONLY;
        break;
      case OpenMode::ReadWrite:
        flags |= O_RDWR;
        break;
      case OpenMode::Create:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
      case OpenMode::Append:
        flags |= O_WRONLY | O_CREAT | O_APPEND;
        break;
      case OpenMode::Stream:
        flags |= O_RDONLY;
        break;
      case OpenMode::Output:
        flags |= O_WRONLY;
        break;
    }
    int fd;
    do fd = ::open(name.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      failed();
      return nullptr;
    }
    struct stat st;
    bool kind_allowed = fstat(fd, &st) == 0 && (mode == OpenMode::Append || S_ISREG(st.st_mode) ||
                                                (waits && !S_ISDIR(st.st_mode)));
    if (!kind_allowed) {
      failure = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      ::close(fd);
      return nullptr;
    }
    // The printer stays without waiting, so that a full one is watched
    // instead of waited for; plain files never wait anyway.
    if (mode != OpenMode::Append) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<PosixFile>(fd);
  }

  std::unique_ptr<File> standard_input() override { return duplicate(STDIN_FILENO); }
  std::unique_ptr<File> standard_output() override { return duplicate(STDOUT_FILENO); }

  std::unique_ptr<File> create_side_file(const std::string& name, SideFile kind) override {
    // A FIFO, a device or a directory under the name is nobody's leftover.
    struct stat st;
    if (lstat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      failure = S_ISDIR(st.st_mode) ? EISDIR : EEXIST;
      return nullptr;
    }
    // Unlinking removes a planted link itself, never what it leads to.
    if (unlink(name.c_str()) != 0 && errno != ENOENT) {
      failed();
      return nullptr;
    }
    int fd;
    do fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      failed();
      return nullptr;
    }
    if (kind == SideFile::Removed) register_side_file(name);
    return std::make_unique<PosixFile>(fd);
  }

  std::unique_ptr<File> open_beside(const std::string& name, OpenMode mode) override {
    // Without waiting, so that a FIFO of that name cannot hold the opener.
    const int access = mode == OpenMode::ReadWrite ? O_RDWR : O_RDONLY;
    int fd;
    do fd = ::open(name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      failed();
      return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      failure = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      ::close(fd);
      return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<PosixFile>(fd);
  }

  FileInfo info(const std::string& name) override {
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return {};
    return info_of(st);
  }

  FileInfo entry(const std::string& name) override {
    struct stat st;
    if (lstat(name.c_str(), &st) != 0) return {};
    return info_of(st);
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

  int sync_directory(const std::string& name) override {
    int fd = ::open(directory_of(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failed();
    int synced = fsync(fd) == 0 ? 0 : failed();
    ::close(fd);
    return synced;
  }

  int remove(const std::string& name) override {
    if (unlink(name.c_str()) != 0) return failed();
    forget_side_file(name);
    return 0;
  }

  bool replaceable(const std::string& name) override {
    struct stat st;
    return lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
  }

  int replace(const std::string& temp, const std::string& name) override {
    struct stat old_file, new_file;
    if (stat(temp.c_str(), &new_file) != 0) return failed();
    bool existed = stat(name.c_str(), &old_file) == 0;
    if (!existed && errno != ENOENT) return failed();
    if (existed && chmod(temp.c_str(), old_file.st_mode & 07777) != 0) return failed();
    if (existed && (new_file.st_uid != old_file.st_uid || new_file.st_gid != old_file.st_gid) &&
        chown(temp.c_str(), old_file.st_uid, old_file.st_gid) != 0)
      return -1;
    if (rename(temp.c_str(), name.c_str()) != 0) return failed();
    forget_side_file(temp);
    // The new name is on disk only once the directory is.
    return sync_directory(name) == 0 ? 0 : -2;
  }

 private:
  static std::string directory_of(const std::string& name) {
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? "." : name.substr(0, slash + 1);
  }

  static std::unique_ptr<File> duplicate(int fd) {
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
      failed();
      return nullptr;
    }
    return std::make_unique<PosixFile>(copy);
  }
};

PosixFileSystem real_file_system;
FileSystem* current = &real_file_system;

}  // namespace

FileSystem& file_system() { return *current; }

void set_file_system(FileSystem* fs) { current = fs ? fs : &real_file_system; }

void close_all_files() {
  for (int fd : open_descriptors()) ::close(fd);
  open_descriptors().clear();
}

void remove_side_files() {
  for (int i = 0; i < SIDE_FILES; i++) {
    if (!side_file_used[i]) continue;
    unlink(side_file_names[i]);
    side_file_used[i] = 0;
  }
}

void keep_side_file(const std::string& name) { forget_side_file(name); }

std::string last_failure() { return std::strerror(failure); }

void note_failure(int error) { failure = error; }
