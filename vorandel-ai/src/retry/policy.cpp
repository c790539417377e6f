/*
 * Chooses how long a stream may go without progress, in three steps by the size of the request as
 * JSON. resolve_retry_policy measures the request through resolve_no_progress_timeout_ms and
 * stores the result in a policy.
 */
#include "vorandel_ai/retry.h"

#include "types/json_size.h"

namespace vorandel_ai::retry {
namespace {

// Bigger requests take the provider longer before the first token arrives.
constexpr std::uint64_t kSmallRequestMaxBytes = 200003;
constexpr std::uint64_t kMediumRequestMaxBytes = 400003;
constexpr std::uint64_t kSmallRequestTimeoutMs = 90000;
constexpr std::uint64_t kMediumRequestTimeoutMs = 180000;
constexpr std::uint64_t kLargeRequestTimeoutMs = 300000;

}  // namespace

RetryPolicy resolve_retry_policy(const std::optional<std::string>& system,
                                 const std::vector<types::Message>& messages,
                                 const std::vector<types::ToolSchema>& tools) {
  RetryPolicy policy;
  // The only field set here; the others keep the defaults of RetryPolicy.
  policy.no_progress_timeout_ms = resolve_no_progress_timeout_ms(system, messages, tools);
  return policy;
}

std::uint64_t resolve_no_progress_timeout_ms(const std::optional<std::string>& system,
                                             const std::vector<types::Message>& messages,
                                             const std::vector<types::ToolSchema>& tools) {
  return no_progress_timeout_for_size(types::request_json_size(system, messages, tools));
}

// Both limits are inclusive and must be tested in ascending order: 200003 bytes give 90000 ms,
// 200004 give 180000 ms and 400004 give 300000 ms.
std::uint64_t no_progress_timeout_for_size(std::uint64_t request_bytes) {
  if (request_bytes <= kSmallRequestMaxBytes) return kSmallRequestTimeoutMs;
  if (request_bytes <= kMediumRequestMaxBytes) return kMediumRequestTimeoutMs;
  return kLargeRequestTimeoutMs;
}

}  // namespace vorandel_ai::retry
