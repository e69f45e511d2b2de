// One statement at a time in the whole process.
//
// The statement state, the unit table and the console buffers are
// process-wide, so a statement holds a process-wide lock from its begin call
// to its end call (an OPEN or a REWIND for its one call). The thread that
// holds it may begin further statements, such as a WRITE inside a function
// called while another WRITE collects its items: those only count.
//
// The lock word is 0 when the lock is free, otherwise the owner's thread
// pointer (a per-thread address, aligned far beyond 4) with two flag bits:
// a thread may be waiting, and the owner has nested statements open. Taking
// a free lock, asking whether this thread holds it, and releasing it when
// nobody waits are one atomic instruction or one compare each, with no
// system call; only a thread that has to wait, and the release that wakes
// it, make one (a futex wait and wake).
#pragma once
#include <atomic>
#include <cstdint>

namespace rt {

constexpr uintptr_t kStatementLockWaiters = 1;  // a thread may be waiting: the release wakes one
constexpr uintptr_t kStatementLockNested = 2;   // the owner has nested statements open
constexpr uintptr_t kStatementLockFlags = kStatementLockWaiters | kStatementLockNested;

extern constinit std::atomic<uintptr_t> g_statement_lock;

// Names this thread in the lock word: the thread pointer.
inline uintptr_t this_thread_tag() { return reinterpret_cast<uintptr_t>(__builtin_thread_pointer()); }

// The same, read afresh (one instruction) rather than kept in a saved
// register across the calls of a statement.
inline uintptr_t this_thread_tag_reloaded() {
  uintptr_t tag;
  asm volatile("mov %%fs:0, %0" : "=r"(tag));
  return tag;
}

// The slow paths: nesting, waiting, waking.
[[gnu::cold]] void enter_statement_slow();
[[gnu::cold]] void leave_statement_slow(uintptr_t word);

inline bool statement_owned_by_this_thread() {
  return (g_statement_lock.load(std::memory_order_relaxed) & ~kStatementLockFlags) == this_thread_tag();
}

// This thread holds the lock, with nothing nested and nobody waiting: the
// usual state inside a statement, tested with one compare.
inline bool statement_lock_plainly_held() {
  return g_statement_lock.load(std::memory_order_relaxed) == this_thread_tag();
}

// Takes the lock when it is free; false in every other case (held by this
// thread or another), which enter_statement_slow then settles.
inline bool try_enter_statement() {
  uintptr_t expected = 0;
  return g_statement_lock.compare_exchange_strong(expected, this_thread_tag_reloaded(), std::memory_order_acquire,
                                                  std::memory_order_relaxed);
}

// A statement begins on this thread: the first takes the lock.
inline void enter_statement() {
  if (!try_enter_statement()) enter_statement_slow();
}

// Releases the lock when this thread holds it with nothing nested and
// nobody waiting; false in every other case, with `word` holding the lock
// word for leave_statement_slow.
inline bool try_leave_statement(uintptr_t& word) {
  word = this_thread_tag_reloaded();
  return g_statement_lock.compare_exchange_strong(word, 0, std::memory_order_release, std::memory_order_relaxed);
}

// A statement of this thread ends: the last releases the lock.
inline void leave_statement() {
  uintptr_t word;
  if (!try_leave_statement(word)) leave_statement_slow(word);
}

// A statement that is one call (OPEN, REWIND).
class StatementScope {
 public:
  StatementScope() { enter_statement(); }
  ~StatementScope() { leave_statement(); }
  StatementScope(const StatementScope&) = delete;
  StatementScope& operator=(const StatementScope&) = delete;
};

// An item call. On a thread with a statement open it runs inside it; on a
// thread without one it takes the lock for the length of the call, so a
// stray item call waits for another thread's statement instead of writing
// into it.
class StatementItemCall {
 public:
  StatementItemCall() : own_(!statement_owned_by_this_thread()) {
    if (own_) enter_statement();
  }
  ~StatementItemCall() {
    if (own_) leave_statement();
  }
  StatementItemCall(const StatementItemCall&) = delete;
  StatementItemCall& operator=(const StatementItemCall&) = delete;

 private:
  bool own_;
};

// An item call whose fast path stays free of any guard: `call` runs at once
// when this thread plainly holds the lock, and otherwise out of line under a
// StatementItemCall.
template <typename Call>
[[gnu::noinline]] int32_t item_call_outside_fast_path(Call call) {
  StatementItemCall item;
  return call();
}

// An end call: the statement ends when the call returns. On a thread without
// a statement open, the call takes the lock for its own length.
class StatementEndCall {
 public:
  StatementEndCall() {
    if (!statement_lock_plainly_held()) enter_unless_owned();
  }
  ~StatementEndCall() { leave_statement(); }
  StatementEndCall(const StatementEndCall&) = delete;
  StatementEndCall& operator=(const StatementEndCall&) = delete;

 private:
  [[gnu::noinline]] static void enter_unless_owned() {
    if (!statement_owned_by_this_thread()) enter_statement();
  }
};

// Ending the process. The thread that ends it (an unhandled report, or the
// termination routine) calls begin_process_end first. The first thread to
// call it returns, and goes on returning when it calls again; any other
// thread stops there until the process has ended, so there is one report and
// the units are closed once. The first call also closes the statement lock:
// it takes it when it is free; when another thread is inside a statement it
// waits a short while for that statement to end (the statement then hands
// the lock over and its thread stops); after that it goes on without it.
// Threads that begin a statement later stop at the begin call.
void begin_process_end();
// Whether the thread ending the process holds the statement lock.
bool process_end_holds_statements();

}  // namespace rt
