# Fails unless the library's dynamic symbols (Linux) or its export table (Windows) name exactly
# CRVA_Create, CRVA_Command and CRVA_Delete.
execute_process(COMMAND ${LISTING} ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not list the symbols of ${LIBRARY}")
endif()

set(names "")
string(REPLACE "\n" ";" lines "${listing}")
if(LIBRARY MATCHES "\\.dll$")
  # The rows of the export table: "[   0] +base[   1]  0000 CRVA_Command".
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*\\[[ 0-9]+\\][^\\]]*\\][ \t]+[0-9a-fA-F]+[ \t]+([A-Za-z_][A-Za-z0-9_@]*)")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
else()
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
endif()

list(SORT names)
set(expected CRVA_Command CRVA_Create CRVA_Delete)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exports: '${names}', expected '${expected}'")
endif()
