# Hardening of every build: position-independent executables, the stack
# protector, full RELRO with immediate binding, and fortified library calls
# where the build optimises. QUILLOW_HARDEN=OFF leaves them out.
#
# Flags from the environment at the first configure come on top, as
# dpkg-buildflags sets them: CXXFLAGS and LDFLAGS (CMake reads those itself)
# and CPPFLAGS (CMake ignores it: folded in here). When CXXFLAGS chose an
# optimisation level, the build type does not override it.

option(QUILLOW_HARDEN "Build with the hardening flags" ON)
set(QUILLOW_CPPFLAGS "$ENV{CPPFLAGS}" CACHE STRING "Preprocessor flags (CPPFLAGS at the first configure)")
separate_arguments(quillow_cppflags UNIX_COMMAND "${QUILLOW_CPPFLAGS}")
add_compile_options(${quillow_cppflags})

if(CMAKE_CXX_FLAGS MATCHES "(^| )-O")
  foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
    string(REGEX REPLACE "(^| )-O[^ ]*" "" CMAKE_CXX_FLAGS_${config} "${CMAKE_CXX_FLAGS_${config}}")
  endforeach()
endif()

if(QUILLOW_HARDEN)
  include(CheckCXXCompilerFlag)
  include(CheckLinkerFlag)
  foreach(flag -fPIE -fstack-protector-strong)
    string(MAKE_C_IDENTIFIER "QUILLOW_HAS${flag}" has_flag)
    check_cxx_compiler_flag(${flag} ${has_flag})
    if(${has_flag})
      add_compile_options(${flag})
    endif()
  endforeach()
  # The stack protector at the link too: where the C library lacks its
  # runtime (mingw-w64), the driver then links libssp.
  if(QUILLOW_HAS_fstack_protector_strong)
    add_link_options(-fstack-protector-strong)
  endif()
  check_linker_flag(CXX -pie QUILLOW_HAS_PIE_LINK)
  if(QUILLOW_HAS_PIE_LINK)
    add_link_options(-pie)
  endif()
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" QUILLOW_HAS_RELRO_NOW)
  if(QUILLOW_HAS_RELRO_NOW)
    add_link_options(LINKER:-z,relro,-z,now)
  endif()
  # Fortification needs optimisation, and is left to the sanitizers where
  # they run; a level the flags already set is kept. -U first: some
  # compilers define it themselves.
  if(NOT QUILLOW_SANITIZE AND NOT "${CMAKE_CXX_FLAGS} ${QUILLOW_CPPFLAGS}" MATCHES "_FORTIFY_SOURCE")
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
  endif()
endif()
