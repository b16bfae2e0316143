# The program needs the C library alone: its core uses nothing of the C++
# runtime (no exceptions, no RTTI, no allocation, no guarded statics, no
# virtual destructors), so the link keeps only the libraries a symbol is
# taken from, and the dynamic loader maps no libstdc++, libm or libgcc_s at
# every start. The test c_library_only (tests/CMakeLists.txt) reads the
# program's dynamic section. Windows builds are static already.
if(NOT WIN32)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:--as-needed" QUILLOW_HAS_AS_NEEDED)
  if(QUILLOW_HAS_AS_NEEDED)
    target_link_options(quillow PRIVATE LINKER:--as-needed)
  endif()
endif()
