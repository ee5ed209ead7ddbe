# Checks the built module: it defines no dynamic symbol but its entry points,
# so it carries nothing of the platform, and it needs the shared platform,
# so that it meets the program's.
#   cmake -DMODULE=... -DNM=... -DREADELF=... -DPLATFORM=libplatform.so -P check_exports.cmake
set(entry_points DllMain DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer)

execute_process(COMMAND ${NM} -D --defined-only --format=posix ${MODULE}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot list the symbols of ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(extra)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE " .*" "" name "${line}")
  list(FIND entry_points "${name}" found)
  if(found EQUAL -1)
    list(APPEND extra "${name}")
  endif()
endforeach()
if(extra)
  list(LENGTH extra count)
  list(SUBLIST extra 0 20 shown)
  message(FATAL_ERROR "${MODULE} defines ${count} symbols beside its entry points, among them: ${shown}")
endif()

execute_process(COMMAND ${READELF} -d ${MODULE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT dynamic MATCHES "NEEDED[^\n]*\\[${PLATFORM}\\]")
  message(FATAL_ERROR "${MODULE} does not use the shared platform ${PLATFORM}")
endif()
