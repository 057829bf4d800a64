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

}  // namespace

void FCIndex::Clear() {
  // Swapped out, so that the memory goes back at once.
  std::vector<Indexed>().swap(records_);
  std::vector<uint32_t>().swap(keys_);
  std::vector<uint32_t>().swap(sets_);
  std::vector<uint64_t>().swap(bits_);
  count_ = 0;
  words_ = 0;
  used_ = 0;
  unsettled = 0;
  plain_passes_left_ = plain_passes_;
}

void FCIndex::Reset(int count) {
  Clear();
  plain_passes_left_ = 0;
  if (count <= 0) {
    return;
  }
  words_ = (static_cast<size_t>(count) + 1 + 63) / 64;
  records_.assign(static_cast<size_t>(count) + 1, Indexed{0, {0, 0, 0}});
  // Room for every beginning of every record at half load, so that a game read from its files
  // never needs the table to grow; the FCs drawn later add at most the 999 of 1..999.
  size_t slots = 64;
  while (slots < 2 * (3 * static_cast<size_t>(count) + 1)) {
    slots *= 2;
  }
  keys_.assign(slots, 0);
  sets_.assign(slots, 0);
  bits_.reserve((3 * static_cast<size_t>(count) + 1000) * words_);
  count_ = count;
}

uint32_t FCIndex::Key(const char *text, size_t length) {
  uint32_t bytes = 0;
  uint32_t taken = 0;
  if (text != nullptr) {
    while (taken < length && taken < 3 && text[taken] != '\0') {
      bytes |= static_cast<uint32_t>(static_cast<unsigned char>(text[taken])) << (16 - 8 * taken);
      ++taken;
    }
  }
  return taken == 0 ? 0 : taken << 24 | bytes;
}

size_t FCIndex::Slot(uint32_t key) const {
  const size_t mask = keys_.size() - 1;
  // Fibonacci hashing spreads keys that differ only in their low bytes.
  size_t slot = (key * 2654435769u) >> 8 & mask;
  while (keys_[slot] != 0 && keys_[slot] != key) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

void FCIndex::Grow() {
  std::vector<uint32_t> keys(keys_.size() * 2, 0);
  std::vector<uint32_t> sets(keys.size(), 0);
  keys.swap(keys_);
  sets.swap(sets_);
  for (size_t old = 0; old < keys.size(); ++old) {
    if (keys[old] != 0) {
      const size_t slot = Slot(keys[old]);
      keys_[slot] = keys[old];
      sets_[slot] = sets[old];
    }
  }
}

size_t FCIndex::SetOf(uint32_t key) {
  size_t slot = Slot(key);
  if (keys_[slot] == 0) {
    if (2 * (used_ + 1) > keys_.size()) {
      Grow();
      slot = Slot(key);
    }
    sets_[slot] = static_cast<uint32_t>(bits_.size());
    bits_.resize(bits_.size() + words_, 0);
    keys_[slot] = key;
    ++used_;
  }
  return sets_[slot];
}

void FCIndex::Set(int number, const char *fc) {
  const uint32_t whole = Key(fc, 3);
  Indexed &indexed = records_[static_cast<size_t>(number)];
  if (whole == indexed.whole) {
    return;
  }
  // Every new beginning is looked up, and made, first: should memory run out on the way, the
  // record is still indexed under its former FC alone.
  uint32_t sets[3] = {0, 0, 0};
  for (uint32_t length = 1; length <= KeyLength(whole); ++length) {
    sets[length - 1] = static_cast<uint32_t>(SetOf(Beginning(whole, length)));
  }
  const size_t word = static_cast<size_t>(number) / 64;
  const uint64_t bit = uint64_t{1} << (number % 64);
  for (uint32_t length = 1; length <= KeyLength(indexed.whole); ++length) {
    bits_[indexed.sets[length - 1] + word] &= ~bit;
  }
  for (uint32_t length = 1; length <= KeyLength(whole); ++length) {
    bits_[sets[length - 1] + word] |= bit;
    indexed.sets[length - 1] = sets[length - 1];
  }
  indexed.whole = whole;
}

size_t FCIndex::Find(const char *code, size_t length) const {
  const uint32_t key = Key(code, length);
  if (key == 0 || KeyLength(key) != length || keys_.empty()) {
    return kNoRecords;
  }
  const size_t slot = Slot(key);
  return keys_[slot] == 0 ? kNoRecords : sets_[slot];
}

int FCIndex::Next(size_t found, int after) const {
  if (found == kNoRecords || after >= count_) {
    return 0;
  }
  const uint64_t *set = bits_.data() + found;
  size_t from = static_cast<size_t>(after < 0 ? 0 : after) + 1;
  size_t word = from / 64;
  uint64_t bits = set[word] & (~uint64_t{0} << (from % 64));
  while (true) {
    if (bits != 0) {
      return static_cast<int>(word * 64) + __builtin_ctzll(bits);
    }
    if (++word == words_) {
      return 0;
    }
    bits = set[word];
  }
}
