# Debian package of the installed program: `cpack -G DEB` in the build
# directory makes quillow_<version>_<arch>.deb from the install rules.

set(CPACK_PACKAGE_NAME quillow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quillow developers")
set(CPACK_PACKAGE_CONTACT "The Quillow developers <developers@quillow.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quillow.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "list and extract StuffIt 1.x archives carried over as MacBinary files")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillow reads a StuffIt 1.x archive that reached a PC as a MacBinary file.
It lists the archived files with their types, creators, fork sizes and
dates, and writes each resource fork and data fork into a file of its own,
expanding stored, RLE90, LZW and Huffman forks and checking each against
its CRC-16. Output files may begin with a MacBinary header, so they can be
carried back to a Macintosh with their names, types and dates.
quillow-wrap makes archives as they are found today (bare, in MacBinary
files of another type, or as BinHex 4.0 text) into files quillow opens.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
find_program(QUILLOW_DPKG dpkg)
if(QUILLOW_DPKG)
  execute_process(COMMAND ${QUILLOW_DPKG} --print-architecture
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
# dpkg-shlibdeps (package dpkg-dev) finds the libraries the program needs.
find_program(QUILLOW_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUILLOW_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

# Man pages in a package are gzipped. In the Debian package the installed
# LICENSE gives way to the copyright file in Debian's machine-readable form
# (it holds the same MIT text), with the Debian changelog beside it, and the
# programs lose the compiler's .comment section, as Debian's own stripping
# does. The plain install keeps the pages as they are and has LICENSE.
set(CPACK_QUILLOW_DEBIAN_COPYRIGHT ${PROJECT_SOURCE_DIR}/cmake/debian/copyright)
set(CPACK_QUILLOW_DEBIAN_CHANGELOG ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
set(CPACK_QUILLOW_STRIP ${CMAKE_STRIP})
set(QUILLOW_GZIP_MAN_SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/gzip_man_pages.cmake)
file(WRITE ${QUILLOW_GZIP_MAN_SCRIPT} [=[
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1")
list(FILTER pages INCLUDE REGEX "/man/man1/[^/]+\\.1$")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
endforeach()
if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
  foreach(program IN LISTS programs)
    execute_process(COMMAND "${CPACK_QUILLOW_STRIP}" --remove-section=.comment "${program}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "strip ${program} failed")
    endif()
  endforeach()
  file(GLOB_RECURSE licence "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/LICENSE")
  list(FILTER licence INCLUDE REGEX "/doc/quillow/LICENSE$")
  foreach(file IN LISTS licence)
    get_filename_component(doc "${file}" DIRECTORY)
    file(REMOVE "${file}")
    file(COPY_FILE "${CPACK_QUILLOW_DEBIAN_COPYRIGHT}" "${doc}/copyright")
    execute_process(COMMAND gzip -9nc "${CPACK_QUILLOW_DEBIAN_CHANGELOG}"
                    OUTPUT_FILE "${doc}/changelog.gz" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${CPACK_QUILLOW_DEBIAN_CHANGELOG} failed")
    endif()
  endforeach()
endif()
]=])
set(CPACK_PRE_BUILD_SCRIPTS ${QUILLOW_GZIP_MAN_SCRIPT})

include(CPack)
