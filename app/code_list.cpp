#include "app/code_list.h"

#include <cstring>

#include "app/run_log.h"

namespace {

// Three characters and the terminating NUL, as fgets counts its size.
constexpr int kPieceSize = 4;

enum class Piece { kRead, kEnd, kReadError };

// How the list's characters are stored, told by a byte-order mark at its very start. Notepad and
// PowerShell write UTF-16 with a mark, in which every other byte of an ASCII list is a NUL.
enum class Encoding { kBytes, kUtf16LittleEndian, kUtf16BigEndian };

struct ListStart {
  Encoding encoding = Encoding::kBytes;
  // Bytes taken off the stream while looking for a mark that turned out to be none: the first
  // bytes of piece 1. Neither is a line feed.
  char carried[2] = {};
  int carried_count = 0;
  bool read_error = false;
};

// Puts back the byte last read, which the C library always takes back once.
bool PutBack(int byte, FILE *codes) {
  return ungetc(byte, codes) != EOF;
}

// Reads a byte-order mark: FF FE or FE FF (UTF-16), or EF BB BF (UTF-8, skipped). A list without
// one is left to be read from its first byte, so that a plain list reads exactly as ever.
ListStart ReadMark(FILE *codes) {
  ListStart start;
  const int first = getc(codes);
  if (first == EOF) {
    start.read_error = ferror(codes) != 0;
    return start;
  }
  if (first != 0xFF && first != 0xFE && first != 0xEF) {
    start.read_error = !PutBack(first, codes);
    return start;
  }
  const int second = getc(codes);
  if (second == EOF) {
    start.carried[start.carried_count++] = static_cast<char>(first);
    start.read_error = ferror(codes) != 0;
    return start;
  }
  if (first == 0xFF && second == 0xFE) {
    start.encoding = Encoding::kUtf16LittleEndian;
    return start;
  }
  if (first == 0xFE && second == 0xFF) {
    start.encoding = Encoding::kUtf16BigEndian;
    return start;
  }
  start.carried[start.carried_count++] = static_cast<char>(first);
  if (first != 0xEF || second != 0xBB) {
    start.read_error = !PutBack(second, codes);
    return start;
  }
  start.carried[start.carried_count++] = static_cast<char>(second);
  const int third = getc(codes);
  if (third == 0xBF) {
    start.carried_count = 0;
  } else if (third == EOF) {
    start.read_error = ferror(codes) != 0;
  } else {
    start.read_error = !PutBack(third, codes);
  }
  return start;
}

// One piece of a list of bytes, read with fgets into `code`, after the `count` bytes of
// `carried` that begin it.
Piece ReadBytePiece(FILE *codes, char *code, const char *carried, int count) {
  memcpy(code, carried, count);
  // A list that ended while its mark was looked for: the bytes carried are its only piece.
  if (count > 0 && feof(codes)) {
    code[count] = '\0';
    return Piece::kRead;
  }
  if (fgets(code + count, kPieceSize - count, codes) == nullptr) {
    if (!feof(codes)) {
      return Piece::kReadError;
    }
    if (count == 0) {
      return Piece::kEnd;
    }
    code[count] = '\0';
  }
  return Piece::kRead;
}

// One piece of a UTF-16 list, read as fgets reads a piece of bytes: each character is one byte of
// the code. A character above 255, which no byte can hold, and a lone final byte are read errors.
Piece ReadUtf16Piece(FILE *codes, char *code, Encoding encoding) {
  int length = 0;
  while (length < kPieceSize - 1) {
    const int first = getc(codes);
    if (first == EOF) {
      if (ferror(codes)) {
        return Piece::kReadError;
      }
      break;
    }
    const int second = getc(codes);
    if (second == EOF) {
      return Piece::kReadError;
    }
    const unsigned character = encoding == Encoding::kUtf16LittleEndian
                                   ? static_cast<unsigned>(second) << 8 | first
                                   : static_cast<unsigned>(first) << 8 | second;
    if (character > 0xFF) {
      return Piece::kReadError;
    }
    code[length++] = static_cast<char>(static_cast<unsigned char>(character));
    if (character == '\n') {
      break;
    }
  }
  if (length == 0) {
    return Piece::kEnd;
  }
  code[length] = '\0';
  return Piece::kRead;
}

bool ReportReadError(RunLog &log, unsigned pieces,
                     const std::function<void(const char *text)> &report) {
  const char *text = "Error: Error reading input file \"%s\" at line %u!\r\n";
  if (report) {
    char line[80];
    snprintf(line, sizeof line, text, "zarn.ini", pieces);
    report(line);
  } else {
    fflush(stdout);  // the change reports before it go out first, also into one file
    fprintf(stderr, text, "zarn.ini", pieces);
  }
  // The run has failed already; a log that cannot take the text is reported as it is closed.
  static_cast<void>(log.Text(text, "zarn.ini", pieces));
  return false;
}

}  // namespace

bool ReadCodeList(FILE *codes, RunLog &log, const std::function<bool(const char *code)> &handle,
                  const std::function<void(const char *text)> &report) {
  // Never cleared: each piece overwrites at most the first four bytes and ends in a NUL.
  char code[8] = {};
  unsigned pieces = 0;
  const ListStart start = ReadMark(codes);
  if (start.read_error) {
    return ReportReadError(log, 1, report);
  }
  for (;;) {
    const bool carrying = pieces == 0 && start.carried_count > 0;
    if (!carrying && feof(codes)) {
      break;
    }
    ++pieces;
    const Piece piece =
        start.encoding == Encoding::kBytes
            ? ReadBytePiece(codes, code, start.carried, carrying ? start.carried_count : 0)
            : ReadUtf16Piece(codes, code, start.encoding);
    if (piece == Piece::kEnd) {
      break;
    }
    if (piece == Piece::kReadError) {
      return ReportReadError(log, pieces, report);
    }
    for (char &c : code) {
      if (c == '\r' || c == '\n') {
        c = '\0';
      }
    }
    if (code[0] != '\0' && !handle(code)) {
      return false;
    }
  }
  return true;
}
