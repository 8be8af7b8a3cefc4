# The licence of TamselPelorin and the notices of the libraries the packages
# ship or run on, installed where the About box points:
#  - Linux: share/doc/tamselpelorin/copyright, in Debian's machine-readable
#    copyright format (assets/licenses/copyright.in, with the MIT text of
#    LICENSE);
#  - Windows: a licenses folder next to tamselpelorin.exe holding LICENSE.txt,
#    THIRD-PARTY-NOTICES.txt (assets/licenses/THIRD-PARTY-NOTICES.txt.in, with
#    the versions of the libraries filled in) and the full licence texts,
#    copied from Debian's copyright files on the build machine.
# A licence file that is missing stops the configuration: no package is made
# without it. Included by cmake/Packaging.cmake and cmake/WindowsPackaging.cmake.

set(tp_licenses_source ${PROJECT_SOURCE_DIR}/assets/licenses)
set(tp_licenses_build ${CMAKE_BINARY_DIR}/licenses)
file(MAKE_DIRECTORY ${tp_licenses_build})
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE ${tp_licenses_source}/copyright.in
  ${tp_licenses_source}/THIRD-PARTY-NOTICES.txt.in)

# tp_required_file(<path> <package>): stops unless the file is there.
function(tp_required_file path package)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} is missing; it comes with the Debian package ${package} "
      "(tools/deps.sh installs it). The packages are not made without their licence texts.")
  endif()
endfunction()

if(NOT WIN32)
  # The MIT text as a License paragraph: every line indented by one space,
  # empty lines written as " .". The copyright line is the Files paragraph's.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE TP_MIT_TEXT)
  string(REGEX REPLACE "^MIT License\n\nCopyright [^\n]*\n\n" "" TP_MIT_TEXT "${TP_MIT_TEXT}")
  string(REGEX REPLACE "\n+$" "" TP_MIT_TEXT "${TP_MIT_TEXT}")
  string(REPLACE "\n\n" "\n.\n" TP_MIT_TEXT "${TP_MIT_TEXT}")
  string(REPLACE "\n" "\n " TP_MIT_TEXT " ${TP_MIT_TEXT}")
  if(NOT TP_MIT_TEXT MATCHES "^ Permission is hereby granted")
    message(FATAL_ERROR "LICENSE does not begin with the title and copyright line of the MIT License")
  endif()
  configure_file(${tp_licenses_source}/copyright.in ${tp_licenses_build}/copyright @ONLY)
  install(FILES ${tp_licenses_build}/copyright DESTINATION share/doc/tamselpelorin)
  return()
endif()

# Windows. The versions named in the notices: the Debian source packages the
# SDK's libraries are built from (tools/windows-sdk asks dpkg the same way)
# and the packages the compiler's runtime DLLs come from.
function(tp_package_version package field var)
  execute_process(COMMAND dpkg-query -W -f=${field} ${package}
    OUTPUT_VARIABLE version RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR version STREQUAL "")
    message(FATAL_ERROR "dpkg-query knows no version of ${package}; the notices have to name it")
  endif()
  set(${var} ${version} PARENT_SCOPE)
endfunction()
# The upstream part of a Debian version: no epoch, no Debian revision, no +dfsg.
function(tp_upstream_version version var)
  string(REGEX REPLACE "^[0-9]+:" "" version "${version}")
  string(REGEX MATCH "^[0-9.]*[0-9]" version "${version}")
  set(${var} ${version} PARENT_SCOPE)
endfunction()

tp_package_version(qt6-base-dev [=[${source:Version}]=] TP_QT_SOURCE_VERSION)
tp_package_version(qt6-translations-l10n [=[${source:Version}]=] TP_QT_TRANSLATIONS_SOURCE_VERSION)
tp_package_version(libjpeg62-turbo-dev [=[${source:Version}]=] TP_JPEG_SOURCE_VERSION)
tp_package_version(libgif-dev [=[${source:Version}]=] TP_GIF_SOURCE_VERSION)
tp_package_version(mingw-w64-x86-64-dev [=[${Version}]=] TP_MINGW_SOURCE_VERSION)
tp_package_version(gcc-mingw-w64-base [=[${Version}]=] TP_GCC_PACKAGE_VERSION)
tp_upstream_version(${TP_QT_SOURCE_VERSION} TP_QT_VERSION)
tp_upstream_version(${TP_QT_TRANSLATIONS_SOURCE_VERSION} TP_QT_TRANSLATIONS_VERSION)
tp_upstream_version(${TP_JPEG_SOURCE_VERSION} TP_JPEG_VERSION)
tp_upstream_version(${TP_GIF_SOURCE_VERSION} TP_GIF_VERSION)
tp_upstream_version(${TP_MINGW_SOURCE_VERSION} TP_MINGW_VERSION)
# Debian's mingw-w64 GCC calls itself "12-posix" (12.0.0 to CMake): the
# version is its package's.
tp_upstream_version(${TP_GCC_PACKAGE_VERSION} TP_GCC_VERSION)
# The SDK is built from the source the notice names; an SDK of another Qt
# would make the notice point at the wrong source.
if(NOT Qt6Core_VERSION VERSION_EQUAL TP_QT_VERSION)
  message(FATAL_ERROR "The SDK's Qt is ${Qt6Core_VERSION}, Debian's qt6-base source is "
    "${TP_QT_SOURCE_VERSION}: rebuild the SDK (tools/windows-sdk)")
endif()
# Qt's translations are made for the Qt of the same version.
if(NOT TP_QT_TRANSLATIONS_VERSION VERSION_EQUAL TP_QT_VERSION)
  message(FATAL_ERROR "Debian's qt6-translations-l10n is ${TP_QT_TRANSLATIONS_SOURCE_VERSION}, "
    "its Qt is ${TP_QT_SOURCE_VERSION}: the translations would not be Qt's own")
endif()
string(REGEX MATCH "^[0-9]+\\.[0-9]+" TP_QT_MAJOR_MINOR ${TP_QT_VERSION})
string(REPLACE "+" "%2B" TP_QT_SOURCE_VERSION_URL ${TP_QT_SOURCE_VERSION})
string(REPLACE "~" "%7E" TP_QT_SOURCE_VERSION_URL ${TP_QT_SOURCE_VERSION_URL})

# Every text gets Windows line ends, so that any editor shows its lines.
function(tp_windows_text source target)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${tp_licenses_build}/${target} "${text}")
endfunction()

configure_file(${tp_licenses_source}/THIRD-PARTY-NOTICES.txt.in
  ${tp_licenses_build}/THIRD-PARTY-NOTICES.txt.lf @ONLY)
tp_windows_text(${tp_licenses_build}/THIRD-PARTY-NOTICES.txt.lf THIRD-PARTY-NOTICES.txt)
tp_windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
# The full texts: name in the folder, Debian file, the package it comes with.
set(tp_license_texts
  "LGPL-3.txt|/usr/share/common-licenses/LGPL-3|base-files"
  "GPL-3.txt|/usr/share/common-licenses/GPL-3|base-files"
  "Qt-copyright.txt|/usr/share/doc/libqt6core6/copyright|libqt6core6"
  "Qt-translations-copyright.txt|/usr/share/doc/qt6-translations-l10n/copyright|qt6-translations-l10n"
  "libjpeg-turbo-copyright.txt|/usr/share/doc/libjpeg62-turbo/copyright|libjpeg62-turbo"
  "giflib-copyright.txt|/usr/share/doc/libgif7/copyright|libgif7"
  "mingw-w64-copyright.txt|/usr/share/doc/mingw-w64-x86-64-dev/copyright|mingw-w64-x86-64-dev"
  "GCC-runtime-copyright.txt|/usr/share/doc/gcc-mingw-w64-base/copyright|gcc-mingw-w64-base")
set(tp_license_files ${tp_licenses_build}/LICENSE.txt ${tp_licenses_build}/THIRD-PARTY-NOTICES.txt)
foreach(entry IN LISTS tp_license_texts)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 path)
  list(GET entry 2 package)
  tp_required_file(${path} ${package})
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  tp_windows_text(${path} ${name})
  list(APPEND tp_license_files ${tp_licenses_build}/${name})
endforeach()
install(FILES ${tp_license_files} DESTINATION ${TP_INSTALL_BINDIR}/licenses)
