# Golden scenarios of the programs: one CTest test per scenario folder and mode,
# named golden.<program>.<scenario>.<mode>. A scenario is registered only when
# its program is a target of this build, so scenarios may be written before
# their program exists. Layout and regeneration: tests/golden/README.md.

set(GOLDEN_RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/tools/golden.py)

# The runner's own test needs no program.
add_test(NAME golden.runner
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/test_golden_runner.py)
set_tests_properties(golden.runner PROPERTIES LABELS golden TIMEOUT 300)

file(GLOB GOLDEN_SCENARIOS LIST_DIRECTORIES true CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/golden/*/*)
foreach(scenario_dir IN LISTS GOLDEN_SCENARIOS)
  if(NOT IS_DIRECTORY ${scenario_dir})
    continue()
  endif()
  get_filename_component(scenario ${scenario_dir} NAME)
  get_filename_component(program_dir ${scenario_dir} DIRECTORY)
  get_filename_component(program ${program_dir} NAME)
  if(NOT TARGET ${program})
    if(NOT program IN_LIST golden_missing_programs)
      list(APPEND golden_missing_programs ${program})
      message(STATUS "golden: no target ${program}; its scenarios are not registered")
    endif()
    continue()
  endif()

  # The modes file (one mode a line) is read here, so editing it reconfigures.
  set(modes pipe pty)
  if(EXISTS ${scenario_dir}/modes)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${scenario_dir}/modes)
    file(STRINGS ${scenario_dir}/modes listed_modes)
    set(modes)
    foreach(mode IN LISTS listed_modes)
      string(STRIP "${mode}" mode)
      if(mode)
        list(APPEND modes ${mode})
      endif()
    endforeach()
  endif()

  foreach(mode IN LISTS modes)
    set(test_name golden.${program}.${scenario}.${mode})
    add_test(NAME ${test_name}
             COMMAND ${Python3_EXECUTABLE} ${GOLDEN_RUNNER}
                     --program $<TARGET_FILE:${program}>
                     --scenario ${scenario_dir}
                     --mode ${mode})
    set_tests_properties(${test_name} PROPERTIES LABELS golden TIMEOUT 60)
  endforeach()
endforeach()
