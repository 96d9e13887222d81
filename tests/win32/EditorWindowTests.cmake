# The editor's Win32 window under wine (included by tests/CMakeLists.txt in the Windows
# cross-builds): a Windows test program that loads Plinkwell.dll, opens its editor in a
# window of its own and drives it with synthetic input, run in an Xvfb and a wine prefix of
# its own (run-in-display.sh says why). It compares the window with the editor drawn headless in the
# same process and, outside the text, with the Linux build's headless picture, which the
# Linux build's editor_snapshot writes first (scripts/test.sh builds Linux before Windows).
add_executable(win32_tests
    ${CMAKE_CURRENT_LIST_DIR}/EditorWindowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Win32TestSupport.cpp)
if(NOT DEFINED PLINKWELL_GTEST_MAIN)
    set(PLINKWELL_GTEST_MAIN GTest::gtest_main)
endif()
target_link_libraries(win32_tests PRIVATE plinkwell_hosting plinkwell_plugin_with_editor
    GTest::gtest ${PLINKWELL_GTEST_MAIN} user32 gdi32 shell32)
add_dependencies(win32_tests Plinkwell)

set(PLINKWELL_LINUX_SNAPSHOT_TOOL ${PROJECT_SOURCE_DIR}/build/release/tools/editor_snapshot
    CACHE FILEPATH "The Linux build's editor_snapshot, which draws the reference picture")
set(linux_snapshot ${CMAKE_BINARY_DIR}/linux-editor-snapshot.bmp)
add_test(NAME linux_editor_snapshot
    COMMAND ${PLINKWELL_LINUX_SNAPSHOT_TOOL} ${linux_snapshot})
set_tests_properties(linux_editor_snapshot PROPERTIES FIXTURES_SETUP linux_editor_snapshot)

# Paths handed to the program: wine's drive Z: is the Linux root.
function(plinkwell_path_for_wine out path)
    string(REPLACE "/" "\\" windows_path "${path}")
    set(${out} "Z:${windows_path}" PARENT_SCOPE)
endfunction()
plinkwell_path_for_wine(linux_snapshot_for_wine ${linux_snapshot})
plinkwell_path_for_wine(dll_for_wine ${CMAKE_BINARY_DIR}/Plinkwell.dll)

find_program(PLINKWELL_XVFB_RUN NAMES xvfb-run)
find_program(PLINKWELL_WINE_PROGRAM NAMES wine)
find_program(PLINKWELL_WINESERVER_PROGRAM NAMES wineserver PATHS /usr/lib/wine)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(window_wine_arch win32)
else()
    set(window_wine_arch win64)
endif()
add_test(NAME win32_tests
    COMMAND ${PLINKWELL_XVFB_RUN} -a -s "-screen 0 1280x1024x24 -nolisten tcp"
            sh ${CMAKE_CURRENT_LIST_DIR}/run-in-display.sh ${CMAKE_BINARY_DIR}/wine-prefix-display
            ${PLINKWELL_WINE_PROGRAM} ${PLINKWELL_WINESERVER_PROGRAM}
            $<TARGET_FILE:win32_tests> --gtest_brief=1)
# A passing run takes about ten seconds (half a minute when the prefix is new); a hang (a
# window that waits for input) fails.
set_tests_properties(win32_tests PROPERTIES
    TIMEOUT 180
    FIXTURES_REQUIRED linux_editor_snapshot
    ENVIRONMENT "WINEARCH=${window_wine_arch};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;PLINKWELL_LIBRARY=${dll_for_wine};PLINKWELL_LINUX_SNAPSHOT=${linux_snapshot_for_wine}")
