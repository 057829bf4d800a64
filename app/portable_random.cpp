#include "app/portable_random.h"

namespace {

constexpr int64_t kModulus = 2147483647;  // 2^31 - 1
constexpr int64_t kMultiplier = 16807;
constexpr int kDiscarded = 310;

}  // namespace

void PortableRandom::Seed(uint32_t seed) {
  if (seed == 0) {
    seed = 1;
  }
  // The seed enters as a signed 32-bit word, so seeds of 2^31 and more start negative; the
  // remainder is then taken toward zero and brought back into 0..kModulus - 1.
  int64_t word = seed <= 0x7FFFFFFFu ? static_cast<int64_t>(seed)
                                     : static_cast<int64_t>(seed) - (int64_t{1} << 32);
  ring_[0] = static_cast<uint32_t>(word);
  for (int i = 1; i < kWords; ++i) {
    word = kMultiplier * word % kModulus;
    if (word < 0) {
      word += kModulus;
    }
    ring_[i] = static_cast<uint32_t>(word);
  }
  // r[31..33] repeat r[0..2], which already sit in the slots that r[34..36] will read: the ring
  // needs no change for them, and its oldest word is now r[3] = r[34 - 31].
  position_ = 34 % kWords;
  for (int i = 0; i < kDiscarded; ++i) {
    Next();
  }
}
