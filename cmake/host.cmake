# The host the build is for: its folder of the host layer (src/platform/posix
# or src/platform/windows) and its program entry. POSIX builds leave out the
# Windows forms of the test support; Windows builds leave out the tests that
# cannot hold on Windows.

# 64-bit offsets, sizes, inode numbers, directory offsets and times in every
# host call of every target, 32-bit builds included (harmless where they are
# 64-bit already): a build's word size never changes a result.
add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)

# The POSIX host with POSIX.1-2008 calls alone (no fallocate, O_PATH, /proc
# or unshare): the fallbacks other Unix systems take, built and tested here.
option(QUILLOW_POSIX_ONLY "POSIX host and tests: POSIX.1-2008 calls alone, no Linux extensions" OFF)
if(QUILLOW_POSIX_ONLY)
  add_compile_definitions(QUILLOW_POSIX_ONLY)
endif()

if(WIN32)
  set(QUILLOW_HOST windows)
  set(QUILLOW_MAIN_SOURCE src/main_windows.cpp)
  # One quillow.exe that needs no DLL beyond Windows' own.
  add_link_options(-static)
  set(QUILLOW_TEST_EXCLUDE_NAMES
      run_program in_process host_shell  # POSIX forms of the test support; windows_* are Windows'
      fault_world             # forwards to the POSIX file calls
      file_mapping_exactness_test  # over the POSIX fault world (windows_platform_test compares the mappings)
      full_disk_test          # a tmpfs in a private mount namespace
      host_[a-z_]+_test       # the POSIX host's own tests; windows_platform_test is Windows'
      fault_platform_test     # wraps PosixPlatform over POSIX descriptors (the wrapper is host-independent)
      fault_matrix_test       # counts POSIX descriptors and needs RLIMIT_FSIZE
      lzw_compress_interop_test  # runs the host's compress
      terminal_test           # a POSIX pseudo-terminal
      cli/damage_sweep_test   # RLIMIT_FSIZE bounds what the damaged lengths write
      huge_length_test)       # RLIMIT_FSIZE
  list(JOIN QUILLOW_TEST_EXCLUDE_NAMES "|" names)
  set(QUILLOW_TEST_EXCLUDE "/(${names})\\.cpp$")
  # Test programs run under Wine, in a prefix of the build's own.
  if(CMAKE_CROSSCOMPILING)
    find_program(QUILLOW_WINE64 NAMES wine64 PATHS /usr/lib/wine)
    find_program(QUILLOW_WINESERVER NAMES wineserver PATHS /usr/lib/wine)
    set(QUILLOW_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
    if(QUILLOW_WINE64 AND QUILLOW_WINESERVER)
      set(QUILLOW_WINE_RUN sh ${PROJECT_SOURCE_DIR}/cmake/wine_run.sh ${QUILLOW_WINE64} ${QUILLOW_WINESERVER}
          ${QUILLOW_WINEPREFIX})
      set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLOW_WINE_RUN})
    endif()
  endif()
else()
  set(QUILLOW_HOST posix)
  set(QUILLOW_TEST_EXCLUDE "/windows_[^/]*\\.cpp$")
  set(QUILLOW_MAIN_SOURCE src/main.cpp)
endif()
