# Runs excel2xml on a copy of the sample workbook whose name is Chinese
# (outside Windows' ANSI code page) and checks it writes the same bytes as
# for the sample itself.
#   cmake -DEXCEL2XML=... [-DEMULATOR=...] -DSAMPLE=... -DWORK=... -P this
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/名单")
file(COPY_FILE "${SAMPLE}" "${WORK}/名单/名单.xls")
foreach(run sample named)
  if(run STREQUAL "sample")
    set(input "${SAMPLE}")
    set(output "${WORK}/sample.xml")
  else()
    set(input "${WORK}/名单/名单.xls")
    set(output "${WORK}/名单/结果.xml")
  endif()
  execute_process(COMMAND ${EMULATOR} "${EXCEL2XML}" --current-year=2026
                          -o "${output}" "${input}"
                  RESULT_VARIABLE code ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "excel2xml ${input}: exit ${code}: ${err}")
  endif()
endforeach()
file(READ "${WORK}/sample.xml" expected HEX)
file(READ "${WORK}/名单/结果.xml" got HEX)
if(NOT expected STREQUAL got)
  message(FATAL_ERROR "名单.xls gave other bytes than the sample")
endif()

# The marked workbook and the template under Chinese names, in a Chinese
# folder, with no temporary file left beside them.
execute_process(COMMAND ${EMULATOR} "${EXCEL2XML}" --current-year=2026
                        --marked "${WORK}/名单/名单.problems.xlsx"
                        "${WORK}/名单/名单.xls"
                RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT EXISTS "${WORK}/名单/名单.problems.xlsx")
  message(FATAL_ERROR "excel2xml --marked: exit ${code}: ${err}")
endif()
# Read back, the marked copy of the sample converts to the same bytes.
execute_process(COMMAND ${EMULATOR} "${EXCEL2XML}" --current-year=2026
                        -o "${WORK}/名单/标注.xml" "${WORK}/名单/名单.problems.xlsx"
                RESULT_VARIABLE code ERROR_VARIABLE err)
file(READ "${WORK}/名单/标注.xml" back HEX)
if(NOT code EQUAL 0 OR NOT expected STREQUAL back)
  message(FATAL_ERROR "the marked copy read back: exit ${code}: ${err}")
endif()
execute_process(COMMAND ${EMULATOR} "${EXCEL2XML}"
                        --template "${WORK}/名单/模板.xlsx"
                RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT EXISTS "${WORK}/名单/模板.xlsx")
  message(FATAL_ERROR "excel2xml --template: exit ${code}: ${err}")
endif()
file(GLOB left "${WORK}/名单/*.tmp")
if(left)
  message(FATAL_ERROR "temporary files left: ${left}")
endif()
