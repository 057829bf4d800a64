// A random generator of the project's own that yields exactly the sequence of the Linux C
// library's srand/rand, for platforms whose rand() is narrower (Windows: 0 to 32767). The FC
// formula needs draws from 0 to 2147483647, and with this generator every build gives the same
// FCs from the same seed.
//
// The algorithm is the documented additive-feedback one: the seed s (0 counts as 1) gives
// r[0] = s as a signed 32-bit value, r[i] = 16807 * r[i-1] mod 2147483647 (made non-negative)
// for i = 1..30, r[i] = r[i-31] for i = 31..33 and r[i] = r[i-31] + r[i-3] mod 2^32 from then
// on. The k-th draw after seeding (k = 0, 1, ...) is r[k + 344] >> 1; r[34] to r[343] are
// discarded.
//
// Threads: distinct PortableRandom objects may be used from different threads at once; the
// program-wide generator and the draws below (the C library's rand, where they use it) are
// shared state, for one thread at a time.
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

  // The next draw, 0 to kMax. Cannot fail.
  uint32_t Next();

 private:
  // r[i-31] to r[i-1] in a ring: slot position_ holds r[i-31], the oldest.
  uint32_t ring_[31];
  int position_;
};

// The program-wide generator, the counterpart of srand and rand: seeded with 1 until the first
// SeedPortableRand. Neither can fail; PortableRand returns 0 to 2147483647.
void SeedPortableRand(uint32_t seed);
uint32_t PortableRand();

// The program's draws, 0 to 2147483647 from one seed: the C library's srand and rand where
// rand() spans that range, the program-wide generator above where it is narrower (Windows: 0 to
// 32767) and where it is the GNU C library's sequence anyway, so that one seed gives the same
// draws on every build. They share no state with rand(). Neither can fail.
void SeedDraws(unsigned seed);
uint32_t Draw();

#endif  // ZARN_APP_PORTABLE_RANDOM_H_
