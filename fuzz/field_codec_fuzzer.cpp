// Fuzz target: the text fields of the field codec, plain and shifted, for every width 0 to 40
// (and -1, which counts as 0).
//
// Invariant:
//   - writing: each text (the input cut at its NUL bytes into the texts an XString can hold)
//     written with WriteText/WriteShiftedText succeeds and puts exactly max(width, 0) bytes in
//     the file: the text cut to the width and padded with spaces, each byte plus 13 (mod 256)
//     when shifted; reading that field back gives the text cut to the width with its trailing
//     white space (9-13, 32) removed, for both kinds;
//   - reading: the raw input bytes as a file, read field after field from the start until one
//     read lies wholly past the end, give at each position the field's bytes up to the first NUL
//     with trailing white space removed, bytes past the end counting as NUL; shifted, every byte
//     that was read is first decoded (minus 13, mod 256, a resulting NUL read as a space). Each
//     read advances the position by the width, or to the end of the file.
// A reader that used memory it never filled would give bytes the model does not have, and ASan
// and UBSan catch any read outside its block.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "testing/game_layout.h"
#include "zarn/gamefiles/field_codec.h"

using zarn::ReadShiftedText;
using zarn::ReadText;
using zarn::WriteShiftedText;
using zarn::WriteText;
using zarn::XString;

namespace {

using fuzz_support::Escaped;
using testing_support::FieldText;

constexpr int kMinWidth = -1;
constexpr int kMaxWidth = 40;
constexpr unsigned char kShift = 13;
// Longer inputs only repeat the same reads more often.
constexpr size_t kMaxInput = 512;
constexpr size_t kMaxTexts = 8;

FILE *stream = nullptr;

void Truncate() {
  FUZZ_CHECK(fflush(stream) == 0 && ftruncate(fileno(stream), 0) == 0, "cannot truncate");
  rewind(stream);
}

std::string FileBytes() {
  FUZZ_CHECK(fflush(stream) == 0, "cannot flush");
  rewind(stream);
  std::string bytes;
  char block[1024];
  size_t count;
  while ((count = fread(block, 1, sizeof block, stream)) > 0) {
    bytes.append(block, count);
  }
  rewind(stream);
  return bytes;
}

// What a field of `width` at `position` reads as, by the rule above.
std::string ExpectedRead(const std::string &file, long position, int width, bool shifted) {
  std::string field(width < 0 ? 0 : static_cast<size_t>(width), '\0');
  for (size_t i = 0; i < field.size(); ++i) {
    size_t at = static_cast<size_t>(position) + i;
    if (at >= file.size()) {
      break;
    }
    unsigned char c = static_cast<unsigned char>(file[at]);
    if (shifted) {
      c = static_cast<unsigned char>(c - kShift);
      c = c == 0 ? ' ' : c;
    }
    field[i] = static_cast<char>(c);
  }
  return FieldText(field);
}

void CheckReads(const std::string &file) {
  Truncate();
  FUZZ_CHECK(file.empty() || fwrite(file.data(), file.size(), 1, stream) == 1, "cannot write");
  for (int shifted = 0; shifted <= 1; ++shifted) {
    for (int width = kMinWidth; width <= kMaxWidth; ++width) {
      rewind(stream);
      for (;;) {
        const long position = ftell(stream);
        XString text = shifted ? ReadShiftedText(stream, width) : ReadText(stream, width);
        const std::string expected = ExpectedRead(file, position, width, shifted);
        const std::string got(static_cast<const char *>(text));
        FUZZ_CHECK(got == expected, "%s(width %d) at %ld of %s read %s, expected %s",
                   shifted ? "ReadShiftedText" : "ReadText", width, position, Escaped(file).c_str(),
                   Escaped(got).c_str(), Escaped(expected).c_str());
        const long step = width < 0 ? 0 : width;
        const long end = static_cast<long>(file.size());
        const long after = position + step < end ? position + step : end;
        FUZZ_CHECK(ftell(stream) == after, "%s(width %d) at %ld moved to %ld, not %ld",
                   shifted ? "ReadShiftedText" : "ReadText", width, position, ftell(stream), after);
        if (step == 0 || position >= end) {
          break;
        }
      }
    }
  }
}

void CheckRoundTrip(const std::string &text) {
  for (int shifted = 0; shifted <= 1; ++shifted) {
    const char *kind = shifted ? "WriteShiftedText" : "WriteText";
    for (int width = kMinWidth; width <= kMaxWidth; ++width) {
      const size_t field = width < 0 ? 0 : static_cast<size_t>(width);
      std::string stored = text.substr(0, field);
      stored.resize(field, ' ');
      if (shifted) {
        for (char &c : stored) {
          c = static_cast<char>(static_cast<unsigned char>(c) + kShift);
        }
      }
      Truncate();
      const XString value(text.c_str());
      const bool written =
          shifted ? WriteShiftedText(stream, width, value) : WriteText(stream, width, value);
      FUZZ_CHECK(written, "%s(width %d, %s) failed", kind, width, Escaped(text).c_str());
      FUZZ_CHECK(ftell(stream) == static_cast<long>(field), "%s(width %d, %s) wrote %ld bytes",
                 kind, width, Escaped(text).c_str(), ftell(stream));
      const std::string file = FileBytes();
      FUZZ_CHECK(file == stored, "%s(width %d, %s) stored %s, expected %s", kind, width,
                 Escaped(text).c_str(), Escaped(file).c_str(), Escaped(stored).c_str());
      XString back = shifted ? ReadShiftedText(stream, width) : ReadText(stream, width);
      const std::string expected = FieldText(text.substr(0, field));
      const std::string got(static_cast<const char *>(back));
      FUZZ_CHECK(got == expected, "%s(width %d, %s) read back as %s, expected %s", kind, width,
                 Escaped(text).c_str(), Escaped(got).c_str(), Escaped(expected).c_str());
      FUZZ_CHECK(value == text.c_str(), "%s changed the caller's text", kind);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  stream = tmpfile();
  FUZZ_CHECK(stream != nullptr, "tmpfile failed");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kMaxInput) {
    return 0;
  }
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  CheckReads(bytes);
  size_t texts = 0;
  size_t start = 0;
  while (texts < kMaxTexts && start <= bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) {
      end = bytes.size();
    }
    CheckRoundTrip(bytes.substr(start, end - start));
    ++texts;
    start = end + 1;
  }
  return 0;
}
