# Checks the release program with hardening-check; with MAKE, first builds it as the release
# preset does, else takes the build that is there (CI's own release build).
# cmake [-DMAKE=ON -DSOURCE=<source dir>] -DBUILD=<build dir> -DCHECK=<hardening-check> -P CheckHardening.cmake
if(MAKE)
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G Ninja
                            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDRIX_TESTS=OFF -DQUENDRIX_BENCH=OFF
                    RESULT_VARIABLE result OUTPUT_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "configuring the release build failed: ${result}")
    endif()
    # Few jobs: the rest of the suite runs beside it.
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target quendrix -j 4
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "building the release program failed: ${result}\n${output}")
    endif()
endif()
# Stack clash protection leaves no mark the checker can always find, so it may say
# "unknown"; every other line must say yes, but for control flow protection: the linker
# marks a program only when every object has the mark, and Debian 12's C start files have
# none. So that line is checked on the program's own objects instead.
execute_process(COMMAND ${CHECK} ${BUILD}/app/quendrix RESULT_VARIABLE result OUTPUT_VARIABLE report)
message(STATUS "${report}")
string(REGEX MATCHALL "\n [^:\n]+: (no|unknown)[^\n]*" bad "${report}")
list(FILTER bad EXCLUDE REGEX "Stack clash protection: unknown")
list(FILTER bad EXCLUDE REGEX "Control flow integrity: no")
if(bad)
    message(FATAL_ERROR "the release program is not hardened:${bad}")
endif()
file(GLOB_RECURSE objects ${BUILD}/app/*.o ${BUILD}/platform/*.o)
list(LENGTH objects count)
if(count EQUAL 0)
    message(FATAL_ERROR "no objects of the program found under ${BUILD}")
endif()
foreach(object IN LISTS objects)
    execute_process(COMMAND readelf -n ${object} OUTPUT_VARIABLE notes)
    if(NOT notes MATCHES "x86 feature: IBT, SHSTK")
        message(FATAL_ERROR "${object} is not built with control flow protection")
    endif()
endforeach()
