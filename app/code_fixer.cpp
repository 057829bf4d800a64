#include "app/code_fixer.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "app/fc_index.h"
#include "app/portable_random.h"
#include "app/run_log.h"
#include "zarn/gamefiles/game_directory.h"
#include "zarn/records/planet.h"
#include "zarn/records/ship.h"

using zarn::FileIdentity;
using zarn::GameFileUpdate;
using zarn::LoadPlanets;
using zarn::LoadShips;
using zarn::Planet;
using zarn::Ship;
using zarn::WritePlanet;
using zarn::WriteShip;
using zarn::XString;

namespace {

// The records of one game file, for the whole run, so that an FC changed by one code is what
// later codes see; and the writes back into the very file they were loaded from, through one
// descriptor opened at the file's first change.
template <typename Record>
struct GameRecords {
  int count;                 // the records are numbered 1..count
  const char *failure_text;  // takes the record number
  const char *kind;          // how a change report begins, before the record number
  bool (*write)(GameFileUpdate &, int, const Record &);
  Record *records = nullptr;
  GameFileUpdate update;
  int last_written = 0;  // the record a failed end of the update (FinishWrites) is reported for
  FCIndex index{};       // the records by the beginnings of their FCs, built by the first scan
};

GameRecords<Planet> planets = {zarn::kPlanetCount,
                               "Error: Couldn't write data of planet %d!\r\n",
                               "Planet number ",
                               WritePlanet,
                               nullptr,
                               GameFileUpdate("pdata.hst", false)};
GameRecords<Ship> ships = {zarn::kShipCount, "Error: Couldn't write data of ship %d!\r\n",
                           "Ship number ",   WriteShip,
                           nullptr,          GameFileUpdate("ship.hst", false)};

// A new FC, drawn as RandomFC draws it, formatted into the record's own member rather than
// copied there from a string of its own.
void DrawFC(XString &fc) {
  fc.Format("%u", FCValueForDraw(Draw()));
}

// The record's FC while a change to it is made, and put back should the change fail. An FC of
// three bytes, as every one is once drawn, gets its new digits in its own block: the change then
// costs no memory and cannot run out of it.
class FCChange {
 public:
  explicit FCChange(XString &fc) : fc_(fc), in_place_(ThreeBytes(fc.GetBuffer())) {
    if (in_place_ != nullptr) {
      memcpy(former_text_, in_place_, 3);
    } else {
      former_ = fc_;
    }
  }

  // Gives the FC the next draw's value, as DrawFC does.
  void DrawNew() {
    if (in_place_ == nullptr) {
      DrawFC(fc_);
      return;
    }
    unsigned value = FCValueForDraw(::Draw());
    for (int at = 2; at >= 0; --at, value /= 10) {
      in_place_[at] = static_cast<char>('0' + value % 10);
    }
  }

  void PutBack() {
    if (in_place_ != nullptr) {
      memcpy(in_place_, former_text_, 3);
    } else {
      fc_ = former_;
    }
  }

 private:
  // The text when it has three bytes, else null.
  static char *ThreeBytes(char *text) {
    const bool three =
        text != nullptr && text[0] != '\0' && text[1] != '\0' && text[2] != '\0' && text[3] == '\0';
    return three ? text : nullptr;
  }

  XString &fc_;
  char *in_place_;  // the FC's own block, when the change is made in it
  char former_text_[3] = {};
  XString former_;  // unset, holding no block, when the change is made in place
};

// The reports of the changes of one scan, "Planet number N has a "CODE" setting!  Changed!" and
// CR LF (or the dry run's "... setting! Would be changed."), put together by hand rather than
// through printf: a run makes one per change, and the very same bytes go to the log and the
// console. What follows the number is the scan's own and is written once; each report then
// writes its number and what comes before it. The text is kept from one scan to the next, so
// that its block is had once.
class ChangeReports {
 public:
  ChangeReports(const char *kind, const char *code, bool preview)
      : kind_(kind), code_(code), preview_(preview) {}

  // The report of record `number`, and its length in *size; valid until the next call. Throws
  // std::bad_alloc when the text's block cannot be had.
  const char *Of(int number, size_t *size) {
    if (end_ == 0) {
      Begin();
    }
    char *at = &text_[number_end_];
    unsigned rest = static_cast<unsigned>(number);
    do {
      *--at = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    at -= kind_length_;
    memcpy(at, kind_, kind_length_);
    *size = end_ - static_cast<size_t>(at - text_.data());
    return at;
  }

  // Lets go of the text's block.
  static void Release() { std::string().swap(text_); }

 private:
  static constexpr size_t kNumberRoom = 3 * sizeof(unsigned);  // digits of any unsigned

  // Writes what follows the number, at the first report of the scan.
  void Begin() {
    static const char kHas[] = " has a \"";
    static const char kChanged[] = "\" setting!  Changed!\r\n";
    static const char kWouldBe[] = "\" setting! Would be changed.\r\n";
    const char *ending = preview_ ? kWouldBe : kChanged;
    const size_t ending_length = (preview_ ? sizeof kWouldBe : sizeof kChanged) - 1;
    const size_t code_length = strlen(code_);
    kind_length_ = strlen(kind_);
    number_end_ = kind_length_ + kNumberRoom;
    const size_t end = number_end_ + sizeof kHas - 1 + code_length + ending_length;
    if (text_.size() < end) {
      text_.resize(end);
    }
    char *tail = &text_[number_end_];
    memcpy(tail, kHas, sizeof kHas - 1);
    memcpy(tail + sizeof kHas - 1, code_, code_length);
    memcpy(tail + sizeof kHas - 1 + code_length, ending, ending_length);
    end_ = end;
  }

  static std::string text_;

  const char *kind_;
  const char *code_;
  bool preview_;
  size_t kind_length_ = 0;
  size_t number_end_ = 0;  // where the text after the number begins
  size_t end_ = 0;         // 0 until Begin
};

std::string ChangeReports::text_;

void ReportError(FILE *log, const char *format, int number = 0) {
  // The run has failed already; a log that cannot take the text is reported as it is closed.
  static_cast<void>(LogText(log, format, number));
  // The change reports before it go out first where both streams end up in one place.
  fflush(stdout);
  fprintf(stderr, format, number);
}

// One pass over planets or ships. Each change leaves for its file before its report goes to the
// log, and the report has left for the log before the next record is looked at. A change is
// whole or not made: a record whose write fails keeps its old bytes (the update puts back what
// landed), and one whose log line fails is put back too, so that the log lists exactly the
// records changed. A dry run (`preview`) draws the same new FCs in memory, so that later codes
// meet what a run would give them, and shows each change instead of making it.
template <typename Record>
bool ReplaceIn(GameRecords<Record> &file, const char *code, FILE *log, bool preview) {
  FCScan<Record> scan(file.index, file.records, file.count, code);
  ChangeReports reports(file.kind, code, preview);
  size_t size = 0;
  for (int number = scan.Next(); number != 0; number = scan.Next()) {
    Record &record = file.records[number];
    FCChange change(record.fc);
    change.DrawNew();
    if (preview) {
      const char *report = reports.Of(number, &size);
      fwrite(report, 1, size, stdout);
      continue;
    }
    if (!file.write(file.update, number, record)) {
      change.PutBack();
      ReportError(log, file.failure_text, number);
      return false;
    }
    file.last_written = number;
    const char *report = reports.Of(number, &size);
    if (!LogBytes(log, report, size)) {
      // The log shows its own error at the end of the run; where the putting back fails, the
      // record stays changed without its line.
      static_cast<void>(file.update.UndoLastWrite());
      change.PutBack();
      return false;
    }
    fwrite(report, 1, size, stdout);
  }
  return true;
}

// Ends the work on the file: what was written goes to the device, the file must still be the one
// under its name, and its close must succeed; else that is the failure of its last record.
template <typename Record>
bool FinishWrites(GameRecords<Record> &file, FILE *log) {
  const bool finished = file.update.Finish();
  if (file.update.Close() && finished) {
    return true;
  }
  ReportError(log, file.failure_text, file.last_written);
  return false;
}

// Whether the records were loaded from `other`. A file whose identity is not known is none: its
// update writes nothing anyway (see GameFileUpdate::Bind).
template <typename Record>
bool LoadedFrom(const GameRecords<Record> &file, const FileIdentity &other) {
  return file.update.BoundFile() != FileIdentity() && file.update.BoundFile() == other;
}

template <typename Record>
void Release(GameRecords<Record> &file) {
  // FinishWrites has closed and checked every file written to; any still open holds no change.
  static_cast<void>(file.update.Close());
  file.index.Clear();
  delete[] file.records;
  file.records = nullptr;
  file.last_written = 0;
}

}  // namespace

bool PrepareRecords(FILE *log, FILE *code_list) {
  // Two names of one file would be loaded twice and written back twice, each write putting back
  // what the other had changed; and a code list that is a game file reads records as codes.
  FileIdentity codes;
  zarn::IdentifyGameFile(code_list, &codes);
  errno = 0;
  try {
    planets.records = LoadPlanets(&planets.update);
  } catch (const std::bad_alloc &) {
    ReportNoMemory(log, "LoadPlanets()", "501 planets");
  }
  // Null is a file that cannot be opened or read; ENOMEM alone tells that its stream could not be
  // had. The loaders say EIO for a failed read, whatever the read itself reported, so that a read
  // refused for want of memory in the kernel is not taken for that.
  if (planets.records == nullptr || LoadedFrom(planets, codes)) {
    if (planets.records == nullptr && errno == ENOMEM) {
      ReportNoMemory(log, "LoadPlanets()", "the stream of pdata.hst");
    }
    ReportError(log, "Error: Couldn't open pdata.hst\r\n");
    return false;
  }
  errno = 0;
  try {
    ships.records = LoadShips(&ships.update);
  } catch (const std::bad_alloc &) {
    ReportNoMemory(log, "LoadShips()", "501 ships");
  }
  if (ships.records == nullptr || LoadedFrom(ships, codes) ||
      LoadedFrom(ships, planets.update.BoundFile())) {
    if (ships.records == nullptr && errno == ENOMEM) {
      ReportNoMemory(log, "LoadShips()", "the stream of ship.hst");
    }
    ReportError(log, "Error: Couldn't open ship.hst\r\n");
    return false;
  }
  SeedDraws(RunSeed(time(nullptr)));
  return true;
}

bool ReplaceFCs(const char *code, FILE *log) {
  return ReplaceIn(planets, code, log, false) && ReplaceIn(ships, code, log, false);
}

bool PreviewFCs(const char *code) {
  return ReplaceIn(planets, code, nullptr, true) && ReplaceIn(ships, code, nullptr, true);
}

bool FinishWrites(FILE *log) {
  const bool planets_written = FinishWrites(planets, log);
  return FinishWrites(ships, log) && planets_written;
}

void ReleaseRecords() {
  Release(planets);
  Release(ships);
  ChangeReports::Release();  // the text both files' reports were made in
}

uint32_t FCValueForDraw(uint32_t r) {
  // r * 999 needs more than 32 bits; the shift by 31 is the scaling of r into 0..998.
  const uint64_t n = (static_cast<uint64_t>(r & 0x7FFFFFFFu) * 999u) >> 31;
  const uint32_t value = static_cast<uint32_t>(n) + 1;
  return value <= 99 ? static_cast<uint32_t>(n) + 101 : value;
}

XString RandomFC() {
  XString fc;
  DrawFC(fc);
  return fc;
}

unsigned RunSeed(int64_t now) {
  // Always odd, so that no run starts from the generator's seed 0.
  return static_cast<unsigned>(now | 1);
}
