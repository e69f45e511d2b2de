# Installs the build into a prefix under the build tree and builds programs
# against the installed copy alone (find_package and pkg-config).
add_test(NAME install.consumers
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_install_test.sh
                 ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/install-test
                 ${CMAKE_COMMAND} ${CMAKE_GENERATOR} ${CMAKE_C_COMPILER} ${RUNTIME_SANITIZE})
set_tests_properties(install.consumers PROPERTIES LABELS install TIMEOUT 300)
