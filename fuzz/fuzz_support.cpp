#include "fuzz/fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fuzz_support {

namespace {

std::string *scratch = nullptr;

void RemoveScratch() {
  if (scratch != nullptr) {
    std::error_code ignored;
    std::filesystem::remove_all(*scratch, ignored);
  }
}

}  // namespace

const std::string &ScratchDirectory() {
  if (scratch == nullptr) {
    const char *base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/zarn-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FUZZ_CHECK(mkdtemp(name.data()) != nullptr, "mkdtemp %s: %s", pattern.c_str(), strerror(errno));
    scratch = new std::string(name.data());
    atexit(RemoveScratch);
  }
  return *scratch;
}

std::string ReadFile(const std::string &path) {
  FILE *file = fopen(path.c_str(), "rb");
  FUZZ_CHECK(file != nullptr, "cannot open %s: %s", path.c_str(), strerror(errno));
  std::string bytes;
  char block[65536];
  size_t count;
  while ((count = fread(block, 1, sizeof block, file)) > 0) {
    bytes.append(block, count);
  }
  FUZZ_CHECK(!ferror(file), "cannot read %s", path.c_str());
  fclose(file);
  return bytes;
}

void WriteFile(const std::string &path, const std::string &bytes) {
  FILE *file = fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr, "cannot create %s: %s", path.c_str(), strerror(errno));
  FUZZ_CHECK(bytes.empty() || fwrite(bytes.data(), bytes.size(), 1, file) == 1, "cannot write %s",
             path.c_str());
  FUZZ_CHECK(fclose(file) == 0, "cannot close %s", path.c_str());
}

std::string Escaped(const std::string &bytes, size_t limit) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    }
  }
  out += '"';
  if (bytes.size() > limit) {
    out += "... (" + std::to_string(bytes.size()) + " bytes)";
  }
  return out;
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

}  // namespace fuzz_support
