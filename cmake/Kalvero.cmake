# Helpers shared by all folders.

# Adds every direct subfolder of <ordner> that has a CMakeLists.txt. Targets
# may name libraries of folders added later: CMake resolves them at the end.
function(kalvero_unterordner ordner)
  file(GLOB kinder RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${ordner} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ordner}/*/CMakeLists.txt)
  list(SORT kinder)
  foreach(k ${kinder})
    get_filename_component(d ${k} DIRECTORY)
    add_subdirectory(${ordner}/${d})
  endforeach()
endfunction()

# kalvero_bibliothek(<ziel> [QT] SOURCES ... DEPENDS ...)
# QT turns on moc for the target (QObject classes).
# One static library per folder; include root is the repository root so that
# headers are included as "main/klang/SoundKette.h".
function(kalvero_bibliothek ziel)
  cmake_parse_arguments(A "QT" "" "SOURCES;DEPENDS" ${ARGN})
  if(NOT A_SOURCES)
    # A folder that has no sources yet still gives its dependents a target.
    add_library(${ziel} INTERFACE)
    target_include_directories(${ziel} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ziel} INTERFACE ${A_DEPENDS})
    return()
  endif()
  add_library(${ziel} STATIC ${A_SOURCES})
  target_include_directories(${ziel} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ziel} PUBLIC ${A_DEPENDS})
  if(A_QT)
    set_target_properties(${ziel} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# kalvero_test(<name> [QT] SOURCES ... DEPENDS ... [LABELS ...] [FIXTURES ...] [ENV ...] [TIMEOUT s]
#              [EIGENE <Suite.Fall> ...])
# A GoogleTest program registered with CTest. FIXTURES names CTest fixtures
# (pipewire, xvfb, xvfb-fm) that must be up while it runs. The pipewire fixture is
# KALVERO_PW_BAHNEN headless servers; each test entry runs alone on one. EIGENE names long cases that
# get a CTest entry of their own, <name>.<Fall>, so they run beside the rest
# of the program instead of after it.
function(kalvero_test name)
  cmake_parse_arguments(A "QT" "TIMEOUT" "SOURCES;DEPENDS;LABELS;FIXTURES;ENV;EIGENE" ${ARGN})
  if(NOT A_SOURCES)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  target_link_libraries(${name} PRIVATE ${A_DEPENDS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(umgebung "KALVERO_TESTDATEN=${CMAKE_CURRENT_SOURCE_DIR}" "KALVERO_BUILD=${PROJECT_BINARY_DIR}" ${A_ENV})
  set(sperren ${A_FIXTURES})
  foreach(f ${A_FIXTURES})
    if(f STREQUAL "xvfb")
      list(APPEND umgebung "KALVERO_X_UMGEBUNG=${PROJECT_BINARY_DIR}/x-test/umgebung")
    elseif(f STREQUAL "xvfb-fm")
      list(APPEND umgebung "KALVERO_X_UMGEBUNG=${PROJECT_BINARY_DIR}/x-test-fm/umgebung")
    endif()
  endforeach()
  # One CTest entry per program keeps start-up cost low; the program runs
  # all its cases, and the output names each failing one.
  set(eintraege ${name})
  if(A_EIGENE)
    list(JOIN A_EIGENE ":" ohne)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/testlauf $<TARGET_FILE:${name}> --gtest_filter=-${ohne})
    foreach(fall ${A_EIGENE})
      string(REGEX REPLACE "^[^.]*\\." "" kurz "${fall}")
      add_test(NAME ${name}.${kurz} COMMAND ${PROJECT_SOURCE_DIR}/scripts/testlauf $<TARGET_FILE:${name}> --gtest_filter=${fall})
      # A filter that matches nothing would pass silently.
      set_tests_properties(${name}.${kurz} PROPERTIES PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\.")
      list(APPEND eintraege ${name}.${kurz})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/testlauf $<TARGET_FILE:${name}>)
  endif()
  foreach(e ${eintraege})
    set(u ${umgebung})
    set(s ${sperren})
    if("pipewire" IN_LIST A_FIXTURES)
      # Each entry gets one of the fixture's servers, in turn; one test at a
      # time runs on each.
      get_property(n GLOBAL PROPERTY kalvero_pw_zaehler)
      if("${n}" STREQUAL "")
        set(n 0)
      endif()
      math(EXPR bahn "${n} % ${KALVERO_PW_BAHNEN} + 1")
      math(EXPR n "${n} + 1")
      set_property(GLOBAL PROPERTY kalvero_pw_zaehler ${n})
      list(APPEND u "KALVERO_PW_UMGEBUNG=${PROJECT_BINARY_DIR}/pw-test-${bahn}/umgebung")
      list(TRANSFORM s REPLACE "^pipewire$" "pipewire${bahn}")
    endif()
    set_tests_properties(${e} PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${u}")
    if(A_LABELS)
      set_tests_properties(${e} PROPERTIES LABELS "${A_LABELS}")
    endif()
    if(A_FIXTURES)
      set_tests_properties(${e} PROPERTIES FIXTURES_REQUIRED "${A_FIXTURES}" RESOURCE_LOCK "${s}")
    endif()
  endforeach()
endfunction()

# kalvero_bench(<name> SOURCES ... DEPENDS ...)
# A benchmark program. Not part of the default build (the tests never run
# them): `cmake --build build --target benchmarks` builds them all.
function(kalvero_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPENDS" ${ARGN})
  if(NOT A_SOURCES)
    return()
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${A_SOURCES})
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
  target_link_libraries(${name} PRIVATE ${A_DEPENDS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
