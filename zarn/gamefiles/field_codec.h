// Little-endian field codec of the game files.
//
// Integers are stored least significant byte first; signed fields are two's complement. A text
// field of width n is exactly n bytes: the text left-aligned and padded with spaces, cut to n
// when longer. Read back, it ends at the first NUL and loses its trailing white space (9-13, 32).
// A shifted text field stores every byte + 13 (mod 256); reading subtracts 13 and turns a
// resulting NUL into a space. A width of 0 or less counts as 0.
//
// Two layers. The buffer layer moves one field between a value and a char buffer, as a record is
// assembled or taken apart in memory; it cannot fail. The stream layer does the same at a FILE
// stream's current position, advancing it by the field's width, and is built on the buffer layer.
//
// Reading never fails. A field may reach past the end of the bytes that could be read (the end of
// the file): each integer byte missing counts as -1 (EOF) in the sum of the bytes, so a 2-byte
// field wholly past the end is 0xFEFF, and a text byte missing counts as NUL. A stream reader
// reads the field's bytes in one go: after a byte that cannot be read, the rest of the field
// counts as missing too.
//
// A read error gives the same values as the end of the file, but is not the end of it: it leaves
// the stream's error indicator (ferror) set, and no reader clears it. Once it is set, the stream
// readers read nothing more, so every later field is wholly missing. A caller that has read a
// record field by field thus tells a short file (ferror clear) from a failed read (ferror set) by
// looking once at the end.
#ifndef ZARN_GAMEFILES_FIELD_CODEC_H_
#define ZARN_GAMEFILES_FIELD_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zarn/strings/xstring.h"

namespace zarn {

// Buffer layer: encoders. Each writes exactly the field's width at `dst`, which must have room.
void EncodeLong(char *dst, int32_t value);
void EncodeDWord(char *dst, uint32_t value);
void EncodeShort(char *dst, int16_t value);
void EncodeWord(char *dst, uint16_t value);
void EncodeChar(char *dst, int8_t value);
void EncodeByte(char *dst, uint8_t value);
// The text (null counts as "") cut or space-padded to `width` bytes.
void EncodeText(char *dst, int width, const char *text);
void EncodeShiftedText(char *dst, int width, const char *text);

// Buffer layer: decoders. The field starts at `src`, of which only the first `available` bytes
// could be read (they may be fewer than the field's width, or none; only those are looked at).
int32_t DecodeLong(const char *src, size_t available);
uint32_t DecodeDWord(const char *src, size_t available);
int16_t DecodeShort(const char *src, size_t available);
uint16_t DecodeWord(const char *src, size_t available);
int8_t DecodeChar(const char *src, size_t available);
uint8_t DecodeByte(const char *src, size_t available);
// A new XString with the field's text (set, possibly empty).
XString DecodeText(const char *src, size_t available, int width);
// The length of the text DecodeText gives, which is always the field's first bytes: for a reader
// that compares the text in place rather than copy it. Cannot fail. Inline, as the FC of a record
// is measured at every look at it.
inline size_t DecodedTextLength(const char *src, size_t available, int width) {
  // The text ends at the first NUL or at the first byte that could not be read, and the white
  // space at its end (as XString::TrimRight takes it) is left out.
  const size_t field = width > 0 ? static_cast<size_t>(width) : 0;
  const size_t size = available < field ? available : field;
  size_t length = 0;
  while (length < size && src[length] != '\0') {
    ++length;
  }
  while (length > 0 && IsWhiteSpace(static_cast<unsigned char>(src[length - 1]))) {
    --length;
  }
  return length;
}
XString DecodeShiftedText(const char *src, size_t available, int width);

// Stream layer: readers. They return the value, as above for bytes that cannot be read; a read
// error sets the stream's error indicator.
int32_t ReadLong(FILE *stream);
uint32_t ReadDWord(FILE *stream);
int16_t ReadShort(FILE *stream);
uint16_t ReadWord(FILE *stream);
int8_t ReadChar(FILE *stream);
uint8_t ReadByte(FILE *stream);
XString ReadText(FILE *stream, int width);
XString ReadShiftedText(FILE *stream, int width);

// Stream layer: writers. True only when every byte of the field was written. An integer writer
// writes byte by byte and stops at the first byte that fails; a text writer writes its field in
// one piece; bytes written before a failure stay written. A text of width 0 or less writes
// nothing and succeeds.
[[nodiscard]] bool WriteLong(FILE *stream, int32_t value);
[[nodiscard]] bool WriteDWord(FILE *stream, uint32_t value);
[[nodiscard]] bool WriteShort(FILE *stream, int16_t value);
[[nodiscard]] bool WriteWord(FILE *stream, uint16_t value);
[[nodiscard]] bool WriteChar(FILE *stream, int8_t value);
[[nodiscard]] bool WriteByte(FILE *stream, uint8_t value);
[[nodiscard]] bool WriteText(FILE *stream, int width, XString text);
[[nodiscard]] bool WriteShiftedText(FILE *stream, int width, XString text);

}  // namespace zarn

#endif  // ZARN_GAMEFILES_FIELD_CODEC_H_
