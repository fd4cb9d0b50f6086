# The ThreadSanitizer build: every executable it makes carries the suppressions of
# tsan-suppressions.txt (as __tsan_default_suppressions), so that they hold wherever it runs,
# also where no environment of ours reaches: started by the service manager (which gives a
# service an environment of its own) or inside a package's root.
#
#   tikkora_add_tsan_suppressions()
#       called once, after all folders are added

function(tikkora_add_tsan_suppressions)
  set(suppressions ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tsan-suppressions.txt)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${suppressions})
  file(READ ${suppressions} TIKKORA_TSAN_SUPPRESSIONS)
  set(source ${PROJECT_BINARY_DIR}/tsan-suppressions.cpp)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TsanSuppressions.cpp.in ${source} @ONLY)
  add_library(tikkora_tsan_suppressions OBJECT ${source})
  tikkora_executable_targets(${PROJECT_SOURCE_DIR} executables)
  foreach(target IN LISTS executables)
    # Not the tools that run during the build, which are built without the sanitizers.
    get_target_property(options ${target} LINK_OPTIONS)
    if("-fsanitize=thread" IN_LIST options)
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:tikkora_tsan_suppressions>)
    endif()
  endforeach()
endfunction()
