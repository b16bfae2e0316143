# Cross build for 64-bit Windows with mingw-w64 (Debian package mingw-w64).
# The posix-threads compilers give GoogleTest its std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUILLOW_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUILLOW_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLOW_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLOW_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLOW_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
