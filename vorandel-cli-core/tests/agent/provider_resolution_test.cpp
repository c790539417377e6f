/*
 * Checks how request params, a TOML configuration and built-in defaults combine into the provider,
 * model and system prompt of an agent run. Each test hands a JSON object to one of the two resolve
 * functions and compares the returned value or error text. An api_key that is a string selects
 * inline mode, where the request alone decides; otherwise the configuration named by config_path
 * is consulted. The fixture writes that configuration anew for each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "handler/agent/provider_resolution.h"
#include "vorandel_config/system_prompt.h"

namespace vorandel_cli_core::handler::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_ai::provider::ProviderKind;

// The providers differ in what they lack: "first" lists a disabled model ahead of an enabled one,
// "second" has no enabled model, and "third", the default, leaves out base_url. With
// defaults.model empty, a model must still be picked from the provider's list.
constexpr const char* kConfig = R"(
system_prompt_extra = "Be brief."

[[providers]]
id = "first"
type = "openai-compatible"
api_key = "k1"
base_url = "http://127.0.0.1:1/v1"

  [[providers.models]]
  name = "off"
  enabled = false

  [[providers.models]]
  name = "m1"

[[providers]]
id = "second"
type = "google"
api_key = ""
base_url = ""

  [[providers.models]]
  name = "g1"
  enabled = false

[[providers]]
id = "third"
type = "anthropic"
api_key = "k3"

  [[providers.models]]
  name = "c1"

[defaults]
provider = "third"
model = ""
)";

class ProviderResolution : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run side by side apart. Tests within one process
    // share the path, so TearDown has to remove it.
    dir_ = fs::temp_directory_path() / ("vorandel-resolve-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a test reads it.
    std::ofstream(dir_ / "config.toml") << kConfig;
    fs::create_directories(dir_ / "unreadable.toml");  // a directory cannot be read as a file
  }
  void TearDown() override { fs::remove_all(dir_); }

  json with_config(json params) const {
    params["config_path"] = (dir_ / "config.toml").string();
    return params;
  }

  fs::path dir_;
};

TEST_F(ProviderResolution, InlineModeTakesTheRequestAsGiven) {
  auto resolved = resolve_provider_config(
      json{{"api_key", ""}, {"provider_type", "openrouter"}, {"model", "m"}, {"base_url", ""}});
  ASSERT_TRUE(resolved) << resolved.error();
  // An empty key is still a string, so it selects inline mode. An empty base_url likewise comes
  // back as a present, empty value, whereas configuration mode turns it into nullopt.
  EXPECT_EQ(resolved->config.api_key, "");
  EXPECT_EQ(resolved->config.provider_type, ProviderKind::OpenRouter);
  EXPECT_EQ(resolved->config.base_url, std::optional<std::string>(""));
  EXPECT_EQ(resolved->model, "m");
  EXPECT_EQ(resolved->config.extra_headers, std::nullopt);
}

TEST_F(ProviderResolution, ReportsEachFailureWithItsText) {
  struct Case {
    json params;
    std::string error;
  };
  // The "Nope" case shows that a missing model is reported before the type name is looked up, and
  // "Anthropic" that type names are case-sensitive. In the last case the number 5 is no string, so
  // configuration mode applies; empty.toml is never created, and its absence counts as an empty
  // configuration rather than a load failure.
  const std::vector<Case> cases = {
      {{{"api_key", "k"}, {"model", "m"}}, "inline mode requires params.provider_type"},
      {{{"api_key", "k"}, {"provider_type", "Nope"}}, "inline mode requires params.model"},
      {{{"api_key", "k"}, {"provider_type", "Anthropic"}, {"model", "m"}},
       "unknown provider_type: Anthropic"},
      {with_config({{"provider_id", "missing"}}), "provider not found in config: missing"},
      {with_config({{"provider_id", "second"}}),
       "no model specified and provider second has no enabled models"},
      {{{"api_key", 5}, {"config_path", (dir_ / "empty.toml").string()}},
       "no provider specified and no default provider configured"},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_provider_config(c.params);
    ASSERT_FALSE(resolved) << c.params.dump();
    EXPECT_EQ(resolved.error(), c.error) << c.params.dump();
  }
  auto unreadable = resolve_provider_config({{"config_path", (dir_ / "unreadable.toml").string()}});
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().starts_with("failed to load config: ")) << unreadable.error();
}

TEST_F(ProviderResolution, ConfigurationModeChoosesProviderAndModel) {
  auto by_default = resolve_provider_config(with_config(json::object()));
  ASSERT_TRUE(by_default) << by_default.error();
  EXPECT_EQ(by_default->config.provider_type, ProviderKind::Anthropic);
  EXPECT_EQ(by_default->model, "c1");
  EXPECT_EQ(by_default->config.base_url, std::nullopt);  // empty: the kind's endpoint

  auto by_id = resolve_provider_config(with_config({{"provider_id", "first"}}));
  ASSERT_TRUE(by_id) << by_id.error();
  // "off" comes first in the list but is disabled, so the first enabled model wins.
  EXPECT_EQ(by_id->model, "m1");
  EXPECT_EQ(by_id->config.api_key, "k1");
  EXPECT_EQ(by_id->config.base_url, std::optional<std::string>("http://127.0.0.1:1/v1"));
  EXPECT_EQ(by_id->config.provider_type, ProviderKind::OpenAICompatible);

  // An empty model counts as given, so "second" resolves here although it is refused above when
  // the model is left out.
  auto empty_model = resolve_provider_config(with_config({{"provider_id", "second"}, {"model", ""}}));
  ASSERT_TRUE(empty_model) << empty_model.error();
  EXPECT_EQ(empty_model->model, "");
  EXPECT_EQ(empty_model->config.provider_type, ProviderKind::Google);
}

TEST_F(ProviderResolution, SystemPromptFallsBackToConfigurationThenBuiltIn) {
  std::string builtin(vorandel_config::system_prompt::kDefaultSystemPrompt);
  // Only an empty prompt falls back; blanks are kept as they are.
  EXPECT_EQ(resolve_system_prompt({{"system_prompt", "  "}}), "  ");
  EXPECT_EQ(resolve_system_prompt(with_config({{"system_prompt", ""}})), builtin + "\n\nBe brief.");
  // An unreadable configuration is an error for the provider, but here it just leaves the built-in
  // prompt without an extra.
  EXPECT_EQ(resolve_system_prompt({{"config_path", (dir_ / "unreadable.toml").string()}}), builtin);
}

}  // namespace
}  // namespace vorandel_cli_core::handler::agent
