// A random generator of the project's own that yields exactly the sequence of the GNU C
// library's srand/rand, on every platform: the FC formula needs draws from 0 to 2147483647, which
// some rand() cannot give (Windows': 0 to 32767), and other C libraries with a full-range rand()
// give other sequences. Every build thus gives the same FCs from the same seed, and no draw
// shares state with rand(), which the program never calls.
//
// The algorithm is the documented additive-feedback one: the seed s (0 counts as 1) gives
// r[0] = s as a signed 32-bit value, r[i] = 16807 * r[i-1] mod 2147483647 (made non-negative)
// for i = 1..30, r[i] = r[i-31] for i = 31..33 and r[i] = r[i-31] + r[i-3] mod 2^32 from then
// on. The k-th draw after seeding (k = 0, 1, ...) is r[k + 344] >> 1; r[34] to r[343] are
// discarded.
//
// Threads: distinct PortableRandom objects may be used from different threads at once; one
// object is for one thread at a time.
#ifndef ZARN_APP_PORTABLE_RANDOM_H_
#define ZARN_APP_PORTABLE_RANDOM_H_

#include <cstdint>

class PortableRandom {
 public:
  static constexpr uint32_t kMax = 2147483647;

  // Seeded with 1, as the C library's generator is before any srand.
  PortableRandom() { Seed(1); }
  explicit PortableRandom(uint32_t seed) { Seed(seed); }

  // Starts the sequence of `seed` (0 gives the sequence of 1). Cannot fail.
  void Seed(uint32_t seed);

  // The next draw, 0 to kMax. Cannot fail. Inline: a run draws once per change.
  uint32_t Next() {
    // Unsigned, so that the sum wraps modulo 2^32 as the algorithm asks.
    const uint32_t sum = ring_[position_] + ring_[(position_ + kWords - kShortLag) % kWords];
    ring_[position_] = sum;
    position_ = (position_ + 1) % kWords;
    return sum >> 1;
  }

 private:
  static constexpr int kWords = 31;
  static constexpr int kShortLag = 3;

  // r[i-31] to r[i-1] in a ring: slot position_ holds r[i-31], the oldest.
  uint32_t ring_[kWords];
  int position_;
};

#endif  // ZARN_APP_PORTABLE_RANDOM_H_
