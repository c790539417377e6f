/*
 * Tests the life of a Python execution context tied to a host directory: how it is prepared, when
 * it counts as isolated, and when a stored one may be used again. Preparation either makes a
 * managed environment or takes over a workspace's existing one, and records the reason. Validation
 * then compares the context's venv and interpreter with those of the host. The cache checks also
 * look at the base Python version and the files on disk, so a context can become invalid after it
 * was made.
 */
#include "vorandel_tools/python/context.h"

#include <gtest/gtest.h>

#include "python_test_support.h"
#include "vorandel_tools/python/setup.h"

namespace vorandel_tools::python_runtime {
namespace {

namespace fs = std::filesystem;

class ContextTest : public testing::PythonRuntimeTest {
 protected:
  // Fills in a context by hand instead of preparing one, so that a test can pair a venv with an
  // interpreter that does not belong to it.
  ResolvedPythonExecutionContext context_in(const fs::path& venv, const fs::path& python) const {
    ResolvedPythonExecutionContext resolved;
    resolved.context.python = python.string();
    resolved.context.venv = venv.string();
    resolved.reason = std::string(kReasonForcedManaged);
    return resolved;
  }
};

TEST_F(ContextTest, IsolationCheckWantsTheHostsOwnEnvironment) {
  const fs::path host = path("host");
  ASSERT_TRUE(
      ensure_python_environment(host, *toolchain().base_python, toolchain(), 0, {}, std::nullopt));
  // A second name for the same venv. The check must accept it, so the venv is compared by where it
  // leads and not by its spelling.
  fs::create_directory_symlink(host / ".venv", path("linked-venv"));
  const fs::path system_python = fs::canonical(host / ".venv/bin/python");

  EXPECT_TRUE(validate_controlled_python_context(
      host, context_in(host / ".venv", host / ".venv/bin/python")));
  EXPECT_TRUE(validate_controlled_python_context(
      host, context_in(path("linked-venv"), path("linked-venv/bin/python"))));

  // The venv's interpreter is a link to the system one: naming the system
  // interpreter directly is refused although both resolve to the same file.
  const std::pair<ResolvedPythonExecutionContext, std::string> refused[] = {
      {context_in(host / ".venv", system_python), system_python.string()},
      {context_in(path("other/.venv"), path("other/.venv/bin/python")),
       path("other/.venv/bin/python").string()},
      {context_in(host / ".venv", host / ".venv/bin/python3"),
       (host / ".venv/bin/python3").string()},
  };
  // Besides the system interpreter, this refuses a venv outside the host and even the python3 name
  // inside the right venv. The message ends with the interpreter path as it was given, not
  // resolved.
  for (const auto& [context, shown] : refused) {
    auto checked = validate_controlled_python_context(host, context);
    ASSERT_FALSE(checked) << shown;
    EXPECT_EQ(checked.error().message(), std::string(kOutsideControlledVenv) + ": " + shown);
  }
  auto without_venv = context_in(host / ".venv", host / ".venv/bin/python");
  // With no venv there is nothing to compare, and the error is the bare text without a path.
  without_venv.context.venv.reset();
  auto checked = validate_controlled_python_context(host, without_venv);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), kOutsideControlledVenv);
}

TEST_F(ContextTest, WorkspaceWithAnInterpreterIsUsedWithoutWritingAnything) {
  // An empty file is enough to be taken as the interpreter, so its presence decides and not what
  // it can do.
  write("ws/.venv/bin/python", "");  // no pyvenv.cfg: still used
  auto context = prepare_managed_python_context(path("ws"), true, *toolchain().base_python,
                                                toolchain(), PythonExecutionMode::Automatic,
                                                kReasonAutoExistingRuntime, {}, std::nullopt);
  ASSERT_TRUE(context) << context.error().message();
  EXPECT_EQ(context->reason, kReasonAutoExistingRuntime);
  EXPECT_EQ(context->context.workspace_binding, 1);
  // Reads the last pair, so the test depends on the mode being appended after the rest of the
  // environment.
  EXPECT_EQ(context->context.env.back(),
            (std::pair<std::string, std::string>{"VORANDEL_PYTHON_RUNTIME_MODE", "workspace"}));
  EXPECT_FALSE(fs::exists(path("ws/pyproject.toml")));
  EXPECT_FALSE(fs::exists(path("ws/.vorandel")));
  // The existing environment is taken as it is: uv must not be called to create or sync one.
  EXPECT_TRUE(uv_calls().empty());
}

TEST_F(ContextTest, ReasonFollowsTheMode) {
  // A given reason counts only in automatic mode, where it replaces the default. The third row
  // passes one under ForcedManaged, and it is overridden by the mode's own reason.
  const std::tuple<PythonExecutionMode, std::optional<std::string_view>, std::string_view> cases[] =
      {
          {PythonExecutionMode::Automatic, std::nullopt, kReasonAutoNoWorkspaceBinding},
          {PythonExecutionMode::Automatic, kReasonAutoExistingRuntime, kReasonAutoExistingRuntime},
          {PythonExecutionMode::ForcedManaged, kReasonAutoExistingRuntime, kReasonForcedManaged},
          {PythonExecutionMode::ForcedDirect, std::nullopt, kReasonForcedDirect},
      };
  for (const auto& [mode, given, expected] : cases) {
    auto context = prepare_managed_python_context(scratch("s1"), false, *toolchain().base_python,
                                                  toolchain(), mode, given, {}, std::nullopt);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->reason, expected);
  }
}

TEST_F(ContextTest, CachedContextStaysValidWhileItsEnvironmentDoes) {
  const fs::path host = scratch("s1");
  auto context = prepare_managed_python_context(host, false, *toolchain().base_python, toolchain(),
                                                PythonExecutionMode::Automatic, std::nullopt, {},
                                                std::nullopt);
  ASSERT_TRUE(context);
  const std::string version = testing::base_python_version();
  // The base version and the host are stored beside the context, so each can be compared with the
  // current one on reuse.
  const CachedPythonContext cached{*context, version, host};
  EXPECT_TRUE(cached_context_is_valid(cached, version, host));
  // The version is passed with a leading "v" here and without one in the last check, and the
  // prefix alone must not invalidate the context.
  EXPECT_TRUE(prewarmed_context_is_valid(*context, host, "v" + version));
  EXPECT_FALSE(cached_context_is_valid(cached, "3.0.1", host));  // the base was upgraded
  // The environment is still intact, but a context made for one host must not serve another.
  EXPECT_FALSE(cached_context_is_valid(cached, version, scratch("s2")));
  // Done last because it damages the environment for good. The interpreter is still there, so a
  // managed environment needs its pyvenv.cfg to stay valid, unlike the workspace above, which is
  // used without one.
  fs::remove(host / ".venv/pyvenv.cfg");
  EXPECT_FALSE(cached_context_is_valid(cached, version, host));
  EXPECT_FALSE(prewarmed_context_is_valid(*context, host, version));
}

}  // namespace
}  // namespace vorandel_tools::python_runtime
