# Cross build for 64-bit Windows with mingw-w64, run under Wine.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The -posix compilers, because GoogleTest needs the posix thread model.
# Everything is linked statically (libgcc, libstdc++, winpthread), so an .exe
# needs no DLL beside it. Test programs run through tests/harness/wine_run.sh, with a
# Wine prefix of their own under the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZEMT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZEMT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEMT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEMT_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZEMT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# One prefix for everything the build runs under Wine; tests that use it
# hold the resource lock zemt_wine_prefix, since each run ends its server.
set(ZEMT_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
get_filename_component(ZEMT_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../tests/harness/wine_run.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEMT_WINE_RUN} ${ZEMT_WINE_PREFIX})
