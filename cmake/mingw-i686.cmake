# Cross build of the Windows console programs with Debian's mingw-w64
# (i686-w64-mingw32). The programs link statically, so each .exe runs on a
# bare Windows with nothing else installed. The POSIX thread model gives
# the C++ library the std::mutex that GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_STRIP i686-w64-mingw32-strip)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# CTest runs the Win32 layer's tests on Wine's 32-bit loader, from Debian's
# wine32:i386; scripts/test-windows installs it and gives it a prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine)
