# GoogleTest for the tests: the installed one when a test program of this
# build links with it, else one built here from its sources (Debian's
# package googletest, in /usr/src/googletest). Debian's libgtest.a is built
# for the host with libstdc++: clang++ with libc++ and cross builds (Windows)
# cannot link it. Sets QUILLOW_GTEST to "installed", "sources" or "" (none).

set(QUILLOW_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built when the installed GoogleTest is missing or does not link")

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/googletest_probe ${CMAKE_BINARY_DIR}/googletest_probe)
if(QUILLOW_INSTALLED_GTEST_LINKS)
  find_package(GTest REQUIRED)  # again, here: its targets for the tests
  set(QUILLOW_GTEST installed)
  message(STATUS "GoogleTest: the installed one")
elseif(EXISTS ${QUILLOW_GTEST_SOURCE_DIR}/CMakeLists.txt)
  # GTest::gtest and GTest::gtest_main, as the installed package names them;
  # built with this build's flags, its headers included as the system's.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QUILLOW_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Its own code is not held to the project's warnings (GCC 12 warns in it
  # for 32-bit targets).
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
  set(QUILLOW_GTEST sources)
  message(STATUS "GoogleTest: built from ${QUILLOW_GTEST_SOURCE_DIR}")
else()
  set(QUILLOW_GTEST "")
endif()
