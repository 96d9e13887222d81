# Checks that the sources of one folder include nothing from the layers they must not reach,
# as a test: run with cmake -P and
#   -DFOLDER=<folder of sources>   every .h and .cpp file below it
#   -DFORBIDDEN=<prefixes>         include paths that may not appear, e.g. "dsp/,engine/"
# (prefixes separated by commas). Only the sources' own #include lines count: a layer reached
# through a header of an allowed layer is that layer's business.
foreach(variable FOLDER FORBIDDEN)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "CheckIncludes: ${variable} is not set")
    endif()
endforeach()

file(GLOB_RECURSE sources "${FOLDER}/*.h" "${FOLDER}/*.cpp")
if(NOT sources)
    message(FATAL_ERROR "CheckIncludes: no sources in ${FOLDER}")
endif()
string(REPLACE "," ";" forbidden "${FORBIDDEN}")
set(found "")
foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line ${includes})
        foreach(prefix ${forbidden})
            if(line MATCHES "\"${prefix}")
                list(APPEND found "${source}: ${line}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(found)
    list(JOIN found "\n  " report)
    message(FATAL_ERROR "includes from a layer this folder must not reach:\n  ${report}")
endif()
