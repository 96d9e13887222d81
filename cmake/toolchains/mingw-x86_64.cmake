# Cross-build for 64-bit Windows with Debian's mingw-w64 (x86_64-w64-mingw32): the same
# sources as the 32-bit build. Used by the windows-x64 preset.
set(PLINKWELL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
