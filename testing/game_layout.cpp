#include "testing/game_layout.h"

namespace testing_support {

bool IsNewFC(const std::string &fc) {
  return fc.size() == kFCWidth && fc[0] >= '1' && fc[0] <= '9' && fc[1] >= '0' && fc[1] <= '9' &&
         fc[2] >= '0' && fc[2] <= '9';
}

bool IsWhiteSpace(unsigned char c) {
  return c == 32 || (c >= 9 && c <= 13);
}

std::string FieldText(const std::string &field) {
  std::string text = field.substr(0, field.find('\0'));
  while (!text.empty() && IsWhiteSpace(static_cast<unsigned char>(text.back()))) {
    text.pop_back();
  }
  return text;
}

std::string ReencodedTextField(const std::string &field) {
  std::string text = FieldText(field);
  text.resize(field.size(), ' ');
  return text;
}

}  // namespace testing_support
