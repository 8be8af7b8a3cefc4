# The Windows installer and the portable zip: `cpack` in the Windows build
# folder packs what `cmake --install` puts in place, one folder holding the
# program and every DLL and plugin it loads. tests/windows installs it under
# Wine and starts the installed program.

# Qt loads these plugins by name at run time, so no import table names them:
# the platform plugin, the style, and the picture formats of the built-in
# pictures (JPEG arrows, the ICO icon).
set(tp_qt_plugins ${TP_WIN_SDK}/qt/plugins)
set(tp_plugin_files
  ${tp_qt_plugins}/platforms/qwindows.dll
  ${tp_qt_plugins}/styles/qwindowsvistastyle.dll
  ${tp_qt_plugins}/imageformats/qjpeg.dll
  ${tp_qt_plugins}/imageformats/qico.dll)
foreach(plugin ${tp_plugin_files})
  get_filename_component(kind ${plugin} DIRECTORY)
  get_filename_component(kind ${kind} NAME)
  install(FILES ${plugin} DESTINATION ${TP_INSTALL_BINDIR}/${kind})
endforeach()

# Every DLL the program, its skin module and the plugins import, taken from
# the SDK and the compiler's runtime (cmake/WindowsRuntimeDlls.cmake).
install(CODE "
  set(TP_BINARIES \"$<TARGET_FILE:tamselpelorin>\" \"$<TARGET_FILE:tp_skin_module>\" ${tp_plugin_files})
  set(TP_DLL_DIRS ${TP_WIN_DLL_DIRS})
  set(TP_DEST \"\${CMAKE_INSTALL_PREFIX}/${TP_INSTALL_BINDIR}\")
  set(TP_OBJDUMP \"${CMAKE_OBJDUMP}\")
  set(TP_STRIP \"${CMAKE_STRIP}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/WindowsRuntimeDlls.cmake\")
")

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME TamselPelorin)
set(CPACK_PACKAGE_VENDOR TamselPelorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Square avatar pictures with a line of styled text")
set(CPACK_PACKAGE_FILE_NAME tamselpelorin-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY TamselPelorin)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY TamselPelorin)
set(CPACK_STRIP_FILES ON)

# For the current user, without administrator rights: under the user's own
# programs folder, the Start-menu entry and the uninstall entry in the user's
# part of the registry. CMake's NSIS template asks for administrator rights
# and switches to all users for administrators; a copy of it, changed only
# there, is used instead.
set(CPACK_NSIS_INSTALL_ROOT "$LOCALAPPDATA\\\\Programs")
file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in tp_nsis)
# A 64-bit installer: it runs where the 64-bit program runs, wine64 too.
string(FIND "${tp_nsis}" "\n" tp_first_line_end)
string(SUBSTRING "${tp_nsis}" 0 ${tp_first_line_end} tp_first_line)
string(SUBSTRING "${tp_nsis}" ${tp_first_line_end} -1 tp_rest)
set(tp_nsis "${tp_first_line}\nTarget amd64-unicode${tp_rest}")
string(REPLACE "RequestExecutionLevel admin" "RequestExecutionLevel user" tp_nsis "${tp_nsis}")
string(REPLACE "SetShellVarContext all" "SetShellVarContext current" tp_nsis "${tp_nsis}")
string(REPLACE "StrCpy $INSTDIR \"$DOCUMENTS\\@CPACK_PACKAGE_INSTALL_DIRECTORY@\""
  "StrCpy $INSTDIR \"@CPACK_NSIS_INSTALL_ROOT@\\@CPACK_PACKAGE_INSTALL_DIRECTORY@\"" tp_nsis "${tp_nsis}")
file(WRITE ${CMAKE_BINARY_DIR}/nsis/NSIS.template.in "${tp_nsis}")
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_BINARY_DIR}/nsis)

set(CPACK_PACKAGE_EXECUTABLES tamselpelorin TamselPelorin) # the Start-menu entry
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_DISPLAY_NAME TamselPelorin)
set(CPACK_NSIS_PACKAGE_NAME TamselPelorin)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/assets/icon.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/assets/icon.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME tamselpelorin.exe)
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
# The program writes SkinH_EL.dll next to itself, hidden; the uninstaller
# removes it with the rest. The user's saved pictures on the desktop stay.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
  "SetFileAttributes \\\"$INSTDIR\\\\SkinH_EL.dll\\\" NORMAL\n  Delete \\\"$INSTDIR\\\\SkinH_EL.dll\\\"")

# LICENSE.txt, THIRD-PARTY-NOTICES.txt and the full licence texts in a
# licenses folder next to the program (cmake/Licenses.cmake).
include(${PROJECT_SOURCE_DIR}/cmake/Licenses.cmake)

include(CPack)
