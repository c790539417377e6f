// Files in the store's directories that other programs can plant: a FIFO named like a session
// file, a tombstone that cannot be read, is damaged or is huge. The real `vorandel stdio`, one
// request at a time; every reply must come without waiting on a FIFO, and one bad file must spoil
// only what it names.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "handler/stdio_host.h"
#include "vorandel_platform/testing/allocation_limit.h"
#include "vorandel_platform/testing/fifo.h"
#include "vorandel_platform/testing/proc.h"

namespace vorandel_cli_core::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_platform::testing::kFifoPatience;
using vorandel_platform::testing::make_fifo;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::release_fifos;
using vorandel_platform::testing::write_bytes;

json host_prompt(const std::string& text) { return {{"role", "user"}, {"content", text}}; }

// The largest resident size of a running process so far, in KiB (0 when it cannot be read).
std::size_t peak_resident_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6));
  }
  return 0;
}

// The bytes a running process has read so far (its "rchar"), 0 when that cannot be read.
std::uint64_t bytes_read(int pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(io, line);) {
    if (line.starts_with("rchar:")) return std::stoull(line.substr(6));
  }
  return 0;
}

class StoreFiles : public StdioHost {
 protected:
  fs::path sessions() const { return dir() / "sessions"; }
  fs::path tombstones() const { return sessions() / ".delete-tombstones"; }

  json in_store(json params) const {
    params["sessions_dir"] = sessions().string();
    params["images_dir"] = (dir() / "images").string();
    return params;
  }

  fs::path fifo(const fs::path& path) {
    make_fifo(path);
    fifos_.push_back(path);
    return path;
  }

  // The reply line to one request, which must come without waiting on a planted FIFO. A server
  // still silent after the patience is blocked on one (the fault): the test fails, and the FIFOs
  // are released until the reply comes, so that the server, and the test, can end.
  std::string prompt_reply(const std::string& method, const json& params) {
    const json request = {{"id", "t"}, {"method", method}, {"params", params}};
    EXPECT_TRUE(driver_->send(request.dump()));
    if (auto line = driver_->next_line(kFifoPatience)) return *line;
    ADD_FAILURE() << method << ": no reply after " << kFifoPatience.count()
                  << " s, the server waits on a FIFO";
    for (int i = 0; i < 100; ++i) {
      release_fifos(fifos_);
      if (auto line = driver_->next_line(std::chrono::seconds(1))) return *line;
    }
    return "(no reply)";
  }

  // The result of a request to this test's store that must succeed.
  json ok(const std::string& method, const json& params) {
    const std::string line = prompt_reply(method, in_store(params));
    json parsed = json::parse(line, nullptr, false);
    EXPECT_TRUE(parsed.is_object() && parsed.contains("result")) << method << ": " << line;
    return parsed.is_object() ? parsed.value("result", json()) : json();
  }
  // The reply of a request to this test's store that must fail.
  std::string failed(const std::string& method, const json& params) {
    return prompt_reply(method, in_store(params));
  }

  static std::vector<std::string> listed_ids(const json& listing) {
    std::vector<std::string> ids;
    for (const auto& item : listing["items"]) ids.push_back(item["session_id"]);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  std::vector<fs::path> fifos_;
};

TEST_F(StoreFiles, AFifoNamedLikeAStoreFileHoldsNoRequest) {
  ok("session.append", {{"session_id", "a"}, {"message", host_prompt("a real prompt")}});
  fifo(sessions() / "pipe.jsonl");
  fifo(sessions() / "pipe.compaction.json");
  fifo(sessions() / "a.meta.json");  // the host's metadata of a real session
  const std::string not_regular = error_line(-3, "IO error: not a regular file");

  // Listings and walks pass over it, again and again.
  for (int round = 0; round < 2; ++round) {
    json listing = ok("session.list", json::object());
    EXPECT_EQ(listed_ids(listing), std::vector<std::string>{"a"});
    EXPECT_EQ(listing["total"], 1);
    EXPECT_EQ(ok("session.prompt-history-step", {{"direction", "older"}})["item"]["value"],
              "a real prompt");
  }
  // A request for it gets the IO error at once.
  EXPECT_EQ(failed("session.load", {{"session_id", "pipe"}}), not_regular);
  EXPECT_EQ(failed("session.load-records", {{"session_id", "pipe"}}), not_regular);
  EXPECT_EQ(failed("session.load-compaction", {{"session_id", "pipe"}}), not_regular);
  EXPECT_EQ(failed("session.fork", {{"session_id", "pipe"}, {"from_index", 1}}), not_regular);
  EXPECT_EQ(failed("session.append", {{"session_id", "pipe"}, {"message", host_prompt("lost?")}}),
            not_regular);
  EXPECT_TRUE(fs::is_fifo(sessions() / "pipe.jsonl"));
  EXPECT_EQ(ok("session.load", {{"session_id", "a"}})["messages"],
            (json{host_prompt("a real prompt")}));

  // A legacy store with FIFOs among its files migrates the rest.
  const fs::path legacy = dir() / "legacy";
  fs::create_directories(legacy / "sessions" / ".delete-tombstones");
  fifo(legacy / "sessions" / "old.jsonl");
  write_bytes(legacy / "sessions" / "old.meta.json", R"({"title":"kept"})");
  write_bytes(legacy / "sessions" / "other.jsonl",
              R"({"ts":"t","message":{"role":"user","content":"from before"}})"
              "\n");
  fifo(legacy / "sessions" / "other.compaction.json");
  fifo(legacy / "sessions" / ".delete-tombstones" / "t.json");
  json migrated =
      ok("session.migrate-legacy-store", {{"legacy_sessions_dir", (legacy / "sessions").string()},
                                          {"legacy_images_dir", (legacy / "images").string()},
                                          {"target_sessions_dir", sessions().string()},
                                          {"target_images_dir", (dir() / "images").string()}});
  EXPECT_EQ(migrated["completed"], true);
  EXPECT_EQ(migrated["stats"]["migrated_sessions"], 2);
  EXPECT_EQ(migrated["stats"]["migrated_tombstones"], 0);
  EXPECT_EQ(read_bytes(sessions() / "old.meta.json"), "{\n  \"title\": \"kept\"\n}");
  EXPECT_EQ(ok("session.load", {{"session_id", "other"}})["messages"],
            (json{host_prompt("from before")}));
  EXPECT_FALSE(fs::exists(sessions() / "other.compaction.json"));

  EXPECT_NE(stderr_text().find("pipe.jsonl: passed over, not a regular file"), std::string::npos)
      << stderr_text();
}

TEST_F(StoreFiles, ABadTombstoneSpoilsOnlyTheSessionItNames) {
  for (const char* id : {"a", "b", "c"}) {
    ok("session.append", {{"session_id", id}, {"message", host_prompt(std::string("in ") + id)}});
  }
  fs::create_directories(tombstones());
  // Well-formed, but its id field names another tombstone; and one that is no JSON at all.
  write_bytes(tombstones() / "stray.json",
              R"({"schema_version":1,"tombstone_id":"elsewhere","session_ids":["c"],)"
              R"("state":"pending","requested_at":1,"retry_count":0,"abandon_scratch":false})");
  write_bytes(tombstones() / "broken.json", "{");
  const std::string refused = error_line(
      -3,
      "Delete error: Serialize error: tombstone_id `elsewhere` does not match the file name "
      "`stray.json`");

  // Every other session, and every other deletion, works.
  EXPECT_EQ(listed_ids(ok("session.list", json::object())), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ok("session.load", {{"session_id", "a"}})["total"], 1);
  ok("session.append", {{"session_id", "b"}, {"message", host_prompt("more")}});
  EXPECT_EQ(ok("session.list-delete-states", json::object()), (json{{"items", json::array()}}));
  ok("session.delete-intent", {{"session_ids", {"b"}}});
  EXPECT_EQ(listed_ids(ok("session.list", json::object())), std::vector<std::string>{"a"});
  EXPECT_EQ(ok("session.prompt-history-step", {{"direction", "older"}})["item"]["value"], "in a");

  // The session it names stays refused, and a request about it learns why.
  EXPECT_EQ(failed("session.load", {{"session_id", "c"}}), refused);
  EXPECT_EQ(failed("session.append", {{"session_id", "c"}, {"message", host_prompt("no")}}),
            refused);
  EXPECT_EQ(failed("session.list-delete-states", {{"session_ids", {"c"}}}), refused);
  EXPECT_EQ(failed("session.delete-intent", {{"session_ids", {"c"}}}), refused);
  EXPECT_EQ(ok("session.exists", {{"session_id", "c"}}), false);
  EXPECT_TRUE(fs::exists(sessions() / "c.jsonl"));

  EXPECT_NE(stderr_text().find("stray.json: tombstone passed over"), std::string::npos)
      << stderr_text();
}

TEST_F(StoreFiles, AHugeTombstoneCostsARequestNoMoreThanItsCap) {
  for (const char* id : {"a", "b", "c"}) {
    ok("session.append", {{"session_id", id}, {"message", host_prompt(std::string("in ") + id)}});
  }
  fs::create_directories(tombstones());
  // Its first bytes name "c"; a sparse gigabyte of zero bytes follows, which costs the disk
  // nothing and a reader of the whole file its time and memory.
  const fs::path huge = tombstones() / "huge.json";
  write_bytes(huge, R"({"schema_version":1,"tombstone_id":"huge","session_ids":["c"],)");
  fs::resize_file(huge, std::uintmax_t{1} << 30);
  const std::string refused =
      error_line(-3, "Delete error: IO error: file is larger than 1048576 bytes");

  // Every other session, and every other deletion, works.
  EXPECT_EQ(ok("session.load", {{"session_id", "a"}})["total"], 1);
  ok("session.append", {{"session_id", "a"}, {"message", host_prompt("more")}});
  ok("session.delete-intent", {{"session_ids", {"b"}}});
  EXPECT_EQ(listed_ids(ok("session.list", json::object())), std::vector<std::string>{"a"});

  // The session its first bytes name stays held back, with the reason.
  EXPECT_EQ(failed("session.load", {{"session_id", "c"}}), refused);
  EXPECT_EQ(failed("session.append", {{"session_id", "c"}, {"message", host_prompt("no")}}),
            refused);
  EXPECT_EQ(ok("session.exists", {{"session_id", "c"}}), false);
  EXPECT_TRUE(fs::exists(sessions() / "c.jsonl"));
  EXPECT_EQ(fs::file_size(huge), std::uintmax_t{1} << 30);
  EXPECT_NE(stderr_text().find("huge.json: tombstone passed over"), std::string::npos)
      << stderr_text();

  // No request read it whole: the server never held half of it.
  VORANDEL_SKIP_WITHOUT_PROC("the server's peak resident size");
  EXPECT_LT(peak_resident_kib(driver_->pid()), 512 * 1024);
}

TEST_F(StoreFiles, ADamagedTombstoneKeepsTheSessionsItNamesHeldBack) {
  for (const char* id : {"a", "c", "d", "e"}) {
    ok("session.append", {{"session_id", id}, {"message", host_prompt(std::string("in ") + id)}});
  }
  fs::create_directories(tombstones());
  auto tombstone = [](const std::string& id, const std::string& session,
                      const std::string& last_error) {
    return R"({"schema_version":1,"tombstone_id":")" + id + R"(","session_ids":[")" + session +
           R"("],"state":"cleanup_failed","requested_at":1,"retry_count":3,"last_error":")" +
           last_error + R"("})";
  };
  // Cut short right after its list; a byte-order mark before valid JSON; a byte that is not
  // UTF-8 in its last error.
  write_bytes(tombstones() / "cut.json",
              R"({"schema_version":1,"tombstone_id":"cut","session_ids": ["c"])");
  write_bytes(tombstones() / "bom.json", "\xEF\xBB\xBF" + tombstone("bom", "d", "IO error: x"));
  write_bytes(tombstones() / "latin.json", tombstone("latin", "e", "IO error: caf\xE9"));
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"c", "Delete error: Serialize error: EOF while parsing an object at line 1 column 61"},
      {"d", "Delete error: Serialize error: expected value at line 1 column 1"},
      {"e", "Delete error: IO error: stream did not contain valid UTF-8"}};

  EXPECT_EQ(listed_ids(ok("session.list", json::object())), std::vector<std::string>{"a"});
  EXPECT_EQ(ok("session.prompt-history-step", {{"direction", "older"}})["item"]["value"], "in a");
  EXPECT_EQ(ok("session.load", {{"session_id", "a"}})["total"], 1);
  for (const auto& [id, reason] : refusals) {
    const std::string refused = error_line(-3, reason);
    EXPECT_EQ(failed("session.load", {{"session_id", id}}), refused);
    EXPECT_EQ(failed("session.append", {{"session_id", id}, {"message", host_prompt("no")}}),
              refused);
    EXPECT_EQ(ok("session.exists", {{"session_id", id}}), false) << id;
    EXPECT_EQ(read_bytes(sessions() / (id + ".jsonl")).find("no"), std::string::npos) << id;
  }
}

// A server whose permission bits bind it though it runs as root: it lacks the powers that
// pass over them.
class StoreFilesUnderPermissions : public StoreFiles {
 protected:
  void SetUp() override {
    const std::vector<std::string> launcher = {"/usr/bin/setpriv", "--bounding-set",
                                               "-dac_override,-dac_read_search"};
    if (::geteuid() != 0 || !fs::exists(launcher[0])) {
      GTEST_SKIP() << "needs root and setpriv to run a server that permissions bind";
    }
    launcher_ = launcher;
    StoreFiles::SetUp();
  }
};

TEST_F(StoreFilesUnderPermissions, ATombstoneThatCannotBeReadAtAll) {
  for (const char* id : {"a", "c"}) {
    ok("session.append", {{"session_id", id}, {"message", host_prompt(std::string("in ") + id)}});
  }
  fs::create_directories(tombstones());
  const fs::path file = tombstones() / "t.json";
  write_bytes(
      file,
      R"({"schema_version":1,"tombstone_id":"t","session_ids":["c"],"state":"cleanup_failed",)"
      R"("requested_at":1,"retry_count":3})");
  const std::string pending = error_line(-3, "Session 'c' is pending deletion");
  EXPECT_EQ(failed("session.load", {{"session_id", "c"}}), pending);

  // A file it may not read names nothing that can be known: it holds nothing back.
  fs::permissions(file, fs::perms::none);
  EXPECT_EQ(ok("session.load", {{"session_id", "c"}})["total"], 1);
  EXPECT_EQ(listed_ids(ok("session.list", json::object())), (std::vector<std::string>{"a", "c"}));
  EXPECT_NE(stderr_text().find("t.json: tombstone passed over, it cannot be driven: IO error: "
                               "Permission denied (os error 13)"),
            std::string::npos)
      << stderr_text();

  // A folder that can be listed but not searched refuses every tombstone alike: no session is
  // let through while it lasts.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(tombstones(), fs::perms::owner_read);
  const std::string refused =
      error_line(-3, "Delete error: IO error: Permission denied (os error 13)");
  EXPECT_EQ(failed("session.load", {{"session_id", "c"}}), refused);
  EXPECT_EQ(failed("session.load", {{"session_id", "a"}}), refused);
  EXPECT_EQ(failed("session.list", json::object()), refused);
  fs::permissions(tombstones(), fs::perms::owner_all);
  EXPECT_EQ(failed("session.load", {{"session_id", "c"}}), pending);
}

TEST_F(StoreFiles, AFifoInPlaceOfTheConfigurationOrTheHooks) {
  fs::create_directories(dir() / "conf");
  fs::create_directories(dir() / "project" / ".vorandel");
  const fs::path config = fifo(dir() / "conf" / "config.toml");
  fifo(dir() / "conf" / "hooks.json");
  fifo(dir() / "project" / ".vorandel" / "hooks.json");

  const std::string loaded = prompt_reply("config.load", {{"config_path", config.string()}});
  EXPECT_NE(loaded.find(R"("code":-3)"), std::string::npos) << loaded;
  EXPECT_NE(loaded.find("not a regular file"), std::string::npos) << loaded;

  // The hooks files are passed over, and the configuration their trust state lives in does not
  // hold the listing either.
  json listed = json::parse(prompt_reply(
      "hooks.list", {{"config_path", config.string()}, {"cwd", (dir() / "project").string()}}));
  EXPECT_EQ(listed["result"]["hooks"], json::array()) << listed;
  EXPECT_EQ(listed["result"]["errors"], json::array()) << listed;
  EXPECT_NE(stderr_text().find("passed over, not a regular file"), std::string::npos)
      << stderr_text();
}

// A symbolic link that loops, or names nothing, in place of a store file: passed over like a
// FIFO, while a request for it gets the system's error.
TEST_F(StoreFiles, ALinkThatLeadsToNoFileHidesNothingElse) {
  ok("session.append", {{"session_id", "a"}, {"message", host_prompt("a real prompt")}});
  fs::create_symlink("loop.jsonl", sessions() / "loop.jsonl");
  fs::create_symlink("nowhere.jsonl", sessions() / "dangling.jsonl");
  fs::create_symlink("a.meta.json", sessions() / "a.meta.json");
  fs::create_directories(tombstones());
  fs::create_symlink("t.json", tombstones() / "t.json");
  const std::string loops =
      error_line(-3, "IO error: Too many levels of symbolic links (os error 40)");

  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(listed_ids(ok("session.list", json::object())), std::vector<std::string>{"a"});
    EXPECT_EQ(ok("session.prompt-history-step", {{"direction", "older"}})["item"]["value"],
              "a real prompt");
  }
  EXPECT_EQ(failed("session.load", {{"session_id", "loop"}}), loops);
  EXPECT_EQ(failed("session.append", {{"session_id", "loop"}, {"message", host_prompt("lost?")}}),
            loops);
  EXPECT_EQ(failed("session.load", {{"session_id", "dangling"}}),
            error_line(-3, "IO error: No such file or directory (os error 2)"));
  EXPECT_EQ(ok("session.load", {{"session_id", "a"}})["messages"],
            (json{host_prompt("a real prompt")}));

  // The configuration is only ever asked for: its request fails. The hooks files are passed over.
  fs::create_directories(dir() / "conf");
  fs::create_directories(dir() / "project" / ".vorandel");
  const fs::path config = dir() / "conf" / "config.toml";
  fs::create_symlink("config.toml", config);
  fs::create_symlink("hooks.json", dir() / "conf" / "hooks.json");
  fs::create_symlink("nowhere.json", dir() / "project" / ".vorandel" / "hooks.json");
  const std::string loaded = prompt_reply("config.load", {{"config_path", config.string()}});
  EXPECT_NE(loaded.find(R"("code":-3)"), std::string::npos) << loaded;
  EXPECT_NE(loaded.find("Too many levels of symbolic links"), std::string::npos) << loaded;
  json listed = json::parse(prompt_reply(
      "hooks.list", {{"config_path", config.string()}, {"cwd", (dir() / "project").string()}}));
  EXPECT_EQ(listed["result"]["hooks"], json::array()) << listed;
  EXPECT_EQ(listed["result"]["errors"], json::array()) << listed;

  const std::string log = stderr_text();
  for (const fs::path& link : {sessions() / "loop.jsonl", sessions() / "dangling.jsonl"}) {
    EXPECT_NE(log.find(link.string() + ": passed over, a symbolic link that leads to no file"),
              std::string::npos)
        << log;
  }
  EXPECT_NE(log.find("hooks config " + (dir() / "project" / ".vorandel" / "hooks.json").string() +
                     " passed over, a symbolic link that leads to no file"),
            std::string::npos)
      << log;
}

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Every request walks the store again; a damaged file that stays as it is is logged once, and
// again once it changes.
TEST_F(StoreFiles, APassedOverFileIsLoggedOnceUntilItChanges) {
  fs::create_directories(tombstones());
  write_bytes(tombstones() / "broken.json", "{");
  write_bytes(sessions() / "torn.jsonl", R"({"ts":"t","message":{"role":"user","content":"kept"}})"
                                         "\n"
                                         R"({"ts":"t","mess)");
  ok("session.append", {{"session_id", "a"}, {"message", host_prompt("a real prompt")}});
  fs::create_directories(dir() / "project" / ".vorandel");
  fifo(dir() / "project" / ".vorandel" / "hooks.json");
  const json hooks_params = {{"config_path", (dir() / "config.toml").string()},
                             {"cwd", (dir() / "project").string()}};

  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(listed_ids(ok("session.list", json::object())),
              (std::vector<std::string>{"a", "torn"}));
    EXPECT_EQ(ok("session.load", {{"session_id", "torn"}})["total"], 1);
    EXPECT_EQ(ok("session.list-delete-states", json::object()), (json{{"items", json::array()}}));
    EXPECT_EQ(json::parse(prompt_reply("hooks.list", hooks_params))["result"]["hooks"],
              json::array());
  }
  const std::string tombstone = "broken.json: tombstone passed over";
  const std::string torn = "torn.jsonl: skipped a final line";
  const std::string hooks = "hooks.json passed over, not a regular file";
  std::string log = stderr_text();
  EXPECT_EQ(occurrences(log, tombstone), 1u) << log;
  EXPECT_EQ(occurrences(log, torn), 1u) << log;
  EXPECT_EQ(occurrences(log, hooks), 1u) << log;

  write_bytes(tombstones() / "broken.json", "{{");
  ok("session.list", json::object());
  log = stderr_text();
  EXPECT_EQ(occurrences(log, tombstone), 2u) << log;
  EXPECT_EQ(occurrences(log, torn), 1u) << log;
}

// Every request looks at every tombstone; one that stays as it is is read once, and again only
// once it changes.
TEST_F(StoreFiles, ATombstoneIsReadAgainOnlyOnceItChanges) {
  VORANDEL_SKIP_WITHOUT_PROC("the bytes the server has read");
  for (const char* id : {"a", "b"}) {
    ok("session.append", {{"session_id", id}, {"message", host_prompt(std::string("in ") + id)}});
  }
  fs::create_directories(tombstones());
  // Parked deletions of sessions long gone, each as large as a tombstone may be: its bulk is
  // a member no reader keeps.
  constexpr std::size_t kTombstoneBytes = 1024 * 1024;
  auto tombstone = [&](const std::string& id, const std::string& session) {
    std::string text = R"({"schema_version":1,"tombstone_id":")" + id + R"(","session_ids":[")" +
                       session +
                       R"("],"state":"cleanup_failed","requested_at":1,"retry_count":3,"note":")";
    text.append(kTombstoneBytes - text.size() - 2, 'x');
    return text + "\"}";
  };
  constexpr int kTombstones = 8;
  for (int i = 0; i < kTombstones; ++i) {
    const std::string id = "t" + std::to_string(i);
    write_bytes(tombstones() / (id + ".json"), tombstone(id, "gone-" + std::to_string(i)));
  }
  EXPECT_EQ(ok("session.load", {{"session_id", "a"}})["total"], 1);

  const std::uint64_t before = bytes_read(driver_->pid());
  ASSERT_GT(before, 0u);
  for (int round = 0; round < 5; ++round) {
    EXPECT_EQ(ok("session.load", {{"session_id", "a"}})["total"], 1);
  }
  // Each request looked at every tombstone (three to five reads each, before), yet the five
  // read less than all of them twice over: only the first request's own background sweep may
  // still have been reading them.
  EXPECT_LT(bytes_read(driver_->pid()) - before, 2 * kTombstones * kTombstoneBytes);

  // A tombstone that changed is read anew.
  write_bytes(tombstones() / "t0.json",
              R"({"schema_version":1,"tombstone_id":"t0","session_ids":["b"],)"
              R"("state":"cleanup_failed","requested_at":1,"retry_count":3})");
  EXPECT_EQ(failed("session.load", {{"session_id", "b"}}),
            error_line(-3, "Session 'b' is pending deletion"));
  EXPECT_EQ(ok("session.load", {{"session_id", "a"}})["total"], 1);
}

// More damaged files than the log keeps track of: each is named once, and the rest are summed
// up in one line per sweep.
TEST_F(StoreFiles, PastTheBoundDamagedFilesAreSummedUp) {
  ok("session.append", {{"session_id", "a"}, {"message", host_prompt("in a")}});
  fs::create_directories(tombstones());
  constexpr std::size_t kDamaged = 5000;
  for (std::size_t i = 0; i < kDamaged; ++i) {
    write_bytes(tombstones() / ("d" + std::to_string(i) + ".json"), "{");
  }
  constexpr int kRequests = 3;
  for (int round = 0; round < kRequests; ++round) {
    EXPECT_EQ(ok("session.load", {{"session_id", "a"}})["total"], 1);
  }
  const std::string log = stderr_text();
  const std::size_t summaries = occurrences(log, "more files passed over without a warning");
  // Each request sweeps the tombstones twice: in the background, and before it loads.
  EXPECT_GE(summaries, 1u) << log.substr(0, 4000);
  EXPECT_LE(summaries, 2u * kRequests) << log.substr(0, 4000);
  // The log keeps track of 4,096 files: as many are named, once each, however many requests
  // come.
  EXPECT_EQ(occurrences(log, "tombstone passed over") - summaries, 4096u);
}

// A migration ends at the first tombstone it cannot read, with that tombstone's error, and the
// log names the file.
TEST_F(StoreFiles, AMigrationStoppedByADamagedTombstoneNamesIt) {
  const fs::path legacy = dir() / "legacy" / "sessions";
  fs::create_directories(legacy / ".delete-tombstones");
  write_bytes(legacy / "a.jsonl", R"({"ts":"t","message":{"role":"user","content":"old"}})"
                                  "\n");
  const fs::path damaged = legacy / ".delete-tombstones" / "damaged.json";
  write_bytes(damaged, "{");
  EXPECT_EQ(failed("session.migrate-legacy-store",
                   {{"legacy_sessions_dir", legacy.string()},
                    {"legacy_images_dir", (dir() / "legacy" / "images").string()},
                    {"target_sessions_dir", sessions().string()},
                    {"target_images_dir", (dir() / "images").string()}}),
            error_line(-3, "Deserialize error: EOF while parsing an object at line 1 column 1"));
  const std::string log = stderr_text();
  EXPECT_EQ(occurrences(log, " WARN "), 1u) << log;
  EXPECT_NE(log.find(damaged.string()), std::string::npos) << log;
}

// A server whose every allocation of more than 16 MiB fails, as when memory runs out.
class StoreFilesInLittleMemory : public StoreFiles {
 protected:
  static constexpr std::size_t kAllocationLimit = 16 * 1024 * 1024;
  StoreFilesInLittleMemory() {
    extra_env_ = vorandel_platform::testing::allocation_limit_env(kAllocationLimit);
  }
  void SetUp() override {
    VORANDEL_SKIP_WITHOUT_PRELOAD();
    StoreFiles::SetUp();
  }
};

// A session file whose one line is longer than the server can hold is listed like any other:
// the listing keeps of it only its first record's time stamp and its count of lines.
TEST_F(StoreFilesInLittleMemory, ASessionOfOneLineTooLongToHoldIsListed) {
  ok("session.append", {{"session_id", "a"}, {"message", host_prompt("in a")}});
  // Zero bytes without a line feed (a sparse file costs the disk nothing), and one record on a
  // line, each twice what one allocation may take.
  write_bytes(sessions() / "zeros.jsonl", "");
  fs::resize_file(sessions() / "zeros.jsonl", 2 * kAllocationLimit);
  const std::string head =
      R"({"record_id":"r","ts":"2026-01-01T00:00:00.000Z","message":{"role":"user","content":")";
  std::string line = head;
  line.append(2 * kAllocationLimit, 'x');
  write_bytes(sessions() / "long.jsonl", line + "\"}}\n");

  const json listing = ok("session.list", json::object());
  ASSERT_TRUE(listing.contains("items"));
  ASSERT_EQ(listed_ids(listing), (std::vector<std::string>{"a", "long", "zeros"})) << listing;
  std::map<std::string, json> items;
  for (const json& item : listing["items"]) items[item["session_id"]] = item;
  for (const auto& [id, item] : items) EXPECT_EQ(item["message_count"], 1) << item;
  // Zero bytes are no record: the file's time stands in for the first record's.
  EXPECT_EQ(items["zeros"]["created_at"], items["zeros"]["updated_at"]);
  EXPECT_EQ(items["long"]["created_at"], "2026-01-01T00:00:00.000Z");
}

}  // namespace
}  // namespace vorandel_cli_core::testing
