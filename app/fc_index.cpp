#include "app/fc_index.h"

namespace {

// The key of a beginning of `length` bytes, cut from the key of a whole FC.
uint32_t Beginning(uint32_t whole, uint32_t length) {
  static const uint32_t kBytes[] = {0, 0xFF0000u, 0xFFFF00u, 0xFFFFFFu};
  return length << 24 | (whole & kBytes[length]);
}

uint32_t KeyLength(uint32_t key) {
  return key >> 24;
}

unsigned char FirstByte(uint32_t key) {
  return static_cast<unsigned char>(key >> 16);
}

// Bits in the table of beginnings seen: 16 KiB, where the some 2,500 beginnings that a game and
// the FCs drawn for it can have share a bit now and then.
constexpr int kSeenBitsLog2 = 17;

}  // namespace

void FCIndex::Clear() {
  // Swapped out, so that the memory goes back at once.
  std::vector<uint32_t>().swap(wholes_);
  std::vector<unsigned char>().swap(firsts_);
  std::vector<uint64_t>().swap(seen_);
  count_ = 0;
  plain_passes_left_ = plain_passes_;
}

void FCIndex::Reset(int count) {
  Clear();
  plain_passes_left_ = 0;
  if (count <= 0) {
    return;
  }
  wholes_.assign(static_cast<size_t>(count) + 1, 0);
  firsts_.assign(static_cast<size_t>(count) + 1, 0);
  seen_.assign(size_t{1} << (kSeenBitsLog2 - 6), 0);
  count_ = count;
}

uint32_t FCIndex::Key(std::string_view text, size_t length) {
  uint32_t bytes = 0;
  uint32_t taken = 0;
  while (taken < length && taken < 3 && taken < text.size() && text[taken] != '\0') {
    bytes |= static_cast<uint32_t>(static_cast<unsigned char>(text[taken])) << (16 - 8 * taken);
    ++taken;
  }
  return taken == 0 ? 0 : taken << 24 | bytes;
}

size_t FCIndex::SeenBit(uint32_t key) {
  // Fibonacci hashing spreads keys that differ only in their low bytes.
  return static_cast<size_t>((key * 2654435769u) >> (32 - kSeenBitsLog2));
}

void FCIndex::Set(int number, std::string_view fc) {
  // An FC as read holds no NUL, so its key is its first three bytes, as many as it has: spelled
  // out, as Set runs for every record when the index is built and at every change after.
  const size_t length = fc.size() < 3 ? fc.size() : 3;
  uint32_t whole = 0;
  if (length > 0) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(fc.data());
    whole = static_cast<uint32_t>(length) << 24 | static_cast<uint32_t>(bytes[0]) << 16;
    if (length > 1) {
      whole |= static_cast<uint32_t>(bytes[1]) << 8;
    }
    if (length > 2) {
      whole |= bytes[2];
    }
  }
  wholes_[static_cast<size_t>(number)] = whole;
  firsts_[static_cast<size_t>(number)] = FirstByte(whole);
  uint64_t *seen = seen_.data();
  for (uint32_t beginning = 1; beginning <= length; ++beginning) {
    const size_t bit = SeenBit(Beginning(whole, beginning));
    seen[bit / 64] |= uint64_t{1} << (bit % 64);
  }
}

FCIndex::Found FCIndex::Find(const char *code, size_t length) const {
  Found found;
  const uint32_t key = Key(std::string_view(code, length), length);
  if (key == 0 || KeyLength(key) != length || seen_.empty()) {
    return found;
  }
  const size_t bit = SeenBit(key);
  if ((seen_[bit / 64] >> (bit % 64) & 1) != 0) {
    found.key = key;
  }
  return found;
}

int FCIndex::Next(const Found &found, int after) const {
  if (found.key == 0 || after >= count_) {
    return 0;
  }
  const uint32_t length = KeyLength(found.key);
  const unsigned char first = FirstByte(found.key);  // never 0: a code holds no NUL
  const unsigned char *firsts = firsts_.data();
  const size_t end = static_cast<size_t>(count_) + 1;
  for (size_t from = static_cast<size_t>(after < 0 ? 0 : after) + 1; from < end;) {
    const void *hit = memchr(firsts + from, first, end - from);
    if (hit == nullptr) {
      return 0;
    }
    const size_t number = static_cast<size_t>(static_cast<const unsigned char *>(hit) - firsts);
    const uint32_t whole = wholes_[number];
    if (KeyLength(whole) >= length && Beginning(whole, length) == found.key) {
      return static_cast<int>(number);
    }
    from = number + 1;
  }
  return 0;
}
