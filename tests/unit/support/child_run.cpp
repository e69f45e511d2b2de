/*
 * Runs a test body in a forked child whose standard output and error go to pipes, and whose
 * standard input is either a pipe fed with given bytes or /dev/null. The parent polls the output
 * pipes, and the input pipe while bytes remain, until the child closes both outputs. It then reaps
 * the child, and a child that was silent for ten seconds is killed first. The console helpers act
 * on the runtime's unit slots and are called inside the child before the body's statements.
 */
#include "support/child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "units/unit_table.h"

namespace rt::testing {

namespace {

// Collects the child's output until it closes both streams. Returns false
// when ten seconds pass without any activity: the child is then taken to
// hang.
bool drain(int out_fd, int err_fd, int in_fd, const std::string* input, ChildResult& result) {
  size_t written = 0;
  // With nothing to send, the write end is closed at once, so the child's first read sees end of
  // file.
  if (in_fd >= 0 && (input == nullptr || input->empty())) {
    close(in_fd);
    in_fd = -1;
  }
  // The input is written as the pipe takes it: a write that waited for room
  // while the child waits for its output to be read would never end.
  if (in_fd >= 0) fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
  bool out_open = true, err_open = true;
  char buffer[4096];
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    // Positions in fds shift as streams close, so each stream's index is kept for reading its
    // revents.
    int out_at = -1, err_at = -1, in_at = -1;
    if (out_open) {
      out_at = n;
      fds[n++] = {out_fd, POLLIN, 0};
    }
    if (err_open) {
      err_at = n;
      fds[n++] = {err_fd, POLLIN, 0};
    }
    if (in_fd >= 0) {
      in_at = n;
      fds[n++] = {in_fd, POLLOUT, 0};
    }
    // A zero result (ten seconds with no event) or an error ends the drain as a hang.
    if (poll(fds, static_cast<nfds_t>(n), 10000) <= 0) {
      if (in_fd >= 0) close(in_fd);
      return false;
    }
    if (out_at >= 0 && fds[out_at].revents != 0) {
      ssize_t r = read(out_fd, buffer, sizeof buffer);
      if (r <= 0)
        out_open = false;
      else
        result.out.append(buffer, static_cast<size_t>(r));
    }
    if (err_at >= 0 && fds[err_at].revents != 0) {
      ssize_t r = read(err_fd, buffer, sizeof buffer);
      if (r <= 0)
        err_open = false;
      else
        result.err.append(buffer, static_cast<size_t>(r));
    }
    if (in_at >= 0 && fds[in_at].revents != 0) {
      ssize_t w = write(in_fd, input->data() + written, input->size() - written);
      // EAGAIN means the pipe filled between the poll and the write; the rest is retried on the
      // next round.
      if (w < 0 && errno == EAGAIN) continue;
      if (w <= 0) {
        close(in_fd);
        in_fd = -1;
      } else {
        written += static_cast<size_t>(w);
        // Closing after the last byte gives the child end of file.
        if (written == input->size()) {
          close(in_fd);
          in_fd = -1;
        }
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  return true;
}

}  // namespace

ChildResult run_in_child(const std::function<void()>& body, const std::string* stdin_bytes) {
  int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
  ChildResult result;
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  if (stdin_bytes != nullptr && pipe(in_pipe) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (stdin_bytes != nullptr) {
      dup2(in_pipe[0], 0);
    } else {
      int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, 0);
    }
    // The originals are closed so that the child's input sees end of file once the parent closes
    // its end, and the output pipes close when the child exits; fd > 2 also skips the unused -1
    // entries.
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]}) {
      if (fd > 2) close(fd);
    }
    body();
    std::exit(0);
  }
  // The parent drops its write ends, otherwise its reads would never return end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (in_pipe[0] >= 0) close(in_pipe[0]);
  const bool finished = drain(out_pipe[0], err_pipe[0], in_pipe[1], stdin_bytes, result);
  close(out_pipe[0]);
  close(err_pipe[0]);
  // A hanging child is killed, so the test fails instead of hanging too.
  if (!finished) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // For example, a child killed by SIGKILL (9) gets 137.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void reset_console_state() {
  for (int32_t slot : {kConsoleInputSlot, kConsoleOutputSlot}) {
    UnitEntry* unit = g_unit_slots[slot].entry;
    if (unit == nullptr) continue;
    unit->flags = 0;
    unit->line_ended = false;
    unit->buffer.position = 0;
    unit->buffer.last_index = -1;
    unit->buffer.file_offset = 0;
  }
}

// Both branches dereference the input slot's entry, so it must exist. Shared: the output slot is
// emptied and the input entry writes to descriptor 1. Separate: an output entry is created only if
// missing, and the two entries use descriptors 1 and 0.
void configure_console(bool shared) {
  UnitSlot& input = g_unit_slots[kConsoleInputSlot];
  UnitSlot& output = g_unit_slots[kConsoleOutputSlot];
  if (shared) {
    if (output.entry != nullptr) free_unit_entry(output.entry);
    output = UnitSlot{};
    input.entry->buffer.handle = 1;
  } else {
    if (output.entry == nullptr) {
      output.entry = create_unit_entry("CON", ConnectionKind::Terminal, kConsoleBufferSize);
      output.unit_number = 0;
    }
    output.entry->buffer.handle = 1;
    input.entry->buffer.handle = 0;
  }
  reset_console_state();
}

}  // namespace rt::testing
