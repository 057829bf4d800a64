/*
 * Sizes and empties the tables of a prefix index and looks codes up in them; Find tests a single
 * bit, leaving Next to confirm real matches.
 */
#include "app/fc_index.h"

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
  // Records count from 1, so slot 0 goes unused.
  wholes_.assign(static_cast<size_t>(count) + 1, 0);
  firsts_.assign(static_cast<size_t>(count) + 1, 0);
  // 64 bits to a word: 2^15 bits take 2^9 = 512 words.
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
  // The length goes in the top byte: "AB" gives 0x02414200.
  return taken == 0 ? 0 : taken << 24 | bytes;
}

FCIndex::Found FCIndex::Find(const char *code, size_t length) const {
  Found found;
  const uint32_t key = Key(std::string_view(code, length), length);
  // A code over three bytes long, or holding a NUL, yields a shorter key and finds nothing.
  if (key == 0 || KeyLength(key) != length || seen_.empty()) {
    return found;
  }
  const size_t bit = SeenBit(key);
  if ((seen_[bit / 64] >> (bit % 64) & 1) != 0) {
    found.key = key;
  }
  return found;
}
