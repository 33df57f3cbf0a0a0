# The packaging tests, run by CTest as `cmake -DMODE=install|deb -DBUILD_DIR=... -DWORK_DIR=...
# -DSOURCE_DIR=... -DVERSION=... -P PackagingTest.cmake`.
#   install: `cmake --install` into a scratch prefix; the files land where desktops look for
#            them, the desktop entry and metainfo pass their validators, the D-Bus service file
#            starts the installed program, which finds the whole program in the libexec folder
#            and links neither GTK nor WebKit itself, the newest release in the metainfo and the
#            changelog is VERSION, the manual page renders without a warning, and the copyright
#            file carries LICENSE.
#   deb:     `cpack -G DEB`; the package depends on the libraries the program links, carries
#            the same files under /usr (the D-Bus service file starting /usr/bin/vistrel), and
#            lintian finds neither an error nor a warning in it.
cmake_minimum_required(VERSION 3.22)

set(app_id org.vistrel.Vistrel)
# The whole program's folder as the default GNUInstallDirs give it (libexec under the prefix).
set(full_program libexec/vistrel/vistrel)
set(installed_files
    bin/vistrel
    ${full_program}
    share/applications/${app_id}.desktop
    share/dbus-1/services/${app_id}.service
    share/metainfo/${app_id}.metainfo.xml
    share/icons/hicolor/16x16/apps/${app_id}.png
    share/icons/hicolor/32x32/apps/${app_id}.png
    share/icons/hicolor/48x48/apps/${app_id}.png
    share/icons/hicolor/64x64/apps/${app_id}.png
    share/icons/hicolor/scalable/apps/${app_id}.svg
    share/man/man1/vistrel.1.gz
    share/doc/vistrel/copyright
    share/doc/vistrel/changelog.gz)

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

# Fails unless `text` has a match for `pattern`; `what` says what was looked for.
function(require_match text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}:\n${text}")
  endif()
endfunction()

# Fails unless the D-Bus service file `path` names the application and starts `program` in
# GApplication's service mode.
function(check_dbus_service path program)
  file(READ ${path} service)
  require_match("${service}" "^\\[D-BUS Service\\]\n" "not a D-Bus service file")
  require_match("${service}" "\nName=${app_id}\n" "the service is not ${app_id}")
  string(REPLACE "+" "\\+" program_pattern "${program}")
  require_match("${service}" "\nExec=${program_pattern} --gapplication-service\n"
                "the service does not start ${program}")
endfunction()

foreach(var MODE BUILD_DIR WORK_DIR SOURCE_DIR VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

if(MODE STREQUAL "install")
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
  find_program(APPSTREAMCLI appstreamcli REQUIRED)
  find_program(MAN man REQUIRED)
  find_program(LEXGROG lexgrog REQUIRED)
  find_program(GZIP gzip REQUIRED)
  find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
  set(prefix ${WORK_DIR}/prefix)
  run_checked("" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  foreach(f ${installed_files})
    if(NOT EXISTS ${prefix}/${f})
      message(FATAL_ERROR "not installed: ${f}")
    endif()
  endforeach()
  # Every complaint counts, hints included: one names a second main category.
  set(desktop_entry ${prefix}/share/applications/${app_id}.desktop)
  run_checked("(error|warning|hint):" ${DESKTOP_FILE_VALIDATE} ${desktop_entry})
  # GTK on X11 names the window's class after the program; a launcher matches windows by it.
  file(READ ${desktop_entry} desktop_text)
  require_match("${desktop_text}" "\nStartupWMClass=vistrel\n" "StartupWMClass is not vistrel")
  # Started through the session bus, where the launcher can; addresses and "Open with" files
  # each open a window; offered for web pages, without claiming them (no mimeapps.list).
  require_match("${desktop_text}" "\nDBusActivatable=true\n" "the entry is not DBusActivatable")
  require_match("${desktop_text}" "\nExec=vistrel %U\n" "Exec does not take %U")
  require_match("${desktop_text}" "\nMimeType=text/html;application/xhtml\\+xml;\n"
                "MimeType is not text/html and application/xhtml+xml")
  if(EXISTS ${prefix}/share/applications/mimeapps.list)
    message(FATAL_ERROR "a mimeapps.list is installed: Vistrel would claim web pages")
  endif()
  check_dbus_service(${prefix}/share/dbus-1/services/${app_id}.service ${prefix}/bin/vistrel)
  # `vistrel` finds the whole program from its own folder: installed, it starts it (its --version
  # comes from there), and loads neither GTK nor WebKit itself.
  run_checked("" ${prefix}/bin/vistrel --version)
  require_match("${last_output}" "^vistrel ${VERSION}\n$" "the installed vistrel --version")
  find_program(LDD ldd REQUIRED)
  run_checked("" ${LDD} ${prefix}/bin/vistrel)
  if(last_output MATCHES "(gtk|webkit)")
    message(FATAL_ERROR "the installed vistrel links the toolkit or the engine:\n${last_output}")
  endif()

  set(metainfo ${prefix}/share/metainfo/${app_id}.metainfo.xml)
  run_checked("" ${APPSTREAMCLI} validate --no-net ${metainfo})
  # Checks the pieces together: the metainfo's launchable desktop entry and its icon.
  run_checked("" ${APPSTREAMCLI} validate-tree --no-net ${prefix})
  file(READ ${metainfo} metainfo_text)
  # Releases are listed newest first.
  string(REGEX MATCH "<release [^>]*version=\"([^\"]*)\"" release "${metainfo_text}")
  if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "the metainfo's newest release is '${CMAKE_MATCH_1}', not ${VERSION}")
  endif()
  require_match("${metainfo_text}" "<url type=\"homepage\">${HOMEPAGE}</url>"
                "the metainfo's homepage is not ${HOMEPAGE}")
  require_match("${metainfo_text}" "<project_license>LicenseRef-[^<]+</project_license>"
                "no project_license for the LICENSE terms")
  foreach(text metainfo_text desktop_text)
    if(${text} MATCHES "example\\.(org|com|net)")
      message(FATAL_ERROR "a placeholder address in ${text}:\n${${text}}")
    endif()
  endforeach()

  # The manual page as `man` shows it: any complaint of groff's goes to the standard error.
  set(man_page ${prefix}/share/man/man1/vistrel.1.gz)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80
                          ${MAN} --warnings -E UTF-8 -l ${man_page}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE page ERROR_VARIABLE complaints)
  if(NOT rc EQUAL 0 OR NOT complaints STREQUAL "")
    message(FATAL_ERROR "man -l ${man_page} (${rc}):\n${complaints}")
  endif()
  foreach(section NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT)
    require_match("${page}" "\n${section}\n" "the manual page has no ${section}")
  endforeach()
  require_match("${page}" "Vistrel ${VERSION}" "the manual page is not of version ${VERSION}")
  # The one-line summary that `whatis` and `apropos` show.
  run_checked("" ${LEXGROG} ${man_page})
  require_match("${last_output}" ": \"vistrel - [^\n]+\"" "lexgrog finds no NAME line")

  # The Debian changelog, compressed; its newest entry is this version.
  set(changelog ${WORK_DIR}/changelog)
  execute_process(COMMAND ${GZIP} -dc ${prefix}/share/doc/vistrel/changelog.gz
                  OUTPUT_FILE ${changelog} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "changelog.gz does not decompress")
  endif()
  run_checked("" ${DPKG_PARSECHANGELOG} -l ${changelog} -S Version)
  string(STRIP "${last_output}" newest)
  if(NOT newest STREQUAL VERSION)
    message(FATAL_ERROR "the changelog's newest entry is '${newest}', not ${VERSION}")
  endif()

  # Debian's machine-readable copyright file, with LICENSE as its licence text.
  file(READ ${prefix}/share/doc/vistrel/copyright copyright)
  require_match("${copyright}"
                "^Format: https://www\\.debian\\.org/doc/packaging-manuals/copyright-format/1\\.0/\n"
                "the copyright file is not in the machine-readable format")
  require_match("${copyright}" "\nFiles: \\*\nCopyright: [^\n]+\nLicense: LicenseRef-"
                "the copyright file has no paragraph for every file")
  file(STRINGS ${SOURCE_DIR}/LICENSE license_lines)
  foreach(line IN LISTS license_lines)
    string(FIND "${copyright}" "\n ${line}\n" at)
    if(line AND at EQUAL -1)
      message(FATAL_ERROR "the copyright file lacks the LICENSE line '${line}':\n${copyright}")
    endif()
  endforeach()

elseif(MODE STREQUAL "deb")
  find_program(DPKG_DEB dpkg-deb REQUIRED)
  find_program(LINTIAN lintian REQUIRED)
  get_filename_component(cmake_bin ${CMAKE_COMMAND} DIRECTORY)
  find_program(CPACK cpack HINTS ${cmake_bin} NO_DEFAULT_PATH)
  find_program(CPACK cpack REQUIRED)
  run_checked("" ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})
  file(GLOB debs ${WORK_DIR}/*.deb)
  list(LENGTH debs count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one .deb in ${WORK_DIR}, found: ${debs}")
  endif()

  run_checked("" ${DPKG_DEB} --field ${debs} Package Depends Suggests Section Maintainer Description
              Homepage)
  set(fields "${last_output}")
  # The program's own libraries and what they come with, as Debian 12 names their packages.
  foreach(dep "libgtkmm-4\\.0-[0-9]" "libwebkitgtk-6\\.0-[0-9]" "libpng16-[0-9]"
              "libjpeg62-turbo" "libglibmm-2\\.68-[0-9]" "libc6" "libstdc\\+\\+6")
    if(NOT fields MATCHES "Depends:[^\n]*${dep}")
      message(FATAL_ERROR "Depends lacks ${dep}:\n${fields}")
    endif()
  endforeach()
  # The licence is not free in Debian's sense; the command line wants a virtual display where
  # there is no real one.
  require_match("${fields}" "\nSection: non-free/graphics\n" "the section is not non-free/graphics")
  require_match("${fields}" "\nSuggests: xvfb\n" "the package does not suggest xvfb")
  foreach(field Maintainer Description)
    if(NOT fields MATCHES "${field}: [^\n]+")
      message(FATAL_ERROR "no ${field}:\n${fields}")
    endif()
  endforeach()
  if(NOT fields MATCHES "Homepage: ${HOMEPAGE}\n")
    message(FATAL_ERROR "the Homepage is not ${HOMEPAGE}:\n${fields}")
  endif()

  run_checked("" ${DPKG_DEB} --contents ${debs})
  set(contents "${last_output}")
  foreach(f ${installed_files})
    string(REPLACE "+" "\\+" pattern "./usr/${f}")
    if(NOT contents MATCHES " ${pattern}\n")
      message(FATAL_ERROR "the package lacks /usr/${f}:\n${contents}")
    endif()
  endforeach()
  foreach(program bin/vistrel ${full_program})
    if(NOT contents MATCHES "-rwxr-xr-x root/root [^\n]* \\./usr/${program}\n")
      message(FATAL_ERROR "/usr/${program} is not an executable owned by root:\n${contents}")
    endif()
  endforeach()
  set(unpacked ${WORK_DIR}/unpacked)
  run_checked("" ${DPKG_DEB} -x ${debs} ${unpacked})
  check_dbus_service(${unpacked}/usr/share/dbus-1/services/${app_id}.service /usr/bin/vistrel)

  # What a distribution's checker says; its informational tags are not counted.
  run_checked("" ${LINTIAN} --fail-on error,warning ${debs})

else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
