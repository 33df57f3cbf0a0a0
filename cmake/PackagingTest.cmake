# The packaging tests, run by CTest as `cmake -DMODE=install|deb -DBUILD_DIR=... -DWORK_DIR=...
# -P PackagingTest.cmake`.
#   install: `cmake --install` into a scratch prefix; the files land where desktops look for
#            them, and the desktop entry and metainfo pass their validators.
#   deb:     `cpack -G DEB`; the package depends on the libraries the program links and carries
#            the same files under /usr.
cmake_minimum_required(VERSION 3.22)

set(app_id org.vistrel.Vistrel)
set(installed_files
    bin/vistrel
    share/applications/${app_id}.desktop
    share/metainfo/${app_id}.metainfo.xml
    share/icons/hicolor/16x16/apps/${app_id}.png
    share/icons/hicolor/32x32/apps/${app_id}.png
    share/icons/hicolor/48x48/apps/${app_id}.png
    share/icons/hicolor/64x64/apps/${app_id}.png
    share/icons/hicolor/scalable/apps/${app_id}.svg)

# Runs a command; fails the test when it exits non-zero or prints a line matching `refuse`.
function(run_checked refuse)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(JOIN " " shown ${ARGN})
  message(STATUS "${shown}\n${out}${err}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${shown}")
  endif()
  if(refuse AND "${out}${err}" MATCHES "${refuse}")
    message(FATAL_ERROR "complaints from: ${shown}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

foreach(var MODE BUILD_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

if(MODE STREQUAL "install")
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
  find_program(APPSTREAMCLI appstreamcli REQUIRED)
  set(prefix ${WORK_DIR}/prefix)
  run_checked("" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  foreach(f ${installed_files})
    if(NOT EXISTS ${prefix}/${f})
      message(FATAL_ERROR "not installed: ${f}")
    endif()
  endforeach()
  # Hints (more than one main category) are allowed; errors and warnings are not.
  run_checked("(error|warning):" ${DESKTOP_FILE_VALIDATE}
              ${prefix}/share/applications/${app_id}.desktop)
  run_checked("" ${APPSTREAMCLI} validate --no-net ${prefix}/share/metainfo/${app_id}.metainfo.xml)
  # Checks the pieces together: the metainfo's launchable desktop entry and its icon.
  run_checked("" ${APPSTREAMCLI} validate-tree --no-net ${prefix})

elseif(MODE STREQUAL "deb")
  find_program(DPKG_DEB dpkg-deb REQUIRED)
  get_filename_component(cmake_bin ${CMAKE_COMMAND} DIRECTORY)
  find_program(CPACK cpack HINTS ${cmake_bin} NO_DEFAULT_PATH)
  find_program(CPACK cpack REQUIRED)
  run_checked("" ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})
  file(GLOB debs ${WORK_DIR}/*.deb)
  list(LENGTH debs count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one .deb in ${WORK_DIR}, found: ${debs}")
  endif()

  run_checked("" ${DPKG_DEB} --field ${debs} Package Depends Maintainer Description)
  set(fields "${last_output}")
  # The program's own libraries and what they come with, as Debian 12 names their packages.
  foreach(dep "libgtkmm-4\\.0-[0-9]" "libwebkitgtk-6\\.0-[0-9]" "libpng16-[0-9]"
              "libjpeg62-turbo" "libglibmm-2\\.68-[0-9]" "libc6" "libstdc\\+\\+6")
    if(NOT fields MATCHES "Depends:[^\n]*${dep}")
      message(FATAL_ERROR "Depends lacks ${dep}:\n${fields}")
    endif()
  endforeach()
  foreach(field Maintainer Description)
    if(NOT fields MATCHES "${field}: [^\n]+")
      message(FATAL_ERROR "no ${field}:\n${fields}")
    endif()
  endforeach()

  run_checked("" ${DPKG_DEB} --contents ${debs})
  set(contents "${last_output}")
  foreach(f ${installed_files})
    string(REPLACE "+" "\\+" pattern "./usr/${f}")
    if(NOT contents MATCHES " ${pattern}\n")
      message(FATAL_ERROR "the package lacks /usr/${f}:\n${contents}")
    endif()
  endforeach()
  if(NOT contents MATCHES "-rwxr-xr-x root/root [^\n]* \\./usr/bin/vistrel\n")
    message(FATAL_ERROR "/usr/bin/vistrel is not an executable owned by root:\n${contents}")
  endif()

else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
