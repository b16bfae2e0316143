# The test suite of a cross build for Linux on another processor
# (cmake/linux-cross.cmake): GoogleTest built for the target, and every
# program of the target that a test starts run through the build's
# emulator, as CTest runs the test programs themselves.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  target_compile_definitions(quillow_test_support PUBLIC QUILLOW_EMULATOR="${CMAKE_CROSSCOMPILING_EMULATOR}")
endif()

# GCC 12 sees overlapping copies in std::string's inlined assignments of the
# tests' texts on some targets (-Wrestrict, GCC bug 105329): the tests, not
# the program, are built without that one warning there.
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
  target_compile_options(quillow_test_support PRIVATE -Wno-restrict)
endif()
