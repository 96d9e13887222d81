# Plinkwell.dll, what Windows hosts load: the instrument, its entry point and the DLL's load
# notification, exported through plugin/windows/Plinkwell.def (VSTPluginMain and main,
# nothing else). The toolchain links the C and C++ runtimes in, so the DLL needs only
# system DLLs. Included by plugin/CMakeLists.txt on Windows.
add_library(Plinkwell MODULE
    ${CMAKE_CURRENT_SOURCE_DIR}/PluginEntry.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/windows/DllMain.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/windows/Plinkwell.def
    $<TARGET_OBJECTS:plinkwell_plugin_objects>)
target_link_libraries(Plinkwell PRIVATE ${instrument_dependencies})
if(PLINKWELL_WITH_EDITOR)
    # The entry point gives the editor the Win32 backend's window factory.
    target_sources(Plinkwell PRIVATE ${editor_layer_source})
    target_link_libraries(Plinkwell PRIVATE plinkwell_editor plinkwell_guikit_win32)
else()
    # Until the kit has a Win32 backend the DLL is the instrument without its editor.
    target_compile_definitions(Plinkwell PRIVATE PLINKWELL_INSTRUMENT_ONLY)
endif()
# The bitmaps are the DLL's resources 1 to 3 (resources/Plinkwell.rc comes with the lookup,
# which the kit's bitmaps by id call), with the editor or without it.
target_link_libraries(Plinkwell PRIVATE plinkwell_resources)
set_target_properties(Plinkwell PROPERTIES
    PREFIX ""
    SUFFIX ".dll"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set_property(TARGET Plinkwell APPEND PROPERTY LINK_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/windows/Plinkwell.def)

if(PLINKWELL_BUILD_TESTS)
    # The DLL exports exactly the two entry points and imports only system DLLs.
    add_test(NAME dll_exports_and_imports
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DDLL=$<TARGET_FILE:Plinkwell>
                -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/CheckDll.cmake)
endif()
