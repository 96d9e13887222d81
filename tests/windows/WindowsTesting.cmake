# Test support for the Windows cross-builds: GoogleTest compiled from the sources Debian's
# libgtest-dev ships (there is no mingw build of it), a private wine prefix that every test
# runs in, and the environment the test programs see under wine. Included by
# tests/CMakeLists.txt when cross-building for Windows.

set(PLINKWELL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (libgtest-dev)")
if(NOT EXISTS ${PLINKWELL_GTEST_SOURCE}/googletest/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${PLINKWELL_GTEST_SOURCE}: install libgtest-dev")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${PLINKWELL_GTEST_SOURCE}/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest's own code is not held to our warnings.
foreach(target gtest gtest_main)
    target_compile_options(${target} PRIVATE -w)
endforeach()

# Our test main for Windows: GoogleTest's, plus a report of any fault that would otherwise
# end the program silently (a crash inside the DLL names its code, address and module).
add_library(plinkwell_windows_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/TestMain.cpp)
target_link_libraries(plinkwell_windows_test_main PUBLIC gtest plinkwell_options)
set(PLINKWELL_GTEST_MAIN plinkwell_windows_test_main)

if(NOT PLINKWELL_WINE)
    message(WARNING "wine not found: the Windows tests are built but cannot run")
endif()

# One wine prefix per build folder, made (or brought up to date) once per ctest run by the
# fixture below; a 32-bit prefix for the 32-bit build. No Mono or Gecko installers run: the
# two DLLs that would ask for them are disabled.
set(PLINKWELL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(PLINKWELL_WINE_ARCH win32)
else()
    set(PLINKWELL_WINE_ARCH win64)
endif()
set(PLINKWELL_WINE_ENVIRONMENT
    "WINEPREFIX=${PLINKWELL_WINE_PREFIX}"
    "WINEARCH=${PLINKWELL_WINE_ARCH}"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml=")
find_program(PLINKWELL_WINEBOOT NAMES wineboot)
find_program(PLINKWELL_WINESERVER NAMES wineserver PATHS /usr/lib/wine)
add_test(NAME wine_prefix
    COMMAND ${CMAKE_COMMAND} -E env ${PLINKWELL_WINE_ENVIRONMENT}
            sh -c "\"$0\" --init && \"$1\" -w" ${PLINKWELL_WINEBOOT} ${PLINKWELL_WINESERVER})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix)

# Paths handed to programs under wine: wine's drive Z: is the Linux root.
function(plinkwell_wine_path out path)
    string(REPLACE "/" "\\" windows_path "${path}")
    set(${out} "Z:${windows_path}" PARENT_SCOPE)
endfunction()
plinkwell_wine_path(PLINKWELL_DLL_FOR_WINE ${CMAKE_BINARY_DIR}/Plinkwell.dll)

# Runs one test program under wine as one test (starting wine costs about a second, far more
# than a test case, so cases are not registered one by one), split into `shards` parts that
# ctest can run side by side.
function(plinkwell_windows_test name shards)
    math(EXPR last "${shards} - 1")
    foreach(shard RANGE 0 ${last})
        set(test_name ${name})
        if(shards GREATER 1)
            set(test_name ${name}_${shard})
        endif()
        add_test(NAME ${test_name} COMMAND ${name} --gtest_brief=1)
        set_tests_properties(${test_name} PROPERTIES
            FIXTURES_REQUIRED wine_prefix
            ENVIRONMENT "${PLINKWELL_WINE_ENVIRONMENT};PLINKWELL_LIBRARY=${PLINKWELL_DLL_FOR_WINE};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
    endforeach()
endfunction()

# The fault report itself: a program that makes the DLL fault must end with a report that
# names the fault and an address inside the DLL (the window tests add a fault inside the
# DLL's window procedure). The report's start: an access violation inside Plinkwell.dll,
# followed by the address it touched.
set(PLINKWELL_DLL_FAULT_REPORT
    "exception 0xc0000005 at address 0x[0-9a-fA-F]+ \\([^)]*Plinkwell\\.dll\\+0x[0-9a-f]+\\), (reading|writing) 0x")
function(plinkwell_windows_fault_report_test)
    add_executable(fault_report_probe ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/FaultReportProbe.cpp)
    target_link_libraries(fault_report_probe PRIVATE plinkwell_hosting gtest
        plinkwell_windows_test_main)
    add_dependencies(fault_report_probe Plinkwell)
    add_test(NAME dll_fault_is_reported_with_its_address
        COMMAND fault_report_probe --gtest_filter=FaultReport.AFaultInsideTheDll*)
    set_tests_properties(dll_fault_is_reported_with_its_address PROPERTIES
        FIXTURES_REQUIRED wine_prefix
        ENVIRONMENT "${PLINKWELL_WINE_ENVIRONMENT};PLINKWELL_LIBRARY=${PLINKWELL_DLL_FOR_WINE}"
        PASS_REGULAR_EXPRESSION "${PLINKWELL_DLL_FAULT_REPORT}10")
endfunction()

# The DLL under wine tells a host exactly what the Linux module tells it: identity, pins,
# programs, values, display texts over a grid and chunks (tools/host_report), compared
# byte for byte with the report of the Linux release build in PLINKWELL_LINUX_BUILD (the
# test is skipped when that build is missing).
set(PLINKWELL_LINUX_BUILD ${PROJECT_SOURCE_DIR}/build/release CACHE PATH
    "The Linux build whose module the Windows DLL is compared with")
function(plinkwell_windows_report_comparison_test)
    add_test(NAME dll_reports_what_the_linux_module_reports
        COMMAND sh ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CompareHostReports.sh ${PLINKWELL_WINE}
                $<TARGET_FILE:plinkwell-host-report> ${PLINKWELL_DLL_FOR_WINE}
                ${PLINKWELL_LINUX_BUILD}/tools/host_report/plinkwell-host-report
                ${PLINKWELL_LINUX_BUILD}/Plinkwell.so ${CMAKE_BINARY_DIR}/host-reports
                $<BOOL:${PLINKWELL_WITH_EDITOR}>)
    set_tests_properties(dll_reports_what_the_linux_module_reports PROPERTIES
        FIXTURES_REQUIRED wine_prefix
        ENVIRONMENT "${PLINKWELL_WINE_ENVIRONMENT}"
        SKIP_RETURN_CODE 77)
endfunction()

# The bitmaps as this build's own resources (tests/windows/BitmapResourceTest.cpp).
function(plinkwell_windows_resources_test)
    add_executable(windows_resources_tests ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BitmapResourceTest.cpp)
    target_link_libraries(windows_resources_tests PRIVATE plinkwell_resources gtest
        plinkwell_windows_test_main)
    plinkwell_wine_path(resources_folder ${PROJECT_SOURCE_DIR}/resources)
    string(REPLACE "\\" "\\\\" resources_folder_literal "${resources_folder}")
    target_compile_definitions(windows_resources_tests PRIVATE
        "PLINKWELL_RESOURCES_FOLDER=\"${resources_folder_literal}\"")
    add_dependencies(windows_resources_tests Plinkwell)
    plinkwell_windows_test(windows_resources_tests 1)
endfunction()

# The DLL draws with its own bitmaps even in a host that has a bitmap of the same id
# (tests/windows/DllOwnBitmapsTest.cpp).
function(plinkwell_windows_dll_own_bitmaps_test)
    add_executable(dll_own_bitmaps_tests ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/DllOwnBitmapsTest.cpp
        ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/DecoyBitmaps.rc)
    target_link_libraries(dll_own_bitmaps_tests PRIVATE plinkwell_hosting gtest
        plinkwell_windows_test_main)
    add_dependencies(dll_own_bitmaps_tests Plinkwell)
    plinkwell_windows_test(dll_own_bitmaps_tests 1)
endfunction()
