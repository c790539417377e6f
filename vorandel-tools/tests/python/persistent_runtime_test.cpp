/*
 * Follows a runtime owner's hint from description to working directory: its id is sanitised into a
 * directory name, the hint is validated, uv builds a virtual environment and installs the
 * packages, a manifest records the contract, and the entries become links to one shim. The fixture
 * supplies a source script, a shim and a toolchain that points at it. Tests then read the results
 * back from disk and from the log of uv calls. That log grows within a test, so call counts depend
 * on the steps before them.
 */
#include "vorandel_tools/python/persistent_runtime.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "python_test_support.h"
#include "vorandel_platform/json_reader.h"

namespace vorandel_tools::python_runtime {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::write_bytes;

// Capitals are dropped, not lowered: "Tool Box" loses T and B, and the gap between the words
// becomes one hyphen, which gives "ool-ox". Sanitising does not promise a valid id: "a---b"
// shrinks only to "a--b", and "ABC" leaves nothing, so both still fail validation.
TEST(OwnerIdTest, SanitisesToTheRuntimeAlphabetAndValidates) {
  struct Case {
    std::string id;
    std::string sanitised;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"Tool Box", "ool-ox", true}, {"vorandel-ocr", "vorandel-ocr", true},
      {"a---b", "a--b", false},     {"ABC", "", false},
      {"--x_y--", "x-y", true},     {"caf\u00e9 2", "caf-2", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_python_owner_id(c.id), c.sanitised) << c.id;
    EXPECT_EQ(is_valid_persistent_python_id(sanitize_python_owner_id(c.id)), c.valid) << c.id;
  }
  auto runtime = python_script_runtime_environment("Bad Id");
  ASSERT_FALSE(runtime);
  EXPECT_EQ(runtime.error(), "invalid python runtime id: Bad Id");
}

class PersistentRuntimeTest : public testing::PythonRuntimeTest {
 protected:
  void SetUp() override {
    PythonRuntimeTest::SetUp();
    write("source/run.py", "print('hi')\n");
    write("bin/vorandel-python-shim", "#!/bin/sh\n");
  }

  PythonToolchain toolchain_with_shim() const {
    auto chain = toolchain();
    chain.bin_dir = dir_ / "bin";
    return chain;
  }

  // Valid as it stands, and returned by value, so a test can spoil one field of its own copy.
  // "rich" is both the tool's package and a script requirement, which lets the manifest test see
  // duplicates merged.
  PythonRuntimeOwnerHint hint() const {
    return {"Test Tool",
            "A test tool",
            "agent",
            (dir_ / "source").string(),
            {{"rich", "rich-cli"}},
            {{"runner", "run.py", {"rich", "numpy >= 1.26"}}}};
  }

  fs::path root() const { return home() / ".vorandel/python-tools/runtimes/est-ool"; }
  fs::path shim() const { return dir_ / "bin/vorandel-python-shim"; }

  // Initialised before SetUp writes the shim, so only the path is fixed here.
  // materialize_python_runtime_owner takes no toolchain argument; it finds the bin directory
  // through this object, which must therefore live as long as the test body.
  ScopedPythonToolchain chain_{toolchain_with_shim()};
};

TEST_F(PersistentRuntimeTest, ValidationNamesTheFirstFault) {
  struct Case {
    std::string what;
    std::function<void(PythonRuntimeOwnerHint&)> change;
    std::string error;  // empty: valid; ending in "…": a prefix
  };
  const std::string source = (dir_ / "source").string();
  // Each row after the first changes one field of a valid hint. Ids are judged after sanitising,
  // so "Test Tool" passes while "a---b" does not, yet the message quotes the raw value. A
  // requirement may hold spaces, as in "numpy >= 1.26", but two bare names in one string are
  // refused. The root and the script must also exist on disk.
  const std::vector<Case> cases = {
      {"valid", [](auto&) {}, ""},
      {"bad id", [](auto& h) { h.id = "a---b"; }, "invalid python runtime owner id: a---b"},
      {"blank source", [](auto& h) { h.source = " \t"; }, "invalid owner source: \" \\t\""},
      {"relative root", [](auto& h) { h.source_root = "source"; },
       "owner source root must be absolute: source"},
      {"missing root", [&](auto& h) { h.source_root = source + "/nope"; },
       "failed to resolve owner source root " + source +
           "/nope: No such file or directory"
           " (os error 2)"},
      {"dot-dot name", [](auto& h) { h.tools[0].executable = ".."; },
       "invalid tool executable: \"..\""},
      {"slash name", [](auto& h) { h.scripts[0].name = "a/b"; }, "invalid script name: \"a/b\""},
      {"spaced name", [](auto& h) { h.scripts[0].name = "my tool"; },
       "invalid script name: \"my tool\""},
      {"accented name", [](auto& h) { h.scripts[0].name = "caf\u00e9"; },
       "invalid script name: \"caf\u00e9\""},
      {"dotted name", [](auto& h) { h.scripts[0].name = "ocr_v2.1-x"; }, ""},
      {"two packages", [](auto& h) { h.tools[0].package = "numpy pandas"; },
       "invalid tool package/module: \"numpy pandas\""},
      {"no-break space", [](auto& h) { h.tools[0].package = "numpy\u00a0x"; },
       "invalid tool package/module: \"numpy\u00a0x\""},
      {"padded requirement", [](auto& h) { h.scripts[0].requirements = {" rich"}; },
       "invalid script requirement: \" rich\""},
      {"absolute script", [](auto& h) { h.scripts[0].path = "/etc/passwd"; },
       "script path must be relative: /etc/passwd"},
      {"missing script", [](auto& h) { h.scripts[0].path = "gone.py"; },
       "failed to resolve script target gone.py under " + source +
           ": No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    auto h = hint();
    c.change(h);
    auto valid = validate_python_runtime_owner(h);
    if (c.error.empty()) {
      // The streamed text is evaluated only when the check fails, so error() is not called on a
      // successful result.
      EXPECT_TRUE(valid) << c.what << ": " << valid.error();
    } else {
      ASSERT_FALSE(valid) << c.what;
      EXPECT_EQ(valid.error(), c.error) << c.what;
    }
  }
}

TEST_F(PersistentRuntimeTest, ScriptsThatLeadOutOfTheSourceRootAreRefused) {
  write("outside.py", "");
  fs::create_symlink(dir_ / "outside.py", dir_ / "source/link.py");
  // The first path leaves by its dots; the second lies inside the root by name and leaves only
  // once the symlink is followed. Refusing both takes a comparison of resolved paths, and so the
  // message names the same real file for each.
  for (const std::string path : {"../outside.py", "link.py"}) {
    auto h = hint();
    h.scripts[0].path = path;
    auto valid = validate_python_runtime_owner(h);
    ASSERT_FALSE(valid) << path;
    EXPECT_EQ(valid.error(), "script target escapes owner source root: " +
                                 fs::canonical(dir_ / "outside.py").string());
  }
}

TEST_F(PersistentRuntimeTest, ManifestListsEntriesPackagesOnceAndTheOwnerAsGiven) {
  auto h = hint();
  EXPECT_EQ(owner_runtime_packages(h), (std::vector<std::string>{"rich", "numpy >= 1.26"}));
  auto manifest = owner_manifest_value(h);
  ASSERT_TRUE(manifest) << manifest.error();
  const json env = {{"PYTHONIOENCODING", "utf-8"}, {"PYTHONUTF8", "1"}};
  // A module entry names its module, a script entry a resolved absolute target. Each entry keeps
  // its own full requirements, so "rich" appears in both but only once under "install". The
  // interpreter and venv paths are relative to the runtime directory.
  const json expected = {
      {"entries",
       {{{"env", env},
         {"kind", "module"},
         {"module", "rich"},
         {"name", "rich-cli"},
         {"requirements", {"rich"}}},
        {{"env", env},
         {"kind", "script"},
         {"name", "runner"},
         {"requirements", {"rich", "numpy >= 1.26"}},
         {"target", fs::canonical(dir_ / "source/run.py").string()}}}},
      {"install", {{"requirements", {"rich", "numpy >= 1.26"}}}},
      {"owner",
       {{"id", "Test Tool"},
        {"label", "A test tool"},
        {"source", "agent"},
        {"sourceRoot", (dir_ / "source").string()}}},
      {"runtime", {{"kind", "python-venv"}, {"python", ".venv/bin/python"}, {"venv", ".venv"}}},
      {"schemaVersion", 1}};
  EXPECT_EQ(*manifest, expected);
}

TEST_F(PersistentRuntimeTest, MaterialisesOnceThenTakesTheFastPath) {
  auto runtime = materialize_python_runtime_owner(hint());
  ASSERT_TRUE(runtime) << runtime.error();
  EXPECT_EQ(runtime->root_dir, root());
  EXPECT_EQ(runtime->bin_dir, root() / "bin");
  const std::string python = (root() / ".venv/bin/python").string();
  const std::string venv_call = "venv " + (root() / ".venv").string() + " --python " +
                                testing::kBasePython +
                                " --allow-existing --seed --no-python-downloads";
  const std::string pip_call = "pip install --python " + python + " rich numpy >= 1.26";
  EXPECT_EQ(uv_calls(), (std::vector<std::string>{venv_call, pip_call}));

  const std::string manifest = read_bytes(root() / "manifest.json");
  EXPECT_EQ(manifest, owner_manifest_value(hint())->dump(2));
  EXPECT_TRUE(owner_manifest_contract_match(*runtime, hint()));
  for (const char* entry : {"rich-cli", "runner"}) {
    EXPECT_EQ(fs::read_symlink(root() / "bin" / entry), shim()) << entry;
  }
  EXPECT_FALSE(fs::exists(root() / "uv-cache"));
  EXPECT_TRUE(fs::is_directory(home() / ".vorandel/uv-cache"));

  // Unchanged: no uv, no write.
  const auto written = fs::last_write_time(root() / "manifest.json");
  ASSERT_TRUE(materialize_python_runtime_owner(hint()));
  EXPECT_EQ(uv_calls().size(), 2u);
  EXPECT_EQ(fs::last_write_time(root() / "manifest.json"), written);

  // Another label: the packages still match, only the manifest changes.
  auto relabelled = hint();
  relabelled.label = "Renamed";
  // This check looks at the install list and the schema version, not at the label, which the
  // contract check does compare. The difference is what allows a rename to rewrite the manifest
  // without calling uv.
  EXPECT_TRUE(owner_manifest_requirements_match(runtime->manifest_path, relabelled));
  EXPECT_FALSE(owner_manifest_contract_match(*runtime, relabelled));
  ASSERT_TRUE(materialize_python_runtime_owner(relabelled));
  EXPECT_EQ(uv_calls().size(), 2u);
  EXPECT_TRUE(owner_manifest_contract_match(*runtime, relabelled));

  // Another requirement: one install of the whole list into the environment.
  auto more = hint();
  more.scripts[0].requirements.push_back("pillow");
  ASSERT_TRUE(materialize_python_runtime_owner(more));
  EXPECT_EQ(uv_calls().back(), pip_call + " pillow");
  EXPECT_EQ(uv_calls().size(), 3u);

  // The environment gone: created and filled again.
  fs::remove_all(root() / ".venv");
  ASSERT_TRUE(materialize_python_runtime_owner(more));
  // The manifest still matches here, so a match alone is not enough for the fast path: the missing
  // environment adds a venv call at index 3 and an install at index 4, 3 + 2 = 5.
  EXPECT_EQ(uv_calls().size(), 5u);
  EXPECT_EQ(uv_calls()[3], venv_call);
}

TEST_F(PersistentRuntimeTest, ManifestsOfAnotherSchemaNeverMatch) {
  ASSERT_TRUE(materialize_python_runtime_owner(hint()));
  const fs::path manifest = root() / "manifest.json";
  const json packages = {"rich", "numpy >= 1.26"};
  struct Case {
    json version;
    bool matches;
  };
  // Only the integer 1 is accepted. nlohmann's == holds 1 and 1.0 equal, so refusing 1.0 also
  // takes a look at the number's type. The other manifest keys are left out, since this check does
  // not need them.
  for (const auto& c : std::vector<Case>{{1, true}, {2, false}, {"1", false}, {1.0, false}}) {
    json value = {{"schemaVersion", c.version}, {"install", {{"requirements", packages}}}};
    write_bytes(manifest, value.dump());
    EXPECT_EQ(owner_manifest_requirements_match(manifest, hint()), c.matches) << c.version;
  }
  write_bytes(manifest, "{not json");
  // A file that cannot be parsed or found counts as no match, not as an error.
  EXPECT_FALSE(owner_manifest_requirements_match(manifest, hint()));
  EXPECT_FALSE(owner_manifest_requirements_match(root() / "absent.json", hint()));
}

TEST_F(PersistentRuntimeTest, LinksReplaceWhateverStandsThereAndKeepACorrectOne) {
  const fs::path link = root() / "bin/runner";
  write_bytes(dir_ / "plain", "");
  fs::create_directories(link.parent_path());
  write_bytes(link, "a regular file");
  ASSERT_TRUE(write_owner_shim_executable(link));
  EXPECT_EQ(fs::read_symlink(link), shim());

  fs::remove(link);
  // A link to the wrong target is corrected by replacing the link itself; the call after that
  // finds it right and must still succeed.
  fs::create_symlink(dir_ / "plain", link);
  ASSERT_TRUE(write_owner_shim_executable(link));
  EXPECT_EQ(fs::read_symlink(link), shim());
  ASSERT_TRUE(write_owner_shim_executable(link));
  EXPECT_EQ(fs::read_symlink(link), shim());

  ASSERT_TRUE(set_owner_shim_executable_permissions(dir_ / "plain"));
  EXPECT_EQ(fs::status(dir_ / "plain").permissions() & fs::perms::all,
            static_cast<fs::perms>(0755));
  ASSERT_TRUE(set_owner_shim_executable_permissions(link));
}

TEST_F(PersistentRuntimeTest, WithoutTheShimTheRuntimeIsBuiltButTheLinksFail) {
  fs::remove(shim());
  auto runtime = materialize_python_runtime_owner(hint());
  // Links are made last, so a missing shim fails the call while the environment and manifest
  // already written stay in place.
  ASSERT_FALSE(runtime);
  EXPECT_EQ(runtime.error(), "missing Vorandel Python shim executable: " + shim().string());
  EXPECT_TRUE(fs::exists(root() / "manifest.json"));
  EXPECT_TRUE(fs::exists(root() / ".venv/bin/python"));
}

TEST_F(PersistentRuntimeTest, FailuresOfUvComeBackAsTheyAre) {
  make_uv_fail("no network");
  auto runtime = materialize_python_runtime_owner(hint());
  ASSERT_FALSE(runtime);
  EXPECT_EQ(runtime.error(), uv_dir().string() + "/uv venv " + (root() / ".venv").string() +
                                 " --python " + testing::kBasePython +
                                 " --allow-existing --seed --no-python-downloads failed: "
                                 "no network");
  // The manifest is written only after uv has succeeded. Were it there after a failure, the next
  // call could take an unfinished environment for a complete one.
  EXPECT_FALSE(fs::exists(root() / "manifest.json"));
}

TEST_F(PersistentRuntimeTest, ConcurrentMaterialisationsTakeTurns) {
  hold_uv();
  std::thread first([&] { EXPECT_TRUE(materialize_python_runtime_owner(hint())); });
  // A logged call shows that the first thread has reached uv, which is held. The second may reach
  // the runtime before or after the release; in both cases it must add no calls of its own.
  ASSERT_TRUE(eventually([&] { return !uv_calls().empty(); }));
  std::thread second([&] { EXPECT_TRUE(materialize_python_runtime_owner(hint())); });
  release_uv();
  first.join();
  second.join();
  // One environment, one installation: the second found the first's work done.
  EXPECT_EQ(uv_calls().size(), 2u);
}

}  // namespace
}  // namespace vorandel_tools::python_runtime
