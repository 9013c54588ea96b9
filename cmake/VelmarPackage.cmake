# Debian packages of the install, made by CPack (`cpack -G DEB` in a build folder, or the
# "package" presets: `cmake --workflow --preset package`):
#   velmar         the tool, the plugins, the shared host libraries (and tessik's HTTP
#                  module), the manual pages and the bash completion;
#   libvelmar-dev  the headers, the libraries' link names, the CMake package and the
#                  pkg-config files, for building programs on the host libraries.
# Debian's paths come from configuring with CMAKE_INSTALL_PREFIX=/usr (the "package"
# configure preset), for which GNUInstallDirs gives the multiarch library folder. Each
# package's Depends is computed from the libraries its files link (dpkg-shlibdeps, from
# dpkg-dev).
set(CPACK_PACKAGE_NAME velmar)
set(CPACK_PACKAGE_VENDOR "The velmar project")
set(CPACK_PACKAGE_CONTACT "velmar maintainers <velmar@example.org>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# Each package's description is its component's, whose first line is the package's synopsis
# (an empty summary keeps CPack from putting the project's in front of it).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")

set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own libraries, found where the package puts them (relative to the folder
# CPack stages each package in), so that no dependency on an installed copy is made.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
string(REGEX REPLACE "^/" "" CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
       "${CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS}")
# A shlibs file, so that packages of programs linked against libvelmar depend on this one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME velmar)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "command-line image tool and plugins: WebP, PNG, JPEG, Netpbm, files, HTTP(S), S3
The velmar command-line tool and the plugins it works through: format plugins for
WebP, PNG, JPEG and Netpbm files and protocol plugins for local files, HTTP(S) and
S3 object stores, with the tessik and velmar host libraries they run on. velmar
shows what an image holds, decodes, encodes and lists images by path or URI.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvelmar-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "velmar (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "development files for the velmar host libraries
Headers of the tessik data model and of the velmar plugin interfaces and loader,
with a CMake package (find_package(velmar)) and pkg-config files (velmar, tessik),
for programs that read and write images through the installed velmar plugins.")

include(CPack)
