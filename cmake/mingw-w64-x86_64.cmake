# Cross-compiles for 64-bit Windows with Debian's mingw-w64 compilers. The posix thread
# model is used (the win32 one has no std::thread), every program is linked statically
# (no compiler runtime or library DLL has to travel with it), and the programs the build
# runs itself (tests, build-time generators) run under wine.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The Windows builds of the libraries come from scripts/setup-windows, installed into
# WIN_DEPS_PREFIX (the cache variable or the environment variable of that name).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

if(NOT WIN_DEPS_PREFIX)
  if(DEFINED ENV{WIN_DEPS_PREFIX})
    set(WIN_DEPS_PREFIX "$ENV{WIN_DEPS_PREFIX}")
  else()
    set(WIN_DEPS_PREFIX /opt/legacyport-win)
  endif()
endif()
set(WIN_DEPS_PREFIX "${WIN_DEPS_PREFIX}" CACHE PATH "Prefix of the Windows builds of the libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WIN_DEPS_PREFIX)

# Headers, libraries and packages come from the compiler's own tree and the library
# prefix only, never from the host; programs (pkg-config, code generators) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${WIN_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers from the library prefix alone, and with --static it names the
# private libraries as well (libpng needs zlib), which a static link needs.
set(ENV{PKG_CONFIG_LIBDIR} "${WIN_DEPS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run")
