# cmake -DNM=nm -DSTRIP=strip -DFILE=program -P strip-keeping-symbols.cmake
# Writes program's symbol table to program.symbols (for the test that no C++
# runtime went in), then strips program.
execute_process(COMMAND "${NM}" "${FILE}" OUTPUT_FILE "${FILE}.symbols" RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "${NM} ${FILE} failed")
endif()
execute_process(COMMAND "${STRIP}" --strip-all --remove-section=.comment "${FILE}"
                RESULT_VARIABLE strip_result)
if(NOT strip_result EQUAL 0)
  message(FATAL_ERROR "${STRIP} ${FILE} failed")
endif()
