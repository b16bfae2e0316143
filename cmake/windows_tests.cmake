# The test suite of the Windows build: GoogleTest built for the target from
# Debian's sources, the tests that cannot hold on Windows left out (each
# with its reason), and one persistent Wine server for the whole run, so a
# program run costs tens of milliseconds instead of seconds.

include(${PROJECT_SOURCE_DIR}/cmake/googletest_from_source.cmake)

# Under Wine, Z: is the host's root: the tests find the program and the
# sources there.
set(QUILLOW_TEST_PATH_PREFIX Z:)

if(QUILLOW_WINE_RUN)
  add_test(NAME wine.server_start COMMAND ${QUILLOW_WINE_RUN} --start)
  add_test(NAME wine.server_stop COMMAND ${QUILLOW_WINE_RUN} --stop)
  set_tests_properties(wine.server_start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine.server_stop PROPERTIES FIXTURES_CLEANUP wine)
  set(QUILLOW_TEST_PROPERTIES FIXTURES_REQUIRED wine)
  # Listing the tests runs Wine too: at test time, one program after the
  # other, not in a parallel build where two would race to start a server.
  set(QUILLOW_DISCOVERY DISCOVERY_MODE PRE_TEST)
endif()

# The zip cpack makes (host tools only: no Wine).
add_test(NAME install.windows_zip
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/windows_zip_test.sh
                 ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
set_tests_properties(install.windows_zip PROPERTIES TIMEOUT 600)
