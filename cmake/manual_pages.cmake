# The manual pages: every docs/*.1, with the project's version (written in
# CMakeLists.txt alone) filled into its title line, in the build tree's man/
# folder, from where they are installed, packaged and rendered. The title
# line of a page in docs/ names no version: `.TH NAME 1 DATE Quillow "..."`
# becomes `.TH NAME 1 DATE "Quillow 1.2.3" "..."`. Sets QUILLOW_MANUAL_PAGES.

file(GLOB quillow_manual_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.1)
set(QUILLOW_MANUAL_PAGES "")
foreach(source IN LISTS quillow_manual_sources)
  get_filename_component(name ${source} NAME)
  set(page ${CMAKE_BINARY_DIR}/man/${name})
  file(READ ${source} text)
  # .TH title section date source [manual]: the fourth field.
  string(REGEX REPLACE "(^|\n)(\\.TH +[^ \n]+ +[^ \n]+ +[^ \n]+ +)(\"[^\"\n]*\"|[^ \n\"]+)"
         "\\1\\2\"Quillow ${PROJECT_VERSION}\"" filled "${text}")
  if(filled STREQUAL text)
    message(FATAL_ERROR "${source}: no title line of the form .TH NAME SECTION DATE Quillow \"MANUAL\"")
  endif()
  # Written only when it changes; an edit of the page configures again.
  set(written "")
  if(EXISTS ${page})
    file(READ ${page} written)
  endif()
  if(NOT written STREQUAL filled)
    file(WRITE ${page} "${filled}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  list(APPEND QUILLOW_MANUAL_PAGES ${page})
endforeach()
