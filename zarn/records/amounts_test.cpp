#include "zarn/records/amounts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

using zarn::BuildAmount;
using zarn::Cargo;
using zarn::Minerals;
using zarn::Resources;

namespace {

// Gives every amount of the object a distinct value so that a wrong member is visible.
Cargo MakeCargo() {
  Cargo cargo;
  cargo.amount0 = 100;
  cargo.amount1 = 200;
  cargo.amount2 = 1;
  cargo.amount3 = 2;
  cargo.amount4 = 3;
  cargo.amount5 = 4;
  cargo.amount6 = 5;
  return cargo;
}

Resources MakeResources() {
  Resources resources;
  resources.amount0 = 100;
  resources.amount2 = 1;
  resources.amount3 = 2;
  resources.amount4 = 3;
  return resources;
}

BuildAmount MakeBuildAmount() {
  BuildAmount build;
  build.amount1 = 200;
  build.amount2 = 1;
  build.amount3 = 2;
  build.amount4 = 3;
  return build;
}

TEST(AmountsTest, TotalCountsOnlyTheClassesOwnKinds) {
  EXPECT_EQ(MakeCargo().Total(), 15);  // neither kind 0 nor kind 1
  EXPECT_EQ(MakeResources().Total(), 106);
  EXPECT_EQ(MakeBuildAmount().Total(), 6);  // not kind 1
}

TEST(AmountsTest, TotalWrapsIn32Bits) {
  Cargo cargo;
  cargo.amount2 = std::numeric_limits<int32_t>::max();
  cargo.amount6 = 1;
  EXPECT_EQ(cargo.Total(), std::numeric_limits<int32_t>::min());
  BuildAmount build;
  build.amount3 = std::numeric_limits<int32_t>::min();
  build.amount4 = -1;
  EXPECT_EQ(build.Total(), std::numeric_limits<int32_t>::max());
}

// For one object of each class: the member each kind selects, null meaning the scratch amount.
TEST(AmountsTest, AmountSelectsTheMemberOfItsKindOrTheScratch) {
  Cargo cargo = MakeCargo();
  Resources resources = MakeResources();
  BuildAmount build = MakeBuildAmount();
  struct Case {
    Minerals *object;
    uint32_t kind;
    int32_t *member;
  };
  const Case cases[] = {
      {&cargo, 0, &cargo.amount0},
      {&cargo, 1, &cargo.amount1},
      {&cargo, 2, &cargo.amount2},
      {&cargo, 3, &cargo.amount3},
      {&cargo, 4, &cargo.amount4},
      {&cargo, 5, &cargo.amount5},
      {&cargo, 6, &cargo.amount6},
      {&cargo, 7, nullptr},
      {&cargo, 0xFFFFFFFFu, nullptr},
      {&resources, 0, &resources.amount0},
      {&resources, 1, nullptr},
      {&resources, 2, &resources.amount2},
      {&resources, 3, &resources.amount3},
      {&resources, 4, &resources.amount4},
      {&resources, 5, nullptr},
      {&resources, 6, nullptr},
      {&resources, 0xFFFFFFFFu, nullptr},
      {&build, 0, nullptr},
      {&build, 1, &build.amount1},
      {&build, 2, &build.amount2},
      {&build, 3, &build.amount3},
      {&build, 4, &build.amount4},
      {&build, 5, nullptr},
      {&build, 6, nullptr},
      {&build, 7, nullptr},
      {&build, 0xFFFFFFFFu, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " total " << c.object->Total());
    Minerals::scratch = 9;  // left behind by an earlier caller
    int32_t &amount = c.object->Amount(c.kind);
    if (c.member != nullptr) {
      EXPECT_EQ(&amount, c.member);
      EXPECT_EQ(Minerals::scratch, 9);
    } else {
      EXPECT_EQ(&amount, &Minerals::scratch);
      EXPECT_EQ(amount, 0);
    }
  }
}

TEST(AmountsTest, WritingThroughAmountChangesTheMemberAndTheTotal) {
  Cargo cargo = MakeCargo();
  cargo.Amount(3) = 12;
  EXPECT_EQ(cargo.amount3, 12);
  EXPECT_EQ(cargo.Total(), 25);
  BuildAmount build = MakeBuildAmount();
  Minerals &minerals = build;  // through the base, as callers that hold any record's amounts do
  minerals.Amount(3) = 12;
  EXPECT_EQ(build.amount3, 12);
  EXPECT_EQ(minerals.Total(), 16);
}

TEST(AmountsTest, ScratchIsSharedAndForgetsWhatWasWrittenToIt) {
  Resources resources = MakeResources();
  BuildAmount build = MakeBuildAmount();
  resources.Amount(1) = 9;
  EXPECT_EQ(Minerals::scratch, 9);
  int32_t &again = build.Amount(100);
  EXPECT_EQ(&again, &resources.Amount(1));
  EXPECT_EQ(again, 0);
  EXPECT_EQ(resources.Total(), 106);
  EXPECT_EQ(build.Total(), 6);
  EXPECT_EQ(build.amount1, 200);
}

// An amount kept on the heap by a caller that knows only the base, as a container of amounts of
// every class would: deleting it through Minerals runs the whole class's destructor (a class
// derived here counts its own), and the sanitizer build sees each delete match its new.
int destroyed = 0;
template <typename Amount>
struct Counted : Amount {
  ~Counted() override { ++destroyed; }
};

TEST(AmountsTest, AnAmountOwnedThroughTheBaseIsDestroyedWhole) {
  std::unique_ptr<Minerals> owned[] = {
      std::make_unique<Counted<Cargo>>(),
      std::make_unique<Counted<Resources>>(),
      std::make_unique<Counted<BuildAmount>>(),
      std::make_unique<Cargo>(MakeCargo()),
      std::make_unique<Resources>(MakeResources()),
      std::make_unique<BuildAmount>(MakeBuildAmount()),
  };
  EXPECT_EQ(owned[3]->Total(), 15);
  EXPECT_EQ(owned[4]->Total(), 106);
  EXPECT_EQ(owned[5]->Total(), 6);
  destroyed = 0;
  for (std::unique_ptr<Minerals> &amount : owned) {
    amount.reset();
  }
  EXPECT_EQ(destroyed, 3);
}

}  // namespace
