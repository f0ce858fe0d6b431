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
