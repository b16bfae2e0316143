# Every fuzz/NAME_fuzz.cpp is one fuzz target, built two ways from the one
# list: fuzz_NAME linked with libFuzzer (the fuzz preset), and replay_NAME
# with a plain main that replays its corpus and past findings as a test of
# the normal build.
function(quillow_fuzz_targets kind)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name ${name})
    if(kind STREQUAL "libfuzzer")
      add_executable(fuzz_${name} ${source})
      target_link_libraries(fuzz_${name} PRIVATE quillow_test_support)
      target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
      target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    elseif(kind STREQUAL "replay")
      add_executable(replay_${name} ${source} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
      target_link_libraries(replay_${name} PRIVATE quillow_test_support)
      add_test(NAME replay_${name}
               COMMAND replay_${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}
                       ${PROJECT_SOURCE_DIR}/fuzz/regressions/${name})
    else()
      message(FATAL_ERROR "quillow_fuzz_targets: unknown kind ${kind}")
    endif()
  endforeach()
endfunction()
