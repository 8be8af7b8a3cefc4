# Cross-compiles for 64-bit Windows with Debian's mingw-w64, POSIX thread
# model (std::thread and std::mutex need it). TP_WIN_SDK names the folder
# that holds the Windows builds of Qt, libjpeg-turbo, giflib and GoogleTest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TP_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TP_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TP_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TP_MINGW}-windres)
# The compiler names end in -posix, so CMake cannot guess the binutils.
foreach(tool AR RANLIB STRIP OBJDUMP OBJCOPY NM)
  string(TOLOWER ${tool} name)
  set(CMAKE_${tool} /usr/bin/${TP_MINGW}-${name} CACHE FILEPATH "")
endforeach()
set(CMAKE_ASM_NASM_COMPILER nasm)

if(NOT TP_WIN_SDK AND DEFINED ENV{TP_WIN_SDK})
  set(TP_WIN_SDK $ENV{TP_WIN_SDK})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TP_WIN_SDK)
set(CMAKE_FIND_ROOT_PATH /usr/${TP_MINGW})
if(TP_WIN_SDK)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${TP_WIN_SDK} ${TP_WIN_SDK}/qt)
  list(APPEND CMAKE_PREFIX_PATH ${TP_WIN_SDK} ${TP_WIN_SDK}/qt)
endif()
# Programs (moc, rcc, wine) come from the build machine; libraries and
# headers only from the Windows folders.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Keep the build machine's pkg-config files out of a Windows build.
set(ENV{PKG_CONFIG_LIBDIR} "")
