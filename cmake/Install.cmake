# What `cmake --install` puts on a system, and the Debian package CPack makes of the same files:
# the program (`vistrel`, and in the libexec folder the whole program it starts), its desktop
# entry and D-Bus service file, its icon in the hicolor theme, its AppStream metainfo, its manual
# page, and the licence and changelog where Debian keeps them.
include(GNUInstallDirs)

set(VISTREL_APP_ID org.vistrel.Vistrel)
set(VISTREL_RESOURCES ${PROJECT_SOURCE_DIR}/resources)

install(TARGETS vistrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vistrel_full RUNTIME DESTINATION ${VISTREL_FULL_PROGRAM_DIR})
install(FILES ${VISTREL_RESOURCES}/${VISTREL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VISTREL_RESOURCES}/${VISTREL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The D-Bus service file, which lets the session bus start Vistrel for its name (launchers of
# the DBusActivatable desktop entry, a notification's buttons after its window closed). Its Exec
# needs the program's absolute path, known only when installing: `cmake --install --prefix`
# and CPack's /usr each give their own.
install(CODE "
  set(VISTREL_SERVICE_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(${VISTREL_RESOURCES}/${VISTREL_APP_ID}.service.in
                 ${CMAKE_CURRENT_BINARY_DIR}/dbus-service/${VISTREL_APP_ID}.service @ONLY)
  file(INSTALL ${CMAKE_CURRENT_BINARY_DIR}/dbus-service/${VISTREL_APP_ID}.service
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/dbus-1/services\")
")
foreach(size 16x16 32x32 48x48 64x64)
  install(FILES ${VISTREL_RESOURCES}/icons/hicolor/${size}/apps/${VISTREL_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()
install(FILES ${VISTREL_RESOURCES}/icons/hicolor/scalable/apps/${VISTREL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual page and the changelog, compressed as Debian ships them: `gzip -n` leaves out the
# time and name, so the same sources give the same bytes.
find_program(VISTREL_GZIP gzip REQUIRED)
set(VISTREL_DOC_OUT ${CMAKE_CURRENT_BINARY_DIR}/doc)
configure_file(${VISTREL_RESOURCES}/vistrel.1.in ${VISTREL_DOC_OUT}/vistrel.1 @ONLY)
configure_file(${VISTREL_RESOURCES}/packaging/changelog ${VISTREL_DOC_OUT}/changelog COPYONLY)
foreach(doc vistrel.1 changelog)
  add_custom_command(
    OUTPUT ${VISTREL_DOC_OUT}/${doc}.gz
    COMMAND ${VISTREL_GZIP} -9 -n -k -f ${VISTREL_DOC_OUT}/${doc}
    DEPENDS ${VISTREL_DOC_OUT}/${doc}
    COMMENT "Compressing ${doc}"
    VERBATIM)
endforeach()
add_custom_target(vistrel_docs ALL DEPENDS ${VISTREL_DOC_OUT}/vistrel.1.gz
                                           ${VISTREL_DOC_OUT}/changelog.gz)
install(FILES ${VISTREL_DOC_OUT}/vistrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian's machine-readable copyright file, its licence text taken from LICENSE: each line
# indented by one space, an empty line written as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE VISTREL_LICENSE_LINES)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
set(VISTREL_LICENSE_TEXT "")
foreach(line IN LISTS VISTREL_LICENSE_LINES)
  if(line STREQUAL "")
    set(line ".")
  endif()
  string(APPEND VISTREL_LICENSE_TEXT " ${line}\n")
endforeach()
string(REGEX REPLACE "\n$" "" VISTREL_LICENSE_TEXT "${VISTREL_LICENSE_TEXT}")
configure_file(${VISTREL_RESOURCES}/packaging/copyright.in ${VISTREL_DOC_OUT}/copyright @ONLY)
install(FILES ${VISTREL_DOC_OUT}/copyright ${VISTREL_DOC_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# `cpack -G DEB` in the build folder makes vistrel_<version>_<arch>.deb. Its dependencies are
# worked out by dpkg-shlibdeps from the libraries the program links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistrel)
set(CPACK_PACKAGE_VENDOR "The Vistrel developers")
set(CPACK_PACKAGE_CONTACT "The Vistrel developers <vistrel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Capture a whole web page into one picture file")
# Debian wants the description's lines within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Vistrel loads a web page and captures all of it, including everything below\n"
    "and to the right of the visible area, into one BMP, JPEG or PNG picture named\n"
    "after the page title. The page is drawn once at its full size, without\n"
    "scrolling or stitching.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# The licence lets anyone use and pass on the program unchanged and free of charge, but not
# change or sell it: not free in Debian's sense.
set(CPACK_DEBIAN_PACKAGE_SECTION non-free/graphics)
# The command line needs a display; on a machine without one, xvfb-run gives it a virtual one.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xvfb)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

if(VISTREL_BUILD_TESTS)
  # Installs into a scratch prefix and validates what lands there: desktop entry, metainfo,
  # manual page, changelog and copyright file.
  add_test(NAME Packaging.StagedInstallValidates
           COMMAND ${CMAKE_COMMAND} -DMODE=install -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DWORK_DIR=${CMAKE_BINARY_DIR}/packaging-test/install
                   -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
                   -DHOMEPAGE=${PROJECT_HOMEPAGE_URL}
                   -P ${PROJECT_SOURCE_DIR}/cmake/PackagingTest.cmake)
  # Builds the .deb and checks its dependencies, the files it carries and lintian's verdict.
  add_test(NAME Packaging.DebianPackage
           COMMAND ${CMAKE_COMMAND} -DMODE=deb -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DWORK_DIR=${CMAKE_BINARY_DIR}/packaging-test/deb
                   -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
                   -DHOMEPAGE=${PROJECT_HOMEPAGE_URL}
                   -P ${PROJECT_SOURCE_DIR}/cmake/PackagingTest.cmake)
  set_tests_properties(Packaging.StagedInstallValidates Packaging.DebianPackage
                       PROPERTIES TIMEOUT 300)
endif()
