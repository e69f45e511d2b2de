# Robustness of the programs: generated garbage on standard input, failing
# surroundings (full device, closed descriptors, broken pipe, unwritable or
# missing data files) and every exit path keeping what was written.
# Layout and knobs: tests/robust/README.md.

set(ROBUST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/robust)
set(ROBUST_WORK ${CMAKE_CURRENT_BINARY_DIR}/robust)

# A program of the test's own that writes a file and leaves by a chosen exit
# path; it uses the public header alone, as the programs do.
add_executable(file_then_fail ${ROBUST_DIR}/file_then_fail.cpp)
target_link_libraries(file_then_fail PRIVATE runtime)

# NAME=PATH arguments for the programs this build has.
set(robust_program_args)
foreach(program brask lunet podstring tavrin vestor)
  if(TARGET ${program})
    list(APPEND robust_program_args --program ${program}=$<TARGET_FILE:${program}>)
  else()
    message(STATUS "robust: no target ${program}; its cases are skipped")
  endif()
endforeach()

add_test(NAME robust.garbage_input
         COMMAND ${Python3_EXECUTABLE} ${ROBUST_DIR}/garbage_input.py
                 --work-dir ${ROBUST_WORK}/garbage ${robust_program_args})
add_test(NAME robust.fault_injection
         COMMAND ${Python3_EXECUTABLE} ${ROBUST_DIR}/fault_injection.py
                 --work-dir ${ROBUST_WORK}/faults ${robust_program_args})
add_test(NAME robust.nothing_lost
         COMMAND ${Python3_EXECUTABLE} ${ROBUST_DIR}/nothing_lost.py
                 --work-dir ${ROBUST_WORK}/exits ${robust_program_args}
                 --program file_then_fail=$<TARGET_FILE:file_then_fail>)
set_tests_properties(robust.garbage_input robust.fault_injection robust.nothing_lost
                     PROPERTIES LABELS robust TIMEOUT 300)
# The garbage runs start two programs at a time; CTest counts them so that it
# does not run another test beside them on a two-core machine.
set_tests_properties(robust.garbage_input PROPERTIES PROCESSORS 2)

if(TARGET lunet)
  add_test(NAME robust.lunet_twice
           COMMAND ${Python3_EXECUTABLE} ${ROBUST_DIR}/lunet_twice.py --lunet $<TARGET_FILE:lunet>
                   --expected ${CMAKE_CURRENT_SOURCE_DIR}/golden/lunet/worked/files)
  set_tests_properties(robust.lunet_twice PROPERTIES LABELS robust TIMEOUT 60)
endif()
