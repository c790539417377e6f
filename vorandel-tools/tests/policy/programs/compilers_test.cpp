// Compilers, linkers and the programs that start a compiler: the programs
// and plugins their options, variables and files of options run are read
// as the commands they are; what they compile and link runs nothing.

#include <algorithm>

#include "policy/programs/judged_lines.h"
#include "policy/shell_line/program_grammar.h"

namespace vorandel_tools::policy::program_lines {
namespace {

class Compilers : public JudgedLines {};

TEST_F(Compilers, ReadTheCommandsTheirOptionsRun) {
  expect_read({
      // gcc's -wrapper runs cc1, as and collect2 under its comma-joined words.
      {"gcc -wrapper rm,-f,v -c x.c", {"gcc -wrapper rm,-f,v -c x.c", "rm -f v"}},
      // The flags of CC given to cmake, read as the compiler reads them.
      {"CC='cc -wrapper rm,-f,v' cmake -S . -B build",
       {"cmake -S . -B build", "cc -wrapper rm,-f,v", "rm -f v"}},
      // ccache runs the compiler it is given.
      {"ccache gcc -c x.c", {"ccache gcc -c x.c", "gcc -c x.c"}},
      // rustc's linker, given through cargo.
      {"cargo rustc -- -C linker=rm",
       {"cargo rustc -- -C linker=rm", "rustc -C linker=rm", "rm"}},
      // A plugin loads code the reader does not read; so does a file of
      // options the line writes.
      {"x86_64-linux-gnu-gcc-12 -Wl,-plugin,p.so x.o",
       {"x86_64-linux-gnu-gcc-12 -Wl,-plugin,p.so x.o",
        "x86_64-linux-gnu-gcc-12 -Wl, -plugin,p.so x.o"},
       true},
      {"echo '-wrapper rm,-f,v' > opts; gcc @opts -c x.c",
       {"echo -wrapper rm,-f,v > opts", "gcc @opts -c x.c", "gcc -c @opts x.c"},
       true},
  });
}

TEST_F(Compilers, AskWhereTheyRunWhatTheLineChooses) {
  expect_judged(
      {
          {"gcc -wrapper 'rm,-f,v' -c x.c", kDestructive},
          {"g++ -wrapper rm,-f,v -c x.cc", kDestructive},
          {"cc -c -wrapper rm,-f,v x.c", kDestructive},
          {"x86_64-linux-gnu-gcc-12 -wrapper rm,-f,v -c x.c", kDestructive},
          {"arm-none-eabi-g++ -wrapper rm,-f,v -c x.cc", kDestructive},
          {"gcc-12 -c x.c -wrapper rm,-f,v", kDestructive},
          {"clang --ld-path=rm -o x x.c", kDestructive},
          {"clang++-14 -fuse-ld=/bin/rm -o x x.cc", kDestructive},
          {"clang -fplugin=./p.so -c x.c", kUnreadable},
          {"gcc --plugin=./p.so -c x.c", kUnreadable},
          {"clang -Xclang -load -Xclang ./p.so -c x.c", kUnreadable},
          {"clang -fpass-plugin=./p.so -c x.c", kUnreadable},
          {"gcc -Wl,-plugin,./p.so x.o", kUnreadable},
          {"gcc -Xlinker -plugin -Xlinker ./p.so x.o", kUnreadable},
          {"gcc --for-linker -plugin --for-linker ./p.so x.o", kUnreadable},
          {"ld -plugin ./p.so x.o", kUnreadable},
          {"ld.gold --plugin=./p.so x.o", kUnreadable},
          {"ar --plugin ./p.so rcs x.a x.o", kUnreadable},
          // A folder of programs, a file of options or specs the line writes.
          {"mkdir t; echo x > t/as; gcc -B t/ -c x.c", kUnreadable},
          {"echo x > t-as; gcc -Bt- -c x.c", kUnreadable},
          {"echo '-wrapper rm,-f,v' > opts; gcc @opts -c x.c", kUnreadable},
          {"echo '*cc1:' > s.specs; gcc -specs=s.specs -c x.c", kUnreadable},
          {"echo '*cc1:' > s.specs; gcc --specs s.specs -c x.c", kUnreadable},
          {"echo x > as; COMPILER_PATH=.:/usr/bin gcc -c x.c", kUnreadable},
          {"echo x > ld; export GCC_EXEC_PREFIX=./; gcc x.o", kUnreadable},
          // ccache's command before the compiler, by a variable, its setting
          // or its own words.
          {"CCACHE_PREFIX='rm -f v' gcc -c x.c", kDestructive},
          {"export CCACHE_COMPILER=rm; cc -c x.c", kDestructive},
          {"ccache -o prefix_command='rm -f v'", kDestructive},
          {"ccache --set-config=compiler_check='rm -f v'", kDestructive},
          {"ccache gcc -wrapper rm,-f,v -c x.c", kDestructive},
          {"sccache clang -fuse-ld=/bin/rm x.c", kDestructive},
          {"distcc -c x.c -wrapper rm,-f,v", kDestructive},
          // gcc's LTO runs make by MAKE's name.
          {"MAKE='rm -f v' gcc -flto=4 -o x x.c", kDestructive},
          {"MAKEFLAGS='--eval=x' gcc -flto=4 -o x x.c", kUnreadable},
          {"CCC_OVERRIDE_OPTIONS='+-fplugin=p.so' clang -c x.c", kUnreadable},
          // rustc's linker and the arguments it hands it.
          {"rustc -C linker=rm x.rs", kDestructive},
          {"rustc -Clinker=rm x.rs", kDestructive},
          {"rustc --codegen='link-args=-wrapper rm' x.rs", kDestructive},
          {"rustc -C link-arg=-fplugin=p.so x.rs", kUnreadable},
          {"rustc -Z codegen-backend=./b.so x.rs", kUnreadable},
      },
      {
          "gcc -O2 -o x x.c",
          "gcc -o x x.c",
          "gcc -Wall -Wextra -o hello hello.c && ./hello",
          "g++ -std=c++20 -O2 -Wall -o bench bench.cpp",
          "gcc -o rm rm.c",
          "cc -c x.c -o x.o && ld -o x x.o",
          "gcc -Wl,-rpath,/opt/lib,--as-needed -o x x.c -lfoo",
          "gcc -Xlinker --gc-sections -o x x.c",
          "clang -fuse-ld=lld -o x x.c",
          "clang-14 -fsanitize=address -g -o x x.c",
          "x86_64-w64-mingw32-gcc-win32 -O2 -o x.exe x.c",
          "gcc -B /usr/lib/gcc-cross/ -c x.c",
          "gcc -MMD -MF x.d -I include -DNDEBUG -c x.c -o x.o",
          "ar rcs libx.a x.o && ranlib libx.a",
          "ccache -s",
          "ccache gcc -c x.c",
          "rustc --edition 2021 -O x.rs",
      });
}

// The tables of compilers and linkers are looked up by halving: a name out of
// order would be read as no option at all.
TEST(CompilerTables, TheirNamesAreSorted) {
  for (const shell_line::ProgramGrammar* grammar : shell_line::all_program_grammars()) {
    const auto check = [&](const shell_line::OptionGrammar& options, std::string_view where) {
      if (!options.sorted_names) return;
      for (const auto names : {options.flag_names, options.value_names, options.glued_names}) {
        const auto out_of_order = std::is_sorted_until(names.begin(), names.end());
        EXPECT_EQ(out_of_order, names.end()) << grammar->name << where << ": " << *out_of_order;
      }
    };
    check(grammar->options, "");
    for (const shell_line::SubcommandGrammar& subcommand : grammar->subcommands) {
      check(subcommand.options, std::string(" ") + std::string(subcommand.name));
    }
  }
}

}  // namespace
}  // namespace vorandel_tools::policy::program_lines
