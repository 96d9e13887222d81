# Cross-build for 32-bit Windows with Debian's mingw-w64 (i686-w64-mingw32), the target
# hosts load Plinkwell.dll on. Used by the windows-x86 preset.
set(PLINKWELL_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
