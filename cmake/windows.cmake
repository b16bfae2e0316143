# The host the build is for: POSIX files (host_*, dos_codes) or Windows
# files (windows_*) of src/platform, and the entry that goes with them.
if(WIN32)
  set(QUILLOW_HOST_EXCLUDE "/(host_[^/]*|dos_codes)\\.cpp$")
  set(QUILLOW_MAIN_SOURCE src/main_windows.cpp)
  # One quillow.exe that needs no DLL beyond Windows' own.
  add_link_options(-static)
else()
  set(QUILLOW_HOST_EXCLUDE "/windows_[^/]*\\.cpp$")
  set(QUILLOW_MAIN_SOURCE src/main.cpp)
endif()
