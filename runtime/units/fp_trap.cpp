// The floating-point environment and its trap handler on Linux x86-64.
//
// Invalid operation, division by zero and overflow are unmasked in both the
// SSE unit (MXCSR) and the x87 unit, so the faulting instruction raises
// SIGFPE. The handler turns the signal into a math report, or, once a complex
// intrinsic has set a math context, ignores it: returning from a SIGFPE
// handler re-runs the faulting instruction, so the handler masks the
// exceptions and clears the pending flags in the interrupted context first;
// the instruction then completes with the masked result (inf, NaN). The
// context is never cleared once set, so leaving the exceptions masked from
// then on gives the same behaviour as ignoring every later trap.
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>

#include "errors/math_errors.h"
#include "errors/raise.h"

namespace rt {
namespace {

// MXCSR: exception flags in bits 0-5, masks in bits 7-12.
constexpr uint32_t kMxcsrFlags = 0x003f;
constexpr uint32_t kMxcsrInvalidFlag = 0x0001;
constexpr uint32_t kMxcsrTrapMasks = 0x0080 | 0x0200 | 0x0400;  // invalid, zero divide, overflow
// x87 control word masks and status word bits.
constexpr uint16_t kX87TrapMasks = 0x0001 | 0x0004 | 0x0008;
constexpr uint16_t kX87StatusClear = 0x80ff;  // exception flags, stack fault, summary, busy
constexpr uint16_t kX87StackFault = 0x0040;
constexpr uint16_t kX87ConditionC1 = 0x0200;  // set on a stack fault when the stack overflowed

constexpr uint32_t kMxcsrQuietMasks = 0x0800 | 0x1000;  // underflow, inexact
constexpr uint16_t kX87QuietMasks = 0x0010 | 0x0020;

constexpr int32_t kIntegerDivideCode = 6103;

// The control registers as they were before start-up unmasked the traps:
// what turning the traps off restores. Kept once, at the first
// installation, which start-up makes.
struct ControlRegisters {
  uint32_t mxcsr = 0;  // without the exception flags
  uint16_t x87_control = 0;
};
ControlRegisters g_before_startup;
bool g_before_startup_kept = false;

// The control registers are set directly rather than through the C
// library's floating-point environment calls: those live in the math
// library, which a program that does no math then need not load.
uint32_t read_mxcsr() {
  uint32_t value;
  asm volatile("stmxcsr %0" : "=m"(value));
  return value;
}
void write_mxcsr(uint32_t value) { asm volatile("ldmxcsr %0" : : "m"(value)); }
uint16_t read_x87_control() {
  uint16_t value;
  asm volatile("fnstcw %0" : "=m"(value));
  return value;
}
void write_x87_control(uint16_t value) { asm volatile("fldcw %0" : : "m"(value)); }

// The trap subcode of one SIGFPE. An x87 stack fault arrives as an invalid
// operation; the status word tells it apart (the SSE unit has no stack).
int32_t trap_subcode(const siginfo_t* info, const ucontext_t* uc) {
  switch (info->si_code) {
    case FPE_FLTDIV:
      return kTrapDivideByZero;
    case FPE_FLTOVF:
      return kTrapOverflow;
    case FPE_FLTUND:
      return kTrapUnderflow;
    case FPE_FLTRES:
      return kTrapInexact;
    case FPE_FLTINV: {
      const _libc_fpstate* fp = uc != nullptr ? uc->uc_mcontext.fpregs : nullptr;
      if (fp != nullptr && (fp->mxcsr & kMxcsrInvalidFlag) == 0 && (fp->swd & kX87StackFault) != 0) {
        return (fp->swd & kX87ConditionC1) != 0 ? kTrapStackOverflow : kTrapStackUnderflow;
      }
      return kTrapInvalid;
    }
    default:
      // FPE_FLTSUB is never raised on this platform, and a SIGFPE sent by
      // kill() carries no fault: both are treated as an invalid operation.
      return kTrapInvalid;
  }
}

// Lets the interrupted code go on: masks the three trapping exceptions and
// clears every pending flag, so the re-run instruction cannot trap again.
void mask_in_interrupted_context(ucontext_t* uc) {
  _libc_fpstate* fp = uc != nullptr ? uc->uc_mcontext.fpregs : nullptr;
  if (fp == nullptr) return;
  fp->mxcsr = (fp->mxcsr | kMxcsrTrapMasks) & ~kMxcsrFlags;
  fp->cwd = static_cast<uint16_t>(fp->cwd | kX87TrapMasks);
  fp->swd = static_cast<uint16_t>(fp->swd & ~kX87StatusClear);
}

void floating_point_trap(int, siginfo_t* info, void* context) {
  ucontext_t* uc = static_cast<ucontext_t*>(context);
  if (info->si_code == FPE_INTDIV || info->si_code == FPE_INTOVF) {
    // Integer division by zero (or the quotient overflow that x86 reports the
    // same way) has no result to continue with: re-running the division
    // would fault forever. It always ends the program, math context or not.
    print_runtime_error(kIntegerDivideCode, "integer divide by zero", StatementKind::Math);
    _exit(1);  // the report returns only while terminating
  }
  if (g_math_errors.math_context == 0) {
    report_floating_point_trap(trap_subcode(info, uc));
    // Reached only while terminating: carry on as after an ignored trap.
  }
  mask_in_interrupted_context(uc);
}

}  // namespace

void clear_floating_point_flags() {
  asm volatile("fnclex");
  write_mxcsr(read_mxcsr() & ~kMxcsrFlags);
}

void unmask_floating_point_traps() {
  // Flags left pending would trap at once on the next x87 instruction once
  // unmasked, so they are cleared before the masks change.
  clear_floating_point_flags();
  write_mxcsr((read_mxcsr() & ~kMxcsrTrapMasks) | kMxcsrQuietMasks);
  write_x87_control(static_cast<uint16_t>((read_x87_control() & ~kX87TrapMasks) | kX87QuietMasks));
}

void restore_floating_point_controls_before_startup() {
  // Before start-up nothing has changed yet.
  if (!g_before_startup_kept) return;
  // The exception flags stay as they are: only the control bits go back.
  write_mxcsr(g_before_startup.mxcsr | (read_mxcsr() & kMxcsrFlags));
  write_x87_control(g_before_startup.x87_control);
}

bool floating_point_traps_unmasked() { return (read_mxcsr() & kMxcsrTrapMasks) == 0; }

void install_math_error_handling() {
  if (!g_before_startup_kept) {
    g_before_startup = {read_mxcsr() & ~kMxcsrFlags, read_x87_control()};
    g_before_startup_kept = true;
  }
  unmask_floating_point_traps();

  // The handler stays installed (no SA_RESETHAND). While it runs, SIGFPE is
  // blocked and the kernel has given it a clean floating-point state with
  // every exception masked, so the report cannot trap again.
  struct sigaction action = {};
  action.sa_sigaction = floating_point_trap;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, nullptr);
}

}  // namespace rt

// Sanitizer builds. The AddressSanitizer and UndefinedBehaviorSanitizer
// runtimes install a SIGFPE handler of their own at start-up (their
// handle_sigfpe option) and intercept sigaction. In their default mode they
// let the program replace it, but with handle_sigfpe=2, or
// allow_user_segv_handler=0 (which turns 1 into 2), the intercepted
// sigaction above silently keeps their handler, and a trap becomes a
// sanitizer "FPE" crash report instead of the math report. These defaults
// tell them not to claim SIGFPE at all, so this library's handler is the
// only one. They are weak: a program's own definition wins, and then it must
// keep handle_sigfpe=0 itself; options given in the environment still
// override them.
#if defined(__has_feature)
#define RUNTIME_HAS_FEATURE(x) __has_feature(x)
#else
#define RUNTIME_HAS_FEATURE(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || RUNTIME_HAS_FEATURE(address_sanitizer) || \
    RUNTIME_HAS_FEATURE(undefined_behavior_sanitizer)
extern "C" __attribute__((weak, visibility("default"))) const char* __asan_default_options() {
  return "handle_sigfpe=0";
}
extern "C" __attribute__((weak, visibility("default"))) const char* __ubsan_default_options() {
  return "handle_sigfpe=0";
}
#endif

// The rounding-mode calls of the C library's floating-point environment,
// for the standard library's number conversions, which set round-to-nearest
// around their work. Defined here, with the rest of the control-register
// handling, so that a program whose only floating-point needs are those
// conversions does not load the math library at start-up for two calls.
// Hidden (the C library's header has already declared them with default
// visibility, so the assembler is told): the program's own calls bind to
// them, nothing outside the program does.
asm(".hidden fegetround");
asm(".hidden fesetround");
namespace {
constexpr int kRoundingMask = 0x0c00;  // the x87 rounding-control bits; MXCSR keeps them 3 bits higher
constexpr int kMxcsrRoundingShift = 3;
}  // namespace

extern "C" int fegetround(void) { return rt::read_x87_control() & kRoundingMask; }

extern "C" int fesetround(int mode) {
  if ((mode & ~kRoundingMask) != 0) return 1;
  rt::write_x87_control(static_cast<uint16_t>((rt::read_x87_control() & ~kRoundingMask) | mode));
  constexpr uint32_t kMxcsrRounding = uint32_t{kRoundingMask} << kMxcsrRoundingShift;
  rt::write_mxcsr((rt::read_mxcsr() & ~kMxcsrRounding) | (static_cast<uint32_t>(mode) << kMxcsrRoundingShift));
  return 0;
}
