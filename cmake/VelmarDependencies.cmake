# Third-party packages, all from Debian (see scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
# The mux library assembles containers (metadata chunks, animations).
pkg_check_modules(WEBPMUX REQUIRED IMPORTED_TARGET libwebpmux)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(Boost 1.81.0 EXACT REQUIRED CONFIG COMPONENTS url filesystem system)
find_package(CURL REQUIRED)
# SHA-256 of request bodies, for requests signed for object stores.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Threads REQUIRED)
