// vorandel-python-shim: the program behind every entry link of a persistent
// tool runtime ("<runtime>/bin/<entry>", a symbolic link to this file). Started
// through such a link, it reads "<runtime>/manifest.json", finds the entry of
// the link's name and replaces itself with the runtime's interpreter running
// that entry (a script file, or a module with "-m"), passing its own arguments
// on. Standard streams, working directory and exit status are the entry's.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/json_reader.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_platform::lenient_member;

constexpr int kSetupFailure = 127;
constexpr std::size_t kMaxManifestBytes = 4 * 1024 * 1024;

int fail(const std::string& message) {
  std::cerr << "vorandel-python-shim: " << message << '\n';
  return kSetupFailure;
}

const json* find_entry(const json& manifest, const std::string& name) {
  const auto entries = manifest.find("entries");
  if (entries == manifest.end() || !entries->is_array()) return nullptr;
  for (const auto& entry : *entries) {
    const auto entry_name = entry.find("name");
    if (entry.is_object() && entry_name != entry.end() && *entry_name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 1 || argv[0] == nullptr || std::strchr(argv[0], '/') == nullptr) {
    return fail("start it through an entry link of a runtime's bin directory");
  }
  // The link's own path, not where it points: the runtime is the link's.
  std::error_code error;
  const fs::path link = fs::absolute(fs::path(argv[0]), error);
  if (error) return fail("cannot locate the entry link: " + error.message());
  const std::string name = link.filename().string();
  const fs::path root = link.parent_path().parent_path();
  const fs::path manifest_path = root / "manifest.json";

  auto text = vorandel_platform::read_file(manifest_path, kMaxManifestBytes);
  if (!text) return fail("cannot read " + manifest_path.string() + ": " + text.error().message());
  auto manifest = vorandel_platform::parse_json_value(*text);
  if (!manifest || !manifest->is_object()) {
    return fail("malformed " + manifest_path.string());
  }
  const json* entry = find_entry(*manifest, name);
  if (entry == nullptr) return fail("no entry named " + name + " in " + manifest_path.string());

  const auto runtime = manifest->find("runtime");
  const auto python = runtime != manifest->end() && runtime->is_object()
                          ? lenient_member<std::string>(*runtime, "python")
                          : std::nullopt;
  if (!python) return fail("no interpreter in " + manifest_path.string());
  const std::string interpreter = (root / *python).string();

  std::vector<std::string> args = {interpreter};
  const auto kind = lenient_member<std::string>(*entry, "kind");
  if (kind == "script") {
    const auto target = lenient_member<std::string>(*entry, "target");
    if (!target) return fail("entry " + name + " has no target");
    args.push_back(*target);
  } else if (kind == "module") {
    const auto module = lenient_member<std::string>(*entry, "module");
    if (!module) return fail("entry " + name + " has no module");
    args.push_back("-m");
    args.push_back(*module);
  } else {
    return fail("entry " + name + " is of an unknown kind");
  }
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  if (const auto env = entry->find("env"); env != entry->end() && env->is_object()) {
    for (const auto& [key, value] : env->items()) {
      if (value.is_string()) ::setenv(key.c_str(), value.get<std::string>().c_str(), 1);
    }
  }
  std::vector<char*> exec_args;
  for (auto& arg : args) exec_args.push_back(arg.data());
  exec_args.push_back(nullptr);
  ::execv(interpreter.c_str(), exec_args.data());
  return fail("failed to start " + interpreter + ": " + std::strerror(errno));
}
