# Every third-party library comes from Debian packages (see scripts/install-deps.sh).

find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(CLI11 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
# zstd (for vorandel-tools' compressed word dictionary and the build helper that makes it).
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)

# libcurl: its header only; the library is loaded on the first HTTP request
# (vorandel-platform/src/curl_library.h).
find_path(CURL_INCLUDE_DIR curl/curl.h REQUIRED)
add_library(vorandel_curl_headers INTERFACE)
target_include_directories(vorandel_curl_headers INTERFACE ${CURL_INCLUDE_DIR})
target_link_libraries(vorandel_curl_headers INTERFACE ${CMAKE_DL_LIBS})

# What every component gets through vorandel-platform, because the platform's
# headers use it; the shared precompiled header is built with the same flags
# (-pthread, defines) so that it is used.
set(VORANDEL_PLATFORM_DEPS
  nlohmann_json::nlohmann_json fmt::fmt spdlog::spdlog Threads::Threads)
# What only the platform's sources use: no other component sees their headers.
set(VORANDEL_PLATFORM_PRIVATE_DEPS
  vorandel_curl_headers OpenSSL::Crypto ICU::uc ICU::i18n ICU::data PkgConfig::RE2)

if(VORANDEL_TESTS)
  find_package(GTest REQUIRED)
  # Debian's cpp-httplib is a compiled library: its header only declares, and the
  # class layouts depend on the feature macros it was built with (from pkg-config).
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
