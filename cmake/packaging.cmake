# Installation, the Debian package and the Windows program's resources.
#
# Linux: `cmake --install` puts the viewer in libexec/zemt, the zemt launcher
# on the PATH, the sample map in share/zemt, and the menu entry, icons,
# AppStream metainfo, man page, copyright and changelog where desktops and
# Debian look for them. `cpack -G DEB` in the build (or its package target)
# makes zemt_<version>_amd64.deb of the same files under /usr.
# Windows: Zemt.exe gets its icon and version resource.

# Placeholders until the project has a web site and a mail address of its own.
set(ZEMT_HOMEPAGE "https://zemt.example.org")
set(ZEMT_CONTACT "The Zemt developers <zemt@example.org>")
set(ZEMT_APP_ID org.example.zemt)

set(ZEMT_SUMMARY "View a height map as grey-shaded terrain")
set(zemtPackaging ${PROJECT_SOURCE_DIR}/packaging)

if(WIN32)
  enable_language(RC)
  set(ZEMT_ICON ${zemtPackaging}/icons/zemt.ico)
  configure_file(${zemtPackaging}/windows/zemt.rc.in ${CMAKE_CURRENT_BINARY_DIR}/zemt.rc @ONLY)
  target_sources(Zemt PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/zemt.rc)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/zemt.rc APPEND PROPERTY OBJECT_DEPENDS ${ZEMT_ICON})
  return()
endif()

include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(zemtStage ${CMAKE_CURRENT_BINARY_DIR}/packaging)
# Debian's doc folder is named after the package, not the project.
set(zemtDocDir ${CMAKE_INSTALL_DATAROOTDIR}/doc/zemt)

install(TARGETS Zemt RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/zemt)

# The sample map, from the build's generator (which never overwrites a map).
set(zemtSampleMap ${zemtStage}/Data/Terrain.raw)
add_custom_command(OUTPUT ${zemtSampleMap}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zemtStage}/Data
  COMMAND ${CMAKE_COMMAND} -E rm -f ${zemtSampleMap}
  COMMAND make_terrain ${zemtSampleMap}
  DEPENDS make_terrain
  VERBATIM)
add_custom_target(zemt_sample_map ALL DEPENDS ${zemtSampleMap})
install(FILES ${zemtSampleMap} DESTINATION ${CMAKE_INSTALL_DATADIR}/zemt/Data)

install(FILES ${zemtPackaging}/icons/zemt.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128)
  install(FILES ${zemtPackaging}/icons/zemt-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME zemt.png)
endforeach()

configure_file(${zemtPackaging}/linux/zemt.metainfo.xml.in
  ${zemtStage}/${ZEMT_APP_ID}.metainfo.xml @ONLY)
install(FILES ${zemtStage}/${ZEMT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The copyright file carries the licence as Debian writes one: each line
# indented by a space, an empty line as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE zemtLicenseLines)
set(ZEMT_LICENSE_TEXT "")
foreach(line IN LISTS zemtLicenseLines)
  if(line STREQUAL "")
    set(line ".")
  endif()
  string(APPEND ZEMT_LICENSE_TEXT " ${line}\n")
endforeach()
string(STRIP "${ZEMT_LICENSE_TEXT}" ZEMT_LICENSE_TEXT)
set(ZEMT_LICENSE_TEXT " ${ZEMT_LICENSE_TEXT}")
configure_file(${zemtPackaging}/linux/copyright.in ${zemtStage}/copyright @ONLY)
install(FILES ${zemtStage}/copyright DESTINATION ${zemtDocDir})

# The launcher, menu entry and man page name installed paths, which are known
# only at install time: the package installs under /usr whatever the build's
# own prefix.
install(CODE "
  set(ZEMT_PACKAGING [[${zemtPackaging}/linux]])
  set(ZEMT_STAGE [[${zemtStage}/configured]])
  set(ZEMT_VERSION [[${PROJECT_VERSION}]])
  set(ZEMT_BIN_DIR [[${CMAKE_INSTALL_BINDIR}]])
  set(ZEMT_LIBEXEC_DIR [[${CMAKE_INSTALL_LIBEXECDIR}]])
  set(ZEMT_DATA_ROOT [[${CMAKE_INSTALL_DATADIR}]])
  set(ZEMT_MAN_DIR [[${CMAKE_INSTALL_MANDIR}]])
  set(ZEMT_DOC_DIR [[${zemtDocDir}]])")
install(SCRIPT ${zemtPackaging}/linux/install_configured.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zemt)
set(CPACK_PACKAGE_VENDOR "The Zemt developers")
set(CPACK_PACKAGE_CONTACT ${ZEMT_CONTACT})
set(CPACK_PACKAGE_HOMEPAGE_URL ${ZEMT_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${ZEMT_SUMMARY})
set(CPACK_PACKAGE_DESCRIPTION
  "Zemt reads a 1024 x 1024 grid of 8-bit heights and redraws it, as fast as
the machine allows, as 64 x 64 grey-shaded quads seen from a fixed camera,
with a frames-per-second readout. Up and Down scale the terrain, Q switches
to wireframe, F1 to full screen. The zemt command shows the map of the
current folder (Data/Terrain.raw), else the sample map that comes with it.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL opens libGL.so.1 at run time, which no linked library shows.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libgl1)
# SDL shows its message boxes with zenity on Wayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS zenity)
include(CPack)
