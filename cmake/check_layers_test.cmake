# The layer check (check_layers.cmake) run over copies of src/, each with one
# include or folder planted: every plant that breaks a rule must fail the
# check with its own report, and the untouched copy must pass.
#   cmake -DSOURCE_DIR=<top of the tree> -DWORK_DIR=<scratch folder> -P check_layers_test.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT WORK_DIR)
  message(FATAL_ERROR "check_layers_test: SOURCE_DIR and WORK_DIR must be set")
endif()

set(failures "")
set(cases 0)

# plant(<what it shows> <PASS|FAIL> <file under src/> <text> [<expected report>])
# appends the text as a line of the file (made when it is not there) in a
# fresh copy of src/, runs the check, and compares.
function(plant shows outcome file text)
  math(EXPR n "${cases} + 1")
  set(cases ${n} PARENT_SCOPE)
  set(tree "${WORK_DIR}/case${n}")
  file(REMOVE_RECURSE "${tree}")
  file(COPY "${SOURCE_DIR}/src" DESTINATION "${tree}")
  if(file)
    file(APPEND "${tree}/src/${file}" "\n${text}\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \t\r\n]+" " " out "${out}")  # the report is wrapped at its blanks
  set(problem "")
  if(outcome STREQUAL "PASS" AND NOT result EQUAL 0)
    set(problem "the check failed: ${out}")
  elseif(outcome STREQUAL "FAIL" AND result EQUAL 0)
    set(problem "the check passed")
  elseif(outcome STREQUAL "FAIL")
    string(FIND "${out}" "${ARGV4}" at)
    if(at LESS 0)
      set(problem "the report lacks \"${ARGV4}\": ${out}")
    endif()
  endif()
  if(problem)
    set(failures ${failures} "${shows} (src/${file}): ${problem}" PARENT_SCOPE)
  else()
    message(STATUS "${outcome} as expected: ${shows}")
  endif()
  file(REMOVE_RECURSE "${tree}")
endfunction()

plant("the tree as it is" PASS "" "")
plant("system headers, a bare name among them" PASS decoders/rle_decoder.cpp
      "#include <sys/stat.h>\n#include <archive.h>\n#include <cstdint>")
plant("a decoder includes the extraction's state by <...>" FAIL decoders/rle_decoder.cpp
      "#include <extract/extract_state.h>"
      [=[src/decoders/rle_decoder.cpp: decoders includes "extract/extract_state.h" from extract]=])
plant("a decoder includes the extraction's state by \"...\"" FAIL decoders/rle_decoder.cpp
      [=[#include "extract/extract_state.h"]=]
      [=[decoders includes "extract/extract_state.h" from extract]=])
plant("the host layer's shared part includes a Windows header" FAIL platform/buffered_files.cpp
      [=[#include "platform/windows/windows_platform.h"]=]
      [=[src/platform/buffered_files.cpp: platform includes "platform/windows/windows_platform.h" from platform/windows]=])
plant("the host layer's shared part includes a POSIX header by <...>" FAIL platform/buffered_files.cpp
      "#include <platform/posix/host_path.h>"
      [=[platform includes "platform/posix/host_path.h" from platform/posix]=])
plant("a Windows file includes a POSIX header" FAIL platform/windows/windows_platform.cpp
      [=[#include "platform/posix/errno_codes.h"]=]
      [=[platform/windows includes "platform/posix/errno_codes.h" from platform/posix]=])
plant("a POSIX file includes a Windows header" FAIL platform/posix/host_path.cpp
      [=[#include "platform/windows/windows_codes.h"]=]
      [=[platform/posix includes "platform/windows/windows_codes.h" from platform/windows]=])
plant("the runtime names a host folder" FAIL runtime/console.cpp
      [=[#include "platform/posix/host_path.h"]=]
      [=[runtime includes "platform/posix/host_path.h" from platform/posix]=])
plant("the POSIX entry includes the Windows host" FAIL main.cpp
      [=[#include "platform/windows/windows_platform.h"]=]
      [=[src/main.cpp includes "platform/windows/windows_platform.h" from platform/windows]=])
plant("quillow-wrap's entry includes the DOS program's front end" FAIL wrap_main.cpp
      [=[#include "frontend/program_entry.h"]=]
      [=[src/wrap_main.cpp includes "frontend/program_entry.h" from frontend]=])
plant("a path that steps out of its layer" FAIL decoders/rle_decoder.cpp
      [=[#include "decoders/../extract/extract_state.h"]=]
      [=["decoders/../extract/extract_state.h" steps through folders]=])
plant("a header named without its layer" FAIL decoders/rle_decoder.cpp
      [=[#include "rle_decoder.h"]=]
      [=["rle_decoder.h" names no layer]=])
plant("an include through a macro" FAIL decoders/rle_decoder.cpp
      "#include QUILLOW_HEADER"
      "an include the check cannot read")
plant("a folder that is no layer" FAIL extras/extra.cpp
      [=[#include "platform/platform.h"]=]
      "src/extras: a folder that is no layer or host")
plant("a host folder that is not in the table" FAIL platform/macos/macos_platform.cpp
      [=[#include "platform/platform.h"]=]
      "src/platform/macos: a folder that is no layer or host")
plant("a file in src/ that is no program entry" FAIL other_main.cpp
      [=[#include "frontend/program_entry.h"]=]
      "src/other_main.cpp: a file in src/ that is no program entry")

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The layer check missed or misreported:\n  ${text}")
endif()
message(STATUS "Layer check: all ${cases} planted trees as expected")
