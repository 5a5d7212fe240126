# Cross-building the door and its tools for 64-bit Windows with Debian's
# MinGW-w64 (the POSIX-threads flavour, which C++ threads need). Every
# program is linked statically: the executables need no DLL beyond Windows'
# own. scripts/build-windows.sh passes TARNWICK_WINDOWS_PREFIX, the folder
# holding the third-party libraries it built for Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_tw_triplet x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${_tw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_tw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_tw_triplet}-windres)
set(CMAKE_AR ${_tw_triplet}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_tw_triplet}-ranlib CACHE FILEPATH "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Look for libraries and headers only among Windows ones: MinGW's own and
# those in the prefix; programs (the compilers, pkg-config) on this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_tw_triplet})
if(DEFINED TARNWICK_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${TARNWICK_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the .pc files of Windows libraries, and asks for the
# static forms (Libs.private too).
if(DEFINED TARNWICK_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${TARNWICK_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${_tw_triplet}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(PKG_CONFIG_ARGN --static)

# Tests and test discovery run the Windows programs under Wine.
if(DEFINED TARNWICK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNWICK_WINE})
endif()
