# Installing the engine: flash.h, the static library (every unit, the window adapter included),
# the shared library (the window-free core: every unit but the window adapter, so that it needs
# no window system), a pkg-config file and a CMake package (find_package(swfengine)).
include(CMakePackageConfigHelpers)

add_library(swfengine_shared SHARED $<TARGET_OBJECTS:swfengine_core>)
set_target_properties(swfengine_shared PROPERTIES OUTPUT_NAME swfengine VERSION ${PROJECT_VERSION}
                      SOVERSION ${PROJECT_VERSION_MAJOR}
                      LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/swfengine.map)
target_include_directories(swfengine_shared PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}/include>
                                                   $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(swfengine_shared PRIVATE JPEG::JPEG ZLIB::ZLIB PkgConfig::SWF_MPG123)
# Only the interface's functions are seen from outside; a reference the library cannot resolve
# is an error when it is linked, not when a host loads it.
target_link_options(swfengine_shared PRIVATE
                    -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/swfengine.map)
# A fuzzing build's coverage hooks are defined by the driver of the program that loads the
# library, so there the library is allowed references it does not resolve itself.
if(NOT SWF_FUZZ)
  target_link_options(swfengine_shared PRIVATE -Wl,--no-undefined)
endif()

install(TARGETS swfengine swfengine_shared EXPORT swfengineTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES flash.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT swfengineTargets NAMESPACE swfengine:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/swfengine)
configure_package_config_file(swfengineConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/swfengineConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/swfengine)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/swfengineConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/swfengineConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/swfengineConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/swfengine)
# The way from the pkg-config folder up to the prefix.
file(RELATIVE_PATH SWF_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(swfengine.pc.in ${CMAKE_CURRENT_BINARY_DIR}/swfengine.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/swfengine.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
