// JsonView over either a document node or an nlohmann::json value.

#include <cmath>

#include "json/json_document.h"

namespace vorandel_platform {

using json_detail::Node;

namespace {
// Gives one read-only interface over two kinds of storage: nodes of a parsed document, or an
// nlohmann::json value. Methods test node_ first and fall back to json_ when it is null. A
// container's children lie in a row in doc_->nodes, and views made for them inherit the
// positioned_ flag, so positions stay on or off for a whole subtree. Views own nothing, so the
// document or value must outlive them and the strings they return.
JsonKind kind_of(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::boolean: return JsonKind::Bool;
    case nlohmann::json::value_t::number_integer:
      return j.get<int64_t>() >= 0 ? JsonKind::Unsigned : JsonKind::Signed;
    case nlohmann::json::value_t::number_unsigned: return JsonKind::Unsigned;
    case nlohmann::json::value_t::number_float: return JsonKind::Float;
    case nlohmann::json::value_t::string: return JsonKind::String;
    case nlohmann::json::value_t::array: return JsonKind::Array;
    case nlohmann::json::value_t::object: return JsonKind::Object;
    default: return JsonKind::Null;  // null, and binary/discarded, which JSON text never holds
  }
}
}  // namespace

JsonKind JsonView::kind() const { return node_ ? node_->kind : kind_of(*json_); }

bool JsonView::is_number() const {
  const JsonKind k = kind();
  return k == JsonKind::Unsigned || k == JsonKind::Signed || k == JsonKind::Float;
}

bool JsonView::as_bool() const { return node_ ? node_->boolean : json_->get<bool>(); }

uint64_t JsonView::as_unsigned() const {
  if (node_) return node_->unsigned_number;
  // A non-negative number may be stored as a signed integer and still have kind Unsigned, so it is
  // fetched as int64_t first. Check the kind before calling: a negative number would wrap.
  return json_->is_number_unsigned() ? json_->get<uint64_t>()
                                     : static_cast<uint64_t>(json_->get<int64_t>());
}

int64_t JsonView::as_signed() const { return node_ ? node_->signed_number : json_->get<int64_t>(); }

double JsonView::as_double() const {
  // Goes by kind, so integers convert too; a value that is not a number gives 0 rather than an
  // error.
  switch (kind()) {
    case JsonKind::Unsigned: return static_cast<double>(as_unsigned());
    case JsonKind::Signed: return static_cast<double>(as_signed());
    case JsonKind::Float: return node_ ? node_->float_number : json_->get<double>();
    default: return 0;
  }
}

std::string_view JsonView::as_string() const {
  if (node_) return std::string_view(node_->chars, node_->size);
  return json_->get_ref<const std::string&>();
}

size_t JsonView::size() const {
  // For strings node_->size is the character count, so the kind is tested to keep it from passing
  // for a number of children.
  if (node_) return node_->kind == JsonKind::Array || node_->kind == JsonKind::Object ? node_->size : 0;
  return json_->is_array() || json_->is_object() ? json_->size() : 0;
}

// The index is not checked on either path; callers must keep it below size().
JsonView JsonView::element(size_t index) const {
  if (node_) {
    JsonView v(doc_, &doc_->nodes[node_->first + index]);
    v.positioned_ = positioned_;
    return v;
  }
  return JsonView((*json_)[index]);
}

JsonMemberIterator JsonMembers::begin() const {
  JsonMemberIterator it(owner_);
  if (!owner_.node_) it.it_ = owner_.json_->cbegin();
  return it;
}

JsonMemberIterator JsonMembers::end() const {
  JsonMemberIterator it(owner_);
  if (owner_.node_) {
    // Counts members, not nodes, although each member takes two nodes.
    it.index_ = owner_.size();
  } else {
    it.it_ = owner_.json_->cend();
  }
  return it;
}

JsonMember JsonMemberIterator::operator*() const {
  if (owner_.node_) {
    // Keys and values alternate from first on: member 2 has its key at first + 4 and its value at
    // first + 5.
    const Node* key = &owner_.doc_->nodes[owner_.node_->first + 2 * index_];
    JsonView key_view(owner_.doc_, key);
    JsonView value_view(owner_.doc_, key + 1);
    key_view.positioned_ = value_view.positioned_ = owner_.positioned_;
    return JsonMember{std::string_view(key->chars, key->size), key_view, value_view};
  }
  // nlohmann keys are not values; the value stands in for the key (there are no positions).
  return JsonMember{it_.key(), JsonView(*it_), JsonView(*it_)};
}

JsonMemberIterator& JsonMemberIterator::operator++() {
  if (owner_.node_) {
    ++index_;
  } else {
    ++it_;
  }
  return *this;
}

bool JsonMemberIterator::operator==(const JsonMemberIterator& other) const {
  // Only the place is compared, not the owner, so both iterators must come from the same view.
  return owner_.node_ ? index_ == other.index_ : it_ == other.it_;
}

std::optional<JsonView> JsonView::find(std::string_view key) const {
  if (!is_object()) return std::nullopt;
  if (!node_) {
    auto it = json_->find(key);
    if (it == json_->end()) return std::nullopt;
    return JsonView(*it);
  }
  std::optional<JsonView> found;
  for (const JsonMember& m : members())
    if (m.key == key) found = m.value;
  return found;
}

std::string_view JsonView::text() const {
  // Empty for nlohmann values and for documents that keep no source text.
  if (!node_ || !doc_->source) return {};
  return std::string_view(doc_->source + node_->begin, node_->end - node_->begin);
}

// Builds an independent copy, recursing through element() and members() for containers.
nlohmann::json JsonView::to_json() const {
  if (!node_) return *json_;
  // A packed node is expanded by parsing its source text again instead of walking child nodes.
  if (node_->packed) {
    // Checked when the outline was parsed, so it reads; nesting stays within the limit.
    auto value = parse_json_value(text());
    return value ? std::move(*value) : nlohmann::json();
  }
  switch (node_->kind) {
    case JsonKind::Null: return nullptr;
    case JsonKind::Bool: return node_->boolean;
    case JsonKind::Unsigned: return node_->unsigned_number;
    case JsonKind::Signed: return node_->signed_number;
    case JsonKind::Float:
      // JSON has no form for NaN or infinity, so they become null.
      if (!std::isfinite(node_->float_number)) return nullptr;
      return node_->float_number;
    case JsonKind::String:
    case JsonKind::DateTime:
      return std::string(node_->chars, node_->size);
    case JsonKind::Array: {
      nlohmann::json out = nlohmann::json::array();
      // Works on the underlying array directly, so space can be reserved once for all elements.
      auto& items = out.get_ref<nlohmann::json::array_t&>();
      items.reserve(node_->size);
      for (size_t i = 0; i < node_->size; ++i) items.push_back(element(i).to_json());
      return out;
    }
    case JsonKind::Object: {
      nlohmann::json out = nlohmann::json::object();
      auto& map = out.get_ref<nlohmann::json::object_t&>();
      for (const JsonMember& m : members()) map.insert_or_assign(std::string(m.key), m.value.to_json());
      return out;
    }
  }
  return nullptr;
}

// Changes only the copy. The data and text() stay readable, but source_span() returns nothing for
// this view or for views reached from it.
JsonView JsonView::without_positions() const {
  JsonView v = *this;
  v.positioned_ = false;
  return v;
}

std::pair<uint32_t, uint32_t> JsonView::position_of(size_t offset) const {
  if (!doc_ || !doc_->source) return {0, 0};
  return json_detail::position_of_offset(doc_->source, doc_->text_size, offset);
}

size_t JsonView::begin_offset() const { return node_ ? node_->begin : 0; }
size_t JsonView::end_offset() const { return node_ ? node_->end : 0; }

std::optional<SourceSpan> JsonView::source_span() const {
  if (!node_ || !positioned_ || doc_->spans.empty()) return std::nullopt;
  // spans runs parallel to nodes, so the node's index in nodes, found by pointer subtraction, also
  // selects its span. Anything that adds or reorders nodes must keep the two in step.
  return doc_->spans[static_cast<size_t>(node_ - doc_->nodes.data())];
}

}  // namespace vorandel_platform
