# The Windows build, cross-compiled with mingw-w64 (cmake/mingw-w64.cmake,
# tools/windows). Windows programs of the build run under wine64 through
# tools/wine-run: at build time (the skin generator) and as tests, each build
# folder with a Wine prefix of its own.

if(NOT TP_WIN_SDK)
  message(FATAL_ERROR "TP_WIN_SDK names the Windows SDK folder (tools/windows-sdk makes it)")
endif()
set(TP_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine-run ${TP_WIN_SDK} ${TP_WINE_PREFIX})

# Folders that hold the DLLs a program of this build loads: Qt, libjpeg-turbo
# and giflib from the SDK, the C and C++ runtime of the compiler.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE tp_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
  OUTPUT_VARIABLE tp_winpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(tp_libstdcxx_dir ${tp_libstdcxx} DIRECTORY)
get_filename_component(tp_winpthread_dir ${tp_winpthread} DIRECTORY)
set(TP_WIN_DLL_DIRS ${TP_WIN_SDK}/qt/bin ${TP_WIN_SDK}/bin ${tp_libstdcxx_dir} ${tp_winpthread_dir})

# The program and its DLLs lie in one folder.
set(TP_INSTALL_BINDIR .)
enable_language(RC)
