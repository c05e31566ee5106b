#include "dbfile/open_files.h"

#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>

namespace {

std::set<int>& open_descriptors() {
  static std::set<int> fds;
  return fds;
}
// Files may be opened on several threads at once (readers side by side in
// one process); the register is kept whole for each of them. Never taken in
// a signal handler: the descriptors are closed at a safe point.
std::mutex& descriptors_lock() {
  static std::mutex lock;
  return lock;
}

constexpr int SIDE_FILES = 8;
char side_file_names[SIDE_FILES][PATH_MAX];
volatile sig_atomic_t side_file_used[SIDE_FILES];

}  // namespace

void note_open_descriptor(int fd) {
  const std::lock_guard<std::mutex> held(descriptors_lock());
  open_descriptors().insert(fd);
}

void note_closed_descriptor(int fd) {
  const std::lock_guard<std::mutex> held(descriptors_lock());
  open_descriptors().erase(fd);
}

void close_all_files() {
  const std::lock_guard<std::mutex> held(descriptors_lock());
  for (int fd : open_descriptors()) ::close(fd);
  open_descriptors().clear();
}

void note_side_file(const std::string& name) {
  if (name.size() >= PATH_MAX) return;
  for (int i = 0; i < SIDE_FILES; i++) {
    if (side_file_used[i]) continue;
    std::memcpy(side_file_names[i], name.c_str(), name.size() + 1);
    // Set only after the name is copied, so a handler running in between passes over the
    // unfinished entry.
    side_file_used[i] = 1;
    return;
  }
}

void keep_side_file(const std::string& name) {
  for (int i = 0; i < SIDE_FILES; i++)
    if (side_file_used[i] && name == side_file_names[i]) side_file_used[i] = 0;
}

void remove_side_files() {
  for (int i = 0; i < SIDE_FILES; i++) {
    if (!side_file_used[i]) continue;
    unlink(side_file_names[i]);
    side_file_used[i] = 0;
  }
}
