# The program's page scripts, pictures and icons, compiled into vistrel_toolkit as a GResource
# bundle from resources/vistrel.gresource.xml. The generated source is plain C with a constructor that
# registers the bundle at start-up; it is built apart so the project's C++ warnings stay off it.
pkg_get_variable(VISTREL_GLIB_COMPILE_RESOURCES gio-2.0 glib_compile_resources)
if(NOT VISTREL_GLIB_COMPILE_RESOURCES)
  find_program(VISTREL_GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
endif()

set(VISTREL_RESOURCE_DIR ${PROJECT_SOURCE_DIR}/resources)
set(VISTREL_RESOURCE_XML ${VISTREL_RESOURCE_DIR}/vistrel.gresource.xml)
set(VISTREL_RESOURCE_OUT ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${VISTREL_RESOURCE_OUT})

# The files the bundle holds, for rebuilding when one changes. (glib-compile-resources' own
# dependency file names the wrong target in GLib 2.74, so ask at configure time instead.)
execute_process(
  COMMAND ${VISTREL_GLIB_COMPILE_RESOURCES} --sourcedir=${VISTREL_RESOURCE_DIR}
          --generate-dependencies ${VISTREL_RESOURCE_XML}
  OUTPUT_VARIABLE VISTREL_RESOURCE_FILES OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE VISTREL_RESOURCE_RESULT)
if(NOT VISTREL_RESOURCE_RESULT EQUAL 0)
  message(FATAL_ERROR "Cannot read ${VISTREL_RESOURCE_XML}")
endif()
string(REPLACE "\n" ";" VISTREL_RESOURCE_FILES "${VISTREL_RESOURCE_FILES}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VISTREL_RESOURCE_XML})

add_custom_command(
  OUTPUT ${VISTREL_RESOURCE_OUT}/vistrel_resources.c ${VISTREL_RESOURCE_OUT}/vistrel_resources.h
  COMMAND ${VISTREL_GLIB_COMPILE_RESOURCES} --sourcedir=${VISTREL_RESOURCE_DIR} --c-name vistrel
          --internal --generate-source --target=${VISTREL_RESOURCE_OUT}/vistrel_resources.c
          ${VISTREL_RESOURCE_XML}
  COMMAND ${VISTREL_GLIB_COMPILE_RESOURCES} --sourcedir=${VISTREL_RESOURCE_DIR} --c-name vistrel
          --internal --generate-header --target=${VISTREL_RESOURCE_OUT}/vistrel_resources.h
          ${VISTREL_RESOURCE_XML}
  DEPENDS ${VISTREL_RESOURCE_XML} ${VISTREL_RESOURCE_FILES}
  COMMENT "Compiling the program's resources"
  VERBATIM)

add_library(vistrel_resources OBJECT ${VISTREL_RESOURCE_OUT}/vistrel_resources.c)
target_link_libraries(vistrel_resources PRIVATE PkgConfig::GTKMM)

target_sources(vistrel_toolkit PRIVATE $<TARGET_OBJECTS:vistrel_resources>)
target_include_directories(vistrel_toolkit PRIVATE ${VISTREL_RESOURCE_OUT})
# resources.cpp includes the generated header.
add_dependencies(vistrel_toolkit vistrel_resources)
