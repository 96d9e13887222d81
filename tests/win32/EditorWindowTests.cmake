# The editor's Win32 window under wine (included by tests/CMakeLists.txt in the Windows
# cross-builds): a Windows test program that loads Plinkwell.dll, opens its editor in a
# window of its own and drives it with synthetic input, run in an Xvfb and a wine prefix of
# its own (run-in-display.sh says why). It compares the window with the editor drawn headless in the
# same process and, outside the text, with the Linux build's headless picture, which the
# Linux build's editor_snapshot writes first (scripts/test.sh builds Linux before Windows).
add_executable(win32_tests
    ${CMAKE_CURRENT_LIST_DIR}/EditorWindowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Win32TestSupport.cpp)
# The Windows test main (tests/windows/TestMain.cpp) reports a fault inside the DLL's window
# procedure with its address, as in every Windows test program.
target_link_libraries(win32_tests PRIVATE plinkwell_hosting plinkwell_plugin_with_editor
    plinkwell_guikit_headless plinkwell_test_support gtest plinkwell_windows_test_main user32 gdi32 shell32)
add_dependencies(win32_tests Plinkwell)

set(PLINKWELL_LINUX_SNAPSHOT_TOOL ${PROJECT_SOURCE_DIR}/build/release/tools/editor_snapshot
    CACHE FILEPATH "The Linux build's editor_snapshot, which draws the reference picture")
set(linux_snapshot ${CMAKE_BINARY_DIR}/linux-editor-snapshot.bmp)
add_test(NAME linux_editor_snapshot
    COMMAND ${PLINKWELL_LINUX_SNAPSHOT_TOOL} ${linux_snapshot})
set_tests_properties(linux_editor_snapshot PROPERTIES FIXTURES_SETUP linux_editor_snapshot)

plinkwell_wine_path(linux_snapshot_for_wine ${linux_snapshot})

# A Windows program in an X server of its own and the window tests' own prefix (which the
# script puts in place of the shared one that PLINKWELL_WINE_ENVIRONMENT names).
find_program(PLINKWELL_XVFB_RUN NAMES xvfb-run)
set(window_test_command ${PLINKWELL_XVFB_RUN} -a -s "-screen 0 1280x1024x24 -nolisten tcp"
    sh ${CMAKE_CURRENT_LIST_DIR}/run-in-display.sh ${CMAKE_BINARY_DIR}/wine-prefix-display
    ${PLINKWELL_WINE} ${PLINKWELL_WINESERVER})
add_test(NAME win32_tests COMMAND ${window_test_command} $<TARGET_FILE:win32_tests> --gtest_brief=1)
# A passing run takes about ten seconds (half a minute when the prefix is new); a hang (a
# window that waits for input) fails.
set_tests_properties(win32_tests PROPERTIES
    TIMEOUT 180
    FIXTURES_REQUIRED linux_editor_snapshot
    RESOURCE_LOCK wine_display_prefix
    ENVIRONMENT "${PLINKWELL_WINE_ENVIRONMENT};PLINKWELL_LIBRARY=${PLINKWELL_DLL_FOR_WINE};PLINKWELL_LINUX_SNAPSHOT=${linux_snapshot_for_wine}")

# A fault inside the DLL's window procedure (called back from the host's own message
# dispatch) fails the run with its address too (tests/windows/FaultReportProbe.cpp). It
# needs a window, so it runs in the same X server set-up and prefix, one after the other.
add_test(NAME dll_window_fault_is_reported_with_its_address
    COMMAND ${window_test_command} $<TARGET_FILE:fault_report_probe>
            --gtest_filter=FaultReport.AFaultInTheEditorsWindowProcedure*)
set_tests_properties(dll_window_fault_is_reported_with_its_address PROPERTIES
    TIMEOUT 180
    RESOURCE_LOCK wine_display_prefix
    ENVIRONMENT "${PLINKWELL_WINE_ENVIRONMENT};PLINKWELL_LIBRARY=${PLINKWELL_DLL_FOR_WINE}"
    PASS_REGULAR_EXPRESSION "${PLINKWELL_DLL_FAULT_REPORT}")
