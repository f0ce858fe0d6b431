# Read after each project() of a build with mingw-w64-x86_64.cmake: only
# static libraries are found (Windows' platform file would prefer .dll.a).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
