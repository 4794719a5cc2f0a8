# The logo's name, drawn once at build time by mzr4700-logo-name (tools/logo/LogoName.cpp) with
# the window's own drawing code, and compiled in as a small picture: the window lays it over
# the plate instead of opening two DejaVu faces and three font engines at start.
#
# Included by the folder of the target that compiles it; sets MZR_LOGO_NAME_SOURCE.

add_executable(mzr4700-logo-name ${PROJECT_SOURCE_DIR}/tools/logo/LogoName.cpp
                                 ${PROJECT_SOURCE_DIR}/src/ui/window/LogoPainting.cpp)
target_include_directories(mzr4700-logo-name PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(mzr4700-logo-name PRIVATE mzr_settings Qt6::Gui)
# A build tool, not part of the program: kept out of bin/.
set_target_properties(mzr4700-logo-name PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/build-tools)

set(MZR_LOGO_NAME_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/LogoNameData.cpp)
add_custom_command(
  OUTPUT ${MZR_LOGO_NAME_SOURCE}
  # A sanitized build's tool must not fail the build over the font libraries' leaks.
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:mzr4700-logo-name> ${MZR_LOGO_NAME_SOURCE}
  DEPENDS mzr4700-logo-name
  COMMENT "Drawing the logo's name"
  VERBATIM)
set_source_files_properties(${MZR_LOGO_NAME_SOURCE} PROPERTIES SKIP_AUTOMOC ON)
