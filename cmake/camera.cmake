# Helpers that keep the per-folder CMake files short: one library per folder, one test program per test folder.

# camera_layer(NAME DIR [DEPS ...]): a static library of every .cpp in DIR (not recursive).
# A folder without sources yet still gets a (empty) static library, so link groups stay uniform.
function(camera_layer name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _srcs)
    set(_srcs ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    if(NOT EXISTS ${_srcs})
      file(WRITE ${_srcs} "// ${name} has no sources yet.\n")
    endif()
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})

  # Every layer sees the source root, so the layer order is checked on the includes themselves:
  # a layer may include its own folder and the folders of the layers it links, nothing else.
  get_filename_component(_own ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ABSOLUTE)
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_own})
  string(REGEX REPLACE "/.*" "" _allowed "${_rel}")
  foreach(_dep ${ARGN})
    if(_dep STREQUAL "platform" OR _dep MATCHES "^platform_")
      list(APPEND _allowed platform)
    elseif(TARGET ${_dep})
      get_target_property(_dep_allowed ${_dep} CAMERA_INCLUDE_FOLDERS)
      if(_dep_allowed)
        list(APPEND _allowed ${_dep_allowed})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _allowed)
  set_target_properties(${name} PROPERTIES CAMERA_INCLUDE_FOLDERS "${_allowed}")
  camera_check_includes(${name} ${dir} ${_allowed})
endfunction()

# camera_test_dir(NAME DIR [LIBS ...]): one GoogleTest program of every .cpp in DIR, its tests run by CTest.
# The test framework's headers are most of a test file's compile time: parse them once for all test
# programs (they share their compile options, so the first program's precompiled header serves all).
function(camera_test_pch name)
  if(NOT CAMERA_TEST_PCH)
    return()
  endif()
  get_property(_owner GLOBAL PROPERTY CAMERA_TEST_PCH_OWNER)
  if(_owner)
    target_precompile_headers(${name} REUSE_FROM ${_owner})
  else()
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    set_property(GLOBAL PROPERTY CAMERA_TEST_PCH_OWNER ${name})
  endif()
  # A header that could not be used is reported (and fails the build under -Werror).
  target_compile_options(${name} PRIVATE -Winvalid-pch)
endfunction()

function(camera_test_dir name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main camera_test_support)
  camera_test_pch(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
                       ENVIRONMENT "CAMERA_RESOURCES=${CMAKE_BINARY_DIR}/bin/resources"
                       ENVIRONMENT_MODIFICATION "CAMERA_BIN=set:${CMAKE_BINARY_DIR}/bin")
endfunction()

# camera_check_includes(NAME DIR ALLOWED...): the build of NAME fails when a file in DIR includes a
# folder outside ALLOWED, or platform/linux from above the platform.
function(camera_check_includes name dir)
  set(_allowed ${ARGN})
  file(GLOB _checked CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER _checked EXCLUDE REGEX "_empty\\.cpp$")
  string(REPLACE ";" "|" _files "${_checked}")
  string(REPLACE ";" "|" _allowed_arg "${_allowed}")
  set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_includes.stamp)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${name} -DALLOWED=${_allowed_arg} -DFILES=${_files}
            -DSTAMP=${_stamp} -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${_checked} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking the includes of ${name}" VERBATIM)
  add_custom_target(${name}_includes DEPENDS ${_stamp})
  add_dependencies(${name} ${name}_includes)
endfunction()
