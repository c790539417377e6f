/*
 * Gives the backup tests their fixture, whose helpers check the manager calls they make and report
 * the message on failure. A test opens a turn with begin, makes changes with save_and_write, and
 * reads the outcome back through manifest_of, turns and read.
 */
#pragma once

// A checkpoint root and a workspace in a fresh temporary folder, with a
// manager for the workspace.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_tools/backup/manager.h"
#include "vorandel_tools/backup/manifest.h"

namespace vorandel_tools::testing {

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(workspace_);
    auto created = backup::BackupManager::create_session_in(root_, workspace_);
    ASSERT_TRUE(created) << created.error().message();
    manager_ = *created;
  }

  std::filesystem::path ws(const std::string& relative) const { return workspace_ / relative; }

  void write(const std::filesystem::path& path, const std::string& content) const {
    std::filesystem::create_directories(path.parent_path());
    vorandel_platform::testing::write_bytes(path, content);
  }
  static std::string read(const std::filesystem::path& path) {
    return vorandel_platform::testing::read_bytes(path);
  }

  // Saves and then writes, as the write tool does.
  void save_and_write(const std::filesystem::path& path, const std::string& content) const {
    // The save has to come first, while the old bytes are still on disk. ASSERT_TRUE leaves only
    // this helper, so after a failed save the write is skipped but the test itself goes on.
    auto saved = manager_->save_before_write(path);
    ASSERT_TRUE(saved) << saved.error().message();
    write(path, content);
  }

  void begin(const std::string& turn_id) const {
    auto begun = manager_->begin_turn(turn_id);
    ASSERT_TRUE(begun) << begun.error().message();
  }

  backup::manifest::Manifest manifest_of(const std::string& turn_id) const {
    auto read = backup::manifest::read_manifest(manager_->turn_dir(turn_id));
    EXPECT_TRUE(read) << read.error().message();
    // EXPECT_TRUE does not return, so a failed read ends in an empty manifest and not in a
    // dereference of an error.
    return read ? *read : backup::manifest::Manifest{};
  }

  std::vector<std::string> turns() const {
    auto listed = manager_->list_turns();
    EXPECT_TRUE(listed) << listed.error().message();
    return listed ? *listed : std::vector<std::string>{};
  }

  vorandel_platform::testing::TempDir temp_{"vorandel-backup"};
  // Each path is built from a member declared above it, so the order of these fields matters. The
  // canonical form has no links in it, which lets paths made here compare equal to resolved ones.
  const std::filesystem::path base_ = std::filesystem::canonical(temp_.path());
  const std::filesystem::path root_ = base_ / "checkpoints";
  const std::filesystem::path workspace_ = base_ / "ws";
  std::shared_ptr<backup::BackupManager> manager_;
};

}  // namespace vorandel_tools::testing
