# Helpers shared by every folder of the build.
#
# panel_library(<name> [SOURCES ...] [LIBS ...])
#   A static library of the folder's *.cpp files (or the SOURCES given).
#   Every library sees the repository root as include directory.
#   All libraries are linked together as one group (panel::all), because
#   the subsystems call each other in both directions.
set_property(GLOBAL PROPERTY PANEL_LIBS "")

function(panel_library name)
  cmake_parse_arguments(PL "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT PL_SOURCES)
    file(GLOB PL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    list(FILTER PL_SOURCES EXCLUDE REGEX "/main\\.cpp$")
  endif()
  if(NOT PL_SOURCES)
    set(PL_SOURCES ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${PL_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Threads::Threads ${PL_LIBS})
  set_property(GLOBAL APPEND PROPERTY PANEL_LIBS ${name})
endfunction()

function(panel_finish_libraries)
  get_property(libs GLOBAL PROPERTY PANEL_LIBS)
  list(JOIN libs "," joined)
  add_library(panel_all INTERFACE)
  target_link_libraries(panel_all INTERFACE "$<LINK_GROUP:RESCAN,${joined}>" Threads::Threads m rt ${CMAKE_DL_LIBS})
  target_include_directories(panel_all INTERFACE ${PROJECT_SOURCE_DIR})
  add_library(panel::all ALIAS panel_all)
endfunction()

# panel_pkg(<var> <pkg-config module>) imports a Debian library as PkgConfig::<var>.
macro(panel_pkg var module)
  if(NOT TARGET PkgConfig::${var})
    pkg_check_modules(${var} REQUIRED IMPORTED_TARGET GLOBAL ${module})
  endif()
endmacro()

# panel_program(<name>) builds the folder's *.cpp files into one program
# linked against every library.
function(panel_program name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE panel::all ${ARGN})
endfunction()
