# Runs discheck.exe under Wine on a disc and one profile (both given as Windows paths) and checks
# its exit status and that each expected text stands in its report.
# -DRUNNER=<wine-run.sh> -DEXE=<discheck.exe> -DDISC=<Z:\...> -DPROFILE=<Z:\...> -DSTATUS=<n>
# -DEXPECT=<text>[;<text>...]
execute_process(COMMAND bash ${RUNNER} ${EXE} --disc ${DISC} --profile ${PROFILE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT status STREQUAL STATUS)
    message(FATAL_ERROR "discheck.exe ended with ${status}, expected ${STATUS}\n${err}")
endif()
foreach(text IN LISTS EXPECT)
    string(FIND "${out}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the report lacks: ${text}")
    endif()
endforeach()
