// Little-endian field codec of the game files.
//
// Every call works at the stream's current position and advances it by the field's width.
// Integers are stored least significant byte first; signed fields are two's complement. A text
// field of width n is exactly n bytes: the text left-aligned and padded with spaces, cut to n
// when longer. Read back, it ends at the first NUL and loses its trailing white space (9-13, 32).
// A shifted text field stores every byte + 13 (mod 256); reading subtracts 13 and turns a
// resulting NUL into a space.
//
// Readers never fail: each byte that cannot be read counts as -1 (EOF) in the sum of the bytes,
// so a 2-byte read wholly past the end yields 0xFEFF; bytes of a text field that cannot be read
// count as NUL. Writers return true only when every byte of the field was written; an integer
// writer stops at the first byte that fails, and bytes written before a failure stay written.
#ifndef ZARN_GAMEFILES_FIELD_CODEC_H_
#define ZARN_GAMEFILES_FIELD_CODEC_H_

#include <cstdint>
#include <cstdio>

#include "zarn/strings/xstring.h"

namespace zarn {

int32_t ReadLong(FILE *stream);
uint32_t ReadDWord(FILE *stream);
int16_t ReadShort(FILE *stream);
uint16_t ReadWord(FILE *stream);
int8_t ReadChar(FILE *stream);
uint8_t ReadByte(FILE *stream);
// A negative width counts as 0.
XString ReadText(FILE *stream, int width);
XString ReadShiftedText(FILE *stream, int width);

bool WriteLong(FILE *stream, int32_t value);
bool WriteDWord(FILE *stream, uint32_t value);
bool WriteShort(FILE *stream, int16_t value);
bool WriteWord(FILE *stream, uint16_t value);
bool WriteChar(FILE *stream, int8_t value);
bool WriteByte(FILE *stream, uint8_t value);
// A width of 0 or less writes nothing and succeeds.
bool WriteText(FILE *stream, int width, XString text);
bool WriteShiftedText(FILE *stream, int width, XString text);

}  // namespace zarn

#endif  // ZARN_GAMEFILES_FIELD_CODEC_H_
