#include "zarn/gamefiles/field_codec.h"

#include <cstring>
#include <vector>

namespace zarn {

namespace {

const unsigned char kTextShift = 13;

size_t Width(int width) {
  return width > 0 ? static_cast<size_t>(width) : 0;
}

void EncodeFixed(char *dst, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) {
    dst[i] = static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
  }
}

// The sum of the bytes times 256^i, a missing byte counting as -1 (EOF), kept to the field's
// width: a record cut short reads as 0xFF 0xFE ... rather than stopping the reader.
uint32_t DecodeFixed(const char *src, size_t available, int width) {
  uint32_t sum = 0;
  for (int i = 0; i < width; ++i) {
    const uint32_t byte = static_cast<size_t>(i) < available ? static_cast<unsigned char>(src[i])
                                                             : static_cast<uint32_t>(EOF);
    sum += byte << (8 * i);
  }
  return width >= 4 ? sum : sum & ((uint32_t{1} << (8 * width)) - 1);
}

// The first `width` bytes of the stream, as many as can be read, into `bytes`; returns how many.
// After a read error nothing more is read: the bytes a retry might still get would stand at the
// wrong place in the record, wherever the failed read left the file's position.
size_t ReadBytes(FILE *stream, char *bytes, size_t width) {
  return width == 0 || ferror(stream) ? 0 : fread(bytes, 1, width, stream);
}

uint32_t ReadFixed(FILE *stream, int width) {
  char bytes[4];
  return DecodeFixed(bytes, ReadBytes(stream, bytes, static_cast<size_t>(width)), width);
}

bool WriteFixed(FILE *stream, uint32_t value, int width) {
  char bytes[4];
  EncodeFixed(bytes, value, width);
  for (int i = 0; i < width; ++i) {
    if (fwrite(&bytes[i], 1, 1, stream) != 1) {
      return false;
    }
  }
  return true;
}

template <XString (*decode)(const char *, size_t, int)>
XString ReadTextField(FILE *stream, int width) {
  std::vector<char> bytes(Width(width));
  return decode(bytes.data(), ReadBytes(stream, bytes.data(), bytes.size()), width);
}

template <void (*encode)(char *, int, const char *)>
bool WriteTextField(FILE *stream, int width, const XString &text) {
  if (width <= 0) {
    return true;
  }
  std::vector<char> bytes(Width(width));
  encode(bytes.data(), width, text);
  return fwrite(bytes.data(), bytes.size(), 1, stream) == 1;
}

}  // namespace

void EncodeLong(char *dst, int32_t value) {
  EncodeFixed(dst, static_cast<uint32_t>(value), 4);
}
void EncodeDWord(char *dst, uint32_t value) {
  EncodeFixed(dst, value, 4);
}
void EncodeShort(char *dst, int16_t value) {
  EncodeFixed(dst, static_cast<uint16_t>(value), 2);
}
void EncodeWord(char *dst, uint16_t value) {
  EncodeFixed(dst, value, 2);
}
void EncodeChar(char *dst, int8_t value) {
  EncodeFixed(dst, static_cast<uint8_t>(value), 1);
}
void EncodeByte(char *dst, uint8_t value) {
  EncodeFixed(dst, value, 1);
}

void EncodeText(char *dst, int width, const char *text) {
  const size_t size = Width(width);
  const size_t length = text != nullptr ? strnlen(text, size) : 0;
  if (length > 0) {
    memcpy(dst, text, length);
  }
  memset(dst + length, ' ', size - length);
}

void EncodeShiftedText(char *dst, int width, const char *text) {
  EncodeText(dst, width, text);
  for (size_t i = 0; i < Width(width); ++i) {
    dst[i] = static_cast<char>(static_cast<unsigned char>(dst[i]) + kTextShift);
  }
}

int32_t DecodeLong(const char *src, size_t available) {
  return static_cast<int32_t>(DecodeFixed(src, available, 4));
}
uint32_t DecodeDWord(const char *src, size_t available) {
  return DecodeFixed(src, available, 4);
}
int16_t DecodeShort(const char *src, size_t available) {
  return static_cast<int16_t>(DecodeFixed(src, available, 2));
}
uint16_t DecodeWord(const char *src, size_t available) {
  return static_cast<uint16_t>(DecodeFixed(src, available, 2));
}
int8_t DecodeChar(const char *src, size_t available) {
  return static_cast<int8_t>(DecodeFixed(src, available, 1));
}
uint8_t DecodeByte(const char *src, size_t available) {
  return static_cast<uint8_t>(DecodeFixed(src, available, 1));
}

XString DecodeText(const char *src, size_t available, int width) {
  // Measured before the copy: a padded field is then copied and scanned only once.
  const size_t length = DecodedTextLength(src, available, width);
  return XString(length > 0 ? src : "", static_cast<int>(length));
}

XString DecodeShiftedText(const char *src, size_t available, int width) {
  const size_t size = available < Width(width) ? available : Width(width);
  XString text(' ', static_cast<int>(size));
  // A stored 13 would decode to NUL and cut the text short, so it stands for a space: no decoded
  // byte is NUL, and the text runs to the first byte that could not be read.
  char *bytes = text.GetBuffer();
  for (size_t i = 0; i < size; ++i) {
    const unsigned char decoded = static_cast<unsigned char>(src[i] - kTextShift);
    bytes[i] = static_cast<char>(decoded == 0 ? ' ' : decoded);
  }
  text.TrimRight();
  return text;
}

int32_t ReadLong(FILE *stream) {
  return static_cast<int32_t>(ReadFixed(stream, 4));
}
uint32_t ReadDWord(FILE *stream) {
  return ReadFixed(stream, 4);
}
int16_t ReadShort(FILE *stream) {
  return static_cast<int16_t>(ReadFixed(stream, 2));
}
uint16_t ReadWord(FILE *stream) {
  return static_cast<uint16_t>(ReadFixed(stream, 2));
}
int8_t ReadChar(FILE *stream) {
  return static_cast<int8_t>(ReadFixed(stream, 1));
}
uint8_t ReadByte(FILE *stream) {
  return static_cast<uint8_t>(ReadFixed(stream, 1));
}

XString ReadText(FILE *stream, int width) {
  return ReadTextField<DecodeText>(stream, width);
}
XString ReadShiftedText(FILE *stream, int width) {
  return ReadTextField<DecodeShiftedText>(stream, width);
}

bool WriteLong(FILE *stream, int32_t value) {
  return WriteFixed(stream, static_cast<uint32_t>(value), 4);
}
bool WriteDWord(FILE *stream, uint32_t value) {
  return WriteFixed(stream, value, 4);
}
bool WriteShort(FILE *stream, int16_t value) {
  return WriteFixed(stream, static_cast<uint16_t>(value), 2);
}
bool WriteWord(FILE *stream, uint16_t value) {
  return WriteFixed(stream, value, 2);
}
bool WriteChar(FILE *stream, int8_t value) {
  return WriteFixed(stream, static_cast<uint8_t>(value), 1);
}
bool WriteByte(FILE *stream, uint8_t value) {
  return WriteFixed(stream, value, 1);
}

bool WriteText(FILE *stream, int width, XString text) {
  return WriteTextField<EncodeText>(stream, width, text);
}
bool WriteShiftedText(FILE *stream, int width, XString text) {
  return WriteTextField<EncodeShiftedText>(stream, width, text);
}

}  // namespace zarn
