#include "zarn/records/amounts.h"

#include <initializer_list>

namespace zarn {

thread_local int32_t Minerals::scratch = 0;

namespace {

// Reset on every hand-out so that no caller sees what another one left behind.
int32_t &Scratch() {
  Minerals::scratch = 0;
  return Minerals::scratch;
}

// Wraps like the 32-bit arithmetic the totals are defined in, without signed overflow.
int32_t Sum(std::initializer_list<int32_t> amounts) {
  uint32_t sum = 0;
  for (int32_t amount : amounts) {
    sum += static_cast<uint32_t>(amount);
  }
  return static_cast<int32_t>(sum);
}

}  // namespace

int32_t &Resources::Amount(uint32_t kind) {
  switch (kind) {
    case 0:
      return amount0;
    case 2:
      return amount2;
    case 3:
      return amount3;
    case 4:
      return amount4;
    default:
      return Scratch();
  }
}

int32_t Resources::Total() const {
  return Sum({amount2, amount3, amount4, amount0});
}

int32_t &Cargo::Amount(uint32_t kind) {
  switch (kind) {
    case 0:
      return amount0;
    case 1:
      return amount1;
    case 2:
      return amount2;
    case 3:
      return amount3;
    case 4:
      return amount4;
    case 5:
      return amount5;
    case 6:
      return amount6;
    default:
      return Scratch();
  }
}

int32_t Cargo::Total() const {
  return Sum({amount2, amount3, amount4, amount5, amount6});
}

int32_t &BuildAmount::Amount(uint32_t kind) {
  switch (kind) {
    case 1:
      return amount1;
    case 2:
      return amount2;
    case 3:
      return amount3;
    case 4:
      return amount4;
    default:
      return Scratch();
  }
}

int32_t BuildAmount::Total() const {
  return Sum({amount2, amount3, amount4});
}

}  // namespace zarn
