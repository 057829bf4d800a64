// Bundles of signed 32-bit amounts that the game's records embed by value.
//
// Every amount has a kind number: 0 and 1 are class-specific, 2 to 4 are the three minerals that
// every class carries, 5 and 6 belong to Cargo. Amount(kind) returns the member of that kind, or,
// for a kind the class does not carry, the scratch amount of the calling thread, reset to 0
// first: whatever is written through it is lost at the next such call on that thread, on any
// object. A program of one thread thus has exactly one scratch amount.
//
// Threads: distinct objects may be used from different threads at once; each thread has its own
// scratch, so Amount of a kind not carried shares nothing between threads.
#ifndef ZARN_RECORDS_AMOUNTS_H_
#define ZARN_RECORDS_AMOUNTS_H_

#include <cstdint>

namespace zarn {

class Minerals {
 public:
  int32_t amount2 = 0;
  int32_t amount3 = 0;
  int32_t amount4 = 0;

  // Records hold their amounts by value, but a caller that keeps one on the heap may delete it
  // through a Minerals pointer. The classes carry a vtable for Amount and Total anyway, so this
  // costs no byte of any object. Copies stay what they were: the amounts, member by member.
  Minerals() = default;
  Minerals(const Minerals &) = default;
  Minerals &operator=(const Minerals &) = default;
  virtual ~Minerals() = default;

  virtual int32_t &Amount(uint32_t kind) = 0;
  virtual int32_t Total() const = 0;  // 32-bit sum of the amounts the class counts

  // The scratch amount behind every kind a class does not carry, one per thread.
  static thread_local int32_t scratch;
};

// Kinds 0, 2, 3, 4; Total counts all four.
class Resources : public Minerals {
 public:
  int32_t amount0 = 0;

  int32_t &Amount(uint32_t kind) override;
  int32_t Total() const override;
};

// All seven kinds; Total counts 2 to 6, not 0 and 1.
class Cargo : public Minerals {
 public:
  int32_t amount0 = 0;
  int32_t amount1 = 0;
  int32_t amount5 = 0;
  int32_t amount6 = 0;

  int32_t &Amount(uint32_t kind) override;
  int32_t Total() const override;
};

// Kinds 1 to 4; Total counts the minerals only.
class BuildAmount : public Minerals {
 public:
  int32_t amount1 = 0;

  int32_t &Amount(uint32_t kind) override;
  int32_t Total() const override;
};

}  // namespace zarn

#endif  // ZARN_RECORDS_AMOUNTS_H_
