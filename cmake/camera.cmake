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
endfunction()

# camera_test_dir(NAME DIR [LIBS ...]): one GoogleTest program of every .cpp in DIR, its tests run by CTest.
function(camera_test_dir name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main camera_test_support)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
                       ENVIRONMENT "CAMERA_RESOURCES=${CMAKE_BINARY_DIR}/bin/resources"
                       ENVIRONMENT_MODIFICATION "CAMERA_BIN=set:${CMAKE_BINARY_DIR}/bin")
endfunction()
