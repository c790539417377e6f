// Discovery of the user and project hooks files, their keys, hashes and trust.

#include <gtest/gtest.h>

#include "handler/hooks/discovery.h"
#include "handler/hooks/state.h"
#include "vorandel_platform/hash.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_cli_core::handler::hooks {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_platform::testing::write_bytes;

// Lists hooks from a user file beside config.toml and a project file under the working directory,
// and follows how trust and enabling change that list. Tests write either file, list, store a hash
// under a hook's key, then edit the file and list again. A hook's trust status comes from
// comparing its current hash with the stored one, so the hash tests and the trust tests support
// each other. The remaining tests cover matching a hook to its subject and dropping empty state.
class HookDiscovery : public ::testing::Test {
 protected:
  HookDiscovery()
      : config_(temp_.path() / "cfg" / "config.toml"),
        user_file_(temp_.path() / "cfg" / "hooks.json"),
        cwd_(temp_.path() / "work"),
        project_file_(cwd_ / ".vorandel" / "hooks.json") {
    // Only the directories are made, so each test starts without a hooks file and writes the ones
    // it needs.
    fs::create_directories(project_file_.parent_path());
    fs::create_directories(user_file_.parent_path());
  }

  // Discovers afresh on each call, so a test can rewrite a file and list again to see the effect.
  HooksListResult list() { return discover_hooks(config_.string(), cwd_.string()); }

  // Members are initialized in the order they are declared: temp_ has to come before the paths
  // built from it, and cwd_ before project_file_.
  vorandel_platform::testing::TempDir temp_{"vorandel-hooks"};
  fs::path config_;
  fs::path user_file_;
  fs::path cwd_;
  fs::path project_file_;
  // Nothing cancels this token, so the calls that store state run to their end.
  const vorandel_platform::CancellationToken never_;
};

TEST_F(HookDiscovery, NoHooksFileAnywhere) {
  json listed = to_json(list());
  // Both paths are reported even though neither file exists, which tells a host where one could be
  // put.
  EXPECT_EQ(listed, (json{{"hooks", json::array()},
                          {"warnings", json::array()},
                          {"errors", json::array()},
                          {"user_hooks_path", user_file_.string()},
                          {"project_hooks_path", project_file_.string()}}));
  // Without a working directory there is no project, and the key is left out instead of being
  // null.
  EXPECT_FALSE(
      to_json(discover_hooks(config_.string(), std::nullopt)).contains("project_hooks_path"));
  // Listing loads the configuration, which writes the default file on first use.
  EXPECT_TRUE(fs::exists(config_));
}

TEST_F(HookDiscovery, KeysAndDisplayOrderRunThroughBothFiles) {
  // SessionStart stands first in the file on purpose, while the list is expected to begin with
  // PreToolUse.
  write_bytes(user_file_, R"({"hooks":{
      "SessionStart":[{"hooks":[{"type":"command","command":"s"}]}],
      "PreToolUse":[{"matcher":"write","hooks":[{"type":"command","command":"a"},
                                                 {"type":"command","command":"b"}]},
                    {"hooks":[{"type":"command","command":"c"}]}]}})");
  write_bytes(project_file_,
              R"({"hooks":{"PostToolUse":[{"hooks":[{"type":"command","command":"p"}]}]}})");
  HooksListResult result = list();
  ASSERT_EQ(result.hooks.size(), 5u);
  const std::string user = user_file_.string();
  const std::string project = project_file_.string();
  struct Expected {
    std::string key;
    std::string command;
    HookSource source;
  };
  // Events in their fixed order, whatever the order in the file.
  const Expected expected[] = {
      {user + ":pre-tool-use:0:0", "a", HookSource::User},
      {user + ":pre-tool-use:0:1", "b", HookSource::User},
      {user + ":pre-tool-use:1:0", "c", HookSource::User},
      {user + ":session-start:0:0", "s", HookSource::User},
      {project + ":post-tool-use:0:0", "p", HookSource::Project},
  };
  // Group and handler indexes restart for each event and file, but the display order runs on: the
  // project's only hook has key 0:0 and display order 4.
  for (std::size_t i = 0; i < result.hooks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result.hooks[i].key, expected[i].key);
    EXPECT_EQ(result.hooks[i].command, expected[i].command);
    EXPECT_EQ(result.hooks[i].source, expected[i].source);
    EXPECT_EQ(result.hooks[i].display_order, i);
  }

  const HookMetadata& first = result.hooks[0];
  // Unset optional fields, here the timeout, the Windows command and the status message, are left
  // out of the JSON. The hash is copied from the result because the check below computes it
  // separately.
  EXPECT_EQ(to_json(first), (json{{"key", expected[0].key},
                                  {"event_name", "PreToolUse"},
                                  {"handler_type", "command"},
                                  {"matcher", "write"},
                                  {"command", "a"},
                                  {"async", false},
                                  {"source_path", user},
                                  {"source", "user"},
                                  {"display_order", 0},
                                  {"enabled", true},
                                  {"current_hash", first.current_hash},
                                  {"trust_status", "untrusted"},
                                  {"requires_trust", true}}));
  // The hash covers the event, the matcher and the handler, but not the path or the position, so
  // it can be computed without any file.
  EXPECT_EQ(first.current_hash, compute_hook_hash(HookEventName::PreToolUse, "write",
                                                  CommandHook{std::nullopt, "a", {}, {}, false}));
}

TEST(HookHash, IsTheSha256OfTheCanonicalJson) {
  // The quotes and the non-ASCII ellipsis make the digest depend on how strings are escaped in the
  // canonical JSON.
  CommandHook check{5, R"(./check.sh "$1")", std::nullopt, "Checking…", false};
  // A fixed digest guards the stored trust: if the canonical form changed, hooks that users had
  // already trusted would be listed as modified.
  EXPECT_EQ(compute_hook_hash(HookEventName::PreToolUse, "write", check),
            "e371832fb6aab7a1852e745073a5656c8dc3b255390295ff5957324f1618e273");
  // Spells out the canonical form: a fixed key order, no spaces, and a missing matcher written as
  // null.
  EXPECT_EQ(compute_hook_hash(HookEventName::SessionStart, std::nullopt, PromptHook{}),
            vorandel_platform::sha256_hex(
                R"({"event_name":"SessionStart","matcher":null,"handler":{"type":"prompt"}})"));

  // Every change of what the hook does changes the hash.
  const std::string base = compute_hook_hash(HookEventName::PreToolUse, "write", check);
  // Applies one change to a fresh copy, so each check below differs from the base in a single
  // field.
  auto changed = [&](auto change) {
    CommandHook hook = check;
    change(hook);
    return compute_hook_hash(HookEventName::PreToolUse, "write", hook);
  };
  EXPECT_NE(changed([](CommandHook& h) { h.timeout.reset(); }), base);
  // Even a trailing space counts, since the command is hashed as written.
  EXPECT_NE(changed([](CommandHook& h) { h.command += " "; }), base);
  EXPECT_NE(changed([](CommandHook& h) { h.command_windows = "check.cmd"; }), base);
  EXPECT_NE(changed([](CommandHook& h) { h.async = true; }), base);
  EXPECT_NE(changed([](CommandHook& h) { h.status_message.reset(); }), base);
  EXPECT_NE(compute_hook_hash(HookEventName::PostToolUse, "write", check), base);
  EXPECT_NE(compute_hook_hash(HookEventName::PreToolUse, std::nullopt, check), base);
  // An empty matcher is not the same as none: the first matches only an empty subject, the second
  // matches everything.
  EXPECT_NE(compute_hook_hash(HookEventName::PreToolUse, "", check), base);
}

TEST_F(HookDiscovery, TrustHoldsForTheTrustedContentOnly) {
  const std::string key = user_file_.string() + ":pre-tool-use:0:0";
  // The hook stays at the same position, so its key holds through each rewrite and only its
  // content changes.
  auto write_hook = [&](const std::string& handler) {
    write_bytes(user_file_, R"({"hooks":{"PreToolUse":[{"hooks":[)" + handler + "]}]}}");
  };
  // The fallback keeps an empty list from being indexed; the expectation above it has already
  // recorded the failure.
  auto status = [&] {
    HooksListResult result = list();
    EXPECT_EQ(result.hooks.size(), 1u);
    return result.hooks.empty() ? HookTrustStatus::Untrusted : result.hooks[0].trust_status;
  };

  write_hook(R"({"type":"command","command":"x"})");
  EXPECT_EQ(status(), HookTrustStatus::Untrusted);
  // Trust is given to the hash just listed, which ties it to the content the file has at that
  // moment.
  ASSERT_TRUE(trust_hook(config_.string(), key, list().hooks[0].current_hash, never_));
  EXPECT_EQ(status(), HookTrustStatus::Trusted);
  // Spellings that do not change what runs keep the trust.
  write_hook(R"({"type":"command","command":"x","commandWindows":null,"timeout":null,"other":1})");
  // Nulls and unknown fields are gone once the file is read, so the hash comes out the same.
  EXPECT_EQ(status(), HookTrustStatus::Trusted);
  write_hook(R"({"type":"command","command":"x","timeout":5})");
  // A stored hash that no longer fits gives Modified, which a host can tell from a hook that was
  // never trusted.
  EXPECT_EQ(status(), HookTrustStatus::Modified);
  ASSERT_TRUE(trust_hook(config_.string(), key, list().hooks[0].current_hash, never_));
  write_hook(R"({"type":"command","command":"x","timeout_sec":5})");
  // The alias is read into the same field: 5 under either spelling gives the same hash.
  EXPECT_EQ(status(), HookTrustStatus::Trusted);
  // A hash the hook never had is stored as given.
  ASSERT_TRUE(trust_hook(config_.string(), key, "not-a-hash", never_));
  EXPECT_EQ(status(), HookTrustStatus::Modified);

  // Enabling is independent of trust.
  ASSERT_TRUE(set_hook_enabled(config_.string(), key, false, never_));
  HooksListResult result = list();
  EXPECT_FALSE(result.hooks[0].enabled);
  EXPECT_EQ(result.hooks[0].trust_status, HookTrustStatus::Modified);
}

TEST_F(HookDiscovery, UnreadableFilesAreReportedAndTheOtherFileStillCounts) {
  // The unknown type makes this whole file unreadable, so it adds an error and no hooks.
  write_bytes(user_file_, R"({"hooks":{"PreToolUse":[{"hooks":[{"type":"shell"}]}]}})");
  write_bytes(project_file_, R"({"hooks":{"PreToolUse":[{"hooks":[
      {"type":"command","command":"p"},{"type":"prompt"},{"type":"agent"}]}]}})");
  HooksListResult result = list();
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0],
            "failed to parse hooks config " + user_file_.string() +
                ": unknown variant `shell`, expected one of `command`, `prompt`, `agent` at line 1 "
                "column 49");
  ASSERT_EQ(result.hooks.size(), 3u);
  // The faulty file uses up no display numbers, so the project's first hook gets 0.
  EXPECT_EQ(result.hooks[0].display_order, 0u);
  // Prompt and agent handlers are listed, never run, and need no trust.
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(result.hooks[i].trust_status, HookTrustStatus::Trusted);
    EXPECT_FALSE(result.hooks[i].requires_trust);
    EXPECT_EQ(result.hooks[i].command, std::nullopt);
  }
  // A warning gives the position in the same form as the end of a key. The command at 0:0 gets
  // none.
  EXPECT_EQ(
      result.warnings,
      (std::vector<std::string>{
          "unsupported hook handler type in " + project_file_.string() + " at pre-tool-use:0:1",
          "unsupported hook handler type in " + project_file_.string() + " at pre-tool-use:0:2"}));

  // The byte 0xff cannot occur in UTF-8, so the fault is reported as a failed read and not as a
  // failed parse.
  write_bytes(user_file_, "{\"hooks\":\"\xff\"}");
  fs::remove(project_file_);
  fs::create_directory(project_file_);  // not a file: nothing to say
  result = list();
  // Comparing the whole list also shows that the directory in place of the project file adds no
  // error.
  EXPECT_EQ(result.errors,
            std::vector<std::string>{"failed to read hooks config " + user_file_.string() +
                                     ": stream did not contain valid UTF-8"});
  EXPECT_TRUE(result.hooks.empty());
}

TEST(HookMatcher, MatchesItsSubjectExactly) {
  struct Case {
    std::optional<std::string> matcher;
    std::optional<std::string> subject;
    bool matches;
  };
  // No matcher accepts any subject, even a missing one. A matcher that is set needs an equal
  // subject: case and spaces count, and "wr*" is plain text, not a pattern.
  const Case cases[] = {
      {std::nullopt, std::nullopt, true},
      {std::nullopt, "write", true},
      {"write", "write", true},
      {"write", "Write", false},
      {"write", " write", false},
      {"write", std::nullopt, false},
      {"", "", true},
      {"", "write", false},
      {"wr*", "write", false},
  };
  for (const auto& c : cases) {
    // Matching needs the matcher alone, so the rest of the entry is left at its defaults.
    HookDiscoveryEntry entry;
    entry.metadata.matcher = c.matcher;
    EXPECT_EQ(entry.matches(c.subject), c.matches)
        << c.matcher.value_or("(none)") << " / " << c.subject.value_or("(none)");
  }
}

TEST(HookState, EmptyStatesAreDropped) {
  vorandel_config::types::AppConfig config;
  // An entry with nothing set carries no information. The other two each hold one setting, a
  // disabled flag or a trusted hash, and either is enough to keep an entry.
  config.hooks.state["a"] = {};
  config.hooks.state["b"].enabled = false;
  config.hooks.state["c"].trusted_hash = "h";
  cleanup_empty_hook_states(config);
  EXPECT_EQ(config.hooks.state.size(), 2u);
  EXPECT_FALSE(config.hooks.state.contains("a"));
}

}  // namespace
}  // namespace vorandel_cli_core::handler::hooks
