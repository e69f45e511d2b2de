// The statement lock's slow paths (nesting, waiting, waking) and the closing
// of the lock when the process ends.
#include "core/statement_lock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <bit>
#include <climits>

namespace rt {

constinit std::atomic<uintptr_t> g_statement_lock{0};

namespace {

// The futex is the low half of the lock word: the flag bits and the low
// bits of the owner's thread pointer.
static_assert(std::endian::native == std::endian::little && std::atomic<uintptr_t>::is_always_lock_free &&
              sizeof(std::atomic<uintptr_t>) == sizeof(uintptr_t));

// Nested statements of the owner beyond its first; only the owner uses it.
constinit int32_t g_statements_nested = 0;

// How long the thread ending the process waits for another thread's
// statement to end. A statement that writes records takes microseconds; one
// that is still there after this waits for typed input or for its program,
// and the process ends without it.
constexpr long kProcessEndWaitNanoseconds = 100'000'000;
constexpr long kProcessEndWaitSlice = 10'000'000;

// The thread ending the process, and whether it holds the statement lock
// (read by that thread alone).
constinit std::atomic<uintptr_t> g_ending_thread{0};
constinit bool g_ending_holds_statements = false;

uint32_t* futex_word() { return reinterpret_cast<uint32_t*>(&g_statement_lock); }

// Sleeps while the low half of the lock word is that of `word`, at most
// `timeout` (none: no limit). Returns early on a wake, a signal or a change.
void futex_wait(uintptr_t word, const timespec* timeout) {
  syscall(SYS_futex, futex_word(), FUTEX_WAIT_PRIVATE, static_cast<uint32_t>(word), timeout, nullptr, 0);
}

void futex_wake(int count) { syscall(SYS_futex, futex_word(), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0); }

// A thread that may not go on while the process ends waits for the end.
[[noreturn]] void stop_until_process_ends() {
  for (;;) pause();
}

bool process_ending_elsewhere(uintptr_t self) {
  const uintptr_t ending = g_ending_thread.load(std::memory_order_seq_cst);
  return ending != 0 && ending != self;
}

// Marks the lock as awaited, so that its owner's release takes the slow
// path and wakes a waiter. Returns false when the word changed meanwhile
// (`word` then holds the new value).
bool mark_waiting(uintptr_t& word) {
  if ((word & kStatementLockWaiters) != 0) return true;
  if (!g_statement_lock.compare_exchange_weak(word, word | kStatementLockWaiters, std::memory_order_seq_cst,
                                              std::memory_order_seq_cst)) {
    return false;
  }
  word |= kStatementLockWaiters;
  return true;
}

long nanoseconds_now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

// Closes the statement lock for the end of the process on the ending thread;
// returns whether that thread holds it.
bool close_statement_lock(uintptr_t self) {
  if (statement_owned_by_this_thread()) return true;
  const long deadline = nanoseconds_now() + kProcessEndWaitNanoseconds;
  uintptr_t word = g_statement_lock.load(std::memory_order_seq_cst);
  for (;;) {
    if (word == 0) {
      if (g_statement_lock.compare_exchange_weak(word, self, std::memory_order_seq_cst)) return true;
      continue;
    }
    // A statement that ended since has handed the lock over.
    if ((word & ~kStatementLockFlags) == self) return true;
    if (!mark_waiting(word)) continue;
    const long left = deadline - nanoseconds_now();
    if (left <= 0) return false;
    const timespec slice{0, left < kProcessEndWaitSlice ? left : kProcessEndWaitSlice};
    futex_wait(word, &slice);
    word = g_statement_lock.load(std::memory_order_seq_cst);
  }
}

}  // namespace

void enter_statement_slow() {
  const uintptr_t self = this_thread_tag();
  uintptr_t word = g_statement_lock.load(std::memory_order_relaxed);
  if ((word & ~kStatementLockFlags) == self) {
    ++g_statements_nested;
    g_statement_lock.fetch_or(kStatementLockNested, std::memory_order_relaxed);
    return;
  }
  for (;;) {
    const uintptr_t ending = g_ending_thread.load(std::memory_order_seq_cst);
    if (ending != 0) {
      // Other threads stop; the ending thread, which went on without the
      // lock, goes on without it in its own statements too.
      if (ending != self) stop_until_process_ends();
      return;
    }
    if (word == 0) {
      // Taken as awaited: other threads may be waiting as well.
      if (g_statement_lock.compare_exchange_weak(word, self | kStatementLockWaiters, std::memory_order_acquire,
                                                 std::memory_order_relaxed)) {
        return;
      }
      continue;
    }
    if (!mark_waiting(word)) continue;
    futex_wait(word, nullptr);
    word = g_statement_lock.load(std::memory_order_relaxed);
  }
}

void leave_statement_slow(uintptr_t word) {
  const uintptr_t self = this_thread_tag();
  if ((word & ~kStatementLockFlags) != self) return;  // not this thread's lock
  if ((word & kStatementLockNested) != 0) {
    if (--g_statements_nested == 0) g_statement_lock.fetch_and(~kStatementLockNested, std::memory_order_relaxed);
    return;
  }
  if (process_ending_elsewhere(self)) {
    // The lock goes to the thread ending the process, and this thread goes
    // no further.
    g_statement_lock.store(g_ending_thread.load(std::memory_order_seq_cst), std::memory_order_seq_cst);
    futex_wake(INT_MAX);
    stop_until_process_ends();
  }
  g_statement_lock.store(0, std::memory_order_release);
  futex_wake(1);
}

void begin_process_end() {
  const uintptr_t self = this_thread_tag();
  uintptr_t expected = 0;
  if (!g_ending_thread.compare_exchange_strong(expected, self, std::memory_order_seq_cst)) {
    if (expected != self) stop_until_process_ends();
    return;
  }
  g_ending_holds_statements = close_statement_lock(self);
}

bool process_end_holds_statements() { return g_ending_holds_statements; }

}  // namespace rt
