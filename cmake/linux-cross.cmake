# Cross build for Linux on another processor with Debian's cross compilers
# (g++-<triple>), linked statically so no library of the target is needed
# to run it. QUILLOW_CROSS_TRIPLE names the target:
#   i686-linux-gnu         run natively (an x86-64 kernel runs 32-bit programs)
#   s390x-linux-gnu        big-endian, through qemu-s390x-static
#   aarch64-linux-gnu      through qemu-aarch64-static
#   arm-linux-gnueabihf    32-bit, through qemu-arm-static
#   powerpc64le-linux-gnu  through qemu-ppc64le-static
# The emulators are Debian's qemu-user-static; nothing relies on binfmt_misc:
# the tests run every program of the target through the emulator themselves.
if(NOT QUILLOW_CROSS_TRIPLE)
  message(FATAL_ERROR "linux-cross.cmake: set QUILLOW_CROSS_TRIPLE (for example s390x-linux-gnu)")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLOW_CROSS_TRIPLE)

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${QUILLOW_CROSS_TRIPLE})
set(CMAKE_C_COMPILER ${QUILLOW_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUILLOW_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLOW_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(quillow_qemu_s390x s390x)
set(quillow_qemu_aarch64 aarch64)
set(quillow_qemu_arm arm)
set(quillow_qemu_powerpc64le ppc64le)
set(quillow_qemu ${quillow_qemu_${CMAKE_SYSTEM_PROCESSOR}})
if(quillow_qemu)
  find_program(QUILLOW_QEMU qemu-${quillow_qemu}-static REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLOW_QEMU})
endif()
