// Statements from several threads: each runs whole, one at a time, so every
// record is written whole and none is lost or written twice; and an error
// exit on one thread while another is inside a statement ends the process
// with one report, closes the files once and does not hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime.h"
#include "support/child_run.h"

namespace {

using rt::testing::ChildResult;
using rt::testing::run_in_child;

constexpr int kThreads = 4;
constexpr int kRecordsPerThread = 20000;
// Each record is the thread's number and its sequence number.
constexpr const char* kRecordFormat = "(I2,I7)";

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = ::testing::TempDir() + "threads_test.XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    if (mkdtemp(path.data()) != nullptr) path_ = path.data();
  }
  ~ScratchFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int32_t open_file(int32_t unit, const std::string& path) {
  return open_statement(unit, path.data(), static_cast<int32_t>(path.size()), nullptr, 0, nullptr, 0, nullptr, 0,
                        nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0,
                        nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0);
}

void write_record(int32_t unit, const char* format, int32_t thread, int32_t sequence) {
  io_begin_write(unit, format, -1, nullptr, 0, 0);
  io_write_int4(thread);
  io_write_int4(sequence);
  io_end_write();
}

void write_records(int32_t unit, const char* format, int32_t thread, int32_t count) {
  for (int32_t n = 0; n < count; ++n) write_record(unit, format, thread, n);
}

std::string expected_record(int thread, int sequence) {
  char line[32];
  std::snprintf(line, sizeof line, "%2d%7d\r\n", thread, sequence);
  return line;
}

// Checks that `text` is whole records ended by CR LF, that the threads in
// `threads` each wrote `count` of them, in their order, and that nothing
// else is there. Returns a description of the first fault, or "".
std::string check_records(const std::string& text, const std::vector<int>& threads, int count) {
  std::vector<int> next(kThreads, 0);
  size_t at = 0;
  int line = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return "unended last line at byte " + std::to_string(at);
    const std::string record = text.substr(at, end + 2 - at);
    int thread = -1, sequence = -1;
    const bool parsed = std::sscanf(record.c_str(), "%d%d", &thread, &sequence) == 2 && thread >= 0 &&
                        thread < kThreads && record == expected_record(thread, sequence);
    if (!parsed) return "line " + std::to_string(line) + " is not a whole record: \"" + record + "\"";
    if (sequence != next[thread]) {
      return "line " + std::to_string(line) + ": thread " + std::to_string(thread) + " record " +
             std::to_string(sequence) + " where " + std::to_string(next[thread]) + " was due";
    }
    ++next[thread];
    at = end + 2;
    ++line;
  }
  for (int thread = 0; thread < kThreads; ++thread) {
    const bool wrote = std::find(threads.begin(), threads.end(), thread) != threads.end();
    if (next[thread] != (wrote ? count : 0)) {
      return "thread " + std::to_string(thread) + " has " + std::to_string(next[thread]) + " records";
    }
  }
  return "";
}

void run_threads(const std::function<void(int)>& body) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(body, t);
  for (std::thread& thread : threads) thread.join();
}

TEST(ThreadedWrites, FourThreadsToOneFile) {
  ScratchFolder folder;
  const std::string path = folder.file("shared.dat");
  ChildResult r = run_in_child([&] {
    if (open_file(10, path) != 0) std::_Exit(3);
    run_threads([](int t) { write_records(10, kRecordFormat, t, kRecordsPerThread); });
  });
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(check_records(read_file(path), {0, 1, 2, 3}, kRecordsPerThread), "");
}

TEST(ThreadedWrites, EachThreadOpensAndWritesItsOwnFile) {
  ScratchFolder folder;
  ChildResult r = run_in_child([&] {
    run_threads([&](int t) {
      if (open_file(20 + t, folder.file("own" + std::to_string(t) + ".dat")) != 0) std::_Exit(3);
      write_records(20 + t, kRecordFormat, t, kRecordsPerThread);
    });
  });
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(check_records(read_file(folder.file("own" + std::to_string(t) + ".dat")), {t}, kRecordsPerThread), "")
        << "thread " << t;
  }
}

// Standard output is a pipe (written record by record) or a regular file
// (collected and written in large pieces). The console takes the first
// character of each record as carriage control.
TEST(ThreadedWrites, FourThreadsToTheConsole) {
  for (const bool to_file : {false, true}) {
    SCOPED_TRACE(to_file ? "standard output to a file" : "standard output to a pipe");
    ScratchFolder folder;
    const std::string path = folder.file("stdout.txt");
    ChildResult r = run_in_child([&] {
      if (to_file) {
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || dup2(file, 1) < 0) std::_Exit(3);
      }
      run_threads([](int t) { write_records(IO_DEFAULT_WRITE_UNIT, "(1X,I2,I7)", t, kRecordsPerThread); });
    });
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string out = to_file ? read_file(path) : r.out;
    EXPECT_EQ(check_records(out, {0, 1, 2, 3}, kRecordsPerThread), "");
  }
}

// An item call on a thread that has begun no statement waits for the
// statement of another thread to end instead of adding to it, and is then
// refused as a call with no statement begun.
TEST(ThreadedWrites, StrayItemCallStaysOutOfAnotherThreadsStatement) {
  ScratchFolder folder;
  const std::string path = folder.file("stray.dat");
  ChildResult r = run_in_child([&] {
    if (open_file(10, path) != 0) std::_Exit(3);
    std::atomic<bool> begun{false};
    std::thread owner([&] {
      io_begin_write(10, "(2I2)", -1, nullptr, 0, 0);
      io_write_int4(1);
      begun = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the stray call comes meanwhile
      io_write_int4(2);
      io_end_write();
    });
    while (!begun) std::this_thread::yield();
    // The stray call ends the process; it is made on a thread of its own so
    // that the owner is joined first and no finished thread is left behind.
    std::thread stray([] { io_write_int4(99); });
    owner.join();
    stray.join();
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "\r\nrun-time error F6786\r\n- recursive i/o reference\r\n");
  EXPECT_EQ(read_file(path), " 1 2\r\n");
}

// A WRITE performed while another WRITE of the same thread collects its
// items nests inside it; its end does not let a waiting thread in before the
// outer statement ends.
TEST(ThreadedWrites, NestedWriteKeepsTheLockFromAWaitingThread) {
  ScratchFolder folder;
  const std::string outer_path = folder.file("outer.dat");
  const std::string inner_path = folder.file("inner.dat");
  ChildResult r = run_in_child([&] {
    if (open_file(10, outer_path) != 0 || open_file(11, inner_path) != 0) std::_Exit(3);
    std::atomic<bool> begun{false};
    std::thread owner([&] {
      io_begin_write(10, "(2I2)", -1, nullptr, 0, 0);
      io_write_int4(1);
      begun = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the other thread now waits
      io_begin_write(11, "(I2)", -1, nullptr, 0, 0);
      io_write_int4(7);
      io_end_write();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // it must still be waiting
      io_write_int4(2);
      io_end_write();
    });
    while (!begun) std::this_thread::yield();
    write_record(10, "(2I2)", 3, 4);
    owner.join();
  });
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(read_file(outer_path), " 1 2\r\n 3 4\r\n");
  EXPECT_EQ(read_file(inner_path), " 7\r\n");
}

// ---- Error exit while another thread is inside a statement ----------------

// Blocks the calling thread for good.
[[noreturn]] void block_forever() {
  for (;;) pause();
}

enum class Unfinished { WriteCollectingItems, ReadWaitingForInput };

struct ErrorExitCase {
  const char* name;
  Unfinished statement;
};

class ErrorExitDuringStatement : public ::testing::TestWithParam<ErrorExitCase> {};

// A worker writes 1000 whole records to a file, then stays inside one more
// statement; the main thread then fails a compiled check. The report is
// written once, the process ends with status 1 within the child runner's
// patience, and the file holds the 1000 records, closed once.
//
// The tsan test preset leaves out the READ case: the ending thread goes on
// without the lock while the worker is blocked inside its statement, and
// ThreadSanitizer rightly reports those accesses as unordered.
TEST_P(ErrorExitDuringStatement, EndsWithOneReportAndTheWrittenRecords) {
  constexpr int kWritten = 1000;
  ScratchFolder folder;
  const std::string path = folder.file("records.dat");
  const Unfinished statement = GetParam().statement;
  ChildResult r = run_in_child([&] {
    // Standard input that never delivers: a READ waits for it.
    int input[2];
    if (pipe(input) != 0 || dup2(input[0], 0) < 0) std::_Exit(3);
    if (open_file(10, path) != 0) std::_Exit(3);
    std::mutex mutex;
    std::condition_variable inside;
    bool is_inside = false;
    std::thread worker([&] {
      write_records(10, kRecordFormat, 0, kWritten);
      if (statement == Unfinished::WriteCollectingItems) {
        io_begin_write(10, kRecordFormat, -1, nullptr, 0, 0);
        io_write_int4(1);
      } else {
        io_begin_read(IO_DEFAULT_READ_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        is_inside = true;
      }
      inside.notify_one();
      if (statement == Unfinished::ReadWaitingForInput) {
        int32_t value = 0;
        io_read_int4(&value);
      }
      block_forever();
    });
    worker.detach();
    std::unique_lock<std::mutex> lock(mutex);
    inside.wait(lock, [&] { return is_inside; });
    check_subscript_out_of_range();
    std::_Exit(4);
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "\r\nrun-time error F6096: $DEBUG\r\n- array or substring subscript expression out of range\r\n");
  EXPECT_EQ(check_records(read_file(path), {0}, kWritten), "");
}

INSTANTIATE_TEST_SUITE_P(Threads, ErrorExitDuringStatement,
                         ::testing::Values(ErrorExitCase{"WriteCollectingItems", Unfinished::WriteCollectingItems},
                                           ErrorExitCase{"ReadWaitingForInput", Unfinished::ReadWaitingForInput}),
                         [](const ::testing::TestParamInfo<ErrorExitCase>& info) { return info.param.name; });

}  // namespace
