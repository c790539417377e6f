/*
 * Mirrors the serializers in json_write.cpp member by member, but adds up lengths instead of
 * building values. The leaves are measured by json_string_size and integer_size; ObjectSize and
 * list_size add the punctuation around them; the size_of and compact_json_size overloads recurse
 * through blocks, messages and schemas up to request_json_size. A member that is added, dropped or
 * made conditional in a serializer needs the same change here, or the two lengths drift apart.
 */
#include "types/json_size.h"

#include <charconv>

#include "types/overloaded.h"
#include "vorandel_platform/json.h"
#include "vorandel_platform/text.h"

namespace vorandel_ai::types {
namespace {

template <class Int>
std::uint64_t integer_size(Int value) {
  // The longest 64-bit values take 20 characters, sign included, so to_chars has room to spare. It
  // writes no terminator, so the pointer difference is the length: 1500 gives 4.
  char buffer[24];
  return static_cast<std::uint64_t>(std::to_chars(buffer, buffer + sizeof buffer, value).ptr -
                                    buffer);
}

// Sums an object's text as its members are added (in key order, as written).
class ObjectSize {
 public:
  ObjectSize& member(std::string_view key, std::uint64_t value_size) {
    // A comma goes before every member but the first, and the 1 is the colon. For {"a":1,"b":22}
    // the sum is 2, then 3 + 1 + 1 makes 7, then 1 + 3 + 1 + 2 makes 14.
    size_ += (members_++ == 0 ? 0 : 1) + json_string_size(key) + 1 + value_size;
    return *this;
  }
  ObjectSize& string_member(std::string_view key, std::string_view value) {
    return member(key, json_string_size(value));
  }
  std::uint64_t total() const { return size_; }

 private:
  std::uint64_t size_ = 2;  // the braces
  std::size_t members_ = 0;
};

template <class Item, class F>
std::uint64_t list_size(const std::vector<Item>& items, F&& item_size) {
  // Two brackets and one comma fewer than items; the check for empty keeps size() - 1 from
  // wrapping around. [1,2,3] gives 2 + 2 + 3 = 7.
  std::uint64_t size = 2 + (items.empty() ? 0 : items.size() - 1);
  for (const Item& item : items) size += item_size(item);
  return size;
}

std::uint64_t size_of(const ImageSource& source) {
  ObjectSize object;
  object.string_member("data", source.data)
      .string_member("media_type", media_type_text(source.media_type));
  // An unset ref adds nothing, not even a null, just as serialize leaves the key out.
  if (source.ref) object.string_member("ref", *source.ref);
  return object.string_member("type", source.type).total();
}

std::uint64_t size_of(const TokenUsage& usage) {
  ObjectSize object;
  // Unset cache counts are missing from the written object, so they cost no bytes.
  if (usage.cache_creation_input_tokens) {
    object.member("cache_creation_input_tokens", integer_size(*usage.cache_creation_input_tokens));
  }
  if (usage.cache_read_input_tokens) {
    object.member("cache_read_input_tokens", integer_size(*usage.cache_read_input_tokens));
  }
  return object.member("input_tokens", integer_size(usage.input_tokens))
      .member("output_tokens", integer_size(usage.output_tokens))
      .total();
}

std::uint64_t image_block_size(const ImageSource& source) {
  // The chain works on a temporary through references, which is fine because total() returns a
  // number before the statement ends.
  return ObjectSize().member("source", size_of(source)).string_member("type", "image").total();
}

// For the text hi this counts {"text":"hi","type":"text"}: 2 for the braces, 11 for the first
// member, 14 for the second with its comma, 27 in all.
std::uint64_t text_block_size(std::string_view text) {
  return ObjectSize().string_member("text", text).string_member("type", "text").total();
}

std::uint64_t size_of(const ToolResultBlock& block) {
  return std::visit(Overloaded{
                        [](const ToolResultBlock::Text& b) { return text_block_size(b.text); },
                        [](const ToolResultBlock::Image& b) { return image_block_size(b.source); },
                    },
                    block.value);
}

std::uint64_t size_of(const UserContentBlock& block) {
  return std::visit(
      Overloaded{
          [](const UserContentBlock::Text& b) { return text_block_size(b.text); },
          [](const UserContentBlock::Image& b) { return image_block_size(b.source); },
          [](const UserContentBlock::ToolResult& b) {
            // The content is either one quoted string or a list of blocks, and is measured first
            // so that it can go in as a plain member size.
            const std::uint64_t content = std::visit(
                Overloaded{
                    [](const ToolResultContent::Text& text) { return json_string_size(text); },
                    [](const ToolResultContent::Blocks& blocks) {
                      return list_size(blocks, [](const auto& x) { return size_of(x); });
                    },
                },
                b.content.value);
            ObjectSize object;
            object.member("content", content);
            // The 4 is the length of true; a false value is not written at all.
            if (b.is_error) object.member("is_error", 4);
            return object.string_member("tool_use_id", b.tool_use_id)
                .string_member("type", "tool_result")
                .total();
          },
      },
      block.value);
}

std::uint64_t size_of(const ContentBlock& block) {
  return std::visit(
      Overloaded{
          [](const ContentBlock::Text& b) { return text_block_size(b.text); },
          [](const ContentBlock::Image& b) { return image_block_size(b.source); },
          [](const ContentBlock::ToolUse& b) {
            return ObjectSize()
                .string_member("id", b.id)
                .member("input", compact_json_size(b.input))
                .string_member("name", b.name)
                .string_member("type", "tool_use")
                .total();
          },
          [](const ContentBlock::Thinking& b) {
            return ObjectSize()
                .string_member("thinking", b.thinking)
                .string_member("type", "thinking")
                .total();
          },
          [](const ContentBlock::RedactedThinking& b) {
            return ObjectSize()
                .string_member("data", b.data)
                .string_member("type", "redacted_thinking")
                .total();
          },
      },
      block.value);
}

}  // namespace

std::uint64_t json_string_size(std::string_view text) {
  // Starts with the two quotes. The letter a followed by a line feed gives 2 + 1 + 2 = 5.
  std::uint64_t size = 2;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      ++pos;
      switch (byte) {
        // These characters have a two-byte escape such as \n.
        case '"': case '\\': case '\b': case '\f': case '\n': case '\r': case '\t':
          size += 2;
          break;
        default:
          size += byte < 0x20 ? 6 : 1;
      }
      continue;
    }
    const std::size_t start = pos;
    // next_char moves pos past what it decoded, so pos - start is the length of the sequence. A
    // real U+FFFD in the input is three bytes long too, so it needs no case of its own.
    const char32_t c = vorandel_platform::next_char(text, pos);
    // A replaced sequence becomes the three bytes of U+FFFD, whatever its length.
    size += c == vorandel_platform::kReplacementChar ? 3 : pos - start;
  }
  return size;
}

std::uint64_t compact_json_size(const nlohmann::json& value) {
  using nlohmann::json;
  switch (value.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      return 4;
    case json::value_t::boolean:
      return value.get<bool>() ? 4 : 5;
    case json::value_t::number_integer:
      return integer_size(value.get<json::number_integer_t>());
    case json::value_t::number_unsigned:
      return integer_size(value.get<json::number_unsigned_t>());
    case json::value_t::number_float:
      // A double has no simple length rule, so its text is made with format_json_double and
      // measured.
      return vorandel_platform::format_json_double(value.get<double>()).size();
    case json::value_t::string:
      // get_ptr reaches the stored string in place, where get would copy it.
      return json_string_size(*value.get_ptr<const json::string_t*>());
    // Counted as a list of numbers: the bytes 1 and 255 give [1,255], which is 2 + 1 + 1 + 3 = 7.
    case json::value_t::binary: {
      const auto& bytes = *value.get_ptr<const json::binary_t*>();
      std::uint64_t size = 2 + (bytes.empty() ? 0 : bytes.size() - 1);
      for (std::uint8_t byte : bytes) size += integer_size(byte);
      return size;
    }
    case json::value_t::array:
      return list_size(*value.get_ptr<const json::array_t*>(),
                       [](const json& item) { return compact_json_size(item); });
    case json::value_t::object: {
      ObjectSize object;
      for (const auto& [key, item] : *value.get_ptr<const json::object_t*>()) {
        object.member(key, compact_json_size(item));
      }
      return object.total();
    }
  }
  // Reached only if type() matches none of the cases above; counts as null.
  return 4;
}

std::uint64_t compact_json_size(const Message& message) {
  return std::visit(
      Overloaded{
          [](const Message::User& m) {
            const std::uint64_t content = std::visit(
                Overloaded{
                    [](const UserContent::Text& text) { return json_string_size(text); },
                    [](const UserContent::Blocks& blocks) {
                      return list_size(blocks, [](const auto& x) { return size_of(x); });
                    },
                },
                m.content.value);
            return ObjectSize().member("content", content).string_member("role", "user").total();
          },
          [](const Message::Assistant& m) {
            ObjectSize object;
            // An unset stop_reason still has its key and counts as null, 4 bytes, while unset
            // usage is left out with its key.
            object.member("content", list_size(m.content, [](const auto& x) { return size_of(x); }))
                .string_member("role", "assistant")
                .member("stop_reason",
                        m.stop_reason ? json_string_size(stop_reason_text(*m.stop_reason)) : 4);
            if (m.usage) object.member("usage", size_of(*m.usage));
            return object.total();
          },
      },
      message.value);
}

std::uint64_t compact_json_size(const ToolSchema& schema) {
  return ObjectSize()
      .string_member("description", schema.description)
      .member("input_schema", compact_json_size(schema.input_schema))
      .string_member("name", schema.name)
      .total();
}

std::uint64_t request_json_size(const std::optional<std::string>& system,
                                const std::vector<Message>& messages,
                                const std::vector<ToolSchema>& tools) {
  // One generic lambda serves both lists; overload resolution picks the version for Message or
  // ToolSchema.
  auto item_size = [](const auto& item) { return compact_json_size(item); };
  // The literal is the request with its three values cut out, 32 bytes. With no messages, system
  // text or tools the result is 32 + 2 + 4 + 2 = 40, the length of
  // {"messages":[],"system":null,"tools":[]}.
  return std::string_view(R"({"messages":,"system":,"tools":})").size() +
         list_size(messages, item_size) + (system ? json_string_size(*system) : 4) +
         list_size(tools, item_size);
}

}  // namespace vorandel_ai::types
