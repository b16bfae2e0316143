# The Windows zip: `cpack` in the windows build makes quillow-<version>-win64.zip
# holding quillow.exe and quillow-wrap.exe, their manual pages as plain text
# (rendered by groff when the programs are built, from the pages with their
# version filled in by cmake/manual_pages.cmake), README and LICENSE, in one
# folder.

find_program(QUILLOW_GROFF groff)
if(QUILLOW_GROFF)
  # 80 columns, no hyphenation, no overstriking; CR LF line ends for Windows.
  foreach(page quillow quillow-wrap)
    set(text ${CMAKE_CURRENT_BINARY_DIR}/${page}.txt)
    add_custom_command(OUTPUT ${text}
      COMMAND sh -c "'${QUILLOW_GROFF}' -man -Tascii -rLL=80n -rHY=0 -P-cbou '${CMAKE_BINARY_DIR}/man/${page}.1' | sed 's/$/\\r/' > '${text}'"
      DEPENDS ${CMAKE_BINARY_DIR}/man/${page}.1
      COMMENT "Rendering the manual page ${page}.1 as text"
      VERBATIM)
    list(APPEND QUILLOW_MANUAL_TEXTS ${text})
  endforeach()
  add_custom_target(quillow_manual_text ALL DEPENDS ${QUILLOW_MANUAL_TEXTS})
  install(FILES ${QUILLOW_MANUAL_TEXTS} DESTINATION . COMPONENT windows_zip)
else()
  message(WARNING "groff not found: the Windows zip will lack the manual pages")
endif()

install(TARGETS quillow quillow-wrap RUNTIME DESTINATION . COMPONENT windows_zip)
install(FILES README.md DESTINATION . COMPONENT windows_zip)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES LICENSE DESTINATION . COMPONENT windows_zip)
endif()

set(CPACK_PACKAGE_NAME quillow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillow developers")
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENTS_ALL windows_zip)
set(CPACK_ARCHIVE_WINDOWS_ZIP_FILE_NAME quillow-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_FILE_NAME quillow-${PROJECT_VERSION}-win64)
include(CPack)
