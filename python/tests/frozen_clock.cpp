// Preloaded by the tests into the zarn command and into the interpreter: time() gives the
// seconds in ZARN_FROZEN_TIME, so that a run of the command and a run of replace_fcs seed their
// draws from one clock. Without it, time() fails as on a system without a clock.
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>

extern "C" time_t time(time_t *now) noexcept {
  const char *frozen = getenv("ZARN_FROZEN_TIME");
  if (frozen == nullptr) {
    errno = EOVERFLOW;
    return static_cast<time_t>(-1);
  }
  const time_t seconds = static_cast<time_t>(strtoll(frozen, nullptr, 10));
  if (now != nullptr) {
    *now = seconds;
  }
  return seconds;
}
