// The C call that turns the floating-point traps off and on for the calling
// thread, for programs that link the library but want their own arithmetic
// to give infinities and NaNs instead of a report.
#include "errors/math_errors.h"
#include "runtime.h"

extern "C" int32_t runtime_set_floating_point_traps(int32_t enabled) {
  const int32_t previous = rt::floating_point_traps_unmasked() ? 1 : 0;
  if (enabled != 0) {
    rt::unmask_floating_point_traps();
  } else {
    rt::restore_floating_point_controls_before_startup();
  }
  return previous;
}
