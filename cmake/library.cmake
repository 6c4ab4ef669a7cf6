# libvornu: the engine's libraries and vornu::Engine compiled once more, as
# position-independent code with only the public interface (include/vornu/vornu.h)
# visible, into one static and one shared library. The per-folder libraries stay as they
# are for the window program and the tests; vornu-render links the static libvornu.
#
# The sources, and the options each folder compiles them with (the engine-only guard, the
# mixer's unfused arithmetic, the default patch set's directories), are taken from the
# folders' own targets, so that a file added there is in the library too.
set(VORNU_LIBRARY_PARTS vornu_core vornu_song vornu_instruments vornu_synth vornu_player vornu_prefs vornu_api)

add_library(vornu_objects OBJECT)
set_target_properties(vornu_objects PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
# Options every target gets from this directory are given to vornu_objects already.
get_directory_property(vornu_common_options COMPILE_OPTIONS)
foreach(part IN LISTS VORNU_LIBRARY_PARTS)
  get_target_property(dir ${part} SOURCE_DIR)
  get_target_property(sources ${part} SOURCES)
  get_target_property(includes ${part} INCLUDE_DIRECTORIES)
  get_target_property(options ${part} COMPILE_OPTIONS)
  get_target_property(definitions ${part} COMPILE_DEFINITIONS)
  if(includes)
    target_include_directories(vornu_objects PRIVATE ${includes})
  endif()
  if(NOT options)
    set(options)
  endif()
  list(REMOVE_ITEM options ${vornu_common_options})
  if(NOT definitions)
    set(definitions)
  endif()
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} OUTPUT_VARIABLE file)
    target_sources(vornu_objects PRIVATE ${file})
    set(file_options ${options})
    set(file_definitions ${definitions})
    get_source_file_property(own ${file} DIRECTORY ${dir} COMPILE_OPTIONS)
    if(own)
      list(APPEND file_options ${own})
    endif()
    get_source_file_property(own ${file} DIRECTORY ${dir} COMPILE_DEFINITIONS)
    if(own)
      list(APPEND file_definitions ${own})
    endif()
    set_source_files_properties(${file} TARGET_DIRECTORY vornu_objects PROPERTIES
      COMPILE_OPTIONS "${file_options}" COMPILE_DEFINITIONS "${file_definitions}")
  endforeach()
endforeach()

include(GNUInstallDirs)
foreach(kind STATIC SHARED)
  string(TOLOWER ${kind} name)
  add_library(vornu_${name} ${kind} $<TARGET_OBJECTS:vornu_objects>)
  set_target_properties(vornu_${name} PROPERTIES OUTPUT_NAME vornu)
  target_include_directories(vornu_${name} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  # The header needs C++17 of the program that includes it.
  target_compile_features(vornu_${name} INTERFACE cxx_std_17)
endforeach()
# libvornu.so.2 -> libvornu.so.2.0: the major version is the interface's.
set_target_properties(vornu_shared PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} EXPORT_NAME vornu)
set_target_properties(vornu_static PROPERTIES EXPORT_NAME vornu_static)
# Only the public interface is exported (the engine's own symbols are hidden at compile
# time; the version script also keeps the C++ library's templates the engine instantiates
# to itself).
target_link_options(vornu_shared PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/vornu.map)
set_property(TARGET vornu_shared APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/vornu.map)
# Every engine symbol the library needs is in it (the sanitizers' runtimes are not).
if(NOT VORNU_SANITIZE AND NOT VORNU_FUZZ)
  target_link_options(vornu_shared PRIVATE -Wl,--no-undefined)
endif()
add_library(vornu::vornu ALIAS vornu_shared)
add_library(vornu::vornu_static ALIAS vornu_static)

# Installed with `cmake --install`, as the component "Development" (the Debian package
# leaves it out: see CPACK_COMPONENTS_ALL): the header, both libraries, vornu.pc for
# pkg-config and the CMake package (find_package(vornu) gives vornu::vornu, the shared
# library, and vornu::vornu_static). Both files find the prefix from where they are
# installed, so that a staged or moved install works.
install(TARGETS vornu_shared vornu_static EXPORT vornuTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development NAMELINK_COMPONENT Development)
install(FILES ${CMAKE_SOURCE_DIR}/include/vornu/vornu.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vornu COMPONENT Development)
install(EXPORT vornuTargets NAMESPACE vornu:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vornu
  COMPONENT Development)
include(CMakePackageConfigHelpers)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/vornuConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/vornuConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vornu)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/vornuConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/vornuConfig.cmake ${CMAKE_BINARY_DIR}/cmake/vornuConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vornu COMPONENT Development)
# vornu.pc: the prefix is the directory a fixed number of levels above the file's own.
file(RELATIVE_PATH up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" up "${up}")
set(VORNU_PC_PREFIX "\${pcfiledir}/${up}")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(VORNU_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(VORNU_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/vornu.pc.in ${CMAKE_BINARY_DIR}/cmake/vornu.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/cmake/vornu.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT Development)
