# Fails when a source file of a layer includes a header of a layer above it,
# or of a host it is not built for. Run as a test:
#   cmake -DSOURCE_DIR=<top of the tree> -P check_layers.cmake
#
# The layers, each with the layers it may include (its own first). A layer
# sees only what lies below it, so the program can be read, tested and
# replaced from the bottom up: the host layer knows nothing of archives, the
# decoders nothing of listings or the command tail.
#
# Both include forms count: "layer/x.h" and <layer/x.h> (a <...> whose first
# folder is a layer of the table resolves to it through the include path;
# any other <...> is a system header). A "..." must name its layer.
cmake_minimum_required(VERSION 3.25)

set(allowed_platform platform)
set(allowed_runtime  runtime platform)
set(allowed_archive  archive runtime platform)
set(allowed_decoders decoders runtime platform)
set(allowed_listing  listing archive runtime platform)
set(allowed_extract  extract archive decoders runtime platform)
set(allowed_frontend frontend listing extract archive decoders runtime platform)
# quillow-wrap, a program of its own beside the DOS program's layers: it
# reuses the archive's CRC-16 and offsets, and nothing includes it.
set(allowed_wrap     wrap archive runtime platform)
set(layers platform runtime archive decoders listing extract frontend wrap)

# The host layer is a shared part (src/platform itself) and a folder for each
# host, which holds only what that host does its own way. The shared part
# includes no host folder, and a host folder includes no other host's: only
# the program entry built for a host names it.
set(hosts posix windows)

# The program entries in src/ itself: each sees its program's layers and the
# host folder of the build it is made for.
set(entries main.cpp main_windows.cpp wrap_main.cpp)
set(allowed_main.cpp         frontend listing extract archive decoders runtime platform platform/posix)
set(allowed_main_windows.cpp frontend listing extract archive decoders runtime platform platform/windows)
set(allowed_wrap_main.cpp    wrap archive runtime platform)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR not set")
endif()

set(violations "")

# Checks the includes of one file against the places it may see.
function(check_file file place allowed)
  file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
  set(found "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
      set(header "${CMAKE_MATCH_1}")
      set(quoted TRUE)
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
      set(header "${CMAKE_MATCH_1}")
      set(quoted FALSE)
    else()
      list(APPEND found "${shown}: an include the check cannot read: ${line}")
      continue()
    endif()
    # "x/../y" and "./x" would reach a layer the first folder does not name.
    if(header MATCHES "(^|/)\\.\\.?(/|$)")
      list(APPEND found "${shown}: \"${header}\" steps through folders (name the layer's own path)")
      continue()
    endif()
    string(REPLACE "/" ";" parts "${header}")
    list(LENGTH parts depth)
    list(GET parts 0 top)
    if(NOT top IN_LIST layers OR depth LESS 2)
      if(quoted)
        list(APPEND found "${shown}: \"${header}\" names no layer (write \"${place}/${header}\")")
      endif()
      continue()  # a system header
    endif()
    set(target "${top}")
    if(top STREQUAL "platform" AND depth GREATER 2)
      list(GET parts 1 host)
      set(target "platform/${host}")  # a host's own header, known or not
    endif()
    if(NOT target IN_LIST allowed)
      list(APPEND found "${shown}: ${place} includes \"${header}\" from ${target}, which it may not see")
    endif()
  endforeach()
  set(violations ${violations} ${found} PARENT_SCOPE)
endfunction()

foreach(layer IN LISTS layers)
  file(GLOB files "${SOURCE_DIR}/src/${layer}/*.h" "${SOURCE_DIR}/src/${layer}/*.cpp")
  if(NOT files)
    list(APPEND violations "src/${layer}: no sources found (layer table out of date?)")
  endif()
  foreach(file IN LISTS files)
    check_file("${file}" "${layer}" "${allowed_${layer}}")
  endforeach()
endforeach()

foreach(host IN LISTS hosts)
  file(GLOB files "${SOURCE_DIR}/src/platform/${host}/*.h" "${SOURCE_DIR}/src/platform/${host}/*.cpp")
  if(NOT files)
    list(APPEND violations "src/platform/${host}: no sources found (host table out of date?)")
  endif()
  foreach(file IN LISTS files)
    check_file("${file}" "platform/${host}" "platform;platform/${host}")
  endforeach()
endforeach()

foreach(entry IN LISTS entries)
  if(NOT EXISTS "${SOURCE_DIR}/src/${entry}")
    list(APPEND violations "src/${entry}: not found (entry table out of date?)")
  else()
    check_file("${SOURCE_DIR}/src/${entry}" "src/${entry}" "${allowed_${entry}}")
  endif()
endforeach()

# Every folder below src/ is a layer or a host folder, and every file in src/
# itself a program entry, so nothing new can slip past the table.
file(GLOB_RECURSE everything LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*")
set(known_folders ${layers})
foreach(host IN LISTS hosts)
  list(APPEND known_folders "platform/${host}")
endforeach()
foreach(entry IN LISTS everything)
  get_filename_component(folder "${entry}" DIRECTORY)
  if(IS_DIRECTORY "${SOURCE_DIR}/src/${entry}")
    if(NOT entry IN_LIST known_folders)
      list(APPEND violations "src/${entry}: a folder that is no layer or host of the table in check_layers.cmake")
    endif()
  elseif(folder STREQUAL "" AND NOT entry IN_LIST entries)
    list(APPEND violations "src/${entry}: a file in src/ that is no program entry of the table in check_layers.cmake")
  endif()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Upward or unknown includes:\n  ${text}")
endif()
message(STATUS "Layers: every include points down")
