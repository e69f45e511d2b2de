# Short fuzz runs: the fuzz project (fuzz/, built with clang, libFuzzer and
# both sanitizers) is built by a fixture test, then each target runs for its
# budget of seconds on a copy of its seed corpus in the build directory.
# The fuzz build brings its own sanitizers, so the runs are registered once,
# in the configuration without RUNTIME_SANITIZE. They skip (not fail) only
# when clang's libFuzzer runtime cannot be installed. Long runs:
# scripts/fuzz-long; layout and reproduction of a finding: fuzz/README.md.

# Seconds per target, about 120 in all. The differential targets (diff_*)
# run every input through two copies of the library, and the interface
# target's inputs are long call sequences, so they get more; the single-copy
# targets whose seeds already reach most of their code get less.
set(FUZZ_TARGET_BUDGETS
  list_read:7 formatted_read:8 formatted_write:7 number_parse:6 character:6 open:8 format_compile:7 interface:13
  diff_list_read:14 diff_formatted_read:15 diff_list_write:14 diff_formatted_write:15)
set(FUZZ_SHORT_SECONDS "" CACHE STRING "Seconds every fuzz target runs in the test suite (empty: each its own budget)")

if(NOT RUNTIME_SANITIZE)
  set(fuzz_script ${CMAKE_SOURCE_DIR}/fuzz/short-run)
  set(fuzz_build_dir ${CMAKE_BINARY_DIR}/fuzz-build)

  add_test(NAME fuzz.build COMMAND ${fuzz_script} build ${fuzz_build_dir} ${CMAKE_GENERATOR})
  set_tests_properties(fuzz.build PROPERTIES
    FIXTURES_SETUP fuzz_build LABELS fuzz TIMEOUT 1200 SKIP_RETURN_CODE 77 RESOURCE_LOCK fuzz_cpu)

  foreach(entry IN LISTS FUZZ_TARGET_BUDGETS)
    string(REPLACE ":" ";" entry ${entry})
    list(GET entry 0 target)
    list(GET entry 1 seconds)
    if(NOT FUZZ_SHORT_SECONDS STREQUAL "")
      set(seconds ${FUZZ_SHORT_SECONDS})
    endif()
    add_test(NAME fuzz.${target} COMMAND ${fuzz_script} run ${fuzz_build_dir} ${target} ${seconds})
    # One fuzzer at a time: each takes a whole core for its run.
    set_tests_properties(fuzz.${target} PROPERTIES
      FIXTURES_REQUIRED fuzz_build LABELS fuzz TIMEOUT 300 SKIP_RETURN_CODE 77 RESOURCE_LOCK fuzz_cpu)
  endforeach()
endif()
