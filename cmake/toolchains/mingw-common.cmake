# What both Windows cross-builds share; the including file sets PLINKWELL_MINGW_TRIPLET and
# CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)

# Debian ships each compiler in two threading flavours; the "posix" one has std::thread and
# std::mutex, which the kit's window code uses.
find_program(CMAKE_C_COMPILER NAMES ${PLINKWELL_MINGW_TRIPLET}-gcc-posix ${PLINKWELL_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${PLINKWELL_MINGW_TRIPLET}-g++-posix ${PLINKWELL_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${PLINKWELL_MINGW_TRIPLET}-windres REQUIRED)
set(CMAKE_OBJDUMP ${PLINKWELL_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${PLINKWELL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes (libgcc, libstdc++, winpthread) are linked into every program and
# the DLL, so they need nothing but system DLLs on the machine they run on.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The tests run the programs under wine.
find_program(PLINKWELL_WINE NAMES wine)
if(PLINKWELL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PLINKWELL_WINE})
endif()
