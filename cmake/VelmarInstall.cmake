# Installs the host libraries with their headers, a CMake package (find_package(velmar)
# gives velmar::velmar and velmar::tessik) and pkg-config files. Two components: "runtime"
# (what the tool and the plugins run with: the shared libraries, the plugins, the tool, its
# manual pages and completion) and "development" (headers, the libraries' link names, the
# CMake package and the pkg-config files), the two Debian packages (VelmarPackage.cmake).
include(CMakePackageConfigHelpers)

install(TARGETS tessik velmar EXPORT velmarTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
                NAMELINK_COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# tessik's HTTP module, private: beside libtessik, where it looks for it.
install(TARGETS tessik-http LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/tessik/include/ ${PROJECT_SOURCE_DIR}/host/velmar/include/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
set(VELMAR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/velmar)
install(EXPORT velmarTargets NAMESPACE velmar:: DESTINATION ${VELMAR_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/velmarConfig.cmake.in
    ${PROJECT_BINARY_DIR}/velmarConfig.cmake INSTALL_DESTINATION ${VELMAR_CMAKE_DIR}
    PATH_VARS VELMAR_PLUGIN_SUBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/velmarConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/velmarConfig.cmake ${PROJECT_BINARY_DIR}/velmarConfigVersion.cmake
        DESTINATION ${VELMAR_CMAKE_DIR} COMPONENT development)

# The .pc files find the install from where they are (${pcfiledir}), so that a moved install
# works: the prefix is as many folders up as the pkgconfig folder is deep (three for Debian's
# lib/x86_64-linux-gnu/pkgconfig). The system's install (/usr, the Debian packages) names its
# prefix as is, so that pkg-config recognises the system's folders and leaves them out.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(PC_PREFIX "/usr")
else()
    file(RELATIVE_PATH PC_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
    string(REGEX REPLACE "/$" "" PC_PREFIX "\${pcfiledir}/${PC_PREFIX}")
endif()
foreach(pc tessik velmar)
    if(pc STREQUAL "tessik")
        set(PC_NAME tessik)
        set(PC_DESCRIPTION "velmar image data model")
        set(PC_REQUIRES "")
    else()
        set(PC_NAME velmar)
        set(PC_DESCRIPTION "velmar plugin interfaces and loader")
        set(PC_REQUIRES "tessik")
    endif()
    set(PC_LIB ${pc}$<$<CONFIG:Debug>:d>)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/velmar.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc.in @ONLY)
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/${pc}.pc INPUT ${PROJECT_BINARY_DIR}/${pc}.pc.in)
    install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
            COMPONENT development)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
