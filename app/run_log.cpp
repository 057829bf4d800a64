#include "app/run_log.h"

#include <cstdarg>

#include "zarn/gamefiles/game_file_update.h"

void RunLog::Abandon() {
  if (stream_ != nullptr) {
    fclose(stream_);
    stream_ = nullptr;
  }
}

bool RunLog::Flushed(int64_t written) {
  const bool logged = fflush(stream_) == 0 && written >= 0 && !ferror(stream_);
  if (logged) {
    whole_texts_ += written;
  } else {
    // The C library drops what a failed flush could not write, so nothing of the text is left
    // to reach the file at the close. Where the cut fails, the torn text stays: the failure is
    // reported all the same.
    static_cast<void>(zarn::CutStreamFile(stream_, whole_texts_));
  }
  return logged;
}

bool RunLog::Text(const char *format, ...) {
  if (stream_ == nullptr) {
    return true;
  }
  // After a failure the stream's position lies beyond the end that was cut back to: a text
  // written there would leave a gap in the file.
  if (ferror(stream_)) {
    return false;
  }
  va_list arguments;
  va_start(arguments, format);
  const int written = vfprintf(stream_, format, arguments);
  va_end(arguments);
  return Flushed(written);
}

bool RunLog::Bytes(const char *bytes, size_t size) {
  if (stream_ == nullptr) {
    return true;
  }
  if (ferror(stream_)) {
    return false;  // as in Text
  }
  const bool taken = fwrite(bytes, 1, size, stream_) == size;
  return Flushed(taken ? static_cast<int64_t>(size) : -1);
}

bool RunLog::Close() {
  if (stream_ == nullptr) {
    return true;
  }
  // The log is on the device, as the game files are, before a run can end well.
  const bool logged = !ferror(stream_) && zarn::FlushStreamToDevice(stream_);
  const bool closed = fclose(stream_) == 0;
  stream_ = nullptr;
  return logged && closed;
}

void PrintNoMemory(const char *where, const char *what) {
  printf("zarn {%s} *** THROW: no memory for %s ***\n", where, what);
}
