// Documents built value by value from another source form. The node layout is the parser's:
// a container's children form one run of the node array (objects as key, value, key, value),
// written when the container closes, and the root comes last.

#include <cstring>

#include "json/json_document.h"

namespace vorandel_platform {

using json_detail::Node;

// Holds values back until the container around them closes, then moves them as one block into the
// document's node array. The public calls build a node and pass it to State, where it becomes the
// root if no container is open and otherwise waits on `pending`. Begin and end calls must pair up,
// with a key before each member's value. finish() appends the root and hands the storage to the
// JsonDocument.
struct JsonDocumentBuilder::State {
  struct Open {
    Node node;
    SourceSpan span;
    size_t base = 0;  // where its children start on `pending`
  };

  std::unique_ptr<json_detail::DocumentData> data = std::make_unique<json_detail::DocumentData>();
  std::vector<Node> pending;  // children of the open containers, in order
  // Kept in step with `pending`, entry for entry, so that spans[i] ends up belonging to nodes[i].
  std::vector<SourceSpan> pending_spans;
  std::vector<Open> open;
  std::optional<std::pair<Node, SourceSpan>> root;

  // At the top level a second value replaces the first.
  void add(const Node& node, SourceSpan span) {
    if (open.empty()) {
      root.emplace(node, span);
      return;
    }
    pending.push_back(node);
    pending_spans.push_back(span);
  }

  // The arena belongs to the document, so the pointer outlives the caller's text and stays valid
  // while nodes move between vectors. The closing zero is not counted in the node's size.
  const char* copy(std::string_view text) {
    char* out = static_cast<char*>(data->arena.allocate(text.size() + 1, 1));
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return out;
  }

  void add_text(JsonKind kind, std::string_view text, SourceSpan span) {
    Node node;
    node.kind = kind;
    node.chars = copy(text);
    node.size = static_cast<uint32_t>(text.size());
    add(node, span);
  }

  void begin(JsonKind kind, SourceSpan span) {
    Node node;
    node.kind = kind;
    open.push_back({node, span, pending.size()});
  }

  // Needs an open container. For [1,[2,3]] the inner array has base 1: 2 and 3 go to nodes 0 and
  // 1, and its own node takes their place on `pending` after the 1. The outer array then gets
  // first = 2, size = 2, and the root lands at index 4.
  void end(size_t children_per_entry) {
    Open closing = open.back();
    open.pop_back();
    const auto from = static_cast<ptrdiff_t>(closing.base);
    closing.node.first = data->nodes.size();
    // An object with two members has four pending nodes, and 4 / 2 gives size 2.
    closing.node.size = static_cast<uint32_t>((pending.size() - closing.base) / children_per_entry);
    data->nodes.insert(data->nodes.end(), pending.begin() + from, pending.end());
    data->spans.insert(data->spans.end(), pending_spans.begin() + from, pending_spans.end());
    pending.resize(closing.base);
    pending_spans.resize(closing.base);
    // Must follow the pop and the resizes, so that the closed container joins its parent's
    // children or becomes the root.
    add(closing.node, closing.span);
  }
};

JsonDocumentBuilder::JsonDocumentBuilder() : state_(std::make_unique<State>()) {}
JsonDocumentBuilder::JsonDocumentBuilder(JsonDocumentBuilder&&) noexcept = default;
JsonDocumentBuilder& JsonDocumentBuilder::operator=(JsonDocumentBuilder&&) noexcept = default;
JsonDocumentBuilder::~JsonDocumentBuilder() = default;

void JsonDocumentBuilder::add_null(SourceSpan at) { state_->add(Node(), at); }

void JsonDocumentBuilder::add_bool(bool value, SourceSpan at) {
  Node node;
  node.kind = JsonKind::Bool;
  node.boolean = value;
  state_->add(node, at);
}

void JsonDocumentBuilder::add_integer(int64_t value, SourceSpan at) {
  Node node;
  // Zero and above is Unsigned, as in the parser, so 5 has the same kind from either source.
  if (value >= 0) {
    node.kind = JsonKind::Unsigned;
    node.unsigned_number = static_cast<uint64_t>(value);
  } else {
    node.kind = JsonKind::Signed;
    node.signed_number = value;
  }
  state_->add(node, at);
}

void JsonDocumentBuilder::add_float(double value, SourceSpan at) {
  Node node;
  node.kind = JsonKind::Float;
  node.float_number = value;
  state_->add(node, at);
}

void JsonDocumentBuilder::add_string(std::string_view value, SourceSpan at) {
  state_->add_text(JsonKind::String, value, at);
}

void JsonDocumentBuilder::add_date_time(std::string_view source_text, SourceSpan at) {
  state_->add_text(JsonKind::DateTime, source_text, at);
}

void JsonDocumentBuilder::begin_array(SourceSpan at) { state_->begin(JsonKind::Array, at); }
void JsonDocumentBuilder::end_array() { state_->end(1); }
void JsonDocumentBuilder::begin_object(SourceSpan at) { state_->begin(JsonKind::Object, at); }

void JsonDocumentBuilder::add_key(std::string_view key, SourceSpan at) {
  state_->add_text(JsonKind::String, key, at);
}

void JsonDocumentBuilder::end_object() { state_->end(2); }

JsonDocument JsonDocumentBuilder::finish() && {
  State& state = *state_;
  // A misuse (no root, a container left open) gives a null root rather than a broken document.
  if (!state.root || !state.open.empty()) state.root.emplace(Node(), SourceSpan{});
  // JsonDocument::root() reads the last node, so nothing may be appended after this.
  state.data->nodes.push_back(state.root->first);
  state.data->spans.push_back(state.root->second);
  JsonDocument doc;
  doc.data_ = std::move(state.data);
  // The builder has no state from here on; it can be used again only after another builder is
  // moved into it.
  state_.reset();
  return doc;
}

}  // namespace vorandel_platform
