# Reads the names of a driver's table `const NamedTest kTests[] = {{"name", Fn}, ...};` from its
# source into `out`, so that a row added there becomes a ctest entry with no second edit; the
# build configures again whenever that source changes.
function(e2e_named_tests out source)
  file(READ "${source}" text)
  string(FIND "${text}" "NamedTest kTests[] = {" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${source}: no table `const NamedTest kTests[] = {...};`")
  endif()
  string(SUBSTRING "${text}" ${start} -1 text)
  string(FIND "${text}" "};" end)
  string(SUBSTRING "${text}" 0 ${end} table)
  string(REGEX MATCHALL "{[ \t\r\n]*\"[^\"]*\"" rows "${table}")
  set(names "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^{[ \t\r\n]*\"([^\"]*)\"$" "\\1" name "${row}")
    if(NOT name MATCHES "^[a-z0-9][a-z0-9-]*$")
      message(FATAL_ERROR "${source}: test name \"${name}\" is not lower-case letters, digits and dashes")
    endif()
    if(name IN_LIST names)
      message(FATAL_ERROR "${source}: test name \"${name}\" twice in the table")
    endif()
    list(APPEND names "${name}")
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${source}: the table of named tests is empty")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# One ctest entry <prefix>-<name> per row of the driver's table in `source`: `<driver> <name>
# <build>/artifacts` under Wine, one at a time (they share the display and the pointer).
function(e2e_add_named_tests prefix driver source timeout)
  e2e_named_tests(names "${source}")
  foreach(test IN LISTS names)
    add_test(NAME ${prefix}-${test} COMMAND ${driver} ${test} ${CMAKE_BINARY_DIR}/artifacts)
    set_tests_properties(${prefix}-${test} PROPERTIES
      FIXTURES_REQUIRED wine
      ENVIRONMENT "WINEPREFIX=${VELTRANE_WINEPREFIX}"
      RUN_SERIAL TRUE
      TIMEOUT ${timeout})
  endforeach()
endfunction()

# The named tests of a driver once more with Windows speaking Traditional Chinese: <prefix>-zh-<name>
# in the Chinese prefix, the driver told to expect Chinese (it fails when Wine gives another language).
function(e2e_add_chinese_tests prefix driver timeout)
  foreach(test IN LISTS ARGN)
    add_test(NAME ${prefix}-zh-${test} COMMAND ${driver} ${test} ${CMAKE_BINARY_DIR}/artifacts-zh)
    set_tests_properties(${prefix}-zh-${test} PROPERTIES
      FIXTURES_REQUIRED wine-zh
      ENVIRONMENT "WINEPREFIX=${VELTRANE_WINEPREFIX_ZH};LC_ALL=${VELTRANE_CHINESE_LOCALE};VELTRANE_TEST_LANGUAGE=zh"
      RUN_SERIAL TRUE
      TIMEOUT ${timeout})
  endforeach()
endfunction()
