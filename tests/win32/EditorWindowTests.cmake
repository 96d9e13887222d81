# The editor's Win32 window under wine (included by tests/CMakeLists.txt in the Windows
# cross-builds): a Windows test program that loads Plinkwell.dll, opens its editor in a
# window of its own and drives it with synthetic input, run in an Xvfb of its own (wine
# draws its windows there). It compares the window with the editor drawn headless in the
# same process and, outside the text, with the Linux build's headless picture, which the
# Linux build's editor_snapshot writes first (scripts/test.sh builds Linux before Windows).
add_executable(win32_tests
    ${CMAKE_CURRENT_LIST_DIR}/EditorWindowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Win32TestSupport.cpp)
target_link_libraries(win32_tests PRIVATE plinkwell_hosting plinkwell_plugin_with_editor
    GTest::gtest GTest::gtest_main user32 gdi32 shell32)
add_dependencies(win32_tests Plinkwell)

set(PLINKWELL_LINUX_SNAPSHOT_TOOL ${PROJECT_SOURCE_DIR}/build/release/tools/editor_snapshot
    CACHE FILEPATH "The Linux build's editor_snapshot, which draws the reference picture")
set(linux_snapshot ${CMAKE_BINARY_DIR}/linux-editor-snapshot.bmp)
add_test(NAME linux_editor_snapshot
    COMMAND ${PLINKWELL_LINUX_SNAPSHOT_TOOL} ${linux_snapshot})
set_tests_properties(linux_editor_snapshot PROPERTIES FIXTURES_SETUP linux_editor_snapshot)
plinkwell_wine_path(linux_snapshot_for_wine ${linux_snapshot})

find_program(PLINKWELL_XVFB_RUN NAMES xvfb-run)
add_test(NAME win32_tests
    COMMAND ${PLINKWELL_XVFB_RUN} -a -s "-screen 0 1280x1024x24 -nolisten tcp"
            ${PLINKWELL_WINE} $<TARGET_FILE:win32_tests> --gtest_brief=1)
# A passing run takes about ten seconds; a hang (a window that waits for input) fails.
set_tests_properties(win32_tests PROPERTIES
    TIMEOUT 120
    FIXTURES_REQUIRED "wine_prefix;linux_editor_snapshot"
    ENVIRONMENT "${PLINKWELL_WINE_ENVIRONMENT};PLINKWELL_LIBRARY=${PLINKWELL_DLL_FOR_WINE};PLINKWELL_LINUX_SNAPSHOT=${linux_snapshot_for_wine}")
