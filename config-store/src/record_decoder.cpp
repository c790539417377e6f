/*
 * Turns a parsed JSON value into configuration records, or into one error with a message and the
 * JSON pointer of the value at fault. Each entry point builds a Decoder and runs one of its
 * methods inside `run`; the methods descend record by record, extending the pointer as they go,
 * with `Record` handling both the table and the positional form. A mismatch anywhere throws
 * `Failed`, which `run` turns into the returned failure. Fields that are not given keep the
 * initial values of their record.
 */
#include "record_decoder.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include <fmt/format.h>

#include "toml_text.h"
#include "vorandel_platform/json.h"
#include "vorandel_platform/text.h"

namespace vorandel_config::record_decoder {

namespace {

using nlohmann::json;
using namespace types;
using vorandel_platform::json_pointer_token;

// Thrown only inside this file and caught by the entry points below.
struct Failed {
  DecodeError error;
};

// NaN and the infinities get fixed words here; finite numbers are spelled as the TOML writer
// spells them.
std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return toml_text::floating(value);
}

// Holds nothing but the source facts, so its methods are const and can nest freely. Pointers grow
// by one part per level: the first model's name in the second provider is
// "/providers/1/models/0/name".
class Decoder {
 public:
  explicit Decoder(SourceFacts facts) : facts_(facts) {}

  // Never returns, which is why callers can end on it without a return value of their own.
  [[noreturn]] void fail(const std::string& pointer, std::string message) const {
    throw Failed{{std::move(message), pointer}};
  }

  // Matches by exact text, so the pointers built while descending must be spelled the same way as
  // those in `date_times`.
  bool is_date_time(const std::string& pointer) const {
    return facts_.date_times != nullptr && facts_.date_times->count(pointer) > 0;
  }

  // What was found, in the words of the reader messages.
  std::string found(const json& value, const std::string& pointer) const {
    // Tested before the JSON type, so that a date-time is named as one whatever type holds it.
    if (is_date_time(pointer)) return "datetime";
    switch (value.type()) {
      case json::value_t::null: return "null";
      case json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
      case json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
      case json::value_t::number_unsigned:
        return fmt::format("integer `{}`", value.get<std::uint64_t>());
      case json::value_t::number_float:
        return fmt::format("floating point `{}`", float_text(value.get<double>()));
      case json::value_t::string:
        return "string " + vorandel_platform::debug_quoted(value.get_ref<const std::string&>());
      case json::value_t::array: return "sequence";
      case json::value_t::object: return "map";
      default: return "value";
    }
  }

  [[noreturn]] void invalid_type(const json& value, const std::string& pointer,
                                 std::string_view expected) const {
    fail(pointer, fmt::format("invalid type: {}, expected {}", found(value, pointer), expected));
  }

  // A date-time is refused even when the JSON value is a string, since the source did not give a
  // string there.
  std::string string(const json& value, const std::string& pointer) const {
    if (!value.is_string() || is_date_time(pointer)) invalid_type(value, pointer, "a string");
    return value.get<std::string>();
  }

  bool boolean(const json& value, const std::string& pointer) const {
    if (!value.is_boolean()) invalid_type(value, pointer, "a boolean");
    return value.get<bool>();
  }

  // Separates a wrong type from a number out of range. 4294967295 is accepted; 4294967296 and -1
  // fall through to "invalid value: integer `-1`, expected u32" and the like; 8.0 is a float and
  // so an invalid type.
  std::uint32_t u32(const json& value, const std::string& pointer) const {
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    // Has to come first: `is_number_integer` is also true for unsigned numbers.
    if (value.is_number_unsigned()) {
      auto n = value.get<std::uint64_t>();
      if (n <= kMax) return static_cast<std::uint32_t>(n);
    } else if (value.is_number_integer()) {
      auto n = value.get<std::int64_t>();
      if (n >= 0 && static_cast<std::uint64_t>(n) <= kMax) return static_cast<std::uint32_t>(n);
    } else {
      invalid_type(value, pointer, "u32");
    }
    fail(pointer, fmt::format("invalid value: {}, expected u32", found(value, pointer)));
  }

  ProviderType provider_type(const json& value, const std::string& pointer) const {
    if (!value.is_string() || is_date_time(pointer)) {
      invalid_type(value, pointer, "enum ProviderType");
    }
    const auto& name = value.get_ref<const std::string&>();
    auto type = provider_type_from_name(name);
    // The type was right but the text is no known name, hence a message that lists the accepted
    // names.
    if (!type) {
      fail(pointer, fmt::format("unknown variant `{}`, expected one of `anthropic`, `openai`, "
                                "`google`, `openai-compatible`",
                                name));
    }
    return *type;
  }

  // Reads each element with `read_one`, giving it the pointer of its index. The first element that
  // fails ends the whole list by its exception.
  template <class T, class ReadOne>
  std::vector<T> list(const json& value, const std::string& pointer, ReadOne read_one) const {
    if (!value.is_array()) invalid_type(value, pointer, "a sequence");
    std::vector<T> out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      out.push_back(read_one(value[i], pointer + "/" + std::to_string(i)));
    }
    return out;
  }

  std::vector<std::string> strings(const json& value, const std::string& pointer) const {
    return list<std::string>(value, pointer,
                             [&](const json& v, const std::string& p) { return string(v, p); });
  }

  // A free-form value as the host will see it: TOML floats that JSON cannot
  // hold become null.
  json free_form(const json& value) const {
    if (value.is_number_float() && !std::isfinite(value.get<double>())) return nullptr;
    if (value.is_array() || value.is_object()) {
      // Copies the container and then replaces its members in place, recursively, so the input
      // stays untouched: {"a": [1.5, inf]} becomes {"a": [1.5, null]}.
      json out = value;
      for (auto& member : out) member = free_form(member);
      return out;
    }
    return value;
  }

  // One record given either as a table (fields by key) or as an array of its
  // values in field order. Fields are visited in field order; `read` is called
  // only for fields that are present.
  class Record {
   public:
    // Keeps references to the decoder and the value, so a Record must not outlive the method that
    // creates it. `field_count` must equal the number of `field` calls that follow, as it bounds
    // the positional form.
    Record(const Decoder& decoder, const json& value, std::string pointer,
           std::string_view name, std::size_t field_count)
        : decoder_(decoder), value_(value), pointer_(std::move(pointer)), name_(name),
          field_count_(field_count) {
      if (!value.is_object() && !value.is_array()) {
        decoder.invalid_type(value, pointer_, fmt::format("struct {}", name));
      }
      // Too many values are refused up front; too few are left for `field` to judge, since
      // trailing optional fields may be omitted.
      if (value.is_array() && value.size() > field_count) length_error();
    }

    // Must be called once per field and in declaration order, because the position in an array is
    // simply the number of earlier calls. For a ModelConfig given as ["m", null, false], calls 0
    // to 2 read the name, an unset display_name and enabled = false; the later calls find no
    // element and keep the defaults.
    template <class Read>
    void field(std::string_view key, bool required, Read read) {
      // Advances for tables too and for absent fields, so the count stays in step with the field
      // order.
      std::size_t index = next_index_++;
      if (value_.is_array()) {
        if (index < value_.size()) {
          read(value_[index], pointer_ + "/" + std::to_string(index));
        } else if (required) {
          // A positional record cannot name what is missing, so the length is reported: ["p"] as a
          // provider lacks its type and gives "invalid length 1, expected struct ProviderConfig
          // with 5 elements".
          length_error();
        }
        return;
      }
      // Keys are looked up by name and the table is never walked, so unknown keys go unnoticed.
      auto it = value_.find(key);
      if (it != value_.end()) {
        read(*it, pointer_ + "/" + json_pointer_token(key));
      } else if (required) {
        missing_.emplace_back(key);
      }
    }

    // Missing keys are reported after every present value has been checked.
    void finish() const {
      // Needed after the last `field` call, or missing required keys pass silently. The provider
      // {"type": 5} fails on the type's value and not on the missing id; {} reports `id`, the
      // first in field order.
      if (!missing_.empty()) decoder_.fail(pointer_, fmt::format("missing field `{}`", missing_[0]));
    }

   private:
    [[noreturn]] void length_error() const {
      decoder_.fail(pointer_, fmt::format("invalid length {}, expected struct {} with {} elements",
                                          value_.size(), name_, field_count_));
    }

    const Decoder& decoder_;
    const json& value_;
    std::string pointer_;
    std::string_view name_;
    std::size_t field_count_;
    std::size_t next_index_ = 0;
    std::vector<std::string> missing_;
  };

  // Optional fields: absent or null means unset.
  template <class T, class ReadOne>
  auto optional(std::optional<T>& slot, ReadOne read_one) const {
    return [&slot, read_one](const json& v, const std::string& p) {
      if (v.is_null()) {
        slot.reset();
      } else {
        slot = read_one(v, p);
      }
    };
  }

  auto string_reader() const {
    return [this](const json& v, const std::string& p) { return string(v, p); };
  }
  auto u32_reader() const {
    return [this](const json& v, const std::string& p) { return u32(v, p); };
  }
  // For fields that are not optional: a null is a type error here, whereas an absent key keeps the
  // default.
  auto into_string(std::string& slot) const {
    return [this, &slot](const json& v, const std::string& p) { slot = string(v, p); };
  }
  auto into_bool(bool& slot) const {
    return [this, &slot](const json& v, const std::string& p) { slot = boolean(v, p); };
  }

  // The six fields follow ModelConfig's declaration order, which is also the positional order; a
  // new field needs its place in that order and a higher count.
  ModelConfig model(const json& value, const std::string& pointer) const {
    ModelConfig model;
    Record record(*this, value, pointer, "ModelConfig", 6);
    record.field("name", true, into_string(model.name));
    record.field("display_name", false, optional(model.display_name, string_reader()));
    record.field("enabled", false, into_bool(model.enabled));
    record.field("context_window", false, optional(model.context_window, u32_reader()));
    record.field("max_output_tokens", false, optional(model.max_output_tokens, u32_reader()));
    record.field("capabilities", false,
                 [&](const json& v, const std::string& p) { model.capabilities = strings(v, p); });
    record.finish();
    return model;
  }

  std::vector<ModelConfig> models(const json& value, const std::string& pointer) const {
    return list<ModelConfig>(value, pointer,
                             [&](const json& v, const std::string& p) { return model(v, p); });
  }

  ProviderConfig provider(const json& value, const std::string& pointer) const {
    ProviderConfig provider;
    Record record(*this, value, pointer, "ProviderConfig", 5);
    record.field("id", true, into_string(provider.id));
    // Given as a name, never as a number, even in the positional form.
    record.field("type", true, [&](const json& v, const std::string& p) {
      provider.type = provider_type(v, p);
    });
    record.field("api_key", false, into_string(provider.api_key));
    record.field("base_url", false, into_string(provider.base_url));
    record.field("models", false,
                 [&](const json& v, const std::string& p) { provider.models = models(v, p); });
    record.finish();
    return provider;
  }

  // Neither field is required, so {} and [] both give two empty strings, which mean no explicit
  // choice.
  DefaultSettings defaults(const json& value, const std::string& pointer) const {
    DefaultSettings defaults;
    Record record(*this, value, pointer, "DefaultSettings", 2);
    record.field("provider", false, into_string(defaults.provider));
    record.field("model", false, into_string(defaults.model));
    record.finish();
    return defaults;
  }

  CompactionSettings compaction(const json& value, const std::string& pointer) const {
    CompactionSettings compaction;
    Record record(*this, value, pointer, "CompactionSettings", 5);
    record.field("enabled", false, into_bool(compaction.enabled));
    record.field("provider", false, optional(compaction.provider, string_reader()));
    record.field("model", false, optional(compaction.model, string_reader()));
    record.field("reserve_tokens", false, optional(compaction.reserve_tokens, u32_reader()));
    record.field("keep_recent_tokens", false,
                 optional(compaction.keep_recent_tokens, u32_reader()));
    record.finish();
    return compaction;
  }

  // Takes names, order and count from kChannelNames, so a channel added there is read here as soon
  // as `channel_slot` knows it.
  ChannelsConfig channels(const json& value, const std::string& pointer) const {
    ChannelsConfig channels;
    Record record(*this, value, pointer, "ChannelsConfig", kChannelNames.size());
    for (std::string_view name : kChannelNames) {
      auto& slot = *channel_slot(channels, name);
      record.field(name, false, [&](const json& v, const std::string&) {
        // The contents are not checked against a model, so no pointer is needed for errors. A null
        // leaves the channel unset.
        if (!v.is_null()) slot = free_form(v);
      });
    }
    record.finish();
    return channels;
  }

  HookStateConfig hook_state(const json& value, const std::string& pointer) const {
    HookStateConfig hook;
    Record record(*this, value, pointer, "HookStateConfig", 2);
    record.field("enabled", false, optional(hook.enabled, [this](const json& v, const std::string& p) {
      return boolean(v, p);
    }));
    record.field("trusted_hash", false, optional(hook.trusted_hash, string_reader()));
    record.finish();
    return hook;
  }

  HooksSettings hooks(const json& value, const std::string& pointer) const {
    HooksSettings hooks;
    Record record(*this, value, pointer, "HooksSettings", 1);
    record.field("state", false, [&](const json& v, const std::string& p) {
      // Hook states are keyed by free text, so an array cannot stand in for this map as it can for
      // a record.
      if (!v.is_object()) invalid_type(v, p, "a map");
      for (const auto& [key, entry] : v.items()) {
        // Keys may hold characters with a meaning in JSON pointers, so they are encoded before
        // being joined to the path.
        hooks.state[key] = hook_state(entry, p + "/" + json_pointer_token(key));
      }
    });
    record.finish();
    return hooks;
  }

  // Starts at the empty pointer, which denotes the whole document. Values are checked in this
  // order, so with both `language` and `hooks` wrong, `language` is reported wherever it stood in
  // the text.
  AppConfig app(const json& value) const {
    AppConfig config;
    Record record(*this, value, "", "AppConfig", 9);
    record.field("language", false, optional(config.language, string_reader()));
    record.field("system_prompt", false, optional(config.system_prompt, string_reader()));
    record.field("system_prompt_extra", false,
                 optional(config.system_prompt_extra, string_reader()));
    record.field("providers", false, [&](const json& v, const std::string& p) {
      config.providers = list<ProviderConfig>(
          v, p, [&](const json& e, const std::string& ep) { return provider(e, ep); });
    });
    // Unlike the optional fields, `defaults`, `compaction` and `hooks` do not accept null: it
    // fails as "invalid type: null, expected struct DefaultSettings" and so on. Leaving the key
    // out is the way to get the defaults.
    record.field("defaults", false,
                 [&](const json& v, const std::string& p) { config.defaults = defaults(v, p); });
    record.field("compaction", false, [&](const json& v, const std::string& p) {
      config.compaction = compaction(v, p);
    });
    // Null leaves the whole table unset, while an empty table gives a ChannelsConfig with no
    // channel set.
    record.field("channels", false, optional(config.channels, [this](const json& v,
                                                                     const std::string& p) {
      return channels(v, p);
    }));
    record.field("skills_root", false, optional(config.skills_root, string_reader()));
    record.field("hooks", false,
                 [&](const json& v, const std::string& p) { config.hooks = hooks(v, p); });
    record.finish();
    return config;
  }

 private:
  SourceFacts facts_;
};

// Turns the exception back into a result, so that decoding errors do not leave as exceptions.
// Other exceptions, such as a failed allocation, pass through. Callers name T because it cannot be
// deduced from a lambda.
template <class T>
DecodeResult<T> run(std::function<T()> body) {
  try {
    return body();
  } catch (const Failed& failed) {
    return vorandel_platform::Failure{failed.error};
  }
}

}  // namespace

DecodeResult<AppConfig> app_config(const json& value, SourceFacts facts) {
  Decoder decoder(facts);
  return run<AppConfig>([&] { return decoder.app(value); });
}

DecodeResult<ProviderConfig> provider_config(const json& value) {
  // No source facts are supplied on this path, and pointers are relative to the value passed in.
  Decoder decoder({});
  return run<ProviderConfig>([&] { return decoder.provider(value, ""); });
}

// The list itself is the root here: a second entry without a name fails with the pointer "/1" and
// "missing field `name`".
DecodeResult<std::vector<ModelConfig>> models(const json& value) {
  Decoder decoder({});
  return run<std::vector<ModelConfig>>([&] { return decoder.models(value, ""); });
}

}  // namespace vorandel_config::record_decoder
