# Writes the current time (seconds since 1970, UTC) into the ".lanterna_link_time"
# section of EXE, keeping the section's size. Run after each link.
#   cmake -DEXE=<file> -DOBJCOPY=<objcopy> -P record_link_time.cmake
string(TIMESTAMP now "%s" UTC)
set(work "${EXE}.link_time")
execute_process(COMMAND ${OBJCOPY} --dump-section .lanterna_link_time=${work} ${EXE}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "record_link_time: ${EXE} has no link-time section: ${err}")
endif()
file(SIZE ${work} size)
string(LENGTH "${now}" len)
math(EXPR pad "${size} - ${len}")
string(REPEAT " " ${pad} spaces)
file(WRITE ${work} "${now}${spaces}")
execute_process(COMMAND ${OBJCOPY} --update-section .lanterna_link_time=${work} ${EXE}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
file(REMOVE ${work})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "record_link_time: cannot stamp ${EXE}: ${err}")
endif()
