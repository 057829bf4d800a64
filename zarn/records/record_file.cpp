#include "zarn/records/record_file.h"

#include <climits>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "zarn/gamefiles/game_directory.h"

namespace zarn {

namespace {

// A stream whose bytes end up in `bytes`.
#ifdef _WIN32
// There is no fmemopen, and tmpfile() makes its file in the root of the current drive, where a
// user without administrator rights may not write and where two runs can collide. A new file of
// the user's temporary folder stands in; "D" removes it when it is closed.
FILE *OpenMemory(std::vector<char> &) {
  char folder[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "zrn", 0, name) == 0) {
    return nullptr;
  }
  FILE *memory = fopen(name, "w+bD");
  if (memory == nullptr) {
    DeleteFileA(name);
  }
  return memory;
}
bool TakeBytes(FILE *memory, std::vector<char> &bytes, size_t size) {
  return fflush(memory) == 0 && ftell(memory) == static_cast<long>(size) &&
         fseek(memory, 0, SEEK_SET) == 0 && fread(bytes.data(), 1, size, memory) == size;
}
#else
FILE *OpenMemory(std::vector<char> &bytes) {
  return fmemopen(bytes.data(), bytes.size(), "wb");
}
bool TakeBytes(FILE *memory, std::vector<char> &, size_t size) {
  return fflush(memory) == 0 && ftell(memory) == static_cast<long>(size);
}
#endif

// fseek takes a long, which has only 32 bits on some platforms.
bool SeekTo(FILE *file, int64_t offset) {
  if (offset < 0 || offset > LONG_MAX) {
    fseek(file, 0, SEEK_END);
    return false;
  }
  return fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

bool WriteRecordAt(FILE *file, int64_t offset, size_t size,
                   const std::function<bool(FILE *)> &write_fields) {
  // One byte more than the record: room for the terminator fmemopen may add, and a record that
  // came out too long shows in the size check instead of being cut silently.
  std::vector<char> bytes(size + 1);
  FILE *memory = OpenMemory(bytes);
  if (memory == nullptr) {
    return false;
  }
  const bool assembled = write_fields(memory) && TakeBytes(memory, bytes, size);
  fclose(memory);
  if (!assembled) {
    return false;
  }
  // Unbuffered, the seek reads nothing ahead and the record leaves in exactly one write.
  setvbuf(file, nullptr, _IONBF, 0);
  return SeekTo(file, offset) && fwrite(bytes.data(), 1, size, file) == size;
}

}  // namespace

FILE *OpenRecord(const char *name, bool fallback, bool valid, int64_t offset) {
  FILE *file = OpenGameFile(name, fallback, 'r');
  if (file != nullptr && !valid) {
    fclose(file);
    return nullptr;
  }
  if (file != nullptr) {
    // Past the end of a short file the seek still succeeds; the reads then give end-of-file
    // values, as they do for every record that lies beyond it.
    SeekTo(file, offset);
  }
  return file;
}

bool RewriteRecord(const char *name, bool fallback, bool valid, int64_t offset, size_t size,
                   const std::function<bool(FILE *)> &write_fields) {
  FILE *file = OpenGameFile(name, fallback, 'w');
  if (file == nullptr) {
    return false;
  }
  const bool written = valid && WriteRecordAt(file, offset, size, write_fields);
  // The record has left by now, but a failed close still means the file may not hold it.
  const bool closed = fclose(file) == 0;
  return written && closed;
}

}  // namespace zarn
