// The statement lock's slow paths (waiting, waking) and the closing of the
// lock when the process ends.
#include "core/statement_lock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>

namespace rt {

constinit std::atomic<uint32_t> g_statement_lock{kStatementLockFree};
constinit thread_local int32_t t_statements_open = 0;

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

// How long the thread ending the process waits for another thread's
// statement to end. A statement that writes records takes microseconds; one
// that is still there after this is waiting for typed input or for its
// program, and the process ends without it.
constexpr long kProcessEndWaitNanoseconds = 100'000'000;

// The thread ending the process (the address of its thread-local count),
// and whether it holds the statement lock (read by that thread alone).
constinit std::atomic<const void*> g_ending_thread{nullptr};
constinit std::atomic<bool> g_ending_holds_statements{false};
// Set by a statement that ended while the process was ending: it handed the
// lock over to the ending thread.
constinit std::atomic<bool> g_lock_handed_over{false};

uint32_t* futex_word() { return reinterpret_cast<uint32_t*>(&g_statement_lock); }

// Sleeps while the lock word is `value`, at most `timeout` (none: no limit).
// Returns early on a wake, a signal or a changed word.
void futex_wait(uint32_t value, const timespec* timeout) {
  syscall(SYS_futex, futex_word(), FUTEX_WAIT_PRIVATE, value, timeout, nullptr, 0);
}

void futex_wake(int count) { syscall(SYS_futex, futex_word(), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0); }

// A thread that may not go on while the process ends waits for the end.
[[noreturn]] void stop_until_process_ends() {
  for (;;) pause();
}

long nanoseconds_now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

// Closes the statement lock for the end of the process; returns whether this
// thread holds it.
bool close_statement_lock() {
  if (statement_owned_by_this_thread()) return true;
  // From now on a thread that begins a statement stops there, and the one
  // inside a statement hands the lock over when it ends it.
  if (g_statement_lock.exchange(kStatementLockClosed, std::memory_order_acq_rel) == kStatementLockFree) {
    t_statements_open = 1;
    return true;
  }
  const long deadline = nanoseconds_now() + kProcessEndWaitNanoseconds;
  while (!g_lock_handed_over.load(std::memory_order_acquire)) {
    const long left = deadline - nanoseconds_now();
    if (left <= 0) return false;
    const timespec slice{0, left < 10'000'000 ? left : 10'000'000};
    futex_wait(kStatementLockClosed, &slice);
  }
  t_statements_open = 1;
  return true;
}

}  // namespace

void wait_for_statement_lock() {
  uint32_t word = g_statement_lock.load(std::memory_order_relaxed);
  for (;;) {
    if (word == kStatementLockClosed) stop_until_process_ends();
    if (word == kStatementLockFree) {
      // Taken as contended: other threads may be waiting as well, and the
      // release must wake one of them.
      if (g_statement_lock.compare_exchange_weak(word, kStatementLockContended, std::memory_order_acquire,
                                                 std::memory_order_relaxed)) {
        return;
      }
      continue;
    }
    if (word == kStatementLockHeld &&
        !g_statement_lock.compare_exchange_weak(word, kStatementLockContended, std::memory_order_relaxed,
                                                std::memory_order_relaxed)) {
      continue;
    }
    futex_wait(kStatementLockContended, nullptr);
    word = g_statement_lock.load(std::memory_order_relaxed);
  }
}

void release_contended_statement_lock() {
  uint32_t word = g_statement_lock.load(std::memory_order_relaxed);
  for (;;) {
    if (word == kStatementLockClosed) {
      // The process is ending: the lock stays closed, the ending thread gets
      // it, and this thread goes no further.
      g_lock_handed_over.store(true, std::memory_order_release);
      futex_wake(INT_MAX);
      stop_until_process_ends();
    }
    if (g_statement_lock.compare_exchange_weak(word, kStatementLockFree, std::memory_order_release,
                                               std::memory_order_relaxed)) {
      futex_wake(1);
      return;
    }
  }
}

void begin_process_end() {
  const void* const self = &t_statements_open;
  const void* expected = nullptr;
  if (!g_ending_thread.compare_exchange_strong(expected, self, std::memory_order_acq_rel)) {
    if (expected != self) stop_until_process_ends();
    return;
  }
  g_ending_holds_statements.store(close_statement_lock(), std::memory_order_relaxed);
}

bool process_end_holds_statements() { return g_ending_holds_statements.load(std::memory_order_relaxed); }

}  // namespace rt
