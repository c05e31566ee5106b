// The one way the parts below the screens say how something went: a Status,
// ok or the kind of failure with its reason, captured where it happened (the
// system's error for a failed call, or what was wrong with the data) and
// the file it concerns; and a Result, a value or the Status that kept it
// from being had. As leveldb's Status, a message is made of it only at the
// edge that shows it.
#pragma once

#include <cassert>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class [[nodiscard]] Status {
 public:
  enum class Code {
    Ok,
    NotFound,     // no such file
    InUse,        // another program holds the lock
    Invalid,      // not what it should be: a malformed file, a value refused
    ReadFailed,   // the system refused a read (or an open to read)
    WriteFailed,  // the system refused a write, a sync, a removal
    NotDurable,   // done, but its directory could not be synced
    Stopped,      // a stop check said so
    NoMemory,     // the memory it needs could not be had; nothing was done
  };

  // Ok: a code and nothing more, cheap to make and pass on every call.
  Status() = default;
  static Status error(Code code, std::string reason, std::string file = {}) {
    return {code, std::move(reason), std::move(file), 0};
  }
  // The system's error number, its reason captured now: ENOENT is NotFound,
  // a lock another holds InUse, any other the kind given.
  static Status from_errno(int error_number, Code kind, std::string file = {});
  static Status invalid(std::string reason, std::string file = {}) {
    return error(Code::Invalid, std::move(reason), std::move(file));
  }
  static Status stopped() { return error(Code::Stopped, "stopped"); }
  static Status no_memory(std::string reason) { return error(Code::NoMemory, std::move(reason)); }

  bool is_ok() const { return code_ == Code::Ok; }
  Code code() const { return code_; }
  // What went wrong, as a message says it: "No such file or directory",
  // "not a plain file". Empty when ok.
  const std::string& reason() const { return detail_ ? detail_->reason : none(); }
  // The file it concerns, where it concerns one.
  const std::string& file() const { return detail_ ? detail_->file : none(); }
  // The system's error number, 0 where there was none.
  int error_number() const { return detail_ ? detail_->error_number : 0; }
  // "FILE: reason", or the reason alone.
  std::string message() const { return file().empty() ? reason() : file() + ": " + reason(); }
  // Dropped on purpose, where the caller's comment says why: cleaning up
  // after a failure already said, say.
  void ignore() const {}
  // The same failure said of a file (where it said none yet).
  Status with_file(const std::string& name) const {
    if (is_ok() || !file().empty()) return *this;
    return {code_, reason(), name, error_number()};
  }

 private:
  // What a failure says, kept apart so that an ok Status holds nothing.
  struct Detail {
    std::string reason, file;
    int error_number;
  };
  Status(Code code, std::string reason, std::string file, int error_number)
      : code_(code),
        detail_(std::make_shared<const Detail>(
            Detail{std::move(reason), std::move(file), error_number})) {}
  static const std::string& none();

  Code code_ = Code::Ok;
  std::shared_ptr<const Detail> detail_;
};

// A value, or the Status that kept it from being had.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  // A failure: an ok Status has a value to go with it, or it is no Result.
  Result(Status status) : status_(std::move(status)) {  // NOLINT(google-explicit-constructor)
    assert(!status_.is_ok());
  }

  bool is_ok() const { return value_.has_value(); }
  const Status& status() const { return status_; }
  // The value, of a Result that is ok: the debug build asserts it.
  T& value() { return checked(); }
  const T& value() const { return checked(); }
  T& operator*() { return checked(); }
  const T& operator*() const { return checked(); }
  T* operator->() { return &checked(); }
  const T* operator->() const { return &checked(); }

 private:
  T& checked() {
    assert(value_.has_value());
    return *value_;
  }
  const T& checked() const {
    assert(value_.has_value());
    return *value_;
  }

  std::optional<T> value_;
  Status status_;
};
