#include "zarn/records/internal/record_file.h"

#include <algorithm>
#include <climits>

#include "zarn/gamefiles/game_directory.h"
#include "zarn/gamefiles/internal/game_files.h"
#include "zarn/gamefiles/status.h"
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

Status ReadFailure(const RecordLayout &layout) {
  // EIO whatever the read itself reported, so that a read refused for want of memory in the
  // kernel is not taken for memory that this process could not have.
  return Status::IOError(layout.name, EIO, "cannot be read");
}

Status OpenRecord(const GameFiles &files, const RecordLayout &layout, bool valid, int64_t offset,
                  Stream *file) {
  FILE *stream = nullptr;
  const Status status = files.Open(layout.name, layout.fallback, 'r', &stream);
  Stream opened(stream);
  if (!status.ok()) {
    return status;
  }
  if (!valid) {
    return Status::InvalidArgument(layout.name, "no such record");
  }
  // Past the end of a short file the seek still succeeds; the reads then give end-of-file
  // values, as they do for every record that lies beyond it.
  SeekTo(opened.get(), offset);
  *file = std::move(opened);
  return Status();
}

Status OpenRecords(const GameFiles &files, const RecordLayout &layout, Stream *file) {
  FILE *stream = nullptr;
  const Status status = files.Open(layout.name, layout.fallback, 'r', &stream);
  if (status.ok() && layout.header != 0) {
    fseek(stream, static_cast<long>(layout.header), SEEK_SET);
  }
  file->reset(stream);
  return status;
}

size_t ReadRecordBytes(FILE *file, const RecordLayout &layout, char *bytes) {
  return ReadRecordBytes(file, static_cast<size_t>(layout.size), bytes);
}

size_t ReadRecordBytes(FILE *file, size_t size, char *bytes) {
  // Bytes read after a failed read would belong wherever that read left the file's position.
  return ferror(file) ? 0 : fread(bytes, 1, size, file);
}

Status CloseAfterReading(const RecordLayout &layout, Stream file) {
  // A stream opened for reading has nothing to lose at its close.
  return ferror(file.get()) ? ReadFailure(layout) : Status();
}

bool ReadAllRecordBytes(const GameFiles &files, FILE *file, const RecordLayout &layout,
                        std::vector<char> *bytes) {
  // Room for every record whatever the file's size, which may change while it is read: the
  // reads themselves tell where it ends, and nothing beyond the last record is asked for.
  std::vector<char> read(static_cast<size_t>(layout.size) * static_cast<size_t>(layout.count));
  const int64_t count = ReadGameFileIn(files, file, layout.header, read.data(), read.size());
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

Status OpenForLoading(const GameFiles &files, const RecordLayout &layout, GameFileUpdate *update,
                      Stream *file) {
  FILE *stream = nullptr;
  const Status status = files.Open(layout.name, layout.fallback, 'r', &stream);
  file->reset(stream);
  if (status.ok() && update != nullptr) {
    update->Bind(stream);  // when it cannot hold the file, it writes nothing: no record is lost
  }
  return status;
}

Status ReadForLoading(const GameFiles &files, const RecordLayout &layout, FILE *file,
                      GameFileUpdate *update, std::vector<char> *bytes) {
  if (!ReadAllRecordBytes(files, file, layout, bytes)) {
    if (update != nullptr) {
      update->Bind(nullptr);  // nothing was loaded that could be written back
    }
    return ReadFailure(layout);
  }
  return Status();
}

Status WriteRecord(GameFileUpdate &update, const RecordLayout &layout, int number,
                   const char *bytes) {
  if (!layout.Valid(number)) {
    return Status::InvalidArgument(layout.name, "no such record");
  }
  errno = 0;
  if (!update.WriteAt(layout.Offset(number), bytes, static_cast<size_t>(layout.size))) {
    return Status::IOError(layout.name, errno, "cannot be written");
  }
  return Status();
}

Status RewriteRecord(const GameFiles &files, const RecordLayout &layout, int number,
                     const char *bytes) {
  GameFileUpdate update(files, layout.name, layout.fallback);
  errno = 0;
  if (!update.Open()) {
    return Status::FromError(layout.name, errno, "cannot be opened");
  }
  const Status written = WriteRecord(update, layout, number, bytes);
  // The record has left by now, but a failed close still means the file may not hold it.
  errno = 0;
  if (!update.Close()) {
    return Status::IOError(layout.name, errno, "cannot be closed");
  }
  return written;
}

}  // namespace internal
}  // namespace zarn
