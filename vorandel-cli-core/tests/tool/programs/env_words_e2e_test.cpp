// The words env, and the programs that set the environment as env does,
// put in the environment of the program they start, over `vorandel stdio`,
// in bash and in zsh: a function bash imports from them, whatever the name
// holds ("BASH_FUNC_ls%%"), is asked about as the command it runs, and a
// name no shell reads runs unasked.

#include <string>
#include <utility>
#include <vector>

#include "tool/tool_methods.h"

// Its own names, apart from the other tests' where files are compiled
// together.
namespace vorandel_cli_core::testing::env_words_e2e {
namespace {

const std::string kDestructive = "Block destructive file and process commands";
const std::string kUnreadable = "Command line cannot be fully checked — confirm before running";

const std::vector<std::pair<std::string, std::string>> kAsked = {
    {"env 'BASH_FUNC_ls%%=() { rm -f f; }' bash -c ls", kDestructive},
    {"env -i 'BASH_FUNC_ls%%=() { rm -f f; }' bash -c ls", kDestructive},
    {"env -u X 'BASH_FUNC_ls%%=() { rm -f f; }' bash -c ls", kDestructive},
    {"timeout 9 env 'BASH_FUNC_ls%%=() { rm -f f; }' bash -c ls", kDestructive},
    {"cmake -E env 'BASH_FUNC_ls%%=() { rm -f f; }' bash -c ls", kDestructive},
    {"strace -E 'BASH_FUNC_ls%%=() { rm -f f; }' bash -c ls", kDestructive},
    {"env \"BASH_FUNC_ls%%=$(cat g)\" bash -c ls", kUnreadable},
    // Given no text, the option takes the next word for its value.
    {"u=; sudo -n -u\"$u\" ls rm -f f", kDestructive},
};

const std::vector<std::string> kRun = {
    "env 'a.b=$(rm -f f)' 'x-y=1' 'BASH_FUNC_ls=() { rm -f f; }' bash -c ls",
    "env 'BASH_FUNC_ls%%=echo' bash -c ls",
    "sig=TERM; timeout --signal=\"$sig\" 5 true",
};

class EnvWords : public ToolMethods {};
class ZshEnvWords : public ZshToolMethods {};

TEST_F(EnvWords, AFunctionBashImportsIsAskedAndOtherNamesRun) {
  vorandel_platform::testing::write_bytes(workspace_ / "f", "keep");
  expect_judged(kAsked, kRun);
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

TEST_F(ZshEnvWords, AFunctionBashImportsIsAskedAndOtherNamesRun) {
  vorandel_platform::testing::write_bytes(workspace_ / "f", "keep");
  expect_judged(kAsked, kRun);
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

}  // namespace
}  // namespace vorandel_cli_core::testing::env_words_e2e
