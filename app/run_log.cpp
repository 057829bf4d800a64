#include "app/run_log.h"

#include <cstdarg>
#include <string>

#include "zarn/gamefiles/game_file_update.h"

void RunLog::Abandon() {
  if (stream_ != nullptr) {
    fclose(stream_);
    stream_ = nullptr;
  }
}

bool RunLog::Write(const char *bytes, size_t size) {
  // After a failure the log has been cut back to its last whole text: nothing more goes to it,
  // or it would follow a gap.
  if (failed_) {
    return false;
  }
  if (!zarn::WriteStreamFile(stream_, bytes, size)) {
    failed_ = true;
    // Where the cut fails, the torn text stays: the failure is reported all the same.
    static_cast<void>(zarn::CutStreamFile(stream_, whole_texts_));
    return false;
  }
  whole_texts_ += static_cast<int64_t>(size);
  return true;
}
bool RunLog::Text(const char *format, ...) {
  if (stream_ == nullptr) {
    return true;
  }
  // The texts of a log are short; a longer one is formatted again into room of its size.
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  const int length = vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) {
    failed_ = true;
    return false;
  }
  if (static_cast<size_t>(length) < sizeof text) {
    return Write(text, static_cast<size_t>(length));
  }
  std::string longer(static_cast<size_t>(length) + 1, '\0');
  va_start(arguments, format);
  vsnprintf(&longer[0], longer.size(), format, arguments);
  va_end(arguments);
  return Write(longer.data(), static_cast<size_t>(length));
}

bool RunLog::Bytes(const char *bytes, size_t size) {
  return stream_ == nullptr || Write(bytes, size);
}

bool RunLog::Close() {
  if (stream_ == nullptr) {
    return true;
  }
  // The log is on the device, as the game files are, before a run can end well.
  const bool logged = !failed_ && zarn::FlushStreamToDevice(stream_);
  const bool closed = fclose(stream_) == 0;
  stream_ = nullptr;
  return logged && closed;
}

void PrintNoMemory(const char *where, const char *what) {
  printf("zarn {%s} *** THROW: no memory for %s ***\n", where, what);
}
