# Cross build for 64-bit Windows with mingw-w64. Executables are linked
# statically so that they run under wine (and on Windows) without the mingw
# runtime DLLs; CTest runs them through the wine wrapper of the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: googletest needs std::mutex, which the win32 model
# of Debian's mingw-w64 lacks. -static links winpthreads in as well.
set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The prefix belongs to the build tree, never to the user's ~/.wine.
get_filename_component(kovdan_wine_wrapper
                       "${CMAKE_CURRENT_LIST_DIR}/../tests/e2e/wine/run-under-wine" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${kovdan_wine_wrapper};${CMAKE_BINARY_DIR}/wine-prefix")
