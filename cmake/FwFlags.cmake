# Compiler settings shared by every target of the project.

if(FW_FUZZ)
  # Every library gets coverage instrumentation; the fuzz programs add the driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize=vptr)
  add_link_options(-fsanitize=address,undefined)
elseif(FW_SANITIZE)
  # The product is built without RTTI, so the check of virtual calls' dynamic types
  # (which needs it) is left out.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-sanitize=vptr -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Our own targets: warnings are errors in the development and test build. Optimised builds
# (benchmarks, fuzzing) still show them, but GCC 12's optimiser also reports false
# overflows inside the standard library there, so they do not stop those builds.
add_library(fw_warnings INTERFACE)
target_compile_options(fw_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter
                       -Wno-missing-field-initializers $<$<CONFIG:Debug>:-Werror>)

# Product code is firmware: no exceptions, no RTTI, no thread-safe statics, and the
# hardware-access functions are served by the simulated machine.
add_library(fw_product INTERFACE)
target_compile_options(fw_product INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>
  -fno-strict-aliasing -fwrapv)
target_link_libraries(fw_product INTERFACE fw_warnings)

# fw_add_test(NAME sources... LIBS libs...)
function(fw_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main fw_warnings)
  # Tests find the sources and the build's outputs (fonts, the board, tools) here.
  target_compile_definitions(${name} PRIVATE FW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             FW_BUILD_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
endfunction()
