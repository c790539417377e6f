/*
 * Checks that the hook built from a list of tool names refuses a listed tool, giving a policy
 * source and a reason, and lets unlisted names through untouched.
 */
#include "handler/agent/capability_block.h"

#include <gtest/gtest.h>

namespace vorandel_cli_core::handler::agent {
namespace {

using vorandel_agent::types::ToolBlockSource;
using vorandel_agent::types::ToolCall;

TEST(CapabilityBlockHook, RefusesExactlyTheNamedTools) {
  auto hook = build_capability_block_hook({"write", "Edit"}, "reviewer");
  auto refused = hook(ToolCall{"c1", "write", {{"path", "a"}}});
  EXPECT_TRUE(refused.blocked);
  EXPECT_EQ(refused.source, ToolBlockSource::PolicyDeny);
  EXPECT_EQ(refused.reason,
            "Tool \"write\" is disabled by the reviewer session capability profile.");
  EXPECT_FALSE(refused.updated_input);

  // `edit` differs from the listed `Edit` only in case, and `write ` from `write` only by a
  // trailing space, so folding or trimming names fails here.
  for (const char* name : {"edit", "read", "write "}) {
    auto allowed = hook(ToolCall{"c2", name, {}});
    EXPECT_FALSE(allowed.blocked) << name;
    EXPECT_FALSE(allowed.reason);
    EXPECT_FALSE(allowed.source);
    EXPECT_FALSE(allowed.updated_input);
  }
}

}  // namespace
}  // namespace vorandel_cli_core::handler::agent
