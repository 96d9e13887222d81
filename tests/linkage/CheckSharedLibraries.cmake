# Checks the shared libraries a built binary needs (its dynamic section's NEEDED entries),
# as a test: run with cmake -P and
#   -DOBJDUMP=<objdump> -DBINARY=<file>
#   -DFORBIDDEN=<names>   fails if the binary needs a library whose name contains one
#   -DREQUIRED=<names>    fails unless it needs one for each name
# (names separated by commas). The instrument's tests are checked against the drawing and
# window libraries this way, and the module with its editor is checked to need them, which
# shows that the check sees them when they are there.
foreach(variable OBJDUMP BINARY)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "CheckSharedLibraries: ${variable} is not set")
    endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${BINARY}
    OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${BINARY} failed: ${errors}")
endif()
string(REGEX MATCHALL "NEEDED +[^ \n]+" entries "${dump}")
set(needed "")
foreach(entry ${entries})
    string(REGEX REPLACE "NEEDED +" "" library "${entry}")
    list(APPEND needed ${library})
endforeach()
if(NOT needed)
    message(FATAL_ERROR "${BINARY} names no shared library at all: not a dynamic binary?")
endif()

string(REPLACE "," ";" forbidden "${FORBIDDEN}")
string(REPLACE "," ";" required "${REQUIRED}")
foreach(name ${forbidden})
    foreach(library ${needed})
        string(FIND "${library}" "${name}" at)
        if(NOT at EQUAL -1)
            message(FATAL_ERROR "${BINARY} needs ${library} (needs: ${needed})")
        endif()
    endforeach()
endforeach()
foreach(name ${required})
    set(found FALSE)
    foreach(library ${needed})
        string(FIND "${library}" "${name}" at)
        if(NOT at EQUAL -1)
            set(found TRUE)
        endif()
    endforeach()
    if(NOT found)
        message(FATAL_ERROR "${BINARY} does not need a library named like ${name} "
                            "(needs: ${needed})")
    endif()
endforeach()
message(STATUS "${BINARY} needs: ${needed}")
