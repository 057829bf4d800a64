// Loads whose allocations fail: each allocation that a load makes, with every map and
// component file (hulls, engines, beams, torpedoes) present and the enrichments on, is made to fail
// in turn (std::bad_alloc from the global operator new, replaced in this test binary), and the load
// must then leave no block allocated and no descriptor open behind it.
//
// The replacement counts only while a trial is armed, and takes its blocks from the operator new
// and delete it replaces (the C++ runtime's, or a sanitizer's or valgrind's in their place), so
// that every block is freed by the allocator that made it. Where a tool puts its own operator new
// in place of this one, the test skips.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include "testing/test_support.h"
#include "zarn/gamefiles/game_directory.h"
#include "zarn/gamefiles/game_file_update.h"
#include "zarn/records/planet.h"
#include "zarn/records/ship.h"
#include "zarn/records/static_data.h"

namespace {

// One trial's count: which allocation fails (0: none), how many were asked for, and the blocks
// allocated minus those freed while armed.
struct Trial {
  bool armed = false;
  long fail_at = 0;
  long allocations = 0;
  long live = 0;
  bool failed = false;
};
Trial trial;

// The allocator underneath: the next operator new and delete after this binary's, or malloc and
// free where there are none to find (a static build).
struct Underlying {
  void *(*allocate)(size_t) = nullptr;
  void (*release)(void *) = nullptr;

  Underlying() {
#ifndef _WIN32
    // The mangled names of operator new(size_t) and operator delete(void *).
    void *allocate_symbol = dlsym(RTLD_NEXT, sizeof(size_t) == 8 ? "_Znwm" : "_Znwj");
    void *release_symbol = dlsym(RTLD_NEXT, "_ZdlPv");
    if (allocate_symbol != nullptr && release_symbol != nullptr) {
      allocate = reinterpret_cast<void *(*)(size_t)>(allocate_symbol);
      release = reinterpret_cast<void (*)(void *)>(release_symbol);
    }
#endif
  }
};

const Underlying &Beneath() {
  static const Underlying underlying;
  return underlying;
}

void *Allocate(size_t size) {
  if (trial.armed) {
    if (++trial.allocations == trial.fail_at) {
      trial.failed = true;
      throw std::bad_alloc();
    }
    ++trial.live;
  }
  if (Beneath().allocate != nullptr) {
    return Beneath().allocate(size);
  }
  if (void *block = std::malloc(size != 0 ? size : 1)) {
    return block;
  }
  throw std::bad_alloc();
}

void Free(void *block) {
  if (block != nullptr && trial.armed) {
    --trial.live;
  }
  if (Beneath().release != nullptr) {
    Beneath().release(block);
  } else {
    std::free(block);
  }
}

}  // namespace

void *operator new(size_t size) {
  return Allocate(size);
}
void *operator new[](size_t size) {
  return Allocate(size);
}
void *operator new(size_t size, const std::nothrow_t &) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void *block) noexcept {
  Free(block);
}
void operator delete[](void *block) noexcept {
  Free(block);
}
void operator delete(void *block, size_t) noexcept {
  Free(block);
}
void operator delete[](void *block, size_t) noexcept {
  Free(block);
}
void operator delete(void *block, const std::nothrow_t &) noexcept {
  Free(block);
}
void operator delete[](void *block, const std::nothrow_t &) noexcept {
  Free(block);
}

namespace {

using testing_support::RandomBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The descriptors this process has open; -1 where that cannot be told.
long OpenDescriptors() {
#ifdef _WIN32
  return -1;  // no /proc: only the blocks are counted there
#else
  return static_cast<long>(testing_support::ListDirectory("/proc/self/fd").size());
#endif
}

class AllocationFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Long enough for every record of every file, the record fields random.
    const struct {
      const char *name;
      size_t size;
    } files[] = {
        {"pdata.hst", 2 + 500 * 85}, {"ship.hst", 2 + 500 * 107}, {"xyplan.dat", 500 * 6},
        {"planet.nm", 500 * 20},     {"hullspec.dat", 120 * 60},  {"engspec.dat", 9 * 66},
        {"beamspec.dat", 10 * 36},   {"torpspec.dat", 10 * 38},   {"truehull.dat", 11 * 20 * 2}};
    uint32_t seed = 70;
    for (const auto &file : files) {
      WriteFileBytes(game_.File(file.name), RandomBytes(file.size, ++seed));
    }
    zarn::SetGameDirectory(game_.path().c_str());
    zarn::EnrichPlanets = true;
    zarn::EnrichShips = true;
  }
  void TearDown() override {
    zarn::EnrichPlanets = false;
    zarn::EnrichShips = false;
  }

  TempDir game_;
};

// Each case loads and releases what it got; it may throw std::bad_alloc.
struct Case {
  const char *what;
  std::function<void()> load;
};

TEST_F(AllocationFailureTest, EveryFailedAllocationOfALoadLeavesNothingBehind) {
  trial = Trial();
  trial.armed = true;
  int *probe = new int(1);
  delete probe;
  const bool counted = trial.allocations == 1 && trial.live == 0;
  trial = Trial();
  // Valgrind replaces some of this binary's operators and not others.
  const char *preload = std::getenv("LD_PRELOAD");
  if (!counted || (preload != nullptr && std::strstr(preload, "vgpreload") != nullptr)) {
    GTEST_SKIP() << "another operator new is in place of this test's";
  }

  const Case cases[] = {
      {"LoadPlanets", [] { delete[] zarn::LoadPlanets(); }},
      {"LoadPlanets through an update",
       [] {
         zarn::GameFileUpdate update("pdata.hst", false);
         delete[] zarn::LoadPlanets(&update);
       }},
      {"ReadPlanet", [] { delete zarn::ReadPlanet(7); }},
      {"LoadShips", [] { delete[] zarn::LoadShips(); }},
      {"LoadShips through an update",
       [] {
         zarn::GameFileUpdate update("ship.hst", false);
         delete[] zarn::LoadShips(&update);
       }},
      {"ReadShip", [] { delete zarn::ReadShip(9); }},
      {"LoadHullSpecs", [] { delete[] zarn::LoadHullSpecs(); }},
      {"ReadEngineSpec", [] { delete zarn::ReadEngineSpec(3); }},
      {"LoadTrueHullRow", [] { delete[] zarn::LoadTrueHullRow(11); }},
      {"ReadTrueHullSlot", [] { delete zarn::ReadTrueHullSlot(5, 2); }},
      {"LoadPlanetNames", [] { delete[] zarn::LoadPlanetNames(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.load();  // once through, so that nothing allocated once for all counts as a leak
    long fail_at = 1;
    for (; fail_at < 100000; ++fail_at) {
      const long descriptors = OpenDescriptors();
      trial = Trial();
      trial.fail_at = fail_at;
      trial.armed = true;
      try {
        c.load();
      } catch (const std::bad_alloc &) {
        // what a load does when it cannot go on; one that copes otherwise may return
      }
      const Trial done = trial;
      trial = Trial();
      EXPECT_EQ(done.live, 0) << "blocks left when allocation " << fail_at << " of "
                              << done.allocations << " failed";
      EXPECT_EQ(OpenDescriptors(), descriptors)
          << "descriptors left when allocation " << fail_at << " failed";
      if (!done.failed) {
        break;  // the load made fewer allocations than this: each has failed once
      }
    }
    EXPECT_GT(fail_at, 1) << "the load allocated nothing";
  }
}

}  // namespace
