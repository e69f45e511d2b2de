// One statement at a time in the whole process.
//
// The statement state, the unit table and the console buffers are
// process-wide, so a statement holds a process-wide lock from its begin call
// to its end call (an OPEN or a REWIND for its one call). The thread that
// holds it may begin further statements, such as a WRITE inside a function
// called while another WRITE collects its items: those only count.
//
// The lock word is free, held, held with threads waiting, or closed for the
// end of the process. Taking a free lock and releasing one that nobody waits
// for are one atomic instruction each; only a thread that has to wait, and
// the release that wakes it, make a system call (a futex wait and wake). The
// number of statements a thread has open is thread-local, so asking whether
// this thread holds the lock is a plain load.
#pragma once
#include <atomic>
#include <cstdint>

namespace rt {

constexpr uint32_t kStatementLockFree = 0;
constexpr uint32_t kStatementLockHeld = 1;
constexpr uint32_t kStatementLockContended = 2;  // held, and a thread may be waiting
constexpr uint32_t kStatementLockClosed = 3;     // the process is ending

extern constinit std::atomic<uint32_t> g_statement_lock;
// Statements this thread has begun and not yet ended (one-call statements
// included while they run).
extern constinit thread_local int32_t t_statements_open [[gnu::tls_model("initial-exec")]];

// The slow paths: waiting for the lock, and waking a waiter on release.
void wait_for_statement_lock();
void release_contended_statement_lock();

inline bool statement_owned_by_this_thread() { return t_statements_open > 0; }

// A statement begins on this thread: the first takes the lock.
inline void enter_statement() {
  if (t_statements_open++ != 0) return;
  uint32_t expected = kStatementLockFree;
  if (!g_statement_lock.compare_exchange_strong(expected, kStatementLockHeld, std::memory_order_acquire,
                                                std::memory_order_relaxed)) {
    wait_for_statement_lock();
  }
}

// A statement of this thread ends: the last releases the lock.
inline void leave_statement() {
  if (--t_statements_open != 0) return;
  uint32_t expected = kStatementLockHeld;
  if (!g_statement_lock.compare_exchange_strong(expected, kStatementLockFree, std::memory_order_release,
                                                std::memory_order_relaxed)) {
    release_contended_statement_lock();
  }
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

// An end call: the statement ends when the call returns. On a thread without
// a statement open, the call takes the lock for its own length.
class StatementEndCall {
 public:
  StatementEndCall() {
    if (!statement_owned_by_this_thread()) enter_statement();
  }
  ~StatementEndCall() { leave_statement(); }
  StatementEndCall(const StatementEndCall&) = delete;
  StatementEndCall& operator=(const StatementEndCall&) = delete;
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
