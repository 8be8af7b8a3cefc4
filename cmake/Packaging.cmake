# The Debian package: `cpack` in a build folder packs what `cmake --install`
# puts in place under /usr: the program and the skin module in
# lib/tamselpelorin with a link in bin, the desktop entry, the icons, the
# AppStream metainfo, the manual page, the changelog and the copyright file.
# tests/package builds it, checks it with lintian, unpacks it and starts the
# program from it.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamselpelorin)
set(CPACK_PACKAGE_VENDOR "TamselPelorin")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Square avatar pictures with a line of styled text")
# The extended description, in lines short enough for every package tool.
set(CPACK_PACKAGE_DESCRIPTION "Opens a picture, lays one styled line of text over it, applies pixel
filters and saves what the picture box shows as a square avatar picture.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "TamselPelorin developers <dev@tamselpelorin.cn>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.tamselpelorin.cn")

# Libraries come from the binaries themselves (dpkg-shlibdeps); without the
# tool the Debian 12 names are given by hand. The Chinese font and Qt's
# translations (main.cpp loads them) are never linked, so they are always
# named.
# dpkg-shlibdeps runs when cpack does, once the program and the skin module
# are built, on those two files. CPack's own dpkg-shlibdeps step is left off:
# it takes any library under a folder of /usr/lib for a public one and gives
# the package maintainer scripts that run ldconfig, which a package without a
# public library must not have.
set(tp_depends_unlinked "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
find_program(TP_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TP_DPKG_SHLIBDEPS)
  set(tp_depends_script [=[
# Made by cmake/Packaging.cmake; cpack reads it before packing.
set(tp_work "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps")
file(MAKE_DIRECTORY "${tp_work}/debian")
file(TOUCH "${tp_work}/debian/control") # dpkg-shlibdeps wants one, empty will do
execute_process(
  COMMAND "@TP_DPKG_SHLIBDEPS@" -O "-e$<TARGET_FILE:tamselpelorin>" "-e$<TARGET_FILE:tp_skin_module>"
  WORKING_DIRECTORY "${tp_work}"
  OUTPUT_VARIABLE tp_shlibs ERROR_VARIABLE tp_shlibs_errors RESULT_VARIABLE tp_status
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT tp_status EQUAL 0 OR NOT tp_shlibs MATCHES "^shlibs:Depends=.")
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${tp_shlibs_errors}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" tp_shlibs "${tp_shlibs}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${tp_shlibs}, @tp_depends_unlinked@")
]=])
  # The @ names filled in now, the targets' files when the build is generated.
  string(CONFIGURE "${tp_depends_script}" tp_depends_script @ONLY)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/debian/cpack-depends.cmake CONTENT "${tp_depends_script}")
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/debian/cpack-depends.cmake)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6widgets6, libqt6gui6, libqt6core6, libjpeg62-turbo, libgif7, ${tp_depends_unlinked}")
endif()

# The changelog and the manual page (assets/debian), compressed as Debian
# wants them: gzip -9 without a name or time stamp. The changelog's newest
# entry names the version being packed.
set(tp_debian_source ${PROJECT_SOURCE_DIR}/assets/debian)
set(tp_debian_build ${CMAKE_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${tp_debian_build})
file(STRINGS ${tp_debian_source}/changelog tp_changelog_top LIMIT_COUNT 1)
if(NOT tp_changelog_top MATCHES "^tamselpelorin \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "assets/debian/changelog begins with \"${tp_changelog_top}\"; "
    "its newest entry has to be version ${PROJECT_VERSION}")
endif()
foreach(name changelog tamselpelorin.1)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tp_debian_source}/${name})
  execute_process(COMMAND gzip -9 -n -c ${tp_debian_source}/${name}
    OUTPUT_FILE ${tp_debian_build}/${name}.gz RESULT_VARIABLE tp_gzip_status)
  if(NOT tp_gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip failed on assets/debian/${name}")
  endif()
endforeach()
install(FILES ${tp_debian_build}/changelog.gz DESTINATION share/doc/tamselpelorin)
install(FILES ${tp_debian_build}/tamselpelorin.1.gz DESTINATION share/man/man1)

# /usr/share/doc/tamselpelorin/copyright (cmake/Licenses.cmake).
include(${PROJECT_SOURCE_DIR}/cmake/Licenses.cmake)

include(CPack)
