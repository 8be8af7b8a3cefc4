# The Windows build, cross-compiled with mingw-w64 (cmake/mingw-w64.cmake,
# tools/windows). Windows programs of the build run under wine64 through
# tools/wine-run: at build time (the skin generator) and as tests, each build
# folder with a Wine prefix of its own.

if(NOT TP_WIN_SDK)
  message(FATAL_ERROR "TP_WIN_SDK names the Windows SDK folder (tools/windows-sdk makes it)")
endif()
# The prefix lives beside the SDK in the cache folder, never in the build
# folder: a Wine prefix links drive Z: to /, so a prefix inside a checkout
# would lead any search through the tree over the whole disk. Its name comes
# from the build folder's path, so two build folders never share a prefix
# (nor the wineserver a test run ends); tools/windows removes the prefixes
# of build folders that are gone.
get_filename_component(tp_win_cache ${TP_WIN_SDK} DIRECTORY)
string(SHA1 tp_build_key ${CMAKE_BINARY_DIR})
string(SUBSTRING ${tp_build_key} 0 16 tp_build_key)
set(TP_WINE_PREFIX ${tp_win_cache}/wine-prefixes/${tp_build_key})
file(MAKE_DIRECTORY ${tp_win_cache}/wine-prefixes)
file(WRITE ${TP_WINE_PREFIX}.build "${CMAKE_BINARY_DIR}\n")
# tools/windows reads it from here.
file(WRITE ${CMAKE_BINARY_DIR}/wine-prefix.path "${TP_WINE_PREFIX}\n")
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

# Qt's own words in Simplified and Traditional Chinese (app/qt_translation.h):
# Qt's translations of qtbase from Debian's qt6-translations-l10n on the build
# machine, of the SDK's Qt version (cmake/Licenses.cmake compares them). The
# package puts them in a translations folder beside the program.
set(TP_QT_TRANSLATIONS
  /usr/share/qt6/translations/qtbase_zh_CN.qm /usr/share/qt6/translations/qtbase_zh_TW.qm)
foreach(tp_qm ${TP_QT_TRANSLATIONS})
  if(NOT EXISTS ${tp_qm})
    message(FATAL_ERROR "${tp_qm} is missing; it comes with the Debian package qt6-translations-l10n "
      "(tools/deps.sh installs it)")
  endif()
endforeach()

# The program and its DLLs lie in one folder.
set(TP_INSTALL_BINDIR .)
enable_language(RC)
