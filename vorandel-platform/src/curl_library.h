#pragma once

// The system's libcurl, loaded on the first HTTP request rather than at start-up: it and the
// thirty-odd libraries it needs (TLS, Kerberos, LDAP, SSH, ...) would otherwise be mapped and
// relocated by every run of the program, most of which make no request at all.
//
// The library is opened by its fixed name only (os/http_library.h); the entry points are typed
// from curl's own header, so a call through the table is checked like a direct call.

#include <curl/curl.h>

#include <string>

#include "vorandel_platform/result.h"

namespace vorandel_platform {

// The curl functions the HTTP client calls.
struct CurlLibrary {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_wakeup) multi_wakeup;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_multi_strerror) multi_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_url) url;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_free) free;
};

// The library, loaded and globally initialised by the first call (once per process; later
// calls return the same table or the same failure). The failure says why it cannot be used:
// not installed, or missing an entry point.
Result<const CurlLibrary*> curl_library();

}  // namespace vorandel_platform
