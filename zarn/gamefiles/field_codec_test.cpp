#include "zarn/gamefiles/field_codec.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "testing/files.h"
#include "testing/record_values.h"

using zarn::DecodeByte;
using zarn::DecodeChar;
using zarn::DecodeDWord;
using zarn::DecodeLong;
using zarn::DecodeShiftedText;
using zarn::DecodeShort;
using zarn::DecodeText;
using zarn::DecodeWord;
using zarn::EncodeByte;
using zarn::EncodeChar;
using zarn::EncodeDWord;
using zarn::EncodeLong;
using zarn::EncodeShiftedText;
using zarn::EncodeShort;
using zarn::EncodeText;
using zarn::EncodeWord;
using zarn::ReadByte;
using zarn::ReadChar;
using zarn::ReadDWord;
using zarn::ReadLong;
using zarn::ReadShiftedText;
using zarn::ReadShort;
using zarn::ReadText;
using zarn::ReadWord;
using zarn::WriteByte;
using zarn::WriteChar;
using zarn::WriteDWord;
using zarn::WriteLong;
using zarn::WriteShiftedText;
using zarn::WriteShort;
using zarn::WriteText;
using zarn::WriteWord;
using zarn::XString;

namespace {

using testing_support::Text;

// A temporary stream holding the given bytes, positioned at the start.
class Stream {
 public:
  explicit Stream(const std::string &bytes = "") : file_(tmpfile()) {
    if (file_ == nullptr) {
      ADD_FAILURE() << "tmpfile failed";
      return;
    }
    fwrite(bytes.data(), 1, bytes.size(), file_);
    rewind(file_);
  }
  ~Stream() {
    if (file_ != nullptr) {
      fclose(file_);
    }
  }
  Stream(const Stream &) = delete;
  Stream &operator=(const Stream &) = delete;

  FILE *get() const { return file_; }

  // Everything in the stream, whatever was read or written before.
  std::string Contents() const { return testing_support::StreamBytes(file_); }

 private:
  FILE *file_;
};

// One integer field kind, every function of it in both layers, its values widened to 64 bits.
struct IntegerCodec {
  const char *kind;
  int width;
  bool is_signed;
  int64_t (*read)(FILE *);
  int64_t (*decode)(const char *, size_t);
  bool (*write)(FILE *, int64_t);
  void (*encode)(char *, int64_t);
};

template <typename T, T (*read)(FILE *), T (*decode)(const char *, size_t),
          bool (*write)(FILE *, T), void (*encode)(char *, T)>
IntegerCodec CodecOf(const char *kind) {
  return {kind,
          static_cast<int>(sizeof(T)),
          std::is_signed<T>::value,
          [](FILE *stream) -> int64_t { return read(stream); },
          [](const char *src, size_t available) -> int64_t { return decode(src, available); },
          [](FILE *stream, int64_t value) { return write(stream, static_cast<T>(value)); },
          [](char *dst, int64_t value) { encode(dst, static_cast<T>(value)); }};
}

const IntegerCodec kLong = CodecOf<int32_t, ReadLong, DecodeLong, WriteLong, EncodeLong>("Long");
const IntegerCodec kDWord =
    CodecOf<uint32_t, ReadDWord, DecodeDWord, WriteDWord, EncodeDWord>("DWord");
const IntegerCodec kShort =
    CodecOf<int16_t, ReadShort, DecodeShort, WriteShort, EncodeShort>("Short");
const IntegerCodec kWord = CodecOf<uint16_t, ReadWord, DecodeWord, WriteWord, EncodeWord>("Word");
const IntegerCodec kChar = CodecOf<int8_t, ReadChar, DecodeChar, WriteChar, EncodeChar>("Char");
const IntegerCodec kByte = CodecOf<uint8_t, ReadByte, DecodeByte, WriteByte, EncodeByte>("Byte");
const IntegerCodec *const kIntegerCodecs[] = {&kLong, &kDWord, &kShort, &kWord, &kChar, &kByte};

// The codec of a width and signedness.
const IntegerCodec &Codec(int width, bool is_signed) {
  for (const IntegerCodec *codec : kIntegerCodecs) {
    if (codec->width == width && codec->is_signed == is_signed) {
      return *codec;
    }
  }
  ADD_FAILURE() << "no codec of width " << width;
  return kByte;
}

struct IntegerRead {
  std::string bytes;
  int width;
  int64_t asSigned;
  uint64_t asUnsigned;
};

TEST(FieldCodecTest, IntegerReadersCombineLittleEndianBytesAndCountEofAsMinusOne) {
  const IntegerRead cases[] = {
      {std::string("\x34\x12", 2), 2, 0x1234, 0x1234},
      {std::string("\xff\xff", 2), 2, -1, 65535},
      {std::string("\x00\x80", 2), 2, -32768, 32768},
      {std::string("\xff\x7f", 2), 2, 32767, 32767},
      {std::string("\x78\x56\x34\x12", 4), 4, 0x12345678, 0x12345678},
      {std::string("\xff\xff\xff\xff", 4), 4, -1, 4294967295u},
      {std::string("\x00\x00\x00\x80", 4), 4, INT32_MIN, 0x80000000u},
      {std::string("\x80", 1), 1, -128, 128},
      {std::string("\x7f", 1), 1, 127, 127},
      // Past the end every byte enters as -1: 0xFF in the lowest byte, 0xFE above it.
      {"", 1, -1, 255},
      {"", 2, -257, 65279},
      {"", 4, -16843009, 0xFEFEFEFFu},
      // The file ends inside the field.
      {std::string("\x12", 1), 2, -238, 0xFF12},
      {std::string("\x01\x02", 2), 4, -16842239, 0xFEFF0201u},
  };
  for (const IntegerRead &c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width) + ", " + std::to_string(c.bytes.size()) +
                 " bytes, expecting " + std::to_string(c.asSigned));
    // A byte after the field shows whether exactly the field's width was consumed.
    bool whole = static_cast<int>(c.bytes.size()) == c.width;
    const IntegerCodec &as_signed = Codec(c.width, true);
    const IntegerCodec &as_unsigned = Codec(c.width, false);
    Stream forSigned(whole ? c.bytes + "\x5a" : c.bytes);
    EXPECT_EQ(as_signed.read(forSigned.get()), c.asSigned);
    Stream forUnsigned(whole ? c.bytes + "\x5a" : c.bytes);
    EXPECT_EQ(static_cast<uint64_t>(as_unsigned.read(forUnsigned.get())), c.asUnsigned);
    if (whole) {
      EXPECT_EQ(fgetc(forSigned.get()), 0x5a);
      EXPECT_EQ(fgetc(forUnsigned.get()), 0x5a);
    }
    // The buffer layer, given only the bytes the file had, and a byte beyond the field that it
    // must not look at.
    const std::string buffer = c.bytes + "\x5a";
    const size_t available = whole ? buffer.size() : c.bytes.size();
    EXPECT_EQ(as_signed.decode(buffer.data(), available), c.asSigned);
    EXPECT_EQ(static_cast<uint64_t>(as_unsigned.decode(buffer.data(), available)), c.asUnsigned);
  }
}

struct IntegerWrite {
  const IntegerCodec *codec;
  int64_t value;
  std::string bytes;
};

TEST(FieldCodecTest, IntegerWritersStoreLeastSignificantByteFirst) {
  const IntegerWrite cases[] = {
      {&kShort, -2, std::string("\xfe\xff", 2)},
      {&kWord, 65534, std::string("\xfe\xff", 2)},
      {&kWord, 0x1234, std::string("\x34\x12", 2)},
      {&kShort, INT16_MIN, std::string("\x00\x80", 2)},
      {&kLong, -2, std::string("\xfe\xff\xff\xff", 4)},
      {&kLong, INT32_MIN, std::string("\x00\x00\x00\x80", 4)},
      {&kDWord, 0x12345678u, std::string("\x78\x56\x34\x12", 4)},
      {&kDWord, UINT32_MAX, std::string("\xff\xff\xff\xff", 4)},
      {&kChar, -1, std::string("\xff", 1)},
      {&kChar, INT8_MIN, std::string("\x80", 1)},
      {&kByte, 0x80, std::string("\x80", 1)},
      {&kByte, 0, std::string("\x00", 1)},
  };
  for (const IntegerWrite &c : cases) {
    SCOPED_TRACE(std::string(c.codec->kind) + " " + std::to_string(c.value));
    Stream stream;
    EXPECT_TRUE(c.codec->write(stream.get(), c.value));
    EXPECT_EQ(stream.Contents(), c.bytes);
    // Bytes beyond the field's width stay as they were.
    std::string buffer(6, '?');
    c.codec->encode(&buffer[0], c.value);
    EXPECT_EQ(buffer, c.bytes + std::string(6 - c.bytes.size(), '?'));
  }
}

TEST(FieldCodecTest, IntegersRoundTripAtTheirLimits) {
  Stream stream;
  ASSERT_TRUE(WriteLong(stream.get(), INT32_MIN));
  ASSERT_TRUE(WriteLong(stream.get(), INT32_MAX));
  ASSERT_TRUE(WriteDWord(stream.get(), UINT32_MAX));
  ASSERT_TRUE(WriteShort(stream.get(), INT16_MIN));
  ASSERT_TRUE(WriteWord(stream.get(), UINT16_MAX));
  ASSERT_TRUE(WriteChar(stream.get(), INT8_MIN));
  ASSERT_TRUE(WriteByte(stream.get(), UINT8_MAX));
  rewind(stream.get());
  EXPECT_EQ(ReadLong(stream.get()), INT32_MIN);
  EXPECT_EQ(ReadLong(stream.get()), INT32_MAX);
  EXPECT_EQ(ReadDWord(stream.get()), UINT32_MAX);
  EXPECT_EQ(ReadShort(stream.get()), INT16_MIN);
  EXPECT_EQ(ReadWord(stream.get()), UINT16_MAX);
  EXPECT_EQ(ReadChar(stream.get()), INT8_MIN);
  EXPECT_EQ(ReadByte(stream.get()), UINT8_MAX);
  EXPECT_EQ(fgetc(stream.get()), EOF);
}

struct TextRead {
  const char *label;
  std::string stored;
  int width;
  std::string text;
  std::string nextByte;  // what follows the field, "" at the end of the file
};

// Each case read through both layers of one kind of text field: from a stream, which it must
// leave just past the field, and from a buffer.
template <size_t count>
void ExpectTextReads(const TextRead (&cases)[count], XString (*read)(FILE *, int),
                     XString (*decode)(const char *, size_t, int)) {
  for (const TextRead &c : cases) {
    SCOPED_TRACE(c.label);
    Stream stream(c.stored);
    EXPECT_EQ(Text(read(stream.get(), c.width)), c.text);
    int next = fgetc(stream.get());
    EXPECT_EQ(next == EOF ? std::string() : std::string(1, static_cast<char>(next)), c.nextByte);
    EXPECT_EQ(Text(decode(c.stored.data(), c.stored.size(), c.width)), c.text);
  }
}

TEST(FieldCodecTest, ReadTextEndsAtNulAndDropsTrailingWhiteSpace) {
  const TextRead cases[] = {
      {"trailing space", "AB ", 3, "AB", ""},
      {"NUL inside", std::string("A\0B", 3), 3, "A", ""},
      {"white space before a NUL", std::string("A \t\0B ", 6), 6, "A", ""},
      {"only white space", " \t\r\n\v\f", 6, "", ""},
      {"inner space stays", "A B \t", 5, "A B", ""},
      {"leading space stays", "  A", 3, "  A", ""},
      {"high bytes are not white space", "AB\xa0\x85", 4, "AB\xa0\x85", ""},
      {"reads only its width", "ABCDE", 3, "ABC", "D"},
      {"white space inside the width only", "AB C", 3, "AB", "C"},
      {"file ends inside the field", "AB", 5, "AB", ""},
      {"nothing to read", "", 3, "", ""},
      {"width 0 reads nothing", "AB", 0, "", "A"},
      {"negative width reads nothing", "AB", -2, "", "A"},
  };
  ExpectTextReads(cases, ReadText, DecodeText);
}

TEST(FieldCodecTest, ReadShiftedTextSubtracts13AndTurnsStored13IntoSpace) {
  const TextRead cases[] = {
      {"letters", "NOP", 3, "ABC", ""},
      {"shifted padding", "---", 3, "", ""},
      {"stored 13 is a space inside", "N\rO", 3, "A B", ""},
      {"stored 13 at the end is trimmed", "N\r", 2, "A", ""},
      {"stored NUL is 243", std::string("N\0", 2), 2, "A\xf3", ""},
      {"wraps below zero", "\x01\x0c", 2, "\xf4\xff", ""},
      {"shifted white space is trimmed", "N\x16\x1a\x17", 4, "A", ""},
      {"reads only its width", "NOPQ", 2, "AB", "P"},
      // The bytes the file lacks must not decode to 243: they end the text.
      {"file ends inside the field", "NO", 5, "AB", ""},
      {"nothing to read", "", 4, "", ""},
  };
  ExpectTextReads(cases, ReadShiftedText, DecodeShiftedText);
}

struct TextWrite {
  const char *label;
  XString text;
  int width;
  std::string plain;
  std::string shifted;
};

TEST(FieldCodecTest, TextWritersPadWithSpacesAndCutToWidth) {
  const TextWrite cases[] = {
      {"short text is padded", "A", 3, "A  ", "N--"},
      {"exact width", "ABC", 3, "ABC", "NOP"},
      {"long text is cut", "ABCDE", 3, "ABC", "NOP"},
      {"empty text", "", 3, "   ", "---"},
      {"unset text", XString(), 2, "  ", "--"},
      {"high bytes wrap", "\xf3\xff", 2, "\xf3\xff", std::string("\x00\x0c", 2)},
      {"width 0 writes nothing", "AB", 0, "", ""},
      {"negative width writes nothing", "AB", -1, "", ""},
  };
  for (const TextWrite &c : cases) {
    SCOPED_TRACE(c.label);
    Stream plain;
    EXPECT_TRUE(WriteText(plain.get(), c.width, c.text));
    EXPECT_EQ(plain.Contents(), c.plain);
    Stream shifted;
    EXPECT_TRUE(WriteShiftedText(shifted.get(), c.width, c.text));
    EXPECT_EQ(shifted.Contents(), c.shifted);
    // The encoders fill exactly the field and leave the byte after it alone.
    std::string buffer(c.plain.size() + 1, '?');
    EncodeText(&buffer[0], c.width, c.text);
    EXPECT_EQ(buffer, c.plain + "?");
    EncodeShiftedText(&buffer[0], c.width, c.text);
    EXPECT_EQ(buffer, c.shifted + "?");
  }
}

TEST(FieldCodecTest, ShiftedTextRoundTripsEveryByteButNulAndTrailingWhiteSpace) {
  std::string text;
  for (int c = 1; c < 256; ++c) {
    text += static_cast<char>(c);
  }
  text += 'Z';  // keeps the white space of the table from being trimmed
  int width = static_cast<int>(text.size()) + 4;
  Stream stream;
  ASSERT_TRUE(WriteShiftedText(stream.get(), width, text.c_str()));
  rewind(stream.get());
  EXPECT_EQ(Text(ReadShiftedText(stream.get(), width)), text);
}

TEST(FieldCodecTest, WritersFailOnAFullDevice) {
  FILE *full = fopen("/dev/full", "wb");
  if (full == nullptr) {
    GTEST_SKIP() << "no /dev/full";
  }
  // Unbuffered, so the device's refusal reaches the writer instead of a later fflush.
  setvbuf(full, nullptr, _IONBF, 0);
  for (const IntegerCodec *codec : kIntegerCodecs) {
    EXPECT_FALSE(codec->write(full, 1)) << codec->kind;
  }
  EXPECT_FALSE(WriteText(full, 3, "AB"));
  EXPECT_FALSE(WriteShiftedText(full, 3, "AB"));
  fclose(full);
}

#ifdef _WIN32
const char kNoCookieStreams[] =
    "Windows has no fopencookie, which makes the streams that refuse writes after a budget or "
    "fail a read";
#else
// A stream that accepts a fixed number of bytes and refuses every write after them, counting
// the attempts.
struct Budget {
  explicit Budget(size_t bytes) : left(bytes) {}
  size_t left;
  int attempts = 0;
  std::string written;
};

ssize_t WriteWithinBudget(void *cookie, const char *bytes, size_t size) {
  Budget *budget = static_cast<Budget *>(cookie);
  ++budget->attempts;
  if (size > budget->left) {
    return 0;  // a cookie writer reports failure as 0 bytes; -1 confuses the stream's buffer
  }
  budget->left -= size;
  budget->written.append(bytes, size);
  return static_cast<ssize_t>(size);
}

// An unbuffered stream on `cookie`: a field's bytes then come and go in reads and writes of their
// own rather than with a buffer read ahead of them or written behind them.
FILE *OpenUnbuffered(void *cookie, const char *mode, cookie_io_functions_t functions) {
  FILE *stream = fopencookie(cookie, mode, functions);
  if (stream != nullptr) {
    setvbuf(stream, nullptr, _IONBF, 0);
  }
  return stream;
}

FILE *OpenBudget(Budget *budget) {
  return OpenUnbuffered(budget, "w", {nullptr, WriteWithinBudget, nullptr, nullptr});
}

// A stream of `bytes` on which the read that would deliver the byte at `failing_at` fails, as a
// device's read does, once; every other read delivers the bytes from where the last one stopped.
// The reads are counted.
struct FlakyReads {
  FlakyReads(const std::string &bytes, size_t failing_at) : bytes(bytes), failing_at(failing_at) {}
  std::string bytes;
  size_t failing_at;
  bool failed = false;
  size_t next = 0;
  int attempts = 0;
};

ssize_t ReadFlaky(void *cookie, char *buffer, size_t size) {
  FlakyReads *reads = static_cast<FlakyReads *>(cookie);
  ++reads->attempts;
  size_t count = std::min(size, reads->bytes.size() - reads->next);
  if (!reads->failed && reads->next <= reads->failing_at &&
      reads->failing_at < reads->next + count) {
    reads->failed = true;
    errno = EIO;
    return -1;
  }
  reads->bytes.copy(buffer, count, reads->next);
  reads->next += count;
  return static_cast<ssize_t>(count);
}

FILE *OpenFlaky(FlakyReads *reads) {
  return OpenUnbuffered(reads, "r", {ReadFlaky, nullptr, nullptr, nullptr});
}
#endif  // _WIN32

// A failed read is not the end of the file: the field reads as if it were, with the error
// indicator set and the end-of-file indicator clear, and nothing more is read from the stream,
// whatever the device would deliver next. A file that is merely short is the other way round.
TEST(FieldCodecTest, ReadErrorReadsAsTheEndAndStaysOnTheStream) {
#ifdef _WIN32
  GTEST_SKIP() << kNoCookieStreams;
#else
  struct Case {
    const char *name;
    size_t width;
    std::function<std::string(FILE *)> read;  // the field's value as text
    std::string at_end;                       // what it reads as at the end of the file
  };
  auto number = [](const IntegerCodec &codec) {
    return [&codec](FILE *f) { return std::to_string(codec.read(f)); };
  };
  const std::vector<Case> cases = {
      {"Long", 4, number(kLong), "-16843009"},
      {"DWord", 4, number(kDWord), "4278124287"},
      {"Short", 2, number(kShort), "-257"},
      {"Word", 2, number(kWord), "65279"},
      {"Char", 1, number(kChar), "-1"},
      {"Byte", 1, number(kByte), "255"},
      {"Text", 3, [](FILE *f) { return Text(ReadText(f, 3)); }, ""},
      {"ShiftedText", 3, [](FILE *f) { return Text(ReadShiftedText(f, 3)); }, ""},
  };
  const std::string bytes = "\x4e\x4f\x50\x51QRSTUVWXYZ";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The first field is read whole; the read of the second one's first byte fails, and the
    // bytes after it could be read again, but are not asked for.
    FlakyReads reads(bytes, c.width);
    FILE *stream = OpenFlaky(&reads);
    ASSERT_NE(stream, nullptr);
    EXPECT_NE(c.read(stream), c.at_end);
    EXPECT_FALSE(ferror(stream));
    EXPECT_EQ(c.read(stream), c.at_end);
    EXPECT_TRUE(reads.failed);
    EXPECT_TRUE(ferror(stream));
    EXPECT_FALSE(feof(stream));
    const int attempts = reads.attempts;
    EXPECT_EQ(c.read(stream), c.at_end);
    EXPECT_EQ(c.read(stream), c.at_end);
    EXPECT_EQ(reads.attempts, attempts);
    EXPECT_TRUE(ferror(stream));
    fclose(stream);

    // The end of a file: the same value, but the end-of-file indicator and no error.
    Stream empty;
    EXPECT_EQ(c.read(empty.get()), c.at_end);
    EXPECT_TRUE(feof(empty.get()));
    EXPECT_FALSE(ferror(empty.get()));
  }
#endif
}

TEST(FieldCodecTest, IntegerWriterStopsAtTheFirstFailingByteAndKeepsEarlierOnes) {
#ifdef _WIN32
  GTEST_SKIP() << kNoCookieStreams;
#else
  Budget budget(2);
  FILE *stream = OpenBudget(&budget);
  ASSERT_NE(stream, nullptr);
  EXPECT_FALSE(WriteLong(stream, 0x44332211));
  fclose(stream);
  EXPECT_EQ(budget.written, "\x11\x22");
  EXPECT_EQ(budget.attempts, 3);  // two bytes accepted, the third refused, the fourth not tried
#endif
}

TEST(FieldCodecTest, TextWriterWritesItsFieldInOnePiece) {
#ifdef _WIN32
  GTEST_SKIP() << kNoCookieStreams;
#else
  Budget budget(2);
  FILE *stream = OpenBudget(&budget);
  ASSERT_NE(stream, nullptr);
  EXPECT_FALSE(WriteText(stream, 3, "ABC"));
  fclose(stream);
  EXPECT_EQ(budget.written, "");
  EXPECT_EQ(budget.attempts, 1);
#endif
}

}  // namespace
