// Fuzz target: the text fields of the field codec, plain and shifted, for every width 0 to 40
// (and -1, which counts as 0), through its buffer layer and, for one input in kStreamRound, its
// stream layer on the same bytes.
//
// Invariant, for every input:
//   - writing: each text (the input cut at its NUL bytes into the texts an XString can hold)
//     encoded with EncodeText/EncodeShiftedText fills exactly max(width, 0) bytes and no byte
//     beyond: the text cut to the width and padded with spaces, each byte plus 13 (mod 256) when
//     shifted; decoding that field back gives the text cut to the width with its trailing white
//     space (9-13, 32) removed, for both kinds;
//   - reading: the raw input bytes, taken field after field from the start until one field lies
//     wholly past the end, give at each position the field's bytes up to the first NUL with
//     trailing white space removed, bytes past the end counting as NUL; shifted, every byte that
//     was read is first decoded (minus 13, mod 256, a resulting NUL read as a space). The buffer
//     layer decodes each field from the bytes left at its position.
// Invariant through the stream layer, for one input in kStreamRound (chosen by a hash of the
// input, so a saved input takes the same path again): ReadText/ReadShiftedText over a stream of
// the input, reading one field after another, give at each position the text the buffer layer
// gave, and each read advances the stream by the width, or to the end of the bytes;
// WriteText/WriteShiftedText of every text at every width succeed, leave the caller's text as it
// was and put the very bytes in the stream that the encoder gave.
// The fields are encoded into the very end of a heap block and decoded from the input, which ends
// a heap block too, so that ASan catches a byte written or read beyond a field; a reader that used
// memory it never filled would give bytes the model does not have, and UBSan watches the rest.
//
// The streams are in memory (fmemopen, open_memstream): the stream layer moves its bytes with
// fread and fwrite alone, so a file would add system calls and nothing the codec could get wrong.
// It makes one fread or fwrite per field and leaves the bytes to the buffer layer, yet a walk
// through a stream costs as much again as the buffer layer's checks: hence only a share of the
// inputs go through it. The seeds named stream-* are the others with one byte more, chosen so that
// they take this path too (see fuzz_support::OneIn).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "testing/game_layout.h"
#include "zarn/gamefiles/field_codec.h"

using zarn::XString;

namespace {

using fuzz_support::Escaped;
using fuzz_support::MemoryReader;
using testing_support::FieldTextLength;

constexpr int kMinWidth = -1;
constexpr int kMaxWidth = 40;
constexpr unsigned char kShift = 13;
// Longer inputs only repeat the same reads more often.
constexpr size_t kMaxInput = 512;
constexpr size_t kMaxTexts = 8;
// One input in this many has the stream layer checked too.
constexpr uint32_t kStreamRound = 8;

// The two kinds of text field, each through both layers.
struct TextKind {
  const char *name;
  bool shifted;
  void (*encode)(char *, int, const char *);
  XString (*decode)(const char *, size_t, int);
  bool (*write)(FILE *, int, XString);
  XString (*read)(FILE *, int);
};

const TextKind kTextKinds[] = {
    {"Text", false, zarn::EncodeText, zarn::DecodeText, zarn::WriteText, zarn::ReadText},
    {"ShiftedText", true, zarn::EncodeShiftedText, zarn::DecodeShiftedText, zarn::WriteShiftedText,
     zarn::ReadShiftedText},
};

size_t FieldSize(int width) {
  return width < 0 ? 0 : static_cast<size_t>(width);
}

// Whether the string is exactly the `length` bytes at `text`.
bool Holds(const XString &got, const char *text, size_t length) {
  const char *bytes = got;
  return strlen(bytes) == length && memcmp(bytes, text, length) == 0;
}

std::string Shown(const XString &text) {
  return Escaped(static_cast<const char *>(text));
}

std::string Shown(const char *bytes, size_t length) {
  return Escaped(std::string(bytes, length));
}

// The input's bytes as a reader of each kind sees them: as they are, or each decoded (minus 13,
// mod 256, a resulting NUL read as a space). A field's text is the start of its bytes among these,
// and a byte past the end counts as NUL, so the text ends at the end at the latest.
std::string SeenBytes(const std::string &bytes, bool shifted) {
  std::string seen = bytes;
  if (shifted) {
    for (char &c : seen) {
      const unsigned char decoded =
          static_cast<unsigned char>(static_cast<unsigned char>(c) - kShift);
      c = static_cast<char>(decoded == 0 ? ' ' : decoded);
    }
  }
  return seen;
}

// A stream in memory that collects whatever is written to it, closed on destruction.
class WriteStream {
 public:
  WriteStream() : stream_(open_memstream(&buffer_, &size_)) {
    FUZZ_CHECK(stream_ != nullptr, "open_memstream failed");
  }
  ~WriteStream() {
    fclose(stream_);
    free(buffer_);
  }
  WriteStream(const WriteStream &) = delete;
  WriteStream &operator=(const WriteStream &) = delete;

  FILE *get() const { return stream_; }
  // Everything written so far, valid until the next write.
  const char *Flushed(size_t *size) {
    FUZZ_CHECK(fflush(stream_) == 0, "cannot flush the memory stream");
    *size = size_;
    return buffer_;
  }

 private:
  char *buffer_ = nullptr;
  size_t size_ = 0;
  FILE *stream_;
};

// For every kind and width, the buffer layer at each position against the rule, and, with a
// `stream` of the bytes, the stream layer, reading one field after another, against the buffer
// layer.
void CheckReads(const std::string &bytes, const uint8_t *data, MemoryReader *stream) {
  const char *input = reinterpret_cast<const char *>(data);
  for (const TextKind &kind : kTextKinds) {
    const std::string seen = SeenBytes(bytes, kind.shifted);
    for (int width = kMinWidth; width <= kMaxWidth; ++width) {
      if (stream != nullptr) {
        rewind(stream->get());
      }
      const size_t step = FieldSize(width);
      for (size_t position = 0;; position += step) {
        // The input is libFuzzer's own heap copy: a decoder that reads past `available` overflows.
        const size_t available = position < bytes.size() ? bytes.size() - position : 0;
        const XString decoded = kind.decode(input + bytes.size() - available, available, width);
        const char *field = seen.data() + bytes.size() - available;
        const size_t length = FieldTextLength(field, available < step ? available : step);
        FUZZ_CHECK(Holds(decoded, field, length),
                   "Decode%s(width %d) at %zu of %s gave %s, expected %s", kind.name, width,
                   position, Escaped(bytes).c_str(), Shown(decoded).c_str(),
                   Shown(field, length).c_str());
        if (stream != nullptr) {
          const XString read = kind.read(stream->get(), width);
          FUZZ_CHECK(strcmp(read, decoded) == 0,
                     "Read%s(width %d) at %zu of %s read %s, Decode%s gave %s", kind.name, width,
                     position, Escaped(bytes).c_str(), Shown(read).c_str(), kind.name,
                     Shown(decoded).c_str());
          const size_t after = position + step < bytes.size() ? position + step : bytes.size();
          FUZZ_CHECK(ftell(stream->get()) == static_cast<long>(after),
                     "Read%s(width %d) at %zu moved to %ld, not %zu", kind.name, width, position,
                     ftell(stream->get()), after);
        }
        if (step == 0 || position >= bytes.size()) {
          break;
        }
      }
    }
  }
}

// Every field of every width of the text, encoded into the last bytes of `block` (kMaxWidth bytes
// on the heap) and decoded back, and, with `stream`, also written to it after what is there.
void CheckRoundTrip(const std::string &text, char *block, WriteStream *stream) {
  const XString value(text.c_str());
  for (const TextKind &kind : kTextKinds) {
    // Every field stored is the first bytes of the widest one.
    std::string widest = text.substr(0, kMaxWidth);
    widest.resize(kMaxWidth, ' ');
    if (kind.shifted) {
      for (char &c : widest) {
        c = static_cast<char>(static_cast<unsigned char>(c) + kShift);
      }
    }
    for (int width = kMinWidth; width <= kMaxWidth; ++width) {
      const size_t field = FieldSize(width);
      const char *stored = widest.data();
      char *at = block + kMaxWidth - field;
      kind.encode(at, width, text.c_str());
      FUZZ_CHECK(memcmp(at, stored, field) == 0, "Encode%s(width %d, %s) stored %s, expected %s",
                 kind.name, width, Escaped(text).c_str(), Shown(at, field).c_str(),
                 Shown(stored, field).c_str());
      const XString back = kind.decode(at, field, width);
      const size_t cut = text.size() < field ? text.size() : field;
      const size_t length = FieldTextLength(text.data(), cut);
      FUZZ_CHECK(Holds(back, text.data(), length),
                 "Encode%s(width %d, %s) decoded back as %s, expected %s", kind.name, width,
                 Escaped(text).c_str(), Shown(back).c_str(), Shown(text.data(), length).c_str());

      if (stream == nullptr) {
        continue;
      }
      const long before = ftell(stream->get());
      FUZZ_CHECK(kind.write(stream->get(), width, value), "Write%s(width %d, %s) failed", kind.name,
                 width, Escaped(text).c_str());
      FUZZ_CHECK(value == text.c_str(), "Write%s changed the caller's text", kind.name);
      const long written = ftell(stream->get()) - before;
      FUZZ_CHECK(written == static_cast<long>(field), "Write%s(width %d, %s) wrote %ld bytes",
                 kind.name, width, Escaped(text).c_str(), written);
      size_t size;
      const char *bytes = stream->Flushed(&size) + before;
      FUZZ_CHECK(size == static_cast<size_t>(before) + field, "the stream holds %zu bytes, not %zu",
                 size, static_cast<size_t>(before) + field);
      FUZZ_CHECK(memcmp(bytes, stored, field) == 0, "Write%s(width %d, %s) wrote %s, expected %s",
                 kind.name, width, Escaped(text).c_str(), Shown(bytes, field).c_str(),
                 Shown(stored, field).c_str());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kMaxInput) {
    return 0;
  }
  static char *const block = new char[kMaxWidth];
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  std::unique_ptr<MemoryReader> reading;
  std::unique_ptr<WriteStream> writing;
  if (fuzz_support::OneIn(kStreamRound, data, size)) {
    reading.reset(new MemoryReader(bytes));
    writing.reset(new WriteStream);
  }
  CheckReads(bytes, data, reading.get());
  std::vector<std::string> texts;
  size_t start = 0;
  while (texts.size() < kMaxTexts && start <= bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) {
      end = bytes.size();
    }
    texts.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    // A text met before in this input would only repeat its round trip.
    if (std::find(texts.begin(), texts.begin() + i, texts[i]) == texts.begin() + i) {
      CheckRoundTrip(texts[i], block, writing.get());
    }
  }
  return 0;
}
