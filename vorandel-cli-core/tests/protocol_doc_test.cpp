// docs/protocol.md, the host protocol's reference, held to the server: every method the
// server routes has its section there, and every section names a routed method.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "doc_page.h"
#include "handler/agent/agent.h"
#include "handler/dispatcher.h"
#include "runtime/stdio/server.h"

namespace vorandel_cli_core {
namespace {

// The heading after which every "### " heading is one method's section.
constexpr std::string_view kReferenceHeading = "## Method reference";
constexpr std::string_view kSectionPrefix = "### ";

std::filesystem::path protocol_page() { return testing::docs_page("protocol.md"); }

template <class Handler>
void add_exact_names(const handler::RouteTable<Handler>& table, std::set<std::string>& names) {
  for (const auto& route : table.routes) names.emplace(route.method);
}

// Every method the server answers. A family's prefix ("session.", "agent.", ...) adds no
// method: it only sends the names under it that no route names to the family's "unknown
// ... method" reply. So the methods are the exact routes of the read loop's own table, of
// the streaming "agent." family and of every table the dispatcher asks.
std::set<std::string> routed_methods() {
  std::set<std::string> names;
  add_exact_names(runtime::stdio::inline_routes(), names);
  add_exact_names(handler::agent::routes(), names);
  for (const handler::MethodRoutes* family : handler::method_families()) {
    add_exact_names(*family, names);
  }
  return names;
}

// The method sections of the page, by name, with how often each stands there: the "### "
// headings after the method reference begins, outside code blocks, backticks dropped.
std::map<std::string, int> method_sections() {
  std::ifstream page(protocol_page());
  EXPECT_TRUE(page) << "cannot read " << protocol_page();
  std::map<std::string, int> sections;
  bool in_reference = false;
  bool in_code = false;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(testing::kCodeFence)) in_code = !in_code;
    if (in_code) continue;
    if (line == kReferenceHeading) in_reference = true;
    if (!in_reference || !line.starts_with(kSectionPrefix)) continue;
    std::string name;
    for (char c : line.substr(kSectionPrefix.size())) {
      if (c != '`') name += c;
    }
    ++sections[name];
  }
  EXPECT_TRUE(in_reference) << protocol_page() << " has no \"" << kReferenceHeading << "\"";
  return sections;
}

TEST(ProtocolDoc, EveryRoutedMethodHasItsSection) {
  const std::set<std::string> routed = routed_methods();
  const std::map<std::string, int> sections = method_sections();
  for (const std::string& method : routed) {
    EXPECT_TRUE(sections.contains(method)) << "no \"### " << method << "\" in " << protocol_page();
  }
}

TEST(ProtocolDoc, EverySectionNamesARoutedMethodOnce) {
  const std::set<std::string> routed = routed_methods();
  for (const auto& [name, count] : method_sections()) {
    EXPECT_TRUE(routed.contains(name))
        << "\"### " << name << "\" names no method the server routes";
    EXPECT_EQ(count, 1) << "\"### " << name << "\" stands " << count << " times";
  }
}

}  // namespace
}  // namespace vorandel_cli_core
