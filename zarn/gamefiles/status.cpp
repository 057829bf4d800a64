#include "zarn/gamefiles/status.h"

#include <cerrno>
#include <cstring>

namespace zarn {

Status Status::FromError(const char *file, int error, const char *message) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case EINVAL:  // a FIFO, device or socket in the file's place
      return NotFound(file, error, message);
    case ENOMEM:
      // With the message of what failed, which tells it from memory the library itself ran
      // out of (NoMemory's own).
      return Status(Code::kNoMemory, file, error, message);
    case ELOOP:
    case EMLINK:
    case EEXIST:
      return Refused(file, error, message);
    default:
      return IOError(file, error, message);
  }
}

std::string Status::ToString() const {
  if (ok()) {
    return "OK";
  }
  std::string text = file_.empty() ? std::string(message_) : file_ + ": " + message_;
  if (error_ != 0) {
    // strerror's text may be overwritten by another thread's call, but not freed: it is read
    // at once.
    text += " (";
    text += strerror(error_);
    text += ")";
  }
  return text;
}

}  // namespace zarn
