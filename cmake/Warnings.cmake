# The compiler warnings of every target this project builds, from one
# interface target. Each target defined anywhere below the top-level source
# folder links it privately once the whole project has been read, so a new
# target needs nothing of its own; GoogleTest's sources, built in the cross
# builds, are not ours and keep their own flags. CI turns warnings into
# errors with QUORXML_WARNINGS_AS_ERRORS.
option(QUORXML_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

add_library(quorxml_warnings INTERFACE)
target_compile_options(quorxml_warnings INTERFACE
  -Wall -Wextra $<$<BOOL:${QUORXML_WARNINGS_AS_ERRORS}>:-Werror>)

function(quorxml_apply_warnings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:quorxml_warnings>)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    string(FIND "${subdir}/" "${PROJECT_SOURCE_DIR}/" at)
    if(at EQUAL 0)
      quorxml_apply_warnings(${subdir})
    endif()
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL quorxml_apply_warnings ${PROJECT_SOURCE_DIR})
