# The test suite of a cross build for Linux on another processor
# (cmake/linux-cross.cmake): GoogleTest built for the target, and every
# program of the target that a test starts run through the build's
# emulator, as CTest runs the test programs themselves.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  target_compile_definitions(quillow_test_support PUBLIC QUILLOW_EMULATOR="${CMAKE_CROSSCOMPILING_EMULATOR}")
endif()
