// A check for code running in a forked child (see run_in_child): a failed
// GoogleTest assertion there would be reported by the child alone and lost,
// so the child instead writes the failed condition to standard error and
// exits with status 70, which the parent's checks of the exit status and
// of standard error then show.
#pragma once
#include <unistd.h>

#include <cstdlib>

// Ends the child with a message naming the failed condition.
#define CHILD_CHECK(condition)                                      \
  do {                                                              \
    if (!(condition)) {                                             \
      const char failed[] = "child check failed: " #condition "\n"; \
      (void)!::write(2, failed, sizeof failed - 1);                 \
      std::_Exit(70);                                               \
    }                                                               \
  } while (0)
