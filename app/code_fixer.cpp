#include "app/code_fixer.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "app/code_list.h"
#include "zarn/gamefiles/game_directory.h"

using zarn::FileIdentity;
using zarn::Game;
using zarn::RecordTable;
using zarn::Status;

const char kLogVersionLine[] = "$Id: zarn,v 1.7 2000-07-31 18:36:50+02 vosklar Exp vosklar $";

namespace {

// What a change that memory runs out in reports: as memory that any other step of the run could
// not have.
const NoMemoryReport kRunOutOfMemory = {"main", "the run"};

// A code or an FC as read, of at most three bytes, held by value.
FCText Text(std::string_view text) {
  FCText held{};
  text.copy(held.text, sizeof held.text - 1);
  return held;
}

// What refuses a game file that is the same file as `other`.
Status SameFile(const RecordTable &table, const char *other) {
  return Status::Refused(table.file(), EEXIST,
                         strcmp(other, "zarn.ini") == 0 ? "is the same file as zarn.ini"
                                                        : "is the same file as pdata.hst");
}

// Whether the file was loaded from `other`. A file whose identity is not known is none: its
// table writes nothing anyway (see GameFileUpdate::Bind).
bool LoadedFrom(const RecordTable &table, const FileIdentity &other) {
  return table.identity() != FileIdentity() && table.identity() == other;
}

// The change lines of one scan, "Planet number N has a "CODE" setting!  Changed!" and CR LF (or
// the dry run's ending), put together by hand rather than through printf: a run makes one per
// change, and the very same bytes go to the log and the console. What follows the number is the
// scan's own and is written once; each line then writes its number and what comes before it.
class ChangeReports {
 public:
  ChangeReports(std::string &text, const char *kind, const char *code, const char *ending)
      : text_(text), kind_(kind), code_(code), ending_(ending) {}

  // The line of record `number`, and its length in *size; valid until the next call. Throws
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

 private:
  static constexpr size_t kNumberRoom = 3 * sizeof(unsigned);  // digits of any unsigned

  // Writes what follows the number, at the first line of the scan.
  void Begin() {
    static const char kHas[] = " has a \"";
    const size_t ending_length = strlen(ending_);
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
    memcpy(tail + sizeof kHas - 1 + code_length, ending_, ending_length);
    end_ = end;
  }

  std::string &text_;
  const char *kind_;
  const char *code_;
  const char *ending_;
  size_t kind_length_ = 0;
  size_t number_end_ = 0;  // where the text after the number begins
  size_t end_ = 0;         // 0 until Begin
};

}  // namespace

void RunMode::Error(const char *text, const Status &) {
  fflush(stdout);
  fputs(text, stderr);
}

int LiveRun::Begin(Game &game) {
  // zarn.log is cut to 0 bytes: it must never be one of the game's own files.
  FILE *stream = nullptr;
  const Status created =
      game.CreateLog("zarn.log", {"pdata.hst", "ship.hst", "zarn.ini", "gen.hst"}, &stream);
  if (created.IsNoMemory()) {
    throw NoMemoryReport{"CreateGameFile()", "the stream of zarn.log"};
  }
  if (!created.ok()) {
    Error("Error: Cannot open \"zarn.log\"!\r\n", created);
    return 1;
  }
  log_.Begin(stream);
  return log_.Text("%s\r\n\r\n", version_line_) ? 0 : 1;
}

void LiveRun::UseTables(Game &game, RecordTable **planets, RecordTable **ships) {
  *planets = &game.planets();
  *ships = &game.ships();
}

bool LiveRun::End() {
  if (log_.Close()) {
    return true;
  }
  Error("Error: Couldn't write \"zarn.log\"!\r\n",
        Status::IOError("zarn.log", errno, "cannot be written"));
  return false;
}

void DryRun::UseTables(Game &game, RecordTable **planets, RecordTable **ships) {
  planets_ = game.planets().Copy();
  ships_ = game.ships().Copy();
  *planets = planets_.get();
  *ships = ships_.get();
  // Everything it shows comes from the copies, and the code list, which no run writes.
  game.Unlock();
}

bool DryRun::TakesLock() const {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}

uint32_t FCValueForDraw(uint32_t r) {
  // r * 999 needs more than 32 bits; the shift by 31 is the scaling of r into 0..998.
  const uint64_t n = (static_cast<uint64_t>(r & 0x7FFFFFFFu) * 999u) >> 31;
  const uint32_t value = static_cast<uint32_t>(n) + 1;
  return value <= 99 ? static_cast<uint32_t>(n) + 101 : value;
}

FCText RandomFC(PortableRandom &draws) {
  FCText fc;
  uint32_t value = FCValueForDraw(draws.Next());
  for (int at = 2; at >= 0; --at, value /= 10) {
    fc.text[at] = static_cast<char>('0' + value % 10);
  }
  fc.text[3] = '\0';
  return fc;
}

unsigned RunSeed(int64_t now) {
  // Always odd, so that no run starts from the generator's seed 0.
  return static_cast<unsigned>(now | 1);
}

void CodeFixer::ReportError(const char *format, int number, const Status &cause) {
  // The run has failed already; a log that cannot take the text is reported as it is closed.
  static_cast<void>(mode_.log().Text(format, number));
  // Every such text is one short line.
  char text[128];
  snprintf(text, sizeof text, format, number);
  mode_.Error(text, cause);
}

bool CodeFixer::Load(Status status, const Loading &loading) {
  if (status.IsNoMemory()) {
    // Memory for the records themselves (the plain no-memory status), or else for the file's
    // stream or its lookup (the failed open's).
    const bool for_records = strcmp(status.message(), Status::NoMemory("").message()) == 0;
    throw NoMemoryReport{loading.where, for_records ? loading.records : loading.stream};
  }
  if (!status.ok()) {
    ReportError(loading.failure, 0, status);
    return false;
  }
  return true;
}

bool CodeFixer::PrepareRecords(FILE *code_list, std::optional<uint32_t> seed) {
  static const Loading kPlanets = {"LoadPlanets()", "501 planets", "the stream of pdata.hst",
                                   "Error: Couldn't open pdata.hst\r\n"};
  static const Loading kShips = {"LoadShips()", "501 ships", "the stream of ship.hst",
                                 "Error: Couldn't open ship.hst\r\n"};
  // Two names of one file would be loaded twice and written back twice, each write putting back
  // what the other had changed; and a code list that is a game file reads records as codes.
  FileIdentity codes;
  zarn::IdentifyGameFile(code_list, &codes);
  if (!Load(game_.LoadPlanets(), kPlanets)) {
    return false;
  }
  if (LoadedFrom(game_.planets(), codes)) {
    ReportError(kPlanets.failure, 0, SameFile(game_.planets(), "zarn.ini"));
    return false;
  }
  if (!Load(game_.LoadShips(), kShips)) {
    return false;
  }
  if (LoadedFrom(game_.ships(), codes) || LoadedFrom(game_.ships(), game_.planets().identity())) {
    ReportError(
        kShips.failure, 0,
        SameFile(game_.ships(), LoadedFrom(game_.ships(), codes) ? "zarn.ini" : "pdata.hst"));
    return false;
  }
  mode_.UseTables(game_, &planets_.table, &ships_.table);
  planets_.index.Clear();
  ships_.index.Clear();
  draws_.Seed(seed ? *seed : RunSeed(time(nullptr)));
  return true;
}

// One pass over planets or ships. Each change leaves for its file before its line goes to the
// log, and the line has left for the log before the next record is looked at. A change is whole
// or not made: a record whose write fails keeps its old bytes (the table's update puts back what
// landed), and one whose log line fails is put back too, so that the log lists exactly the
// records changed. Whatever a change's report needs is had before its record is written, so that
// memory that runs out cannot come between a record written and its line. A dry run's tables
// are copies, so that later codes meet what a run would give them, and its log is none.
bool CodeFixer::ReplaceIn(Scanned &file, const char *code) {
  RecordTable &table = *file.table;
  FCScan<RecordTable> scan(file.index, table, table.count(), code);
  ChangeReports reports(report_text_, file.kind, code, mode_.ReportEnding());
  const FCText code_text = Text(code);
  size_t size = 0;
  for (int number = scan.Next(); number != 0; number = scan.Next()) {
    Change change{file.name, number, code_text, Text(table.FC(number)), RandomFC(draws_)};
    const char *report = reports.Of(number, &size);
    const Status written = table.WriteFC(number, change.new_fc.text);
    if (written.IsNoMemory()) {
      throw kRunOutOfMemory;
    }
    if (!written.ok()) {
      ReportError(file.failure_text, number, written);
      return false;
    }
    scan.Changed(number);
    if (!mode_.log().Bytes(report, size)) {
      // The log shows its own error at the end of the run; where the putting back fails, the
      // record stays changed without its line.
      static_cast<void>(table.UndoLastWrite());
      scan.Changed(number);
      return false;
    }
    mode_.Console(report, size);
    mode_.Changed(change);
  }
  return true;
}

bool CodeFixer::ReplaceFCs(const char *code) {
  return ReplaceIn(planets_, code) && ReplaceIn(ships_, code);
}

// Ends the work on the file: what was written goes to the device, the file must still be the one
// under its name, and its close must succeed; else that is the failure of its last record.
bool CodeFixer::FinishWrites(Scanned &file) {
  const Status finished = file.table->Finish();
  if (finished.ok()) {
    return true;
  }
  ReportError(file.failure_text, file.table->last_written(), finished);
  return false;
}

bool CodeFixer::FinishWrites() {
  const bool planets_written = FinishWrites(planets_);
  return FinishWrites(ships_) && planets_written;
}

namespace {

// A stream the job has opened, closed when the job lets go of it.
struct StreamCloser {
  void operator()(FILE *stream) const { fclose(stream); }
};
using Stream = std::unique_ptr<FILE, StreamCloser>;

const char kCodeList[] = "zarn.ini";

// Opens zarn.ini of the game directory, the only one ever read. Null, after the error text has
// gone to the log and the mode, when it cannot be opened.
Stream OpenCodeList(const Game &game, RunMode &mode) {
  FILE *codes = nullptr;
  const Status opened = game.files().Open(kCodeList, false, 'r', &codes);
  if (opened.IsNoMemory()) {
    throw NoMemoryReport{"OpenGameFile()", "the stream of zarn.ini"};
  }
  if (!opened.ok()) {
    // The run has failed already; a log that cannot take the text is reported as it is closed.
    static_cast<void>(mode.log().Text("Error: Cannot open input file \"%s\"\r\n", kCodeList));
    mode.Error("Error: Cannot open input file \"zarn.ini\"\r\n", opened);
  }
  return Stream(codes);
}

}  // namespace

int CheckConsole(const Game &game) {
  static const std::initializer_list<const char *> kGameFiles = {"zarn.log", "pdata.hst",
                                                                 "ship.hst", "zarn.ini", "gen.hst"};
  struct Console {
    FILE *stream;
    const char *text;  // what the other stream says, before the name, when this one is a game file
    zarn::XString entry;
    bool game_file;
  };
  Console console[] = {{stdout, "Error: Standard output is ", zarn::XString(), false},
                       {stderr, "Error: Standard error is ", zarn::XString(), false}};
  for (Console &standard : console) {
    const Status which = game.files().Which(fileno(standard.stream), kGameFiles, &standard.entry);
    if (which.IsNoMemory()) {
      throw NoMemoryReport{"CheckConsole()", "the names of the game's files"};
    }
    standard.game_file = which.ok();
  }
  if (!console[0].game_file && !console[1].game_file) {
    return 0;
  }
  for (int stream = 0; stream < 2; ++stream) {
    const Console &standard = console[stream];
    const Console &other = console[1 - stream];
    if (standard.game_file && !other.game_file) {
      fprintf(other.stream, "%s\"%s\" of the game!\r\n", standard.text,
              static_cast<const char *>(standard.entry));
    }
  }
  return 1;
}

int RunJob(Game &game, RunMode &mode, FILE *codes, std::optional<uint32_t> seed) {
  if (mode.Begin(game) != 0) {
    return 1;
  }
  Stream opened;
  if (codes == nullptr) {
    opened = OpenCodeList(game, mode);
    if (opened == nullptr) {
      return 1;
    }
    codes = opened.get();
  }
  CodeFixer fixer(game, mode);
  if (!fixer.PrepareRecords(codes, seed)) {
    return 1;
  }
  mode.Console("\r\n", 2);
  // A list that cannot be read as text (a UTF-16 character above 255) fails with no errno.
  const bool listed = ReadCodeList(
      codes, mode.log(), [&fixer](const char *code) { return fixer.ReplaceFCs(code); },
      [&mode, codes](const char *text) {
        mode.Error(text,
                   Status::IOError(kCodeList, ferror(codes) ? errno : EILSEQ, "cannot be read"));
      });
  // A game file whose close fails may not hold what was written: that is a write failure too.
  const bool written = fixer.FinishWrites();
  if (!listed || !written) {
    return 1;
  }
  mode.Console("\r\n", 2);
  return 0;
}
