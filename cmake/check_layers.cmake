# Fails when a source file of a layer includes a header of a layer above it.
# Run as a test: cmake -DSOURCE_DIR=<top of the tree> -P check_layers.cmake
#
# The layers, each with the layers it may include (its own first). A layer
# sees only what lies below it, so the program can be read, tested and
# replaced from the bottom up: the host layer knows nothing of archives, the
# decoders nothing of listings or the command tail.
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

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR not set")
endif()

set(violations "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files "${SOURCE_DIR}/src/${layer}/*.h" "${SOURCE_DIR}/src/${layer}/*.cpp")
  if(NOT files)
    list(APPEND violations "src/${layer}: no sources found (layer table out of date?)")
  endif()
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "/")
        list(APPEND violations "${file}: \"${header}\" names no layer (write \"${layer}/${header}\")")
        continue()
      endif()
      string(REGEX REPLACE "/.*" "" target "${header}")
      if(NOT target IN_LIST allowed_${layer})
        list(APPEND violations "${file}: ${layer} includes \"${header}\" from a layer it may not see")
      endif()
    endforeach()
  endforeach()
endforeach()

# Every folder under src/ must be a known layer, so a new one cannot slip past.
file(GLOB entries LIST_DIRECTORIES true "${SOURCE_DIR}/src/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}")
    get_filename_component(name "${entry}" NAME)
    if(NOT name IN_LIST layers)
      list(APPEND violations "src/${name}: a folder that is no layer of the table in check_layers.cmake")
    endif()
  endif()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Upward or unknown includes:\n  ${text}")
endif()
message(STATUS "Layers: every include points down")
