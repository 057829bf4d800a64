// The outcome of a call of the game-file and record libraries' object interface (GameFiles, Game):
// success, or a failure with its kind, the bare name of the file it concerns, the system's error
// number and a short text. Success is the default state and holds nothing.
//
// A Status is a plain value: distinct objects may be used from different threads at once. Making
// or copying one may throw std::bad_alloc only when the file's name is longer than the string's
// own room (15 bytes in the common libraries); the names of the game's files all fit.
#ifndef ZARN_GAMEFILES_STATUS_H_
#define ZARN_GAMEFILES_STATUS_H_

#include <cerrno>
#include <string>

namespace zarn {

class [[nodiscard]] Status {
 public:
  enum class Code {
    kOk,
    kNotFound,         // no such regular file (a directory, FIFO or dangling link counts as none)
    kInvalidArgument,  // a record number out of range, a text a field cannot hold, no table loaded
    kIOError,          // an open, read, write, flush or close the system refused
    kNoMemory,         // memory ran out
    kBusy,             // the game's lock is held by another run
    kRefused,          // a file that must not be used: a link, a second name, another game file, or
                       // no longer the file that was read
  };

  Status() = default;

  static Status NotFound(const char *file, int error, const char *message) {
    return Status(Code::kNotFound, file, error, message);
  }
  static Status InvalidArgument(const char *file, const char *message) {
    return Status(Code::kInvalidArgument, file, 0, message);
  }
  static Status IOError(const char *file, int error, const char *message) {
    return Status(Code::kIOError, file, error, message);
  }
  static Status NoMemory(const char *file) {
    return Status(Code::kNoMemory, file, ENOMEM, "out of memory");
  }
  static Status Busy(const char *file) {
    return Status(Code::kBusy, file, 0, "another run holds the game's lock");
  }
  static Status Refused(const char *file, int error, const char *message) {
    return Status(Code::kRefused, file, error, message);
  }
  // The failure an open or other call of the system gave with `error` (errno): ENOENT, EISDIR and
  // the like (no regular file there) are kNotFound, ENOMEM kNoMemory, ELOOP, EMLINK and EEXIST
  // (a link or a second name where the game's own file must be) kRefused, anything else kIOError.
  static Status FromError(const char *file, int error, const char *message);

  bool ok() const { return code_ == Code::kOk; }
  bool IsNotFound() const { return code_ == Code::kNotFound; }
  bool IsNoMemory() const { return code_ == Code::kNoMemory; }
  bool IsBusy() const { return code_ == Code::kBusy; }

  Code code() const { return code_; }
  // The bare name of the file ("pdata.hst"), or "" when the failure concerns none.
  const std::string &file() const { return file_; }
  // The system's error number (errno) behind the failure, or 0 when it has none.
  int error() const { return error_; }
  // A short text of what failed, never null ("" on success).
  const char *message() const { return message_; }

  // "OK", or "pdata.hst: cannot be read (Input/output error)" and the like. Throws
  // std::bad_alloc when its text cannot be had.
  std::string ToString() const;

 private:
  Status(Code code, const char *file, int error, const char *message)
      : code_(code), file_(file != nullptr ? file : ""), error_(error), message_(message) {}

  Code code_ = Code::kOk;
  std::string file_;
  int error_ = 0;
  const char *message_ = "";  // a static text
};

}  // namespace zarn

#endif  // ZARN_GAMEFILES_STATUS_H_
