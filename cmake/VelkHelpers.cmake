# Build helpers shared by every folder.

# velk_precompile(<target> <header>): the target's C++ units start from the
# precompiled form of cmake/pch/<header> (Qt, and GoogleTest for tests).
# With gcc, each header is precompiled once, by a holder target that carries
# only the macros every user has (gcc takes a precompiled header when each
# macro it was made with is defined the same way for the unit, and the unit's
# other macros, such as the Qt module ones, never appear in it); every library
# or test program then reuses that one file instead of keeping a 200 MB copy
# of its own. Other compilers compare all macros, so each target of 8 or more
# units makes its own there.
function(velk_precompile target header)
  if(NOT VELK_PRECOMPILED_HEADERS)
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    string(REGEX REPLACE "\\.h$" "" holder ${header})
    if(NOT TARGET ${holder})
      add_library(${holder} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/velk_pch.cpp)
      set_target_properties(${holder} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
      target_link_libraries(${holder} PRIVATE Qt6::Core)
      if(header MATCHES "testes")
        target_link_libraries(${holder} PRIVATE GTest::gmock)
      endif()
      target_precompile_headers(${holder} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/${header}>)
    endif()
    target_precompile_headers(${target} REUSE_FROM ${holder})
    return()
  endif()
  get_target_property(fontes ${target} SOURCES)
  list(FILTER fontes INCLUDE REGEX "\\.cpp$")
  list(LENGTH fontes unidades)
  if(unidades GREATER_EQUAL 8)
    target_precompile_headers(${target} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/${header}>)
  endif()
endfunction()

# velk_add_library(<target> [LINKS <targets>...] [PRIVATE_LINKS <targets>...])
# One library per folder, made of every .cpp/.ui/.qrc of the folder (not of
# its tests/). Only the folder itself is exposed as include path.
function(velk_add_library target)
  cmake_parse_arguments(ARG "" "" "LINKS;PRIVATE_LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(NOT sources)
    return() # a folder waiting for its first unit
  endif()
  add_library(${target} STATIC ${sources})
  # Window classes hold their generated Ui:: object by value, so users of a
  # window header need the generated ui_*.h too.
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                             ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/include)
  target_link_libraries(${target} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  velk_precompile(${target} velk_pch_qt.h)
endfunction()

# velk_add_test_fixtures(<target> SOURCES <files of tests/>... LINKS <targets>...)
# Helpers of a folder's tests that other test programs and benchmarks use too:
# compiled once into a static library that each of them links. The folder's
# own test program leaves these files out and links the library instead.
# Declare it before the folder's velk_add_tests.
function(velk_add_test_fixtures target)
  if(NOT VELK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/tests/)
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PUBLIC ${ARG_LINKS} velk_testing GTest::gmock)
  velk_precompile(${target} velk_pch_testes.h)
  set_property(DIRECTORY APPEND PROPERTY VELK_FIXTURE_SOURCES ${ARG_SOURCES})
endfunction()

# velk_add_tests(<name> LINKS <targets>...)
# Builds the folder's tests/ into one program, registers each case with CTest,
# and runs it offscreen with a VELK_ROOT of its own.
function(velk_add_tests name)
  if(NOT VELK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.qrc)
  get_property(fixtures DIRECTORY PROPERTY VELK_FIXTURE_SOURCES)
  if(fixtures)
    list(REMOVE_ITEM sources ${fixtures})
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} velk_testing GTest::gmock)
  velk_precompile(${name} velk_pch_testes.h)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  # Settings of the test world (offscreen Qt, database password, output
  # folder) come from testing/VelkTesteConfig.h, applied by the test main.
  set(properties TIMEOUT 900)
  if(VELK_SANITIZE_ENV)
    list(APPEND properties ENVIRONMENT "${VELK_SANITIZE_ENV}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES ${properties})
endfunction()

# velk_program_version(<target>): stamps the project version into the
# executable so that VersaoArquivo can read it back from the file.
function(velk_program_version target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_versao.cpp)
  # Written only when the text changes: a file rewritten at every configure
  # made the folder's generated window headers, and so every unit including
  # one, look out of date after each re-run of CMake.
  file(CONFIGURE OUTPUT ${out} @ONLY CONTENT
"// Generated: the version this program carries in its own file.
#include \"UVersao.h\"
VELK_VERSAO_ARQUIVO(${PROJECT_VERSION_MAJOR}, ${PROJECT_VERSION_MINOR}, ${PROJECT_VERSION_PATCH}, ${PROJECT_VERSION_TWEAK})
")
  target_sources(${target} PRIVATE ${out})
endfunction()

# velk_add_fuzzers(<library>): with VELK_BUILD_FUZZERS (clang only), the
# library carries the coverage hooks libFuzzer steers by and the folder's
# tests/fuzz is built.
function(velk_add_fuzzers library)
  if(NOT VELK_BUILD_FUZZERS)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VELK_BUILD_FUZZERS needs clang (configure with CC=clang CXX=clang++)")
  endif()
  target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
  add_subdirectory(tests/fuzz)
endfunction()

# velk_add_fuzzer(<target> <source> LINKS <targets>...): one libFuzzer program.
function(velk_add_fuzzer target source)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE ${ARG_LINKS})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endfunction()
