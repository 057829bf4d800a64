// zarn GAMEDIR: gives every planet and ship FC that begins with a code listed in
// GAMEDIR/zarn.ini a random number from 100 to 999, and logs each change in GAMEDIR/zarn.log.
//
// Exit status: 0 when the whole code list was processed, 1 on the usage text and on any failure
// (99 when string memory runs out).
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "app/code_fixer.h"
#include "app/code_list.h"
#include "zarn/gamefiles/game_directory.h"

using zarn::OpenGameFile;
using zarn::SetGameDirectory;

namespace {

const char kRevision[] = "$Revision: 1.7 $";
const char kDate[] = "$Date: 2000-07-31 18:36:50+02 $";
const char kVersionId[] = "$Id: zarn,v 1.7 2000-07-31 18:36:50+02 vosklar Exp vosklar $";
const char kNotice[] =
    "This is free software: you may copy, share and change it.\r\n"
    "It comes with ABSOLUTELY NO WARRANTY, to the extent permitted by law.\r\n"
    "You run it on your game files at your own risk.";
const char kCodeList[] = "zarn.ini";

void PrintUsage() {
  printf("zarn - Detects specified planet or ship FCs and changes them to random numbers.\r\n");
  printf("%s (%s)\r\n", kRevision, kDate);
  printf("%s\r\n\r\n", kNotice);
  printf("Usage: zarn [GameDirectory]\r\n\r\n");
}

// Everything between setting the game directory and the release; returns the exit status.
int Run(FILE *&log, FILE *&codes) {
  log = OpenGameFile("zarn.log", false, 'o');
  if (log == nullptr) {
    fputs("Error: Cannot open \"zarn.log\"!\r\n", stderr);
    return 1;
  }
  fprintf(log, "%s\r\n\r\n", kVersionId);

  codes = OpenGameFile(kCodeList, false, 'r');
  if (codes == nullptr) {
    fprintf(log, "Error: Cannot open input file \"%s\"\r\n", kCodeList);
    fprintf(stderr, "Error: Cannot open input file \"%s\"\r\n", kCodeList);
    return 1;
  }
  if (!PrepareRecords(log)) {
    return 1;
  }
  printf("\r\n");
  if (!ReadCodeList(codes, log, [log](const char *code) { return ReplaceFCs(code, log); })) {
    return 1;
  }
  printf("\r\n");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
#ifdef _WIN32
  // Every text carries its own "\r\n"; a text-mode console stream would turn it into "\r\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  if (argc != 2) {
    PrintUsage();
    exit(1);
  }
  SetGameDirectory(argv[1]);  // a missing gen.hst does not stop the run

  FILE *log = nullptr;
  FILE *codes = nullptr;
  const int status = Run(log, codes);

  if (codes != nullptr) {
    fclose(codes);
  }
  if (log != nullptr) {
    fclose(log);
  }
  ReleaseRecords();
  exit(status);
}
