#pragma once

// The reads and changes the host makes to config.toml, one function each. A
// change is one load-change-save sequence held under the store's update lock,
// so concurrent changes to one file, from this process or another, apply one
// after the other instead of the later save silently dropping the earlier
// change; a change waits for the lock until `cancel` fires. The save is the
// store's atomic, private (0600) one. A change refused for a reason of its own
// (no such provider, unknown channel, a file larger than its reader takes)
// saves nothing and leaves the file as it was.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_config/store.h"
#include "vorandel_config/types.h"
#include "vorandel_platform/cancel.h"
#include "vorandel_platform/result.h"

namespace vorandel_config::edits {

inline constexpr std::string_view kProviderNotFound = "provider not found: {}";
inline constexpr std::string_view kProviderExists = "provider with this id already exists";
inline constexpr std::string_view kUnknownChannel = "unknown channel: {}";

struct EditError {
  enum class Kind {
    Store,             // the file could not be loaded or saved
    ProviderNotFound,  // detail: the id asked for
    ProviderExists,
    UnknownChannel,  // detail: the name asked for
  };
  Kind kind;
  std::string detail;  // for Store, the store error's whole text

  std::string message() const;
};

template <class T>
using EditResult = vorandel_platform::Result<T, EditError>;

// The whole configuration (a missing file is first created from the template).
EditResult<types::AppConfig> load(const store::ConfigStore& store);
// Replaces the whole file with `config`; the old file is not read.
EditResult<void> replace(const store::ConfigStore& store, const types::AppConfig& config,
                         const vorandel_platform::CancellationToken& cancel);

// Sets whichever of the two is given (an empty text is stored as empty) and
// saves even when neither is; the ids are not checked against the providers.
EditResult<types::DefaultSettings> set_default(const store::ConfigStore& store,
                                               std::optional<std::string> provider,
                                               std::optional<std::string> model,
                                               const vorandel_platform::CancellationToken& cancel);

// The first provider with exactly this id.
EditResult<types::ProviderConfig> get_provider(const store::ConfigStore& store,
                                               std::string_view id);
// Appends the provider unless one with its id exists.
EditResult<void> add_provider(const store::ConfigStore& store, types::ProviderConfig provider,
                              const vorandel_platform::CancellationToken& cancel);

// What an edit replaces; the id and type of a provider never change.
struct ProviderEdit {
  std::optional<std::string> api_key{};
  std::optional<std::string> base_url{};
  std::optional<std::vector<types::ModelConfig>> models{};  // the whole list
};
// Edits the first provider with this id and returns it as saved.
EditResult<types::ProviderConfig> edit_provider(const store::ConfigStore& store,
                                                std::string_view id, ProviderEdit edit,
                                                const vorandel_platform::CancellationToken& cancel);
// Removes every provider with this id; the defaults may go on naming it.
EditResult<void> remove_provider(const store::ConfigStore& store, std::string_view id,
                                 const vorandel_platform::CancellationToken& cancel);

// The optional texts the host sets one at a time.
enum class TextSetting { Language, SkillsRoot, SystemPrompt };
EditResult<std::optional<std::string>> get_text(const store::ConfigStore& store,
                                                TextSetting setting);
// Stores `value` (an empty text included) and returns it.
EditResult<std::string> set_text(const store::ConfigStore& store, TextSetting setting,
                                 std::string value,
                                 const vorandel_platform::CancellationToken& cancel);

// A channel's stored settings, none when unset. The name must be one of
// types::kChannelNames, checked after the load.
EditResult<std::optional<nlohmann::json>> get_channel(const store::ConfigStore& store,
                                                      std::string_view name);
// Stores `value` as the channel's settings; the other channels keep theirs.
EditResult<void> set_channel(const store::ConfigStore& store, std::string_view name,
                             nlohmann::json value,
                             const vorandel_platform::CancellationToken& cancel);

}  // namespace vorandel_config::edits
