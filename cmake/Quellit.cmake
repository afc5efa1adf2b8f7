# quellit_module(<Name> DEPENDS <targets...>)
#   One library per module: every .cpp in the module's folder, the folder on the include path
#   as <Name>/..., so code includes "ApprovalCore/SignedApproval.h".
function(quellit_module name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    # A module whose first sources are still to come is a header-only interface for now.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# quellit_tests(<Module> [DEPENDS <targets...>])
#   The module's tests: every .cpp in its tests/ folder, one GoogleTest binary, each test
#   labelled with the module's name so that `ctest -L <Module>` runs them alone.
function(quellit_tests module)
  if(NOT QUELLIT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(target ${module}Tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${module} TestSupport GTest::gtest GTest::gtest_main ${ARG_DEPENDS})
  gtest_discover_tests(${target}
    PROPERTIES LABELS ${module}
    DISCOVERY_TIMEOUT 60)
endfunction()
