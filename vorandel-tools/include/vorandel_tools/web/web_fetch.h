#pragma once

// The "web_fetch" tool: reads one http or https resource with GET, follows
// redirects itself so that every hop passes the host guard, accepts only
// textual content, caps what it downloads and what it returns, and turns HTML
// into plain text. Failures are error results "{code}: {message}" with codes
// beginning "WF_".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_platform/http_client.h"
#include "vorandel_tools/types.h"
#include "vorandel_tools/web/host_guard.h"

namespace vorandel_tools::web_fetch {

inline constexpr std::string_view kInvalidUrl = "WF_INVALID_URL";
inline constexpr std::string_view kTimeout = "WF_TIMEOUT";
inline constexpr std::string_view kBlocked = "WF_BLOCKED";
inline constexpr std::string_view kNetworkError = "WF_NETWORK_ERROR";
inline constexpr std::string_view kRedirect = "WF_REDIRECT";
inline constexpr std::string_view kTooManyRedirects = "WF_TOO_MANY_REDIRECTS";
inline constexpr std::string_view kHttpError = "WF_HTTP_ERROR";
inline constexpr std::string_view kContentTooLarge = "WF_CONTENT_TOO_LARGE";
inline constexpr std::string_view kUnsupportedType = "WF_UNSUPPORTED_TYPE";

// An error result whose one text is "{code}: {message}".
types::ToolResult error_result(std::string_view code, std::string_view message);

// Media types fetched (lower-cased input): "text/" and anything after it, and a
// few application types that are text.
bool is_supported_text_type(std::string_view media_type);

class WebFetchTool : public types::Tool {
 public:
  // `lookup` resolves host names for the guard; the operating system's resolver
  // unless a test gives its own.
  explicit WebFetchTool(AddressLookup lookup = system_lookup);

  std::string_view name() const override;
  std::string_view description() const override;
  nlohmann::json parameters() const override;
  std::optional<std::string_view> prompt_snippet() const override;
  std::optional<std::vector<std::string_view>> prompt_guidelines() const override;
  types::ToolResult execute(nlohmann::json arguments,
                            const vorandel_platform::CancellationToken& cancel,
                            const types::ToolUpdate* on_update) const override;

 private:
  vorandel_platform::HttpClientOptions client_options_;
  AddressLookup lookup_;
};

}  // namespace vorandel_tools::web_fetch
