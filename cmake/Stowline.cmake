# Sources are picked up per subsystem folder: every *.cpp is library code except
# main.cpp, *_test.cpp and *_fuzz.cpp.
function(stowline_collect out)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(FILTER found EXCLUDE REGEX "(_test|_fuzz|/main)\\.cpp$")
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(stowline_library name)
  stowline_collect(sources ${ARGN})
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# One GoogleTest executable per folder, from its *_test.cpp files.
function(stowline_test_suite dir)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  set(target ${dir}_tests)
  add_executable(${target} ${tests})
  target_link_libraries(${target} PRIVATE stowline_core GTest::gtest GTest::gtest_main)
  if(TARGET stowline_${dir})
    target_link_libraries(${target} PRIVATE stowline_${dir})
  endif()
  target_compile_definitions(${target} PRIVATE
    STOWLINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    STOWLINE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600)
endfunction()
