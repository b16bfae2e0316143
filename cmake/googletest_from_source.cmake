# GoogleTest built for the build's own target from the sources Debian
# installs (package googletest), where the system's libgtest cannot serve:
# another processor, or Windows.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# Its own code is not held to the project's warnings (GCC 12 warns in it
# for 32-bit targets).
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)
