# Cross-builds the Windows programs (x86_64, 64-bit) with Debian's mingw-w64.
# The POSIX-threads compilers are the ones with std::thread.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DE2X_WIN_PREFIX=/var/cache/excel2xml-windows/mingw
#
# E2X_WIN_PREFIX is where the libraries built for Windows are installed
# (scripts/windows/build_libs.sh); Qt for Windows may sit beside them.
# Everything links statically, so excel2xml.exe needs only Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(E2X_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${E2X_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${E2X_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${E2X_MINGW_TRIPLET}-windres REQUIRED)

if(NOT DEFINED E2X_WIN_PREFIX AND DEFINED ENV{E2X_WIN_PREFIX})
  set(E2X_WIN_PREFIX "$ENV{E2X_WIN_PREFIX}")
endif()
set(E2X_WIN_PREFIX "${E2X_WIN_PREFIX}" CACHE PATH
    "Folder of the libraries built for Windows")
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES E2X_WIN_PREFIX)

# E2X_WIN_QT: where Qt for Windows is installed (scripts/windows/build_qt.sh).
if(NOT DEFINED E2X_WIN_QT AND DEFINED ENV{E2X_WIN_QT})
  set(E2X_WIN_QT "$ENV{E2X_WIN_QT}")
endif()
set(E2X_WIN_QT "${E2X_WIN_QT}" CACHE PATH "Folder of Qt built for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES E2X_WIN_QT)

set(CMAKE_FIND_ROOT_PATH /usr/${E2X_MINGW_TRIPLET})
foreach(prefix IN ITEMS "${E2X_WIN_QT}" "${E2X_WIN_PREFIX}")
  if(prefix)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${prefix}")
    list(PREPEND CMAKE_PREFIX_PATH "${prefix}")
  endif()
endforeach()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the Windows libraries' .pc files, with the libraries
# they need themselves (static linking).
if(E2X_WIN_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${E2X_WIN_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(PKG_CONFIG_ARGN --static)

# Static libraries: their headers must not ask for DLL imports.
set(CMAKE_C_FLAGS_INIT "-DXML_STATIC -DLIBXML_STATIC -DZIP_STATIC")
set(CMAKE_CXX_FLAGS_INIT "-DXML_STATIC -DLIBXML_STATIC -DZIP_STATIC")
set(CMAKE_PROJECT_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-static.cmake")
# The C and C++ run-times and winpthreads go into the program itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run under wine; they are listed when ctest runs, not at build time.
find_program(E2X_WINE NAMES wine64 wine)
if(E2X_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${E2X_WINE}")
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
