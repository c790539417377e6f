/*
 * Ranks tools that are hidden from the normal tool list against a free-text query and returns the
 * best ones as JSON. The shared segmenter cuts the query into distinct lower-case tokens; a tool
 * matches only if every token occurs somewhere in its name, description or tags, and the places of
 * the hits make up its score. The candidates are the tool's own catalogue plus entries passed in
 * with the call, which are then scored, sorted, cut to the limit and rendered.
 */
#include "vorandel_tools/discovery/tool_search.h"

#include <algorithm>
#include <limits>

#include "vorandel_platform/text.h"
#include "vorandel_tools/discovery/segmenter.h"
#include "vorandel_tools/util/args.h"

namespace vorandel_tools::tool_search {
namespace {

constexpr std::string_view kDescription =
    "Search the catalogue of additional tools that are not currently visible in your tool "
    "list. Use this whenever the user requests an action you have no obvious tool for \u2014 "
    "for example sending email, scheduling a meeting, interacting with a third-party service, "
    "or any other capability that does not match any tool you can see right now. Returns "
    "matching tool names together with their descriptions and input schemas, after which you "
    "can call them directly. If nothing matches, the result is empty and you should fall back "
    "to what you already have.";
constexpr std::string_view kQueryDescription =
    "Free-text query describing the capability you need (e.g. \"send email\", \"create "
    "calendar event\", \"shorten url\"). Matched case-insensitively against tool names and "
    "descriptions.";
constexpr std::string_view kLimitDescription =
    "Maximum number of matches to return. Defaults to 10.";
constexpr std::string_view kEmptyQuery = "Parameter `query` must not be empty or whitespace-only";

constexpr std::uint64_t kDefaultLimit = 10;
constexpr std::uint64_t kMaxLimit = 100;

// The caller's own entries; unusable in any part, they are all ignored.
std::vector<DeferredToolEntry> external_entries(const nlohmann::json& arguments) {
  auto it = arguments.find("external_deferred");
  if (it == arguments.end() || !it->is_array()) return {};
  std::vector<DeferredToolEntry> entries;
  for (const nlohmann::json& element : *it) {
    auto entry = read_deferred_tool_entry(element);
    if (!entry) return {};
    entries.push_back(std::move(*entry));
  }
  return entries;
}

// Borrows its entry: the pointer leads into catalogue_ or into execute's list of external entries,
// and holds only while those vectors stay alive and unchanged.
struct Match {
  const DeferredToolEntry* entry;
  std::uint32_t score;
};

nlohmann::json match_to_json(const Match& match) {
  return {{"description", match.entry->description},
          {"input_schema", match.entry->input_schema},
          {"name", match.entry->name},
          {"score", match.score},
          {"tags", match.entry->tags}};
}

}  // namespace

vorandel_platform::ReadResult<DeferredToolEntry> read_deferred_tool_entry(
    vorandel_platform::JsonView value) {
  using vorandel_platform::defaulted_field;
  using vorandel_platform::field;
  DeferredToolEntry entry;
  // The field list is bound to entry's members, so this has to run before entry is moved into the
  // result. Only tags is declared with a default.
  auto status = vorandel_platform::read_struct(
      value, "DeferredToolEntry",
      {field("name", entry.name), field("description", entry.description),
       defaulted_field("tags", entry.tags), field("input_schema", entry.input_schema)});
  return vorandel_platform::finish(std::move(status), std::move(entry));
}

// Null handles are skipped along with tools that are not deferred. The order of the tools is kept,
// and so are repeated names.
std::vector<DeferredToolEntry> deferred_catalogue(const std::vector<types::ToolHandle>& tools) {
  std::vector<DeferredToolEntry> catalogue;
  for (const types::ToolHandle& tool : tools) {
    if (!tool || !tool->deferred()) continue;
    // The reference is good only until the next emplace_back, which may move the elements, so it
    // must not outlive this round of the loop.
    DeferredToolEntry& entry = catalogue.emplace_back();
    entry.name = tool->name();
    entry.description = tool->description();
    for (std::string_view tag : tool->tags()) entry.tags.emplace_back(tag);
    entry.input_schema = tool->parameters();
  }
  return catalogue;
}

// Tokens keep the order of their first appearance. Blanks leave the segmenter as pieces of their
// own, are trimmed to nothing and dropped here.
std::vector<std::string> query_tokens(std::string_view query) {
  std::vector<std::string> tokens;
  for (std::string_view piece : segmenter::shared_segmenter().cut(query)) {
    piece = vorandel_platform::trim(piece);
    if (piece.empty()) continue;
    std::string token = vorandel_platform::to_lower(piece);
    // Compared after lower-casing, so "Email email" yields one token and a repeated word cannot
    // score twice.
    if (std::find(tokens.begin(), tokens.end(), token) == tokens.end()) {
      tokens.push_back(std::move(token));
    }
  }
  return tokens;
}

// Gives no score as soon as one token is found nowhere. Otherwise a token earns 3 for the name, 2
// for the description and 1 for the tags, however often it occurs in each. Tokens "send" and
// "email" against the name "send_email", the description "Send an email" and no tags score 5 + 5 =
// 10.
std::optional<std::uint32_t> score_entry(const DeferredToolEntry& entry,
                                         const std::vector<std::string>& tokens) {
  const std::string name = vorandel_platform::to_lower(entry.name);
  const std::string description = vorandel_platform::to_lower(entry.description);
  std::vector<std::string> tags;
  for (const std::string& tag : entry.tags) tags.push_back(vorandel_platform::to_lower(tag));

  std::uint32_t score = 0;
  const auto add = [&score](std::uint32_t points) {
    // The room left is compared first because score + points could wrap around; at the top the
    // score stays at the maximum.
    score = points > std::numeric_limits<std::uint32_t>::max() - score
                ? std::numeric_limits<std::uint32_t>::max()
                : score + points;
  };
  for (const std::string& token : tokens) {
    const bool in_name = name.find(token) != std::string::npos;
    const bool in_description = description.find(token) != std::string::npos;
    const bool in_tags = std::any_of(tags.begin(), tags.end(), [&token](const std::string& tag) {
      return tag.find(token) != std::string::npos;
    });
    if (!in_name && !in_description && !in_tags) return std::nullopt;
    if (in_name) add(3);
    if (in_description) add(2);
    if (in_tags) add(1);
  }
  return score;
}

std::string_view ToolSearchTool::name() const { return kToolName; }
std::string_view ToolSearchTool::description() const { return kDescription; }

nlohmann::json ToolSearchTool::parameters() const {
  return {{"type", "object"},
          {"required", {"query"}},
          {"properties",
           {{"query", {{"type", "string"}, {"description", kQueryDescription}}},
            {"limit",
             {{"type", "integer"},
              {"minimum", 1},
              {"maximum", kMaxLimit},
              {"description", kLimitDescription}}}}}};
}

types::ToolResult ToolSearchTool::execute(
    nlohmann::json arguments, const vorandel_platform::CancellationToken& /*cancel*/,
    const types::ToolUpdate* /*on_update*/) const {
  auto query_argument = util::args::required_string(arguments, "query");
  if (!query_argument) return types::ToolResult::error(query_argument.error());
  const std::string_view query = vorandel_platform::trim(*query_argument);
  if (query.empty()) return types::ToolResult::error(std::string(kEmptyQuery));
  // Without a count the limit is 10; a limit of 0 becomes 1 and one of 500 becomes 100.
  const std::uint64_t limit = std::clamp<std::uint64_t>(
      util::args::optional_count(arguments, "limit").value_or(kDefaultLimit), 1, kMaxLimit);
  // Kept in a named local because candidates and matches point into it until the result has been
  // rendered.
  const std::vector<DeferredToolEntry> external = external_entries(arguments);

  // The catalogue first; an external entry may add a tool but never replace one.
  std::vector<const DeferredToolEntry*> candidates;
  for (const DeferredToolEntry& entry : catalogue_) candidates.push_back(&entry);
  for (const DeferredToolEntry& entry : external) {
    // Names are compared exactly and only with the catalogue, so two external entries that share a
    // name both stay.
    const bool known = std::any_of(catalogue_.begin(), catalogue_.end(),
                                   [&entry](const auto& own) { return own.name == entry.name; });
    if (!known) candidates.push_back(&entry);
  }

  std::vector<Match> matches;
  const std::vector<std::string> tokens = query_tokens(query);
  // For an empty token list score_entry would accept every entry with score 0; the check turns
  // that case into no matches.
  if (!tokens.empty()) {
    for (const DeferredToolEntry* entry : candidates) {
      if (auto score = score_entry(*entry, tokens)) matches.push_back({entry, *score});
    }
  }
  // Sorting must come before the cut to the limit, or better matches could be lost. Names break
  // ties in score, and entries equal in both keep their candidate order, so equal input gives
  // equal output.
  std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.entry->name < b.entry->name;
  });
  if (matches.size() > limit) matches.resize(limit);

  nlohmann::json listed = nlohmann::json::array();
  for (const Match& match : matches) listed.push_back(match_to_json(match));
  // The limit shown is the clamped one, the query the trimmed one, and total counts the matches
  // left after the cut.
  const nlohmann::json result = {{"limit", limit},
                                 {"matches", std::move(listed)},
                                 {"query", query},
                                 {"total", matches.size()}};
  // The default error handler throws on invalid UTF-8; this one writes replacement characters, so
  // a stray byte in a query or description does not abort the call.
  return types::ToolResult::text(
      result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace vorandel_tools::tool_search
