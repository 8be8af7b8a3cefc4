# The Windows installer and the portable zip: `cpack` in the Windows build
# folder packs what `cmake --install` puts in place, one folder holding the
# program and every DLL and plugin it loads. tests/windows installs it under
# Wine and starts the installed program.

# Qt loads these plugins by name at run time, so no import table names them:
# the platform plugin, and the ICO reader for the window icon the main window
# sets (the about box shows it). Nothing else: the skin draws every window
# with Qt's built-in Fusion style, the built-in pictures are PNG (read by Qt
# itself) or decoded by the program's own decoders, and libjpeg-62.dll is
# the one JPEG codec, for reading and writing. The installer check
# (tests/windows) shows what each of them is needed for.
set(CPACK_PACKAGE_FILE_NAME tamselpelorin-${PROJECT_VERSION}-win64)

set(tp_qt_plugins ${TP_WIN_SDK}/qt/plugins)
set(tp_plugin_files
  ${tp_qt_plugins}/platforms/qwindows.dll
  ${tp_qt_plugins}/imageformats/qico.dll)
foreach(plugin ${tp_plugin_files})
  get_filename_component(kind ${plugin} DIRECTORY)
  get_filename_component(kind ${kind} NAME)
  install(FILES ${plugin} DESTINATION ${TP_INSTALL_BINDIR}/${kind})
endforeach()

# Qt's translations of its own words (app/qt_translation.h), where the
# program looks first.
install(FILES ${TP_QT_TRANSLATIONS} DESTINATION ${TP_INSTALL_BINDIR}/translations)

# Every DLL the program, its skin module and the plugins import, taken from
# the SDK and the compiler's runtime (cmake/WindowsRuntimeDlls.cmake).
install(CODE "
  set(TP_BINARIES \"$<TARGET_FILE:tamselpelorin>\" \"$<TARGET_FILE:tp_skin_module>\" ${tp_plugin_files})
  set(TP_DLL_DIRS ${TP_WIN_DLL_DIRS})
  set(TP_DEST \"\${CMAKE_INSTALL_PREFIX}/${TP_INSTALL_BINDIR}\")
  set(TP_OBJDUMP \"${CMAKE_OBJDUMP}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/WindowsRuntimeDlls.cmake\")
")

# Lean downloads: every .exe and .dll of the install folder loses its symbol
# table and debugging sections, which go to .debug files named by debug
# links (cmake/WindowsStrip.cmake); the skin module's image was stripped the
# same way before it was built in. After cpack the .debug files make the
# debug archive beside the packages, <package>-debug.zip, with the package's
# folder name, so that it unpacks beside the program.
get_property(tp_skin_image_debug GLOBAL PROPERTY TP_SKIN_IMAGE_DEBUG)
set(CPACK_TP_DEBUG_DIR ${CMAKE_BINARY_DIR}/debug-symbols)
install(CODE "
  set(TP_ROOT \"\${CMAKE_INSTALL_PREFIX}/${TP_INSTALL_BINDIR}\")
  set(TP_DEBUG_DIR \"${CPACK_TP_DEBUG_DIR}/${CPACK_PACKAGE_FILE_NAME}\")
  set(TP_EXTRA_DEBUG_FILES \"${tp_skin_image_debug}\")
  set(TP_OBJCOPY \"${CMAKE_OBJCOPY}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/WindowsStrip.cmake\")
")
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/WindowsDebugArchive.cmake)

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME TamselPelorin)
set(CPACK_PACKAGE_VENDOR TamselPelorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Square avatar pictures with a line of styled text")
set(CPACK_PACKAGE_INSTALL_DIRECTORY TamselPelorin)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY TamselPelorin)
# The install step strips every binary itself, keeping what it removes.
set(CPACK_STRIP_FILES OFF)

# For the current user, without administrator rights: under the user's own
# programs folder, the Start-menu entry and the uninstall entry in the user's
# part of the registry. CMake's NSIS template asks for administrator rights
# and switches to all users for administrators; a copy of it, changed only
# there, is used instead.
set(CPACK_NSIS_INSTALL_ROOT "$LOCALAPPDATA\\\\Programs")
# One LZMA stream over all files with a dictionary that holds them all: the
# DLLs share much, and the installer stays under 9 MB. (The template writes
# the value after SetCompressor, so the second line is a command of its own.)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma\nSetCompressorDictSize 64")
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
# "Open with": the program is offered for the picture types it reads, for
# the current user (HKCU\Software\Classes), without becoming the default
# program of any of them. It registers
#  - the ProgID TamselPelorin.Picture, whose open command passes the file to
#    the program (main.cpp opens a path argument like a dropped file);
#  - Applications\tamselpelorin.exe with the same command and the extensions
#    it supports, which is how the "Open with" list names and finds it;
#  - for each extension only a value under .ext\OpenWithProgids, never the
#    extension's default value.
# The uninstaller removes the two keys and its own OpenWithProgids values,
# and leaves the extension keys and other programs' values alone. The NSIS
# commands go to files of their own, included by the installer script, so
# that their quotes need no escaping through CPack's configuration file.
set(tp_progid TamselPelorin.Picture)
set(tp_open_with_extensions .jpg .jpeg .gif .bmp .ico .cur .pcx)
set(tp_classes "Software\\Classes")
set(tp_command "'\"$INSTDIR\\tamselpelorin.exe\" \"%1\"'")
# SHCNE_ASSOCCHANGED: Explorer reads the associations again.
set(tp_assoc_changed "System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'")
set(tp_nsis_install "; Open with, written by cmake/WindowsPackaging.cmake\n")
string(APPEND tp_nsis_install
  "WriteRegStr HKCU \"${tp_classes}\\${tp_progid}\" \"\" \"TamselPelorin picture\"\n"
  "WriteRegStr HKCU \"${tp_classes}\\${tp_progid}\\DefaultIcon\" \"\" \"$INSTDIR\\tamselpelorin.exe,0\"\n"
  "WriteRegStr HKCU \"${tp_classes}\\${tp_progid}\\shell\\open\\command\" \"\" ${tp_command}\n"
  "WriteRegStr HKCU \"${tp_classes}\\Applications\\tamselpelorin.exe\" \"FriendlyAppName\" \"TamselPelorin\"\n"
  "WriteRegStr HKCU \"${tp_classes}\\Applications\\tamselpelorin.exe\\DefaultIcon\" \"\" \"$INSTDIR\\tamselpelorin.exe,0\"\n"
  "WriteRegStr HKCU \"${tp_classes}\\Applications\\tamselpelorin.exe\\shell\\open\\command\" \"\" ${tp_command}\n")
set(tp_nsis_uninstall "; Open with, written by cmake/WindowsPackaging.cmake\n")
string(APPEND tp_nsis_uninstall
  "DeleteRegKey HKCU \"${tp_classes}\\${tp_progid}\"\n"
  "DeleteRegKey HKCU \"${tp_classes}\\Applications\\tamselpelorin.exe\"\n")
foreach(ext ${tp_open_with_extensions})
  string(APPEND tp_nsis_install
    "WriteRegStr HKCU \"${tp_classes}\\Applications\\tamselpelorin.exe\\SupportedTypes\" \"${ext}\" \"\"\n"
    "WriteRegStr HKCU \"${tp_classes}\\${ext}\\OpenWithProgids\" \"${tp_progid}\" \"\"\n")
  string(APPEND tp_nsis_uninstall
    "DeleteRegValue HKCU \"${tp_classes}\\${ext}\\OpenWithProgids\" \"${tp_progid}\"\n")
endforeach()
string(APPEND tp_nsis_install "${tp_assoc_changed}\n")
string(APPEND tp_nsis_uninstall "${tp_assoc_changed}\n")
file(WRITE ${CMAKE_BINARY_DIR}/nsis/open-with-install.nsh "${tp_nsis_install}")
file(WRITE ${CMAKE_BINARY_DIR}/nsis/open-with-uninstall.nsh "${tp_nsis_uninstall}")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!include '${CMAKE_BINARY_DIR}/nsis/open-with-install.nsh'")

# The program writes SkinH_EL.dll next to itself, hidden; the uninstaller
# removes it with the rest. The user's saved pictures on the desktop stay.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
  "SetFileAttributes \\\"$INSTDIR\\\\SkinH_EL.dll\\\" NORMAL\n  Delete \\\"$INSTDIR\\\\SkinH_EL.dll\\\"\n  !include '${CMAKE_BINARY_DIR}/nsis/open-with-uninstall.nsh'")

# LICENSE.txt, THIRD-PARTY-NOTICES.txt and the full licence texts in a
# licenses folder next to the program (cmake/Licenses.cmake).
include(${PROJECT_SOURCE_DIR}/cmake/Licenses.cmake)

include(CPack)
