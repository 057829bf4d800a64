#include "zarn/records/internal/record_file.h"

#include <climits>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "zarn/gamefiles/game_directory.h"
#include "zarn/records/planet.h"
#include "zarn/records/static_data.h"

namespace zarn {
namespace internal {

const RecordLayout kPlanetFile = {"pdata.hst", 2, 85, 500, false};
const RecordLayout kShipFile = {"ship.hst", 2, 107, 500, false};
const RecordLayout kHullSpecFile = {"hullspec.dat", 0, 60, kHullSpecCount, true};
const RecordLayout kEngineSpecFile = {"engspec.dat", 0, 66, kEngineSpecCount, true};
const RecordLayout kBeamSpecFile = {"beamspec.dat", 0, 36, kBeamSpecCount, true};
const RecordLayout kTorpSpecFile = {"torpspec.dat", 0, 38, kTorpSpecCount, true};
const RecordLayout kTrueHullFile = {"truehull.dat", 0, 2 * kTrueHullSlotCount, 0, true};
const RecordLayout kPlanetCoordsFile = {"xyplan.dat", 0, 6, kPlanetCount, true};
const RecordLayout kPlanetNameFile = {"planet.nm", 0, kPlanetNameWidth, kPlanetCount, true};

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

FILE *OpenRecord(const RecordLayout &layout, bool valid, int64_t offset) {
  FILE *file = OpenGameFile(layout.name, layout.fallback, 'r');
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

FILE *OpenRecords(const RecordLayout &layout) {
  FILE *file = OpenGameFile(layout.name, layout.fallback, 'r');
  if (file != nullptr && layout.header != 0) {
    fseek(file, static_cast<long>(layout.header), SEEK_SET);
  }
  return file;
}

bool RewriteRecord(const RecordLayout &layout, int number,
                   const std::function<bool(FILE *)> &write_fields) {
  FILE *file = OpenGameFile(layout.name, layout.fallback, 'w');
  if (file == nullptr) {
    return false;
  }
  const bool written =
      layout.Valid(number) &&
      WriteRecordAt(file, layout.Offset(number), static_cast<size_t>(layout.size), write_fields);
  // The record has left by now, but a failed close still means the file may not hold it.
  const bool closed = fclose(file) == 0;
  return written && closed;
}

}  // namespace internal
}  // namespace zarn
