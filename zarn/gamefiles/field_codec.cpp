#include "zarn/gamefiles/field_codec.h"

#include <vector>

namespace zarn {

namespace {

const unsigned char kTextShift = 13;

// The sum of fgetc results times 256^i, kept to the field's width. A byte past the end enters
// as -1 and the later bytes are still read, so records cut short read as 0xFF 0xFE ... rather
// than stopping the reader.
uint32_t ReadField(FILE *stream, int width) {
  uint32_t sum = 0;
  for (int i = 0; i < width; ++i) {
    sum += static_cast<uint32_t>(fgetc(stream)) << (8 * i);
  }
  return width >= 4 ? sum : sum & ((uint32_t{1} << (8 * width)) - 1);
}

bool WriteField(FILE *stream, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) {
    unsigned char byte = static_cast<unsigned char>(value >> (8 * i));
    if (fwrite(&byte, 1, 1, stream) != 1) {
      return false;
    }
  }
  return true;
}

// Reads width bytes into a NUL-filled buffer of width + 1, so a field that the file ends inside
// holds only the bytes actually read. Returns how many were read.
size_t ReadRawField(FILE *stream, int width, std::vector<char> *bytes) {
  size_t size = width > 0 ? static_cast<size_t>(width) : 0;
  bytes->assign(size + 1, '\0');
  return size == 0 ? 0 : fread(bytes->data(), 1, size, stream);
}

XString TrimmedText(const std::vector<char> &bytes) {
  XString text(bytes.data());
  text.TrimRight();
  return text;
}

// Cuts or space-pads the text to exactly width characters.
void FitToWidth(XString *text, int width) {
  if (text->GetLength() > width) {
    *text = text->Left(width);
  }
  if (text->GetLength() < width) {
    *text += XString(' ', width - text->GetLength());
  }
}

}  // namespace

int32_t ReadLong(FILE *stream) {
  return static_cast<int32_t>(ReadField(stream, 4));
}
uint32_t ReadDWord(FILE *stream) {
  return ReadField(stream, 4);
}
int16_t ReadShort(FILE *stream) {
  return static_cast<int16_t>(ReadField(stream, 2));
}
uint16_t ReadWord(FILE *stream) {
  return static_cast<uint16_t>(ReadField(stream, 2));
}
int8_t ReadChar(FILE *stream) {
  return static_cast<int8_t>(ReadField(stream, 1));
}
uint8_t ReadByte(FILE *stream) {
  return static_cast<uint8_t>(ReadField(stream, 1));
}

XString ReadText(FILE *stream, int width) {
  std::vector<char> bytes;
  ReadRawField(stream, width, &bytes);
  return TrimmedText(bytes);
}

XString ReadShiftedText(FILE *stream, int width) {
  std::vector<char> bytes;
  size_t count = ReadRawField(stream, width, &bytes);
  // Only the bytes read are decoded; the rest stay NUL and end the text. A stored 13 would
  // decode to NUL and cut the text short, so it stands for a space.
  for (size_t i = 0; i < count; ++i) {
    unsigned char decoded = static_cast<unsigned char>(bytes[i] - kTextShift);
    bytes[i] = static_cast<char>(decoded == 0 ? ' ' : decoded);
  }
  return TrimmedText(bytes);
}

bool WriteLong(FILE *stream, int32_t value) {
  return WriteField(stream, static_cast<uint32_t>(value), 4);
}
bool WriteDWord(FILE *stream, uint32_t value) {
  return WriteField(stream, value, 4);
}
bool WriteShort(FILE *stream, int16_t value) {
  return WriteField(stream, static_cast<uint16_t>(value), 2);
}
bool WriteWord(FILE *stream, uint16_t value) {
  return WriteField(stream, value, 2);
}
bool WriteChar(FILE *stream, int8_t value) {
  return WriteField(stream, static_cast<uint8_t>(value), 1);
}
bool WriteByte(FILE *stream, uint8_t value) {
  return WriteField(stream, value, 1);
}

bool WriteText(FILE *stream, int width, XString text) {
  if (width <= 0) {
    return true;
  }
  FitToWidth(&text, width);
  return fwrite(static_cast<const char *>(text), static_cast<size_t>(width), 1, stream) == 1;
}

bool WriteShiftedText(FILE *stream, int width, XString text) {
  if (width <= 0) {
    return true;
  }
  FitToWidth(&text, width);
  std::vector<char> bytes(static_cast<const char *>(text), static_cast<const char *>(text) + width);
  for (char &byte : bytes) {
    byte = static_cast<char>(static_cast<unsigned char>(byte) + kTextShift);
  }
  return fwrite(bytes.data(), bytes.size(), 1, stream) == 1;
}

}  // namespace zarn
