/*
 * Opens the system's HTTP library at run time and fills a table of function pointers from it. The
 * load runs inside a static initialiser: open the file, look up the entry points, then run curl's
 * global initialisation. The table is handed out only when all three have worked; otherwise the
 * result carries a text with the reason.
 */
#include "curl_library.h"

#include <dlfcn.h>

#include <fmt/format.h>

#include "os/http_library.h"

namespace vorandel_platform {

namespace {

constexpr std::string_view kUnavailableText = "the HTTP library cannot be loaded: {}";

// Looks up one symbol and stores it in slot under the type slot already has. A failed lookup
// leaves slot alone and records the name only if missing is empty, so load can bind everything and
// check once, reporting the first gap.
template <class Function>
bool bind(void* handle, const char* name, Function& slot, std::string& missing) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    if (missing.empty()) missing = name;
    return false;
  }
  slot = reinterpret_cast<Function>(symbol);
  return true;
}

Result<const CurlLibrary*> load() {
  // Never closed: transfers and curl's global state live as long as the process.
  void* handle = ::dlopen(os::kHttpLibraryFile, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    // dlerror may return null, which must not reach the formatter as a string.
    return Failure{fmt::format(kUnavailableText, reason ? reason : os::kHttpLibraryFile)};
  }
  // Static because the returned pointer refers to it after load has ended.
  static CurlLibrary library{};
  CurlLibrary& l = library;
  std::string missing;
  bind(handle, "curl_global_init", l.global_init, missing);
  bind(handle, "curl_easy_init", l.easy_init, missing);
  bind(handle, "curl_easy_cleanup", l.easy_cleanup, missing);
  bind(handle, "curl_easy_setopt", l.easy_setopt, missing);
  bind(handle, "curl_easy_getinfo", l.easy_getinfo, missing);
  bind(handle, "curl_easy_strerror", l.easy_strerror, missing);
  bind(handle, "curl_multi_init", l.multi_init, missing);
  bind(handle, "curl_multi_cleanup", l.multi_cleanup, missing);
  bind(handle, "curl_multi_add_handle", l.multi_add_handle, missing);
  bind(handle, "curl_multi_remove_handle", l.multi_remove_handle, missing);
  bind(handle, "curl_multi_perform", l.multi_perform, missing);
  bind(handle, "curl_multi_poll", l.multi_poll, missing);
  bind(handle, "curl_multi_wakeup", l.multi_wakeup, missing);
  bind(handle, "curl_multi_info_read", l.multi_info_read, missing);
  bind(handle, "curl_multi_strerror", l.multi_strerror, missing);
  bind(handle, "curl_slist_append", l.slist_append, missing);
  bind(handle, "curl_slist_free_all", l.slist_free_all, missing);
  bind(handle, "curl_url", l.url, missing);
  bind(handle, "curl_url_cleanup", l.url_cleanup, missing);
  bind(handle, "curl_url_set", l.url_set, missing);
  bind(handle, "curl_url_get", l.url_get, missing);
  bind(handle, "curl_free", l.free, missing);
  if (!missing.empty()) {
    return Failure{
        fmt::format(kUnavailableText, fmt::format("{} lacks {}", os::kHttpLibraryFile, missing))};
  }
  // Must come after the check above: before it, global_init or easy_strerror could still be null.
  if (CURLcode code = l.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return Failure{fmt::format(kUnavailableText, l.easy_strerror(code))};
  }
  return &library;
}

}  // namespace

Result<const CurlLibrary*> curl_library() {
  // Thread-safe once: the first caller loads, the others wait and share its outcome.
  static const Result<const CurlLibrary*> loaded = load();
  return loaded;
}

}  // namespace vorandel_platform
