#include "vorandel_config/store.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "vorandel_platform/file_lock.h"

namespace vorandel_config::store {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::mode_of;
using testing::read_bytes;
using testing::write_bytes;
using types::AppConfig;
using vorandel_platform::CancellationToken;

std::string error_text(const ConfigResult<AppConfig>& result) {
  return result.ok() ? "" : result.error().message();
}

class ConfigStoreTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  fs::path config_path_ = dir_.path() / ".vorandel" / "config.toml";
  const CancellationToken never_;
};

TEST_F(ConfigStoreTest, FirstLoadWritesThePrivateTemplateAndReturnsTheDefaults) {
  ConfigStore store(config_path_);
  auto first = store.load();
  ASSERT_TRUE(first.ok()) << error_text(first);
  EXPECT_EQ(*first, AppConfig{});
  EXPECT_EQ(read_bytes(config_path_), testing::data_file("default_template.toml"));
  EXPECT_EQ(kDefaultTemplate.size(), 977u);
  EXPECT_EQ(mode_of(config_path_.parent_path()), 0700u);
  EXPECT_EQ(mode_of(config_path_), 0600u);

  auto second = store.load();
  ASSERT_TRUE(second.ok()) << error_text(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(std::distance(fs::directory_iterator(config_path_.parent_path()),
                          fs::directory_iterator()),
            1);  // no temporary file left behind
}

TEST_F(ConfigStoreTest, DefaultPathIsUnderHome) {
  const char* old = std::getenv("HOME");
  std::string saved = old ? old : "";
  ::setenv("HOME", dir_.path().c_str(), 1);
  ConfigStore store = ConfigStore::new_default();
  if (old) ::setenv("HOME", saved.c_str(), 1); else ::unsetenv("HOME");
  EXPECT_EQ(store.path(), config_path_);
  EXPECT_FALSE(fs::exists(config_path_.parent_path()));  // making a store touches nothing
}

TEST_F(ConfigStoreTest, ExistingFilesAreReportedAndNeverReplaced) {
  fs::create_directories(config_path_.parent_path());
  struct Case {
    std::string content;
    std::string error;  // empty: loads as the defaults
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"# only a comment\n", ""},
      {"[defaults\n", "Parse error: TOML parse error at line 1, column "},
      {"language = \"\xff\"\n", "IO error: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    write_bytes(config_path_, c.content);
    auto config = ConfigStore(config_path_).load();
    if (c.error.empty()) {
      ASSERT_TRUE(config.ok()) << error_text(config);
      EXPECT_EQ(*config, AppConfig{});
    } else {
      EXPECT_TRUE(error_text(config).starts_with(c.error)) << error_text(config);
    }
    EXPECT_EQ(read_bytes(config_path_), c.content);
  }
}

TEST_F(ConfigStoreTest, OnlyAMissingFileGetsTheTemplate) {
  // A directory where the file should be.
  fs::create_directories(config_path_);
  EXPECT_EQ(error_text(ConfigStore(config_path_).load()), "IO error: Is a directory (os error 21)");

  // A file where a directory should be: the lookup fails, but not with "no such file".
  fs::path blocked = dir_.path() / "file" / "config.toml";
  write_bytes(dir_.path() / "file", "x");
  EXPECT_EQ(error_text(ConfigStore(blocked).load()), "IO error: Not a directory (os error 20)");
  EXPECT_EQ(read_bytes(dir_.path() / "file"), "x");

  // A dangling symbolic link is not followed to create its target.
  fs::path target = dir_.path() / "elsewhere.toml";
  fs::path link = dir_.path() / "link.toml";
  fs::create_symlink(target, link);
  EXPECT_EQ(error_text(ConfigStore(link).load()),
            "IO error: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(ConfigStoreTest, UnsearchableDirectoryIsAnErrorNotAFirstRun) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  fs::path locked = dir_.path() / "locked";
  fs::create_directories(locked);
  write_bytes(locked / "config.toml", "language = \"kept\"\n");
  fs::permissions(locked, fs::perms::none);
  auto config = ConfigStore(locked / "config.toml").load();
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(error_text(config), "IO error: Permission denied (os error 13)");
  EXPECT_EQ(read_bytes(locked / "config.toml"), "language = \"kept\"\n");
}

TEST_F(ConfigStoreTest, SaveReplacesTheWholeFileAndKeepsItPrivate) {
  ConfigStore store(config_path_);
  ASSERT_TRUE(store.load().ok());
  fs::permissions(config_path_, fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read);
  AppConfig config;
  config.providers = {{.id = "p", .type = types::ProviderType::OpenAi, .api_key = "secret"}};
  ASSERT_TRUE(store.save(config).ok());
  EXPECT_EQ(mode_of(config_path_), 0600u);
  EXPECT_EQ(read_bytes(config_path_).find('#'), std::string::npos);  // template comments gone
  auto back = store.load();
  ASSERT_TRUE(back.ok()) << error_text(back);
  EXPECT_EQ(*back, config);
}

TEST_F(ConfigStoreTest, SaveCreatesPrivateParentsAndFailsCleanlyOnUnwritableValues) {
  ConfigStore store(dir_.path() / "a" / "b" / "config.toml");
  ASSERT_TRUE(store.save(AppConfig{}).ok());
  EXPECT_EQ(mode_of(dir_.path() / "a"), 0700u);
  EXPECT_EQ(mode_of(dir_.path() / "a" / "b"), 0700u);
  std::string before = read_bytes(store.path());

  AppConfig bad;
  bad.channels = types::ChannelsConfig{.weixin = json::parse(R"({"a": null})")};
  auto saved = store.save(bad);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message(), "Serialize error: unsupported unit type");
  EXPECT_EQ(read_bytes(store.path()), before);
}

TEST_F(ConfigStoreTest, SaveThroughALinkUpdatesTheLinkedFile) {
  fs::path real = dir_.path() / "dotfiles" / "config.toml";
  fs::create_directories(real.parent_path());
  write_bytes(real, "");
  fs::path link = dir_.path() / "config.toml";
  fs::create_symlink(real, link);
  AppConfig config;
  config.language = "de";
  ASSERT_TRUE(ConfigStore(link).save(config).ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_bytes(real).substr(0, 15), "language = \"de\"");
}

// A configuration kept in a dotfiles checkout and linked into place: edits through
// the link and through the file it names take one lock, the one beside the file that
// saves replace. A link to nothing is replaced by the save, so its lock stays beside it.
TEST_F(ConfigStoreTest, ALinkedFileIsLockedBesideTheFileSavesLandIn) {
  const fs::path dotfiles = dir_.path() / "dotfiles" / "vorandel";
  const fs::path real = dotfiles / "config.toml";
  const fs::path home = dir_.path() / "home" / ".vorandel";
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> links;  // name in home -> its text
    bool real_exists;
    fs::path written;  // where the lock sits and the save lands
  };
  const std::vector<Case> cases = {
      {"absolute", {{"config.toml", real.string()}}, true, real},
      {"relative", {{"config.toml", "../../dotfiles/vorandel/config.toml"}}, true, real},
      {"chain",
       {{"config.toml", "middle.toml"}, {"middle.toml", "../../dotfiles/vorandel/config.toml"}},
       true,
       real},
      {"dangling", {{"config.toml", real.string()}}, false, home / "config.toml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home);
    fs::remove_all(dotfiles);
    fs::create_directories(home);
    fs::create_directories(dotfiles);
    for (const auto& [name, text] : c.links) fs::create_symlink(text, home / name);
    if (c.real_exists) write_bytes(real, "");
    ConfigStore linked(home / "config.toml");
    fs::path lock_file = c.written;
    lock_file += ".lock";
    {
      auto lock = linked.lock_for_update(never_);
      ASSERT_TRUE(lock.ok()) << lock.error().message();
      EXPECT_TRUE(fs::is_regular_file(lock_file));
      // Whoever edits through the other name waits for it.
      CancellationToken cancelled;
      cancelled.cancel();
      auto other = ConfigStore(c.written).lock_for_update(cancelled);
      ASSERT_FALSE(other.ok());
      EXPECT_EQ(other.error().message(), "IO error: Operation canceled (os error 125)");
      EXPECT_FALSE(vorandel_platform::FileLock::acquire(lock_file, cancelled).ok());
      AppConfig config;
      config.language = "de";
      ASSERT_TRUE(linked.save(config).ok());
    }
    EXPECT_EQ(read_bytes(c.written).substr(0, 15), "language = \"de\"");
    // A link to a file stays one, with no lock file of its own.
    EXPECT_EQ(fs::is_symlink(home / "config.toml"), c.real_exists);
    EXPECT_EQ(fs::exists(home / "config.toml.lock"), !c.real_exists);
  }
}

// A link pointed elsewhere while an edit waited for the lock: the edit takes the
// lock of the file its save will now replace.
TEST_F(ConfigStoreTest, ALinkRetargetedDuringTheWaitIsLockedWhereItPointsNow) {
  const fs::path first = dir_.path() / "first.toml";
  const fs::path second = dir_.path() / "second.toml";
  const fs::path link = dir_.path() / "config.toml";
  write_bytes(first, "");
  write_bytes(second, "");
  fs::create_symlink(first, link);
  // Another process edits the first file.
  auto first_lock = vorandel_platform::FileLock::acquire(dir_.path() / "first.toml.lock", never_);
  ASSERT_TRUE(first_lock.ok());
  std::optional<vorandel_platform::FileLock> other_process(std::move(first_lock).value());

  std::optional<ConfigResult<UpdateLock>> waited;
  std::thread editor([&] { waited = ConfigStore(link).lock_for_update(never_); });
  // Most likely the editor waits for the first lock by now; either way it must end up
  // holding the second.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  fs::create_symlink(second, dir_.path() / "config.toml.new");
  fs::rename(dir_.path() / "config.toml.new", link);
  other_process.reset();
  editor.join();
  ASSERT_TRUE(waited && waited->ok()) << (waited ? waited->error().message() : "no result");

  CancellationToken cancelled;
  cancelled.cancel();
  EXPECT_FALSE(
      vorandel_platform::FileLock::acquire(dir_.path() / "second.toml.lock", cancelled).ok());
  EXPECT_TRUE(
      vorandel_platform::FileLock::acquire(dir_.path() / "first.toml.lock", cancelled).ok());
}

TEST_F(ConfigStoreTest, UpdatesUnderTheLockDoNotLoseEachOther) {
  ConfigStore store(config_path_);
  constexpr int kWriters = 8;
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      // Another handle on the same file, as each request makes its own.
      ConfigStore mine(config_path_.parent_path() / "." / "config.toml");
      auto lock = mine.lock_for_update(never_);
      ASSERT_TRUE(lock.ok()) << lock.error().message();
      auto config = mine.load();
      ASSERT_TRUE(config.ok());
      config->add_provider({.id = "p" + std::to_string(i)});
      ASSERT_TRUE(mine.save(*config).ok());
    });
  }
  for (auto& writer : writers) writer.join();
  auto config = store.load();
  ASSERT_TRUE(config.ok()) << error_text(config);
  EXPECT_EQ(config->providers.size(), static_cast<std::size_t>(kWriters));
}

TEST_F(ConfigStoreTest, TheUpdateLockIsAPrivateFileThatOtherProcessesHonour) {
  CancellationToken cancelled;
  cancelled.cancel();
  const fs::path lock_file = config_path_.parent_path() / "config.toml.lock";
  {
    auto held = ConfigStore(config_path_).lock_for_update(never_);
    ASSERT_TRUE(held.ok()) << held.error().message();
    EXPECT_EQ(mode_of(config_path_.parent_path()), 0700u);
    EXPECT_EQ(mode_of(lock_file), 0600u);
    // Another thread of this process waits until its wait is cancelled.
    auto waiting = ConfigStore(config_path_).lock_for_update(cancelled);
    ASSERT_FALSE(waiting.ok());
    EXPECT_EQ(waiting.error().message(), "IO error: Operation canceled (os error 125)");
  }
  {
    // Another process holds the lock file: this one waits for it the same way.
    auto other_process = vorandel_platform::FileLock::acquire(lock_file, never_);
    ASSERT_TRUE(other_process.ok());
    auto waiting = ConfigStore(config_path_).lock_for_update(cancelled);
    ASSERT_FALSE(waiting.ok());
    EXPECT_EQ(waiting.error().message(), "IO error: Operation canceled (os error 125)");
  }
  EXPECT_TRUE(ConfigStore(config_path_).lock_for_update(cancelled).ok());  // free again
  EXPECT_FALSE(fs::exists(config_path_));  // the lock alone writes no configuration
}

TEST_F(ConfigStoreTest, ALinkInPlaceOfTheLockFileIsNotFollowed) {
  fs::create_directories(config_path_.parent_path());
  const fs::path target = dir_.path() / "elsewhere";
  fs::create_symlink(target, config_path_.parent_path() / "config.toml.lock");
  auto lock = ConfigStore(config_path_).lock_for_update(never_);
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error().message(), "IO error: Too many levels of symbolic links (os error 40)");
  EXPECT_FALSE(fs::exists(target));
}

// The reader takes files of up to kMaxConfigBytes (the platform's tests hold the
// boundary itself); a save that would leave a larger one is refused and the file
// keeps what it held.
TEST_F(ConfigStoreTest, SaveNeverWritesAFileLoadWouldRefuse) {
  ConfigStore store(config_path_);
  AppConfig config;
  config.system_prompt = "";
  ASSERT_TRUE(store.save(config).ok());
  const std::string before = read_bytes(config_path_);

  config.system_prompt = std::string(kMaxConfigBytes, 'a');
  auto saved = store.save(config);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message(), "IO error: refused to write " +
                                         std::to_string(before.size() + kMaxConfigBytes) +
                                         " bytes: the file may hold at most 67108864 bytes");
  EXPECT_EQ(read_bytes(config_path_), before);
  EXPECT_EQ(
      std::distance(fs::directory_iterator(config_path_.parent_path()), fs::directory_iterator()),
      1);  // no temporary file either
}

TEST(ConfigError, DisplayForms) {
  EXPECT_EQ((ConfigError{ConfigError::Kind::Io, "x (os error 5)"}).message(),
            "IO error: x (os error 5)");
  EXPECT_EQ((ConfigError{ConfigError::Kind::Parse, "r\n"}).message(), "Parse error: r\n");
  EXPECT_EQ((ConfigError{ConfigError::Kind::Serialize, "m"}).message(), "Serialize error: m");
}

}  // namespace
}  // namespace vorandel_config::store
