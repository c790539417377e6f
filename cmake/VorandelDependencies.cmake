# Every third-party library comes from Debian packages, or on macOS from Homebrew (see
# scripts/install-deps.sh and the Brewfile).
#
# Start-up time is mostly the dynamic loader's: each shared library costs a mapping and its
# relocations on every run. So on Debian the program carries its libraries inside it: static
# archives where Debian ships them (RE2, ICU, libcrypto, zstd), header-only forms where the
# library has one (spdlog, toml++, nlohmann-json, CLI11), fmt compiled into the platform, and
# libcurl, which would bring thirty more, is opened on the first HTTP request
# (vorandel-platform/src/curl_library.h). What stays
# dynamic is the C library and the date/tz library, which Debian ships only as a shared
# library (and with it the C++ runtime it is built against).
#
# On macOS RE2 (with abseil), ICU, OpenSSL's libcrypto and zstd are Homebrew's shared
# libraries, found through their own packages; icu4c and openssl@3 are keg-only, and
# scripts/common.sh puts their prefixes on CMAKE_PREFIX_PATH. libcurl is the system's.

find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)

# vorandel_static_library(<target> <archive file name> [DEPS <link items...>]): an imported
# target for a static archive in the system's library directories.
function(vorandel_static_library target file)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(MAKE_C_IDENTIFIER "VORANDEL_ARCHIVE_${file}" variable)
  find_library(${variable} NAMES ${file} REQUIRED)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${${variable}})
  if(ARG_DEPS)
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${ARG_DEPS}")
  endif()
endfunction()

# fmt as an ordinary library: its header declares and vorandel-platform compiles the
# implementation once (src/fmt_implementation.cpp). Header-only, each of the hundred-odd
# files that format would compile all of fmt again; Debian ships no static archive of it.
# fmt 9 (Debian 12) to 12 (Homebrew); its version is in base.h from 11 on, in core.h before.
find_path(FMT_INCLUDE_DIR fmt/format.h REQUIRED)
foreach(header base.h core.h)
  if(EXISTS ${FMT_INCLUDE_DIR}/fmt/${header})
    file(STRINGS ${FMT_INCLUDE_DIR}/fmt/${header} fmt_version REGEX "^#define FMT_VERSION ")
    if(fmt_version)
      break()
    endif()
  endif()
endforeach()
string(REGEX REPLACE "^#define FMT_VERSION ([0-9]+).*" "\\1" fmt_version "${fmt_version}")
if(NOT fmt_version MATCHES "^[0-9]+$" OR fmt_version LESS 90000 OR fmt_version GREATER_EQUAL 130000)
  message(FATAL_ERROR "fmt 9 to 12 is needed; ${FMT_INCLUDE_DIR} holds version '${fmt_version}'")
endif()
add_library(vorandel_fmt INTERFACE)
target_include_directories(vorandel_fmt INTERFACE ${FMT_INCLUDE_DIR})
# spdlog as headers, over that fmt (Debian's spdlog is built against an external fmt too).
# Only the platform's logging module includes it, so its inline code is compiled once.
find_path(SPDLOG_INCLUDE_DIR spdlog/spdlog.h REQUIRED)
add_library(vorandel_spdlog INTERFACE)
target_include_directories(vorandel_spdlog INTERFACE ${SPDLOG_INCLUDE_DIR})
target_compile_definitions(vorandel_spdlog INTERFACE SPDLOG_FMT_EXTERNAL)
target_link_libraries(vorandel_spdlog INTERFACE vorandel_fmt Threads::Threads)

# toml++ as headers (its pkg-config file asks for the shared library instead).
find_path(TOMLPP_INCLUDE_DIR toml++/toml.h REQUIRED)
add_library(vorandel_tomlplusplus INTERFACE)
target_include_directories(vorandel_tomlplusplus INTERFACE ${TOMLPP_INCLUDE_DIR})
target_compile_definitions(vorandel_tomlplusplus INTERFACE TOML_HEADER_ONLY=1)
# toml++ 3.3's table of non-ASCII white space marks one branch unreachable that every code
# point from U+00A1 to U+0499 takes; the answer the compiled code gives there ("not white
# space") is the right one, but the sanitizers' unreachable check stops on it.
if(VORANDEL_SANITIZE OR VORANDEL_FUZZ)
  target_compile_options(vorandel_tomlplusplus INTERFACE -fno-sanitize=unreachable)
endif()

# libcurl: its header only; the library is loaded at run time. (macOS's SDK has the header
# in the compiler's own include path, and every Mac the library.)
add_library(vorandel_curl_headers INTERFACE)
if(NOT APPLE)
  find_path(CURL_INCLUDE_DIR curl/curl.h REQUIRED)
  target_include_directories(vorandel_curl_headers INTERFACE ${CURL_INCLUDE_DIR})
  target_link_libraries(vorandel_curl_headers INTERFACE ${CMAKE_DL_LIBS})
endif()

# HowardHinnant date/tz (for vorandel-temporal): Debian and Homebrew ship a shared library
# without a static archive.
find_path(DATE_INCLUDE_DIR date/tz.h REQUIRED)
find_library(DATE_TZ_LIBRARY NAMES date-tz REQUIRED)
set(date_tz_library ${DATE_TZ_LIBRARY})
if(APPLE)
  # Homebrew's names itself by where Homebrew keeps it. The program links a copy named
  # @rpath/libdate-tz.dylib, which lies beside it in the build and in the installation and is
  # found there through @executable_path (vorandel-cli/CMakeLists.txt installs it).
  set(VORANDEL_DATE_TZ_COPY ${CMAKE_BINARY_DIR}/vorandel-cli/libdate-tz.dylib)
  file(REAL_PATH ${DATE_TZ_LIBRARY} date_tz_file)
  if(NOT EXISTS ${VORANDEL_DATE_TZ_COPY} OR ${date_tz_file} IS_NEWER_THAN ${VORANDEL_DATE_TZ_COPY})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/vorandel-cli)
    file(COPY_FILE ${date_tz_file} ${VORANDEL_DATE_TZ_COPY})
    execute_process(COMMAND install_name_tool -id @rpath/libdate-tz.dylib ${VORANDEL_DATE_TZ_COPY}
                    COMMAND_ERROR_IS_FATAL ANY)
    # (a changed library must be signed again to load on arm64; ad hoc, as the linker does)
    execute_process(COMMAND codesign --force --sign - ${VORANDEL_DATE_TZ_COPY}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(date_tz_library ${VORANDEL_DATE_TZ_COPY})
  set(CMAKE_BUILD_RPATH ${CMAKE_BINARY_DIR}/vorandel-cli)
  set(CMAKE_INSTALL_RPATH @executable_path)
endif()
add_library(vorandel_date_tz INTERFACE)
target_include_directories(vorandel_date_tz INTERFACE ${DATE_INCLUDE_DIR})
target_link_libraries(vorandel_date_tz INTERFACE ${date_tz_library})
target_compile_definitions(vorandel_date_tz INTERFACE USE_OS_TZDB=1 HAS_REMOTE_API=0)

# vorandel_library_alias(<name> <link items...>): the name the components link by, for a
# library found through its own package.
function(vorandel_library_alias name)
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${ARGN})
endfunction()

# RE2 through its CMake package where it has one (Homebrew's has): re2::re2 brings abseil,
# which RE2 needs from its 2023-07 release on (library version 11). Debian has no such
# package: from that release on (Debian 13) its pkg-config file names abseil instead, and
# the older RE2 of Debian 12, which needs none, is linked from its static archive.
if(APPLE)
  find_package(re2 CONFIG REQUIRED)
else()
  find_package(re2 CONFIG QUIET)
  if(NOT re2_FOUND)
    pkg_check_modules(RE2 QUIET IMPORTED_TARGET re2>=11)
  endif()
endif()
if(re2_FOUND)
  vorandel_library_alias(vorandel_re2 re2::re2)
elseif(RE2_FOUND)
  vorandel_library_alias(vorandel_re2 PkgConfig::RE2)
else()
  vorandel_static_library(vorandel_re2 libre2.a DEPS Threads::Threads)
endif()

if(APPLE)
  find_package(ICU REQUIRED COMPONENTS uc i18n data)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  pkg_check_modules(LIBZSTD REQUIRED IMPORTED_TARGET libzstd)
  vorandel_library_alias(vorandel_icu_data ICU::data)
  vorandel_library_alias(vorandel_icu_uc ICU::uc)
  vorandel_library_alias(vorandel_icu_i18n ICU::i18n)
  vorandel_library_alias(vorandel_crypto OpenSSL::Crypto)
  vorandel_library_alias(vorandel_zstd PkgConfig::LIBZSTD)
else()
  vorandel_static_library(vorandel_icu_data libicudata.a)
  vorandel_static_library(vorandel_icu_uc libicuuc.a DEPS "vorandel_icu_data;${CMAKE_DL_LIBS}")
  vorandel_static_library(vorandel_icu_i18n libicui18n.a DEPS vorandel_icu_uc)
  vorandel_static_library(vorandel_crypto libcrypto.a DEPS "${CMAKE_DL_LIBS};Threads::Threads")
  vorandel_static_library(vorandel_zstd libzstd.a)
  find_path(ZSTD_INCLUDE_DIR zstd.h REQUIRED)
  set_target_properties(vorandel_zstd PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${ZSTD_INCLUDE_DIR})
  find_path(ICU_INCLUDE_DIR unicode/utypes.h REQUIRED)
  set_target_properties(vorandel_icu_uc PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${ICU_INCLUDE_DIR})
  find_path(OPENSSL_INCLUDE_DIR openssl/evp.h REQUIRED)
  set_target_properties(vorandel_crypto PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${OPENSSL_INCLUDE_DIR})
endif()

# What every component gets through vorandel-platform, because the platform's headers
# (nlohmann-json) or every component's sources (fmt) use it.
set(VORANDEL_PLATFORM_DEPS nlohmann_json::nlohmann_json vorandel_fmt Threads::Threads)
# What only the platform's sources use: no other component sees their headers.
set(VORANDEL_PLATFORM_PRIVATE_DEPS
  vorandel_spdlog vorandel_curl_headers vorandel_crypto vorandel_icu_i18n vorandel_icu_uc
  vorandel_re2)

# vorandel_find_cpp_httplib(): PkgConfig::CPP_HTTPLIB, the loopback servers of the tests and
# benchmarks. Debian's cpp-httplib is a compiled library: its header only declares, and the
# class layouts depend on the feature macros it was built with (from pkg-config). Homebrew's
# may be the header alone, without a pkg-config file.
macro(vorandel_find_cpp_httplib)
  if(NOT TARGET PkgConfig::CPP_HTTPLIB)
    if(APPLE)
      pkg_check_modules(CPP_HTTPLIB IMPORTED_TARGET GLOBAL cpp-httplib)
      if(NOT CPP_HTTPLIB_FOUND)
        find_path(CPP_HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
        add_library(PkgConfig::CPP_HTTPLIB INTERFACE IMPORTED GLOBAL)
        target_include_directories(PkgConfig::CPP_HTTPLIB INTERFACE ${CPP_HTTPLIB_INCLUDE_DIR})
      endif()
    else()
      pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    endif()
  endif()
endmacro()

if(VORANDEL_TESTS)
  find_package(GTest REQUIRED)
  vorandel_find_cpp_httplib()
endif()
