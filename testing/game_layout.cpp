/*
 * Judges FCs and text fields byte by byte, without the C library's locale-dependent character
 * functions; the field functions all rest on FieldTextLength.
 */
#include "testing/game_layout.h"

namespace testing_support {

bool IsNewFC(const std::string &fc) {
  return fc.size() == kFCWidth && fc[0] >= '1' && fc[0] <= '9' && fc[1] >= '0' && fc[1] <= '9' &&
         fc[2] >= '0' && fc[2] <= '9';
}

bool IsWhiteSpace(unsigned char c) {
  return c == 32 || (c >= 9 && c <= 13);
}

size_t FieldTextLength(const char *field, size_t size) {
  size_t length = 0;
  while (length < size && field[length] != '\0') {
    ++length;
  }
  // Trimming starts from the first NUL, not the field's end: "AB \0C" gives 3, then 2.
  while (length > 0 && IsWhiteSpace(static_cast<unsigned char>(field[length - 1]))) {
    --length;
  }
  return length;
}

std::string FieldText(const std::string &field) {
  return field.substr(0, FieldTextLength(field.data(), field.size()));
}

std::string ReencodedTextField(const std::string &field) {
  std::string text = FieldText(field);
  // The text is never longer than the field, so this can only pad.
  text.resize(field.size(), ' ');
  return text;
}

}  // namespace testing_support
