// Fuzz target: any bytes as zarn.ini, read by the command's own ReadCodeList from memory, and now
// and then over one fixed, full-size game, run through the code fixer in this process (a run on
// a Game: PrepareRecords, ReplaceFCs for every code, FinishWrites).
//
// Invariant, for every input: the codes that ReadCodeList hands on, from a stream of the input's
// bytes in memory, and whether it reads to the end or meets a read error, are exactly what a model
// of the reading rule (byte-order marks included), worked out from the input bytes alone, finds in
// them.
//
// Invariant through the game, for one input in kScanRound (chosen by a hash of the input, so a
// saved input takes the same path again): zarn.ini is written as a file and opened as the command
// opens it, and ReadCodeList hands each code to ReplaceFCs as the command does; it hands on the
// very codes it read from memory, every ReplaceFCs call succeeds, and afterwards, in both
// pdata.hst and ship.hst,
//   - the file has its old length and its leading two bytes;
//   - every record is unchanged or differs from before only in its 3 FC bytes (and, for a ship,
//     in a name field re-encoded as it reads: cut at the first NUL, trailing white space removed,
//     padded with spaces), and a changed FC is three digits from 100 to 999;
//   - a record changed only when its FC as first read began with one of the codes, and every
//     record whose FC as first read began with a code ends with an FC of that form.
// The game files are written anew before each such input. The code fixer loads all 1,000 records
// from the files and writes every change back into them; that costs hundreds of times what reading
// a code list does, so the other inputs check the reading alone. The seeds named scan-* are the
// others with one byte more, chosen so that they take this path too (see fuzz_support::OneIn).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/code_fixer.h"
#include "app/code_list.h"
#include "fuzz/fuzz_support.h"
#include "testing/game_bytes.h"
#include "testing/game_layout.h"
#include "zarn/records/game.h"

namespace {

using fuzz_support::Escaped;
using testing_support::CompareGameFile;
using testing_support::FieldText;
using testing_support::FileComparison;
using testing_support::GameBytes;
using testing_support::IsNewFC;
using testing_support::kFCOffset;
using testing_support::kFCWidth;
using testing_support::kPlanetFileSize;
using testing_support::kPlanetSize;
using testing_support::kRecords;
using testing_support::kShipFileSize;
using testing_support::kShipNameOffset;
using testing_support::kShipNameWidth;
using testing_support::kShipSize;
using testing_support::PlanetOffset;
using testing_support::RecordOffset;
using testing_support::ShipOffset;
// Longer code lists add only more of the same pieces and slow every run down.
constexpr size_t kMaxInput = 512;
// One input in this many also runs through the code fixer over the game.
constexpr uint32_t kScanRound = 32;

// Deterministic bytes (a 32-bit xorshift), so that every process fuzzes the same game.
class Bytes {
 public:
  explicit Bytes(uint32_t seed) : state_(seed) {}
  uint8_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<uint8_t>(state_ >> 11);
  }

 private:
  uint32_t state_;
};

// FCs that a short code can hit, with NULs, white space and bytes above 127 among them.
std::string FCFor(int n, Bytes &random) {
  static const char *const kFixed[] = {
      "ABC",   "AB ", "A  ", "   ", "A\0B",         "AB\t",         "\0\0\0", "123",
      "999",   "100", "1 2", "ab1", "\xE9\xE9\x41", "%%%",          "A\r\n",  "BA ",
      "B\0\0", "x y", "ZZZ", "10 ", " AB",          "\x01\x02\x03", "AAA",    "aB\v"};
  constexpr int kFixedCount = sizeof kFixed / sizeof kFixed[0];
  if (n % 3 == 0) {
    return std::string(kFixed[(n / 3) % kFixedCount], 3);
  }
  static const char kAlphabet[] = "AaBb1 \t\r\n\0\xE9Z9";
  std::string fc;
  for (int i = 0; i < 3; ++i) {
    fc += kAlphabet[random.Next() % (sizeof kAlphabet - 1)];
  }
  return fc;
}

// Mostly space-padded names, and some that re-encode: NUL padding, trailing tabs or CR, a NUL
// inside, a full field, raw bytes.
std::string NameFor(int n, Bytes &random) {
  std::string name = "Ship " + std::to_string(n);
  switch (n % 7) {
    case 0:
      name.resize(kShipNameWidth, '\0');
      break;
    case 1:
      name += "\t\r";
      break;
    case 2:
      name += std::string("\0tail", 5);
      break;
    case 3:
      name = "Twenty characters!!!";
      break;
    case 4:
      name.clear();
      for (size_t i = 0; i < kShipNameWidth; ++i) {
        name += static_cast<char>(random.Next());
      }
      break;
    default:
      break;
  }
  name.resize(kShipNameWidth, ' ');
  return name;
}

GameBytes MakeGame() {
  Bytes random(20000731);
  GameBytes game;
  game.planets.resize(kPlanetFileSize);
  game.ships.resize(kShipFileSize);
  for (char &c : game.planets)
    c = static_cast<char>(random.Next());
  for (char &c : game.ships)
    c = static_cast<char>(random.Next());
  for (int n = 1; n <= kRecords; ++n) {
    game.planets.replace(PlanetOffset(n) + kFCOffset, kFCWidth, FCFor(n, random));
    game.ships.replace(ShipOffset(n) + kFCOffset, kFCWidth, FCFor(n + 1, random));
    game.ships.replace(ShipOffset(n) + kShipNameOffset, kShipNameWidth, NameFor(n, random));
  }
  return game;
}

// Whether the FC begins with one of the codes: every code has one to three bytes, and so has every
// FC that one can begin, so some first bytes of the FC are a code. A long code list thus costs
// three look-ups per record rather than a comparison with each code.
bool BeginsWithACode(const std::string &fc, const std::set<std::string> &codes) {
  for (size_t length = 1; length <= fc.size(); ++length) {
    if (codes.count(fc.substr(0, length)) != 0) {
      return true;
    }
  }
  return false;
}

void CheckFile(const char *name, const std::string &before, const std::string &after,
               size_t record_size, const std::set<std::string> &codes) {
  const FileComparison comparison = CompareGameFile(before, after, record_size);
  FUZZ_CHECK(comparison.problems.empty(), "%s: %s", name, comparison.problems[0].c_str());
  std::vector<bool> listed(kRecords + 1);
  for (int n = 1; n <= kRecords; ++n) {
    const size_t fc = RecordOffset(record_size, n) + kFCOffset;
    const std::string old_fc = FieldText(before.substr(fc, kFCWidth));
    const std::string new_fc = after.substr(fc, kFCWidth);
    listed[n] = BeginsWithACode(old_fc, codes);
    FUZZ_CHECK(!listed[n] || IsNewFC(new_fc),
               "%s record %d: the FC %s begins with a listed code but is %s afterwards", name, n,
               Escaped(old_fc).c_str(), Escaped(new_fc).c_str());
  }
  for (int n : comparison.changed) {
    FUZZ_CHECK(listed[n], "%s record %d changed, but its FC %s begins with no listed code", name, n,
               Escaped(before.substr(RecordOffset(record_size, n) + kFCOffset, kFCWidth)).c_str());
  }
}

// The command's reading of the code list, handing each code to `take` as the command hands it to
// ReplaceFCs. Returns the codes handed on; `read` tells whether the list was read to its end.
std::vector<std::string> HandCodesOn(FILE *codes, RunLog &log, bool *read,
                                     const std::function<void(const char *code)> &take) {
  std::vector<std::string> handed;
  *read = ReadCodeList(codes, log, [&handed, &take](const char *code) {
    handed.push_back(code);
    take(code);
    return true;
  });
  return handed;
}

struct ModelReading {
  std::vector<std::string> codes;
  bool read = true;  // false: the list ends in a read error
};

// The reading rule, from the bytes: after a UTF-16 byte-order mark (FF FE little-endian, FE FF
// big-endian) every two bytes are one character, and the list is that text, up to a character
// above 255 or a lone final byte, which is a read error; a UTF-8 mark (EF BB BF) at the start is
// dropped; any other list is its bytes. The list is cut into pieces of at most three characters, a
// piece ending early after a line feed; within a piece the code ends at the first NUL, CR or LF; an
// empty code is none. A piece that a read error cuts short gives no code.
ModelReading ModelCodes(const std::string &input) {
  ModelReading model;
  std::string list;
  const bool little = input.compare(0, 2, "\xFF\xFE") == 0;
  const bool big = input.compare(0, 2, "\xFE\xFF") == 0;
  if (little || big) {
    for (size_t at = 2; at < input.size(); at += 2) {
      if (at + 1 == input.size()) {
        model.read = false;
        break;
      }
      const unsigned char first = input[at], second = input[at + 1];
      if ((little ? second : first) != 0) {
        model.read = false;
        break;
      }
      list += static_cast<char>(little ? first : second);
    }
  } else if (input.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    list = input.substr(3);
  } else {
    list = input;
  }
  size_t at = 0;
  while (at < list.size()) {
    const size_t start = at;
    while (at < list.size() && at - start < 3) {
      if (list[at++] == '\n') {
        break;
      }
    }
    const std::string piece = list.substr(start, at - start);
    const bool cut_short =
        !model.read && at == list.size() && piece.size() < 3 && piece.back() != '\n';
    const std::string code = piece.substr(0, piece.find_first_of(std::string("\0\r\n", 3)));
    if (!code.empty() && !cut_short) {
      model.codes.push_back(code);
    }
  }
  return model;
}

const GameBytes &TheGame() {
  static const GameBytes game = MakeGame();
  return game;
}

// The code list through the code fixer over the game, from the file zarn.ini; `codes` are those
// read from memory.
void CheckScan(const std::string &list, const std::vector<std::string> &codes, bool read) {
  const std::string &dir = fuzz_support::ScratchDirectory();
  const GameBytes &game = TheGame();
  FUZZ_CHECK(testing_support::WriteGameFiles(dir, game, nullptr), "cannot write the game into %s",
             dir.c_str());
  // The code list may hold NUL bytes, so it is written as bytes.
  fuzz_support::WriteFile(dir + "/zarn.ini", list);

  std::unique_ptr<zarn::Game> game_files;
  FUZZ_CHECK(zarn::Game::Open(dir.c_str(), zarn::GameOptions(), &game_files).ok(),
             "cannot open the game");
  LiveRun run("fuzz");
  FUZZ_CHECK(run.Begin(*game_files) == 0, "cannot make zarn.log");
  FILE *file = nullptr;
  FUZZ_CHECK(game_files->files().Open("zarn.ini", false, 'r', &file).ok(), "cannot open zarn.ini");
  CodeFixer fixer(*game_files, run);
  FUZZ_CHECK(fixer.PrepareRecords(file), "PrepareRecords failed");
  bool read_file = false;
  const std::vector<std::string> handed =
      HandCodesOn(file, run.log(), &read_file, [&fixer](const char *code) {
        FUZZ_CHECK(fixer.ReplaceFCs(code), "ReplaceFCs(%s) failed", Escaped(code).c_str());
      });
  fclose(file);
  FUZZ_CHECK(fixer.FinishWrites(), "FinishWrites failed");
  FUZZ_CHECK(run.End(), "the log could not be written");
  FUZZ_CHECK(handed == codes && read_file == read,
             "%zu codes handed on from zarn.ini, %zu from memory; read to the end: %d, %d",
             handed.size(), codes.size(), read_file, read);

  const std::set<std::string> listed(handed.begin(), handed.end());
  CheckFile("pdata.hst", game.planets, fuzz_support::ReadFile(dir + "/pdata.hst"), kPlanetSize,
            listed);
  CheckFile("ship.hst", game.ships, fuzz_support::ReadFile(dir + "/ship.hst"), kShipSize, listed);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The change reports go to standard output by design; thousands per second help no one.
  FUZZ_CHECK(freopen("/dev/null", "w", stdout) != nullptr, "cannot silence standard output");
  TheGame();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kMaxInput) {
    return 0;
  }
  const std::string list(reinterpret_cast<const char *>(data), size);
  const fuzz_support::MemoryReader codes(list);
  bool read = false;
  RunLog none;
  const std::vector<std::string> handed =
      HandCodesOn(codes.get(), none, &read, [](const char *) {});

  const ModelReading model = ModelCodes(list);
  const std::vector<std::string> &expected = model.codes;
  FUZZ_CHECK(read == model.read, "the list was %sread to its end, the rule says it is %s",
             read ? "" : "not ", model.read ? "" : "not");
  FUZZ_CHECK(handed.size() == expected.size(), "%zu codes handed on, the rule gives %zu",
             handed.size(), expected.size());
  for (size_t i = 0; i < handed.size(); ++i) {
    FUZZ_CHECK(handed[i] == expected[i], "code %zu is %s, the rule gives %s", i,
               Escaped(handed[i]).c_str(), Escaped(expected[i]).c_str());
  }

  if (fuzz_support::OneIn(kScanRound, data, size)) {
    CheckScan(list, handed, read);
  }
  return 0;
}
