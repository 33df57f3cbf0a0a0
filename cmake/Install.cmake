# What `cmake --install` puts on a system, and the Debian package CPack makes of the same files:
# the program, its desktop entry, its icon in the hicolor theme and its AppStream metainfo.
include(GNUInstallDirs)

set(VISTREL_APP_ID org.vistrel.Vistrel)
set(VISTREL_RESOURCES ${PROJECT_SOURCE_DIR}/resources)

install(TARGETS vistrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VISTREL_RESOURCES}/${VISTREL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VISTREL_RESOURCES}/${VISTREL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16x16 32x32 48x48 64x64)
  install(FILES ${VISTREL_RESOURCES}/icons/hicolor/${size}/apps/${VISTREL_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()
install(FILES ${VISTREL_RESOURCES}/icons/hicolor/scalable/apps/${VISTREL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# `cpack -G DEB` in the build folder makes vistrel_<version>_<arch>.deb. Its dependencies are
# worked out by dpkg-shlibdeps from the libraries the program links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistrel)
set(CPACK_PACKAGE_VENDOR "The Vistrel developers")
set(CPACK_PACKAGE_CONTACT "The Vistrel developers <vistrel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Capture a whole web page into one picture file")
set(CPACK_PACKAGE_DESCRIPTION
    "Vistrel loads a web page and captures all of it, including everything below and to the\n"
    "right of the visible area, into one BMP, JPEG or PNG picture named after the page title.\n"
    "The page is drawn once at its full size, without scrolling or stitching.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

if(VISTREL_BUILD_TESTS)
  # Installs into a scratch prefix and validates the desktop entry and metainfo found there.
  add_test(NAME Packaging.StagedInstallValidates
           COMMAND ${CMAKE_COMMAND} -DMODE=install -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DWORK_DIR=${CMAKE_BINARY_DIR}/packaging-test/install
                   -P ${PROJECT_SOURCE_DIR}/cmake/PackagingTest.cmake)
  # Builds the .deb and checks its dependencies and the files it carries.
  add_test(NAME Packaging.DebianPackage
           COMMAND ${CMAKE_COMMAND} -DMODE=deb -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DWORK_DIR=${CMAKE_BINARY_DIR}/packaging-test/deb
                   -P ${PROJECT_SOURCE_DIR}/cmake/PackagingTest.cmake)
  set_tests_properties(Packaging.StagedInstallValidates Packaging.DebianPackage
                       PROPERTIES TIMEOUT 300)
endif()
