// Bundles of signed 32-bit amounts that the game's records embed by value.
//
// Every amount has a kind number: 0 and 1 are class-specific, 2 to 4 are the three minerals that
// every class carries, 5 and 6 belong to Cargo. Amount(kind) returns the member of that kind, or,
// for a kind the class does not carry, the one program-wide scratch amount, reset to 0 first:
// whatever is written through it is lost at the next such call, on any object.
#ifndef ZARN_RECORDS_AMOUNTS_H_
#define ZARN_RECORDS_AMOUNTS_H_

#include <cstdint>

namespace zarn {

class Minerals {
 public:
  int32_t amount2 = 0;
  int32_t amount3 = 0;
  int32_t amount4 = 0;

  virtual int32_t &Amount(uint32_t kind) = 0;
  virtual int32_t Total() const = 0;  // 32-bit sum of the amounts the class counts

  // The shared scratch amount behind every kind a class does not carry.
  static int32_t scratch;

 protected:
  // Objects live inside records by value and are never deleted through a Minerals pointer.
  ~Minerals() = default;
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
