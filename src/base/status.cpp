/*
 * Turns a system error number into a Status, with missing files and held locks overriding the
 * caller's kind.
 */
#include "base/status.h"

#include <cerrno>
#include <cstring>

Status Status::from_errno(int error_number, Code kind, std::string file) {
  Code code = kind;
  if (error_number == ENOENT) code = Code::NotFound;
  if (error_number == EWOULDBLOCK || error_number == EAGAIN) code = Code::InUse;
  return {code, std::strerror(error_number), std::move(file), error_number};
}

const std::string& Status::none() {
  // Static, because reason() and file() return references to it.
  static const std::string empty;
  return empty;
}
