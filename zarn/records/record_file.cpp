#include "zarn/records/internal/record_file.h"

#include <algorithm>
#include <climits>

#include "zarn/gamefiles/game_directory.h"
#include "zarn/records/internal/record_codec.h"
#include "zarn/records/static_data.h"

namespace zarn {
namespace internal {

const RecordLayout kPlanetFile = {"pdata.hst", 2, kPlanetRecordSize, kPlanetCount, false};
const RecordLayout kShipFile = {"ship.hst", 2, kShipRecordSize, kShipCount, false};
const RecordLayout kHullSpecFile = {"hullspec.dat", 0, kHullSpecRecordSize, kHullSpecCount, true};
const RecordLayout kEngineSpecFile = {"engspec.dat", 0, kEngineSpecRecordSize, kEngineSpecCount,
                                      true};
const RecordLayout kBeamSpecFile = {"beamspec.dat", 0, kBeamSpecRecordSize, kBeamSpecCount, true};
const RecordLayout kTorpSpecFile = {"torpspec.dat", 0, kTorpSpecRecordSize, kTorpSpecCount, true};
const RecordLayout kTrueHullFile = {"truehull.dat", 0, kTrueHullSlotSize *kTrueHullSlotCount, 0,
                                    true};
const RecordLayout kPlanetCoordsFile = {"xyplan.dat", 0, kPlanetCoordsRecordSize, kPlanetCount,
                                        true};
const RecordLayout kPlanetNameFile = {"planet.nm", 0, kPlanetNameWidth, kPlanetCount, true};

namespace {

// fseek takes a long, which has only 32 bits on some platforms.
bool SeekTo(FILE *file, int64_t offset) {
  if (offset < 0 || offset > LONG_MAX) {
    fseek(file, 0, SEEK_END);
    return false;
  }
  return fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

}  // namespace

Stream OpenRecord(const RecordLayout &layout, bool valid, int64_t offset) {
  Stream file(OpenGameFile(layout.name, layout.fallback, 'r'));
  if (file != nullptr && !valid) {
    return nullptr;
  }
  if (file != nullptr) {
    // Past the end of a short file the seek still succeeds; the reads then give end-of-file
    // values, as they do for every record that lies beyond it.
    SeekTo(file.get(), offset);
  }
  return file;
}

Stream OpenRecords(const RecordLayout &layout) {
  Stream file(OpenGameFile(layout.name, layout.fallback, 'r'));
  if (file != nullptr && layout.header != 0) {
    fseek(file.get(), static_cast<long>(layout.header), SEEK_SET);
  }
  return file;
}

size_t ReadRecordBytes(FILE *file, const RecordLayout &layout, char *bytes) {
  return ReadRecordBytes(file, static_cast<size_t>(layout.size), bytes);
}

size_t ReadRecordBytes(FILE *file, size_t size, char *bytes) {
  // Bytes read after a failed read would belong wherever that read left the file's position.
  return ferror(file) ? 0 : fread(bytes, 1, size, file);
}

bool CloseAfterReading(Stream file) {
  // A stream opened for reading has nothing to lose at its close.
  return !ferror(file.get());
}

bool ReadAllRecordBytes(FILE *file, const RecordLayout &layout, std::vector<char> *bytes) {
  // Room for every record whatever the file's size, which may change while it is read: the
  // reads themselves tell where it ends, and nothing beyond the last record is asked for.
  std::vector<char> read(static_cast<size_t>(layout.size) * static_cast<size_t>(layout.count));
  const int64_t count = ReadGameFileAt(file, layout.header, read.data(), read.size());
  if (count < 0) {
    bytes->clear();
    return false;
  }
  read.resize(static_cast<size_t>(count));
  bytes->swap(read);
  return true;
}

size_t RecordBytesIn(size_t read, const RecordLayout &layout, int number) {
  const size_t size = static_cast<size_t>(layout.size);
  const size_t start = size * static_cast<size_t>(number - 1);
  return read <= start ? 0 : std::min(read - start, size);
}

bool WriteRecord(GameFileUpdate &update, const RecordLayout &layout, int number,
                 const char *bytes) {
  return layout.Valid(number) &&
         update.WriteAt(layout.Offset(number), bytes, static_cast<size_t>(layout.size));
}

bool RewriteRecord(const RecordLayout &layout, int number, const char *bytes) {
  GameFileUpdate update(layout.name, layout.fallback);
  if (!update.Open()) {
    return false;
  }
  const bool written = WriteRecord(update, layout, number, bytes);
  // The record has left by now, but a failed close still means the file may not hold it.
  return update.Close() && written;
}

}  // namespace internal
}  // namespace zarn
