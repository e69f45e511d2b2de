# Short fuzz runs: the fuzz project (fuzz/, built with clang, libFuzzer and
# both sanitizers) is built by a fixture test, then each target runs for
# FUZZ_SHORT_SECONDS on a copy of its seed corpus in the build directory.
# The fuzz build brings its own sanitizers, so the runs are registered once,
# in the configuration without RUNTIME_SANITIZE. They skip (not fail) only
# when clang's libFuzzer runtime cannot be installed. Long runs:
# scripts/fuzz-long; layout and reproduction of a finding: fuzz/README.md.

set(FUZZ_SHORT_SECONDS 20 CACHE STRING "Seconds each fuzz target runs in the test suite")
set(FUZZ_TARGET_NAMES list_read formatted_read formatted_write number_parse character open format_compile interface)

if(NOT RUNTIME_SANITIZE)
  set(fuzz_script ${CMAKE_SOURCE_DIR}/fuzz/short-run)
  set(fuzz_build_dir ${CMAKE_BINARY_DIR}/fuzz-build)

  add_test(NAME fuzz.build COMMAND ${fuzz_script} build ${fuzz_build_dir} ${CMAKE_GENERATOR})
  set_tests_properties(fuzz.build PROPERTIES
    FIXTURES_SETUP fuzz_build LABELS fuzz TIMEOUT 1200 SKIP_RETURN_CODE 77 RESOURCE_LOCK fuzz_cpu)

  foreach(target IN LISTS FUZZ_TARGET_NAMES)
    add_test(NAME fuzz.${target} COMMAND ${fuzz_script} run ${fuzz_build_dir} ${target} ${FUZZ_SHORT_SECONDS})
    # One fuzzer at a time: each takes a whole core for its run.
    set_tests_properties(fuzz.${target} PROPERTIES
      FIXTURES_REQUIRED fuzz_build LABELS fuzz TIMEOUT 300 SKIP_RETURN_CODE 77 RESOURCE_LOCK fuzz_cpu)
  endforeach()
endif()
