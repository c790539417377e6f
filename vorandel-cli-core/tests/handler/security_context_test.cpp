// The checkpoint managers a stdio server keeps, one per workspace for the life of the process.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "handler/security.h"
#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_tools/backup/manager.h"
#include "vorandel_tools/backup/path_key.h"

namespace vorandel_cli_core::handler {
namespace {

// Sets an environment variable (or unsets it, for nullptr) for one test.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object; the tests pass
  // literals. The old value is copied into a string, because setenv may invalidate what getenv
  // returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // An empty optional means the variable was not set, which is different from set but empty, so it
  // is unset again.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The map only stores handles; the tests never look inside a manager.
BackupManagerHandle fake_manager(int tag) {
  // The aliasing constructor shares ownership of the int while exposing its address under the
  // manager type. Each call allocates a new int, so two live fakes compare unequal. The pointer
  // must not be dereferenced.
  auto owner = std::make_shared<int>(tag);
  return BackupManagerHandle(owner,
                             reinterpret_cast<vorandel_tools::backup::BackupManager*>(owner.get()));
}

TEST(SecurityContext, ConcurrentFirstRequestsShareOneManager) {
  SecurityContext context;
  std::atomic<int> created{0};
  context.backup_managers->create_session = [&](const std::filesystem::path&) {
    // The pause keeps the first creation running while the other threads arrive. Without it they
    // might find a finished manager and prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return vorandel_platform::Result<BackupManagerHandle>(fake_manager(++created));
  };
  std::vector<BackupManagerHandle> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Each thread gets its own copy of i and writes its own element of a vector that is already
    // full size, so the writes need no lock.
    threads.emplace_back([&, i] { seen[i] = context.ensure_backup("/ws"); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(created.load(), 1);
  for (const auto& manager : seen) EXPECT_EQ(manager, seen.front());
  EXPECT_NE(context.ensure_backup("/ws/"), seen.front());  // the path as given, not normalised
}

TEST(SecurityContext, FailedCreationIsRetriedNextTime) {
  SecurityContext context;
  int attempts = 0;
  context.backup_managers->create_session = [&](const std::filesystem::path&) {
    ++attempts;
    return vorandel_platform::Result<BackupManagerHandle>(
        vorandel_platform::Failure{std::string("no home")});
  };
  EXPECT_EQ(context.ensure_backup("/ws"), nullptr);
  // A failure is not remembered, so the second call reaches the factory again and attempts becomes
  // 2.
  EXPECT_EQ(context.ensure_backup("/ws"), nullptr);
  EXPECT_EQ(attempts, 2);
  ScopedEnv home("HOME", nullptr);
  ScopedEnv profile("USERPROFILE", nullptr);
  // This context keeps its default factory, which has no home to work with once both variables are
  // unset; the result is null, not an exception.
  SecurityContext unavailable;
  EXPECT_EQ(unavailable.ensure_backup("/ws"), nullptr);
}

TEST(SecurityContext, ManagersLiveUnderTheHomeAndAreFoundWithoutCreatingOne) {
  vorandel_platform::testing::TempDir home_dir("vorandel-security");
  // Declared after home_dir, so HOME is restored before the temporary directory object goes away.
  ScopedEnv home("HOME", home_dir.path().c_str());
  SecurityContext context;
  EXPECT_EQ(context.find_backup("/ws"), nullptr);  // finding creates nothing
  BackupManagerHandle manager = context.ensure_backup("/ws");
  ASSERT_NE(manager, nullptr);
  // Only the parent is compared; the last component of the session directory is left open.
  EXPECT_EQ(manager->session_dir().parent_path(),
            home_dir.path() / ".vorandel" / "checkpoints" /
                vorandel_tools::backup::workspace_hash("/ws"));
  EXPECT_EQ(context.find_backup("/ws"), manager);
  SecurityContext copy = context;  // copies share the map
  EXPECT_EQ(copy.ensure_backup("/ws"), manager);
  EXPECT_EQ(context.find_backup("/elsewhere"), nullptr);
}

}  // namespace
}  // namespace vorandel_cli_core::handler
