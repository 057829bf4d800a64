#include "app/code_fixer.h"

#include <cstring>
#include <ctime>

#include "app/portable_random.h"
#include "zarn/records/planet.h"
#include "zarn/records/ship.h"

using zarn::LoadPlanets;
using zarn::LoadShips;
using zarn::Planet;
using zarn::Ship;
using zarn::WritePlanet;
using zarn::WriteShip;
using zarn::XString;

namespace {

constexpr int kRecordCount = 500;

// The arrays live for the whole run, so an FC changed by one code is what later codes see.
Planet *planets = nullptr;
Ship *ships = nullptr;

void ReportError(FILE *log, const char *text) {
  fputs(text, log);
  fputs(text, stderr);
}

// One pass over planets or ships. The texts take the record number; the report also the code.
template <typename Record>
bool ReplaceIn(Record *records, bool (*write)(int, const Record &), const char *failure_text,
               const char *report_text, const char *code, FILE *log) {
  const size_t code_length = strlen(code);
  for (int number = 1; number <= kRecordCount; ++number) {
    Record &record = records[number];
    if (strncmp(record.fc, code, code_length) != 0) {
      continue;
    }
    record.fc = RandomFC();
    if (!write(number, record)) {
      fprintf(log, failure_text, number);
      // The change reports before it go out first where both streams end up in one place.
      fflush(stdout);
      fprintf(stderr, failure_text, number);
      return false;
    }
    fprintf(log, report_text, static_cast<unsigned>(number), code);
    printf(report_text, static_cast<unsigned>(number), code);
  }
  return true;
}

}  // namespace

bool PrepareRecords(FILE *log) {
  planets = LoadPlanets();
  if (planets == nullptr) {
    ReportError(log, "Error: Couldn't open pdata.hst\r\n");
    return false;
  }
  ships = LoadShips();
  if (ships == nullptr) {
    ReportError(log, "Error: Couldn't open ship.hst\r\n");
    return false;
  }
  SeedDraws(RunSeed(time(nullptr)));
  return true;
}

bool ReplaceFCs(const char *code, FILE *log) {
  return ReplaceIn(planets, WritePlanet, "Error: Couldn't write data of planet %d!\r\n",
                   "Planet number %u has a \"%s\" setting!  Changed!\r\n", code, log) &&
         ReplaceIn(ships, WriteShip, "Error: Couldn't write data of ship %d!\r\n",
                   "Ship number %u has a \"%s\" setting!  Changed!\r\n", code, log);
}

void ReleaseRecords() {
  delete[] planets;
  planets = nullptr;
  delete[] ships;
  ships = nullptr;
}

uint32_t FCValueForDraw(uint32_t r) {
  // r * 999 needs more than 32 bits; the shift by 31 is the scaling of r into 0..998.
  const uint64_t n = (static_cast<uint64_t>(r & 0x7FFFFFFFu) * 999u) >> 31;
  const uint32_t value = static_cast<uint32_t>(n) + 1;
  return value <= 99 ? static_cast<uint32_t>(n) + 101 : value;
}

XString RandomFC() {
  XString fc;
  fc.Format("%u", FCValueForDraw(Draw()));
  return fc;
}

unsigned RunSeed(time_t now) {
  // Always odd, so that no run starts from the generator's seed 0.
  return static_cast<unsigned>(now | 1);
}
