#include "app/portable_random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The first draws of the GNU C library's rand() after srand(seed). They let a build whose C
// library differs check the generator too; with the GNU C library the first tests below also
// compare them with rand() itself, so they cannot go stale. 3000000001 starts from a negative
// signed seed.
struct KnownSequence {
  uint32_t seed;
  std::vector<uint32_t> draws;
};
const KnownSequence kKnownSequences[] = {
    {1, {1804289383, 846930886, 1681692777, 1714636915, 1957747793}},
    {1700000001, {2128488330, 447116002, 1797623349, 440833444, 258319580}},
    {3000000001u, {671824715, 663098825, 1559666280, 2036841974, 1921368217}},
};

#ifdef __GLIBC__
// Seeds 0 (which the C library takes as 1), small ones, odd calendar times as the program uses
// them, and seeds from 2^31 up, which enter the seeding as negative words.
TEST(PortableRandomTest, ReproducesTheCLibrarySequence) {
  const uint32_t seeds[] = {0,          1,          2,           12345,       965062611,
                            1700000001, 2147483647, 2147483648u, 3000000001u, 4294967295u};
  for (uint32_t seed : seeds) {
    SCOPED_TRACE(seed);
    PortableRandom generator(seed);
    srand(seed);
    for (int i = 0; i < 20000; ++i) {
      ASSERT_EQ(generator.Next(), static_cast<uint32_t>(rand())) << "draw " << i;
    }
  }
}

TEST(PortableRandomTest, KnownSequencesAreTheCLibrarys) {
  for (const KnownSequence &known : kKnownSequences) {
    SCOPED_TRACE(known.seed);
    srand(known.seed);
    for (uint32_t draw : known.draws) {
      EXPECT_EQ(static_cast<uint32_t>(rand()), draw);
    }
  }
}

#endif

// The generator's draws are the known sequences on every build, whatever else calls rand()
// between them, and whatever another generator draws meanwhile.
TEST(PortableRandomTest, DrawsAreTheKnownSequencesWhateverRandDoes) {
  for (const KnownSequence &known : kKnownSequences) {
    SCOPED_TRACE(known.seed);
    PortableRandom generator(known.seed);
    PortableRandom other(known.seed + 1);
    srand(known.seed + 1);
    for (uint32_t draw : known.draws) {
      EXPECT_EQ(generator.Next(), draw);
      static_cast<void>(rand());
      static_cast<void>(other.Next());
    }
  }
}

TEST(PortableRandomTest, GivesTheKnownSequences) {
  for (const KnownSequence &known : kKnownSequences) {
    SCOPED_TRACE(known.seed);
    PortableRandom generator(known.seed);
    for (uint32_t draw : known.draws) {
      EXPECT_EQ(generator.Next(), draw);
    }
  }
}

TEST(PortableRandomTest, ReseedingRestartsAndZeroActsAsOne) {
  PortableRandom unseeded;
  PortableRandom zero(0);
  PortableRandom reseeded(99);
  reseeded.Next();
  reseeded.Seed(1);
  for (uint32_t draw : kKnownSequences[0].draws) {
    EXPECT_EQ(unseeded.Next(), draw);
    EXPECT_EQ(zero.Next(), draw);
    EXPECT_EQ(reseeded.Next(), draw);
  }
}

TEST(PortableRandomTest, DrawsCoverTheWholeRange) {
  PortableRandom generator(1700000001);
  uint32_t lowest = PortableRandom::kMax;
  uint32_t highest = 0;
  bool high_bit_seen = false;
  for (int i = 0; i < 100000; ++i) {
    const uint32_t draw = generator.Next();
    ASSERT_LE(draw, PortableRandom::kMax);
    lowest = draw < lowest ? draw : lowest;
    highest = draw > highest ? draw : highest;
    high_bit_seen = high_bit_seen || (draw & 0x40000000u) != 0;
  }
  EXPECT_LT(lowest, PortableRandom::kMax / 1000);
  EXPECT_GT(highest, PortableRandom::kMax / 1000 * 999);
  EXPECT_TRUE(high_bit_seen);
}

}  // namespace
