# Checks a built Plinkwell.dll with objdump -p: its export table holds exactly
# VSTPluginMain and main (undecorated, at one address), and every DLL it imports from is
# part of Windows itself, so the C and C++ runtimes are really linked in.
#   cmake -DOBJDUMP=<objdump> -DDLL=<Plinkwell.dll> -P CheckDll.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "objdump -p ${DLL} failed")
endif()

# Exports: the lines after "[Ordinal/Name Pointer] Table" read "[   0] name"; the export
# address table above them has one "[   0] +base[   1] 14b0 Export RVA" line per entry.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]*\\[[ 0-9]+\\][^\n]*\n)*)"
       table "${dump}")
string(REPLACE "\n" ";" table_lines "${CMAKE_MATCH_1}")
set(names "")
foreach(line IN LISTS table_lines)
    if(line MATCHES "^[ \t]*\\[[ 0-9]+\\][ \t]+([^ \t]+)")
        list(APPEND names "${CMAKE_MATCH_1}")
    endif()
endforeach()
list(SORT names)
if(NOT names STREQUAL "VSTPluginMain;main")
    message(FATAL_ERROR "exports are '${names}', expected exactly VSTPluginMain and main")
endif()
string(REGEX MATCHALL "[0-9a-fA-F]+ Export RVA" addresses "${dump}")
list(REMOVE_DUPLICATES addresses)
list(LENGTH addresses address_count)
if(NOT address_count EQUAL 1)
    message(FATAL_ERROR "the two exports lead to different addresses: ${addresses}")
endif()

# Imports: one "DLL Name: x" line per imported DLL.
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "DLL Name: " "")
list(TRANSFORM imports STRIP)
list(TRANSFORM imports TOLOWER)
set(system_dlls kernel32.dll user32.dll gdi32.dll shell32.dll ole32.dll msimg32.dll
    advapi32.dll msvcrt.dll ucrtbase.dll)
foreach(dll IN LISTS imports)
    if(NOT dll IN_LIST system_dlls AND NOT dll MATCHES "^api-ms-win-")
        message(FATAL_ERROR "imports from ${dll}, which is no system DLL (imports: ${imports})")
    endif()
endforeach()
message(STATUS "exports: ${names}; imports: ${imports}")
