# The layers of the source tree, and the check that every #include keeps to
# them. ctest runs it:
#   cmake -DSOURCE_DIR=<source tree> [-DBINARY_DIR=<build tree>] -P scripts/check_layers.cmake
#
# A unit is a top folder, a component of platform/, or testing/system. Each
# names the units its code may include, as a library names the libraries it
# links; whatever those may include, it may include too. Dependencies point down: the host
# above the system above the platform, module/ at the top of the system.
cmake_minimum_required(VERSION 3.25)

set(HV_LAYERS
  "platform/base     :"
  "platform/registry : platform/base"
  "platform/crypt    : platform/registry"
  "platform/system   : platform/registry"
  "platform/com      : platform/system"
  "platform/ui       : platform/com"
  "platform/browser  : platform/ui"
  # Test support: a sandboxed world built from the platform.
  "testing           : platform/browser platform/crypt"
  # The system.
  "resources         : platform/browser platform/crypt"
  "database          : resources"
  "dialogs           : database"
  "exchange          : database"
  "browser           : dialogs"
  "toolbar           : browser"
  "module            : toolbar exchange"
  # Test support for the system's own data: its records and tables as the
  # tests write and read them, sandboxes with database objects.
  "testing/system    : database testing"
  # The programs around it.
  "host              : platform/browser platform/crypt"
  "e2e               : host module"
  # The benchmark runs in the tests' sandbox (testing/sandbox.h), which
  # needs no test framework.
  "bench             : module testing"
  "fuzz              : module")

# A unit's tests (the files below any tests/ folder in it) may include what
# the unit may, the test headers of the units they may include, the test
# support testing/, testing/system when the unit may include the database,
# and the units named here.
set(HV_TEST_LAYERS
  # The module loader serves a loaded module's menus, dialogs and boxes.
  "platform/com : platform/ui"
  # The default options file is checked against the system's own writer.
  "host         : module")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers.cmake: SOURCE_DIR is not set")
endif()

function(hv_parse_table table prefix)
  set(units)
  foreach(row IN LISTS ${table})
    if(NOT row MATCHES "^([a-z0-9_/]+) *:(.*)$")
      message(FATAL_ERROR "layer table row not understood: '${row}'")
    endif()
    set(unit ${CMAKE_MATCH_1})
    string(STRIP "${CMAKE_MATCH_2}" uses)
    separate_arguments(uses UNIX_COMMAND "${uses}")
    set(${prefix}${unit} ${uses} PARENT_SCOPE)
    list(APPEND units ${unit})
  endforeach()
  set(${prefix}units ${units} PARENT_SCOPE)
endfunction()
hv_parse_table(HV_LAYERS "uses_")
hv_parse_table(HV_TEST_LAYERS "test_uses_")

foreach(unit IN LISTS uses_units test_uses_units)
  foreach(used IN LISTS uses_${unit} test_uses_${unit})
    if(NOT used IN_LIST uses_units)
      message(FATAL_ERROR "layer table: ${unit} names '${used}', which is no unit")
    endif()
  endforeach()
endforeach()
foreach(unit IN LISTS test_uses_units)
  if(NOT unit IN_LIST uses_units)
    message(FATAL_ERROR "layer table of tests: '${unit}' is no unit")
  endif()
endforeach()

# below_<unit>: every unit the unit may include, direct or through others.
# A unit found below itself is a cycle.
function(hv_below unit path)
  if(DEFINED below_${unit})
    return()
  endif()
  set(result)
  foreach(used IN LISTS uses_${unit})
    if(used IN_LIST path OR used STREQUAL unit)
      message(FATAL_ERROR "layer table has a cycle: ${path};${unit};${used}")
    endif()
    hv_below(${used} "${path};${unit}")
    list(APPEND result ${used} ${below_${used}})
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(below_${unit} ${result} PARENT_SCOPE)
endfunction()
foreach(unit IN LISTS uses_units)
  hv_below(${unit} "")
endforeach()

function(hv_unit_of path out)
  if(path MATCHES "^(platform/[^/]+|testing/system)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  elseif(path MATCHES "^([^/]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Every source and header of the tree, build trees and hidden folders left out.
file(GLOB tops LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(files)
foreach(top IN LISTS tops)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${top} OR top MATCHES "^([.]|build)")
    continue()
  endif()
  if(BINARY_DIR)
    file(REAL_PATH ${SOURCE_DIR}/${top} top_path)
    file(REAL_PATH ${BINARY_DIR} binary_path)
    cmake_path(IS_PREFIX top_path ${binary_path} NORMALIZE inside)
    if(inside)
      continue()
    endif()
  endif()
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.hpp ${SOURCE_DIR}/${top}/*.inc
       ${SOURCE_DIR}/${top}/*.c ${SOURCE_DIR}/${top}/*.cc ${SOURCE_DIR}/${top}/*.cpp ${SOURCE_DIR}/${top}/*.in)
  list(APPEND files ${found})
endforeach()
list(SORT files)

set(faults)
set(checked 0)
foreach(file IN LISTS files)
  hv_unit_of(${file} unit)
  if(NOT unit IN_LIST uses_units)
    list(APPEND faults "${file}: its folder is in no layer")
    continue()
  endif()
  set(allowed ${unit} ${below_${unit}})
  set(is_test FALSE)
  if(file MATCHES "(^|/)tests/")
    set(is_test TRUE)
    foreach(extra IN LISTS test_uses_${unit})
      list(APPEND allowed ${extra} ${below_${extra}})
    endforeach()
    if(database IN_LIST allowed)
      list(APPEND allowed testing/system)
    endif()
    list(APPEND allowed testing)
  endif()

  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
      continue()
    endif()
    set(quoted ${CMAKE_MATCH_1})
    set(included ${CMAKE_MATCH_2})
    hv_unit_of(${included} target)
    if(NOT target IN_LIST uses_units)
      # <...> names a library outside the tree; "..." always names a file by
      # its path from the top of the tree.
      if(quoted STREQUAL "\"")
        list(APPEND faults "${file}: includes \"${included}\", which is not named by its path in the tree")
      endif()
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    if(NOT target IN_LIST allowed)
      list(APPEND faults "${file}: includes \"${included}\": ${unit} may not use ${target}")
    elseif(included MATCHES "(^|/)tests/" AND NOT is_test)
      list(APPEND faults "${file}: includes \"${included}\": only tests use test headers")
    endif()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${count} include(s) climb the layers:\n  ${text}")
endif()
list(LENGTH files file_count)
message(STATUS "${checked} includes of ${file_count} files keep to the layers")
