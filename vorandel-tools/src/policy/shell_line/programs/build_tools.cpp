// Build tools that are no interpreters: cmake (and ctest), ninja, meson and
// go. What a project's own files run when they build it (a CMakeLists.txt,
// a build.ninja, a meson.build, a go:generate line, the tests a build
// runs, a CMake script run by -P, -C or a toolchain file) is the project's
// code and stays outside, as make's is. What is read is what the line
// chooses: cmake -E's commands, the compilers, launchers and emulators a
// cache entry or a variable names (CC, CMAKE_C_COMPILER_LAUNCHER), the
// flags handed to a compiler, meson's test wrapper and devenv command, go's
// -exec, -toolexec, -vettool and GOFLAGS. CMake 3.25, ninja 1.11, meson 1.0
// and go 1.19 as Debian 12 ships them, and the newer ones macOS users get
// from Homebrew (CMake 3.31, meson 1.7, go 1.24) take the same roads.

#include <algorithm>
#include <array>
#include <cctype>

#include "policy/shell_line/program_grammar.h"
#include "policy/shell_line/programs/command_values.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using Names = std::string_view;

// Each char goes through unsigned char before toupper, since a negative char value passed to it is
// undefined behaviour. cmake_entry uses the result to compare names without regard to case, so
// "cmake_c_flags" and "CMAKE_C_FLAGS" take the same branch there. The parameter is copied first,
// so the caller's text stays as it was.
std::string upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// A CMake cache entry ("-D VAR[:TYPE]=VALUE"), or a variable of CMake's by
// the same name: the programs, launchers and compiler flags it names. A
// project's own variables, and CMake's scripts (a toolchain file), are the
// project's.
std::vector<ValueRun> cmake_entry(const Word& value) {
  // The first "=" is the divider, and later ones belong to the value: "CMAKE_C_FLAGS=-DX=1" splits
  // into the name "CMAKE_C_FLAGS" and the setting "-DX=1". A split at the last one would make
  // "CMAKE_C_FLAGS=-DX" the name.
  const std::size_t equals = value.text.find('=');
  // An entry without "=" carries no value to look at, so it reports nothing. The empty list means
  // "nothing named here", which differs from the unreadable result used further down when a value
  // exists but can't be known.
  if (equals == std::string::npos) return {};
  const std::string_view name = std::string_view(value.text).substr(0, equals);
  // A name that still holds a shell expansion or pattern could become that of any variable, a
  // compiler's among them, so the whole word is reported as unreadable. This must come before the
  // suffix tests: they would compare the unexpanded text, match nothing and let the entry through
  // as one of the project's own.
  if (name.find_first_of("$`*?[") != std::string_view::npos) return unreadable_value(value);
  // The type is cut off before the comparison, because the tests below look at the end of the
  // name: "CMAKE_C_COMPILER:FILEPATH" has its colon at 16 and becomes "CMAKE_C_COMPILER", which
  // ends in "_COMPILER". Without a colon, find gives npos and substr keeps the whole name.
  const std::string key = upper(name.substr(0, name.find(':')));
  // The value is kept as a Word of its own and not as bare text, so that is_literal can be asked
  // about it apart from the name. The offset equals + 1 steps over the "=" itself; for "X=" that
  // leaves an empty value.
  const Word setting = part_of(value, equals + 1);
  // True when the key ends with one of the given suffixes. The languages and tools vary in the
  // middle of CMake's names, so "CMAKE_C_COMPILER_LAUNCHER" and "CMAKE_CXX_COMPILER_LAUNCHER" are
  // both caught by "_COMPILER_LAUNCHER". It reads key, which is already in upper case, so suffixes
  // must be written in upper case too.
  const auto ends = [&](std::initializer_list<std::string_view> suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&](std::string_view suffix) { return key.ends_with(suffix); });
  };
  // Lists (";") of a program and its words, run with the build's own words.
  const bool program =
      ends({"_COMPILER_LAUNCHER", "_LINKER_LAUNCHER", "_CLANG_TIDY", "_CPPLINT", "_CPPCHECK",
            "_INCLUDE_WHAT_YOU_USE", "_ICSTAT", "_EXECUTABLE", "_COMPILER", "_COMPILER_AR",
            "_COMPILER_RANLIB", "_HOST_COMPILER"}) ||
      (key.starts_with("CMAKE_") &&
       ends({"_EMULATOR", "_TEST_LAUNCHER", "_WHAT_YOU_USE_CHECK", "_MAKE_PROGRAM", "_AR",
             "_RANLIB", "_LINKER", "_NM", "_OBJCOPY", "_OBJDUMP", "_STRIP", "_ADDR2LINE",
             "_READELF", "_DLLTOOL", "_MT", "_INSTALL_NAME_TOOL", "_LIPO", "_TAPI"}));
  // "_FLAGS" is searched for anywhere in the name, not just at its end, because a build
  // configuration may follow it: "CMAKE_CXX_FLAGS_RELEASE" counts as well as
  // "CMAKE_EXE_LINKER_FLAGS". The CMAKE_ prefix is required for all three tests, so a project's
  // "MY_FLAGS" is left alone.
  const bool flags =
      key.starts_with("CMAKE_") && (key.find("_FLAGS") != std::string::npos ||
                                    ends({"_COMPILER_ARG1"}) || ends({"_STANDARD_LIBRARIES"}));
  // This return comes before the check of the value on purpose. "-DMY_OPTION=$X" is the project's
  // business and yields nothing, whatever $X holds, while "-DCMAKE_C_FLAGS=$X" goes on and is
  // reported as unreadable. With the two checks swapped, a project option set from a variable
  // would count as unreadable.
  if (!program && !flags) return {};
  if (!is_literal(setting)) return unreadable_value(setting);
  // Flags are tried before programs, so a name that meets both tests is read as compiler flags.
  // What follows below is therefore reached just by names that passed the program test alone.
  if (flags) return compiler_flags(setting);
  // A semicolon separates the items of a CMake list, so "CMAKE_C_COMPILER_LAUNCHER=ccache;distcc"
  // is handed over with ";" as the divider between the words of one command, and not as a shell
  // would split it.
  return joined_command(setting, ';', false);
}

// What "cmake -E NAME ..." does, as the command that does the same: rm,
// mv, ln, cp, mkdir, touch and cat, and the commands that env, chdir and
// time run. A name not listed (CMake's internal commands) is not read.
std::optional<std::vector<Word>> cmake_command(std::span<const Word> words) {
  // Three results must be kept apart, here and in the ctest and meson counterparts: words are a
  // command to read in turn, an empty vector means the line runs no such command, and nullopt
  // means that the command can't be told. Here the first word has to be a literal "-E"; a plain
  // configure or build line gives the empty vector.
  if (words.empty() || words.front().text != "-E" || !is_literal(words.front())) {
    return std::vector<Word>{};
  }
  // "cmake -E" with nothing after it names no command, so the answer is the empty vector. The
  // check also guards words[1] and subspan(2) below, which need at least two words.
  if (words.size() < 2) return std::vector<Word>{};
  const Word& name = words[1];
  // If the name comes from an expansion, it could be "rm" as well as "echo". Comparing its text
  // with the names below would be meaningless, so the result is nullopt and not an empty command.
  if (!is_literal(name)) return std::nullopt;
  const std::span<const Word> rest = words.subspan(2);
  // Puts the fixed words in front and copies what followed the name behind them: "-E rename a b"
  // becomes "mv -- a b". The copied words stay the original Word objects, so one that isn't
  // literal is still known as such when the new command is read. rest already leaves out "-E" and
  // the name, which must not show up as operands.
  const auto as = [&](std::initializer_list<std::string_view> program) {
    std::vector<Word> command;
    for (const std::string_view word : program) command.push_back(literal_word(std::string(word)));
    command.insert(command.end(), rest.begin(), rest.end());
    return command;
  };
  const std::string& command = name.text;
  // No "--" is added here, for these two take options of their own that mean the same to rm: "-E
  // rm -rf build" becomes "rm -rf build". With "--" in between, "-rf" would turn into a file name
  // and the recursion would be lost from view.
  if (command == "rm" || command == "remove") return as({"rm"});
  // Removing a directory is recursive by the command's nature, so "-r" is supplied although the
  // line doesn't spell it. The "--" makes the words after it operands, even one that starts with a
  // dash, as it does for the other commands below that are given it.
  if (command == "remove_directory") return as({"rm", "-r", "--"});
  if (command == "rename") return as({"mv", "--"});
  if (command == "create_symlink") return as({"ln", "-s", "--"});
  if (command == "create_hardlink") return as({"ln", "--"});
  // The prefix match takes in the whole family, such as copy, copy_if_different and
  // copy_directory. "-r" is given for all of them because some copy folders, and for a plain file
  // it changes nothing. As there is no "--", a later word that starts with a dash is still read as
  // an option.
  if (command.starts_with("copy")) return as({"cp", "-r"});
  if (command == "make_directory") return as({"mkdir", "-p", "--"});
  if (command == "touch") return as({"touch", "--"});
  // touch's "-c" means that a missing file is not created, which is what sets this command apart
  // from plain touch above. The operands are the same for both.
  if (command == "touch_nocreate") return as({"touch", "-c", "--"});
  if (command == "cat") return as({"cat"});
  if (command == "tar") return as({"tar"});
  // The words after env are assignments and then a command, a shape the env program shares: "-E
  // env CC=clang make" becomes "env CC=clang make". Mapping it to env keeps both the variables and
  // the command in view. chdir below uses the same program, with "-C" taking the folder as its
  // value: "-E chdir out make" becomes "env -C out make".
  if (command == "env") return as({"env"});
  // chdir DIR CMD: CMD run in DIR.
  if (command == "chdir") return as({"env", "-C"});
  // Timing doesn't alter what is run, so the command is passed on through env, which here serves
  // as a plain carrier: "-E time make -j4" becomes "env -- make -j4". The "--" ends env's own
  // options before the command's words begin.
  if (command == "time") return as({"env", "--"});
  // Commands that print, compare, compute a digest, wait or just return a status. They are listed
  // so that they give the empty vector, "nothing to run", and don't fall through to nullopt. The
  // names are compared whole, which is why "echo_append" has its own place beside "echo".
  for (const std::string_view prints :
       {"echo", "echo_append", "capabilities", "environment", "compare_files", "md5sum", "sha1sum",
        "sha224sum", "sha256sum", "sha384sum", "sha512sum", "sleep", "true", "false"}) {
    if (command == prints) return std::vector<Word>{};
  }
  // A name that is known neither as a command with a counterpart nor as a harmless printer ends
  // here with the same result as an unreadable name. When CMake gains a command, it stays at
  // nullopt until it is added to the mappings above or to the list of names that run nothing.
  return std::nullopt;
}

// The compilers, tools and flags a build tool takes from its environment
// itself (CMake and meson to choose their compilers, go for cgo).
constexpr ValueUse kCompilerChoice[] = {{"CC", Use::Text, command_line},
                                        {"CXX", Use::Text, command_line},
                                        {"OBJC", Use::Text, command_line},
                                        {"OBJCXX", Use::Text, command_line},
                                        {"FC", Use::Text, command_line},
                                        {"CUDACXX", Use::Text, command_line},
                                        {"CUDAHOSTCXX", Use::Text, command_line},
                                        {"HIPCXX", Use::Text, command_line},
                                        {"HIPHOSTCXX", Use::Text, command_line},
                                        {"ASM", Use::Text, command_line},
                                        {"ASM_NASM", Use::Text, command_line},
                                        {"ASM_MASM", Use::Text, command_line},
                                        {"ASM_MARMASM", Use::Text, command_line},
                                        {"ISPC", Use::Text, command_line},
                                        {"RC", Use::Text, command_line},
                                        {"SWIFTC", Use::Text, command_line},
                                        {"CC_LD", Use::Text, command_line},
                                        {"CXX_LD", Use::Text, command_line},
                                        {"OBJC_LD", Use::Text, command_line},
                                        {"OBJCXX_LD", Use::Text, command_line},
                                        {"FC_LD", Use::Text, command_line},
                                        {"RUSTC", Use::Text, command_line},
                                        {"RUSTC_LD", Use::Text, command_line},
                                        {"DC", Use::Text, command_line},
                                        {"NVCC", Use::Text, command_line},
                                        {"VALAC", Use::Text, command_line},
                                        {"CYTHON", Use::Text, command_line},
                                        {"AR", Use::Text, command_line},
                                        {"AS", Use::Text, command_line},
                                        {"LD", Use::Text, command_line},
                                        {"STRIP", Use::Text, command_line},
                                        {"WINDRES", Use::Text, command_line},
                                        {"NM", Use::Text, command_line},
                                        {"OBJCOPY", Use::Text, command_line},
                                        {"PKG_CONFIG", Use::Text, program_named},
                                        {"CMAKE", Use::Text, program_named},
                                        {"NINJA", Use::Text, program_named},
                                        {"LLVM_CONFIG", Use::Text, program_named},
                                        {"CFLAGS", Use::Text, compiler_flags},
                                        {"CXXFLAGS", Use::Text, compiler_flags},
                                        {"CPPFLAGS", Use::Text, compiler_flags},
                                        {"OBJCFLAGS", Use::Text, compiler_flags},
                                        {"OBJCXXFLAGS", Use::Text, compiler_flags},
                                        {"FFLAGS", Use::Text, compiler_flags},
                                        {"CUDAFLAGS", Use::Text, compiler_flags},
                                        {"HIPFLAGS", Use::Text, compiler_flags},
                                        {"ISPCFLAGS", Use::Text, compiler_flags},
                                        {"ASMFLAGS", Use::Text, compiler_flags},
                                        {"LDFLAGS", Use::Text, compiler_flags}};

// cmake's own variables by a cache entry's name (the compiler launchers,
// the emulator and the test launcher).
constexpr ValueUse kCmakeOwnEnvironment[] = {{"CMAKE_*", Use::Text, cmake_entry, {}, true}};
// Used by both cmake and ctest. Its first entry hands CMAKE_* variables to cmake_entry, the reader
// of "-D" values. That reader looks for the name in front of "=" and yields nothing without one,
// so it has to be given the whole assignment and not just the variable's value.
constexpr auto kCmakeEnvironment = joined(kCmakeOwnEnvironment, kCompilerChoice);

// cmake's options, those of its --build, --install and --open modes among
// them: long ones taken only whole, those spelled with one dash as whole
// words, their values glued or in the next word ("-DX=1", "-D X=1", "-Wdev"
// is -W's "dev"); "-j" takes a value only glued to it ("-j8"; "-j 8" leaves
// 8 an operand, which is text). After -E the words are its command's.
constexpr Names kCmakeFlags[] = {"-E",
                                 "-N",
                                 "-L",
                                 "-LA",
                                 "-LH",
                                 "-LAH",
                                 "-h",
                                 "-H",
                                 "-help",
                                 "-usage",
                                 "-version",
                                 "--help",
                                 "--version",
                                 "--help-full",
                                 "--help-manual-list",
                                 "--help-command-list",
                                 "--help-commands",
                                 "--help-module-list",
                                 "--help-modules",
                                 "--help-policy-list",
                                 "--help-policies",
                                 "--help-property-list",
                                 "--help-properties",
                                 "--help-variable-list",
                                 "--help-variables",
                                 "--list-presets",
                                 "--fresh",
                                 "--find-package",
                                 "--system-information",
                                 "--log-context",
                                 "--debug-trycompile",
                                 "--debug-output",
                                 "--debug-find",
                                 "--trace",
                                 "--trace-expand",
                                 "--warn-uninitialized",
                                 "--warn-unused-vars",
                                 "--no-warn-unused-cli",
                                 "--check-system-vars",
                                 "--compile-no-warning-as-error",
                                 "--link-no-warning-as-error",
                                 "--debugger",
                                 "--parallel",
                                 "--workflow",
                                 "--clean-first",
                                 "--use-stderr",
                                 "-v",
                                 "--verbose",
                                 "--strip"};
// Options that use up a value. The split between this table and kCmakeFlags decides which words
// count as operands: a value option placed among the flags would leave its value behind as an
// operand. "--parallel" is in the other table because its number may be missing. "-W" and "-j" are
// in neither; they are letters in cmake's entry in kBuildTools.
constexpr Names kCmakeValues[] = {"-S",
                                  "-B",
                                  "-C",
                                  "-D",
                                  "-U",
                                  "-G",
                                  "-T",
                                  "-A",
                                  "-P",
                                  "--toolchain",
                                  "--install-prefix",
                                  "--preset",
                                  "--build",
                                  "--install",
                                  "--open",
                                  "--graphviz",
                                  "--log-level",
                                  "--loglevel",
                                  "--trace-format",
                                  "--trace-source",
                                  "--trace-redirect",
                                  "--debug-find-pkg",
                                  "--debug-find-var",
                                  "--profiling-format",
                                  "--profiling-output",
                                  "--target",
                                  "--config",
                                  "--component",
                                  "--prefix",
                                  "--default-directory-permissions",
                                  "--resolve-package-references",
                                  "-t",
                                  "--help-manual",
                                  "--help-command",
                                  "--help-module",
                                  "--help-policy",
                                  "--help-property",
                                  "--help-variable",
                                  "--debugger-pipe",
                                  "--debugger-dap-log"};
// Of the values above, just that of "-D" is looked into. The others are consumed so that the words
// after them are placed correctly. The name carries its dash here because "-D" stands in
// kCmakeValues as a whole name and not as a letter.
constexpr ValueUse kCmakeRoles[] = {{"-D", Use::Text, cmake_entry}};
// Reading of cmake's own options stops at "-E". Otherwise, in "cmake -E rm -rf build", the "-rf"
// meant for rm would be tried as an option of cmake. "-E" is also listed in kCmakeFlags, so it is
// a known option that takes no value of its own.
constexpr Names kCmakeEnding[] = {"-E"};

// ctest: its tests are the project's; --test-command's words after it (with
// --build-and-test) are a command, and --build-makeprogram names one.
std::optional<std::vector<Word>> ctest_test_command(std::span<const Word> words) {
  // The words are walked from the left and the first of the two options found decides. Unlike
  // cmake_command, which wants its option in front, this accepts other words before it, such as
  // the folders that follow "--build-and-test".
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!is_literal(words[i])) continue;
    // An open-ended run of build options starts here, so the scan gives up with nullopt and
    // doesn't guess where those options end, even if "--test-command" comes later in the line.
    if (words[i].text == "--build-options") return std::nullopt;
    if (words[i].text == "--test-command") {
      // Takes what follows the option, up to the end of the line. For "--build-and-test src out
      // --test-command ./t -v", i is 3 and the result is "./t -v". If the option is the last word,
      // the range is empty and the result equals that of a line without a test command. The cast
      // gives the iterator the signed offset it works with.
      return std::vector<Word>(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    }
  }
  return std::vector<Word>{};
}
// The same letters mean other things here than for cmake: "-E" takes a pattern of tests to leave
// out and "-S" takes a script, so the two programs can't share a table. "--test-command" and
// "--build-options" are kept out of this one, since what follows them is a run of words and not a
// single value.
constexpr Names kCtestValues[] = {"-C",
                                  "--build-config",
                                  "-j",
                                  "--parallel",
                                  "-R",
                                  "--tests-regex",
                                  "-E",
                                  "--exclude-regex",
                                  "-L",
                                  "--label-regex",
                                  "-LE",
                                  "--label-exclude",
                                  "-I",
                                  "--tests-information",
                                  "-FA",
                                  "--fixture-exclude-any",
                                  "-FS",
                                  "--fixture-exclude-setup",
                                  "-FC",
                                  "--fixture-exclude-cleanup",
                                  "--test-dir",
                                  "--timeout",
                                  "--stop-time",
                                  "--repeat",
                                  "--repeat-until-fail",
                                  "-O",
                                  "--output-log",
                                  "--output-junit",
                                  "--max-width",
                                  "--test-load",
                                  "--resource-spec-file",
                                  "--test-output-size-passed",
                                  "--test-output-size-failed",
                                  "--test-output-truncation",
                                  "-D",
                                  "--dashboard",
                                  "-M",
                                  "--test-model",
                                  "-T",
                                  "--test-action",
                                  "--group",
                                  "--track",
                                  "-A",
                                  "--add-notes",
                                  "--extra-submit",
                                  "--schedule-random-seed",
                                  "--submit-index",
                                  "--overwrite",
                                  "-S",
                                  "-SP",
                                  "-SR",
                                  "--script",
                                  "--script-new-process",
                                  "--build-target",
                                  "--build-run-dir",
                                  "--build-exe-dir",
                                  "--build-generator",
                                  "--build-generator-platform",
                                  "--build-generator-toolset",
                                  "--build-project",
                                  "--build-makeprogram",
                                  "--build-config-sample",
                                  "--test-timeout",
                                  "--interactive-debug-mode",
                                  "--no-tests",
                                  "--preset",
                                  "--help-manual",
                                  "--help-command",
                                  "--help-module",
                                  "--help-policy",
                                  "--help-property",
                                  "--help-variable"};
// "--test-command" and "--build-options" are in this table so that they are known options without
// a value of their own. Their role as the end of ctest's options comes from kCtestEnding, and
// ctest_test_command then looks at the words behind them.
constexpr Names kCtestFlags[] = {"--list-presets",
                                 "--progress",
                                 "-V",
                                 "--verbose",
                                 "-VV",
                                 "--extra-verbose",
                                 "--debug",
                                 "--output-on-failure",
                                 "--stop-on-failure",
                                 "-F",
                                 "-Q",
                                 "--quiet",
                                 "-N",
                                 "--show-only",
                                 "-U",
                                 "--union",
                                 "--rerun-failed",
                                 "--no-label-summary",
                                 "--no-subproject-summary",
                                 "--build-and-test",
                                 "--build-nocmake",
                                 "--build-two-config",
                                 "--build-noclean",
                                 "--build-options",
                                 "--test-command",
                                 "--tomorrow-tag",
                                 "--force-new-ctest-process",
                                 "--schedule-random",
                                 "--http1.0",
                                 "--no-compress-output",
                                 "--print-labels",
                                 "-h",
                                 "-H",
                                 "-help",
                                 "-usage",
                                 "-version",
                                 "--help",
                                 "--version",
                                 "--help-full",
                                 "--help-manual-list",
                                 "--help-command-list",
                                 "--help-commands",
                                 "--help-module-list",
                                 "--help-modules",
                                 "--help-policy-list",
                                 "--help-policies",
                                 "--help-property-list",
                                 "--help-properties",
                                 "--help-variable-list",
                                 "--help-variables"};
constexpr ValueUse kCtestRoles[] = {{"--build-makeprogram", Use::Text, program_named}};
// The words after these are the test command's, or the build's options.
constexpr Names kCtestEnding[] = {"--test-command", "--build-options"};

// ninja: its build file is the project's; -t's tools read and print it, but
// msvc, which runs a command (on Windows).
std::vector<ValueRun> ninja_tool(const Word& value) {
  // A tool name that is literal and isn't "msvc" yields nothing: "-t clean" or "-t graph" is
  // accepted as it stands. A name built from an expansion might turn out to be "msvc", so it
  // shares that tool's unreadable result. Both halves of the condition are needed for this.
  if (is_literal(value) && value.text != "msvc") return {};
  return unreadable_value(value);
}
// Just the long spellings. Their short forms, such as "-v" and "-h", are given as letters in
// ninja's entry in kBuildTools, so an option that has both has to be kept in both places.
constexpr Names kNinjaFlags[] = {"--version", "--verbose", "--quiet", "--help"};
// The name is "t" without a dash because ninja's options are declared as letters in value_letters,
// while cmake's "-D" is declared as a name with its dash. A role has to be spelled the way its
// option is declared; meson's "D" below follows the same rule.
constexpr ValueUse kNinjaRoles[] = {{"t", Use::Text, ninja_tool}};
// -t's words after it are the tool's.
constexpr Names kNinjaEnding[] = {"t"};

// meson's builtin options given by -D: a language's compiler and linker
// arguments; a project's own options are the project's.
std::vector<ValueRun> meson_option(const Word& value) {
  // As in cmake_entry, the first "=" divides name from value, so "c_args=-DX=1" sets c_args to
  // "-DX=1". A "-D" word without "=" reports nothing.
  const std::size_t equals = value.text.find('=');
  if (equals == std::string::npos) return {};
  const std::string_view name = std::string_view(value.text).substr(0, equals);
  // An expanded name might come out as "c_args", so it is unreadable before the suffix is looked
  // at. The same test stands in cmake_entry for the same reason.
  if (name.find_first_of("$`*?[") != std::string_view::npos) return unreadable_value(value);
  // The languages differ in front of the suffix, so the end of the name is what is compared:
  // "c_args", "cpp_link_args" and "build.c_args" all go on. Case counts here, unlike in
  // cmake_entry. A project's option whose name ends the same way is read as compiler flags too,
  // which errs on the side of looking.
  if (!name.ends_with("_args") && !name.ends_with("_link_args")) return {};
  const Word setting = part_of(value, equals + 1);
  // Asked after the name has been recognized, so "-Dprefix=$HOME/x" has already returned with
  // nothing and is not reported as unreadable for its variable.
  if (!is_literal(setting)) return unreadable_value(setting);
  // A list ("['-O2', '-g']") or words.
  std::string words;
  for (const char c : setting.text) {
    if (c != '[' && c != ']' && c != ',' && c != '\'') words += c;
  }
  return compiler_flags(literal_word(words));
}

// The command meson devenv runs in the build's environment; without one, a
// shell that reads its input.
std::optional<std::vector<Word>> meson_devenv_command(std::span<const Word> words);

// The options of meson's subcommands (argparse: a long option shortened to a
// unique prefix, letters grouped, a value glued, after "=" or in the next
// word), each subcommand's own; those of setup and configure are meson's
// builtin options, with -D's. meson 1.0's, and meson 1.7's where they differ.
constexpr Names kMesonBuiltinFlags[] = {
    "--help",      "--debug",  "--errorlogs", "--prefer-static", "--stdsplit",
    "--strip",     "--werror", "--pkgconfig.relocatable"};
// Shared by setup and configure, which accept the same builtin options. "--native-file" and
// "--cross-file" are the two whose values have a role in kMesonRoles. The rest are listed so that
// their values are not taken for the build folder or another operand.
constexpr Names kMesonBuiltinValues[] = {"--prefix",
                                         "--bindir",
                                         "--datadir",
                                         "--includedir",
                                         "--infodir",
                                         "--libdir",
                                         "--licensedir",
                                         "--libexecdir",
                                         "--localedir",
                                         "--localstatedir",
                                         "--mandir",
                                         "--sbindir",
                                         "--sharedstatedir",
                                         "--sysconfdir",
                                         "--auto-features",
                                         "--backend",
                                         "--genvslite",
                                         "--buildtype",
                                         "--default-library",
                                         "--default-both-libraries",
                                         "--install-umask",
                                         "--layout",
                                         "--optimization",
                                         "--unity",
                                         "--unity-size",
                                         "--warnlevel",
                                         "--wrap-mode",
                                         "--force-fallback-for",
                                         "--vsenv-arch",
                                         "--python.bytecompile",
                                         "--python.install-env",
                                         "--python.platlibdir",
                                         "--python.purelibdir",
                                         "--python.allow-limited-api",
                                         "--pkg-config-path",
                                         "--build.pkg-config-path",
                                         "--cmake-prefix-path",
                                         "--build.cmake-prefix-path",
                                         "--native-file",
                                         "--cross-file"};
constexpr Names kMesonSetupOwnFlags[] = {"--vsenv", "--version", "--fatal-meson-warnings",
                                         "--reconfigure", "--wipe", "--clearcache"};
// setup's flags are the shared builtin ones with its own added, and kMesonConfigureFlags below is
// put together the same way. A builtin flag belongs in kMesonBuiltinFlags so that both get it.
// "--clearcache" is in the two own lists instead, next to flags that differ between the
// subcommands.
constexpr auto kMesonSetupFlags = joined(kMesonBuiltinFlags, kMesonSetupOwnFlags);
constexpr Names kMesonConfigureOwnFlags[] = {"--clearcache", "--no-pager"};
constexpr auto kMesonConfigureFlags = joined(kMesonBuiltinFlags, kMesonConfigureOwnFlags);
constexpr Names kMesonDistFlags[] = {"--help", "--allow-dirty", "--include-subprojects",
                                     "--no-tests"};
constexpr Names kMesonDistValues[] = {"--formats"};
constexpr Names kMesonInstallFlags[] = {"--help",  "--no-rebuild", "--only-changed",
                                        "--quiet", "--dry-run",    "--skip-subprojects",
                                        "--strip"};
constexpr Names kMesonInstallValues[] = {"--destdir", "--tags"};
constexpr Names kMesonIntrospectFlags[] = {
    "--help",      "--ast",       "--benchmarks",     "--buildoptions",
    "--buildsystem-files",        "--dependencies",   "--scan-dependencies",
    "--installed", "--install-plan", "--projectinfo", "--targets",
    "--tests",     "--all",       "--indent",         "--force-object-output"};
constexpr Names kMesonIntrospectValues[] = {"--backend"};
constexpr Names kMesonInitFlags[] = {"--help", "--build", "--force"};
constexpr Names kMesonInitValues[] = {"--name",     "--executable", "--deps", "--language",
                                      "--builddir", "--type",       "--version"};
constexpr Names kMesonTestFlags[] = {"--help",        "--no-rebuild",      "--gdb",
                                     "--list",        "--no-stdsplit",     "--print-errorlogs",
                                     "--benchmark",   "--verbose",         "--quiet",
                                     "--interactive"};
// "--wrapper" and "--gdb-path" are the values here that name something to run: meson puts the
// wrapper in front of the tests and starts the given debugger. Both are read through kMesonRoles,
// so they need an entry in this table to be recognized and one there to be looked into.
constexpr Names kMesonTestValues[] = {
    "--maxfail", "--repeat",  "--gdb-path", "--wrapper",       "--suite",
    "--no-suite", "--logbase", "--num-processes", "--timeout-multiplier", "--setup",
    "--test-args", "--max-lines"};
constexpr Names kMesonRewriteFlags[] = {"--help", "--verbose", "--skip-errors"};
constexpr Names kMesonRewriteValues[] = {"--sourcedir"};
constexpr Names kMesonCompileFlags[] = {"--help", "--clean", "--verbose"};
constexpr Names kMesonCompileValues[] = {"--jobs", "--load-average", "--ninja-args", "--vs-args",
                                         "--xcode-args"};
constexpr Names kMesonDevenvFlags[] = {"--help", "--dump"};
// These values have to be known for the command to be found. In "meson devenv --workdir sub
// ./app", a "--workdir" that wasn't known to take a value would leave "sub" as the first operand,
// and meson_devenv_command would take it for the program.
constexpr Names kMesonDevenvValues[] = {"--workdir", "--dump-format"};
constexpr Names kMesonEnv2mfileFlags[] = {"--help", "--cross", "--native"};
constexpr Names kMesonEnv2mfileValues[] = {"--debarch", "--gccsuffix", "--system", "--subsystem",
                                           "--kernel",  "--cpu",       "--cpu-family", "--endian"};
constexpr Names kMesonFormatFlags[] = {"--help", "--inplace", "--check-only", "--recursive",
                                       "--check-diff"};
constexpr Names kMesonFormatValues[] = {"--configuration", "--editor-config", "--output",
                                        "--source-file-path"};
constexpr Names kMesonHelpFlags[] = {"--help"};
// One table serves all the subcommands that use it, since an option counts just where a
// subcommand's grammar declares it: "--wrapper" is declared by test and by no other. The machine
// files have no reader and are marked as settings as they stand, while "D", the wrapper and the
// debugger have readers that look inside the value.
constexpr ValueUse kMesonRoles[] = {
    {"D", Use::Text, meson_option},          {"--native-file", Use::Settings},
    {"--cross-file", Use::Settings},         {"--wrapper", Use::Text, command_line},
    {"--gdb-path", Use::Text, program_named}};

// devenv takes its options before the command, which takes its own after it.
constexpr OptionGrammar kMesonDevenvOptions = {.flag_letters = "h",
                                               .value_letters = "Cw",
                                               .flag_names = kMesonDevenvFlags,
                                               .value_names = kMesonDevenvValues};

// The word "meson" is put in front because reading starts at index 1, with the program's name
// expected at 0. The positions that come back refer to this longer vector, so the command must be
// cut from all and not from words; using words would drop the command's first word.
std::optional<std::vector<Word>> meson_devenv_command(std::span<const Word> words) {
  std::vector<Word> all = {literal_word("meson")};
  all.insert(all.end(), words.begin(), words.end());
  const ReadWords read = read_words(kMesonDevenvOptions, all, 1);
  // A value that may be no text moves where the command starts.
  if (read.unknown || !read.bare_options.empty()) return std::nullopt;
  // Without a command, devenv opens a shell, as in "meson devenv -C build". The single word "sh"
  // stands in for it, so that the case is treated as a shell with nothing to run and not as an
  // empty command, which would mean that nothing is started.
  if (read.operands.empty()) return std::vector<Word>{literal_word("sh")};
  // The first operand is the command and the rest of the line belongs to it, options included. For
  // "-C build gdb --args ./app", all is "meson -C build gdb --args ./app", the first operand is at
  // 3 and the result is "gdb --args ./app".
  return std::vector<Word>(all.begin() + static_cast<std::ptrdiff_t>(read.operands.front()),
                           all.end());
}

// meson subprojects foreach COMMAND: run in each subproject's folder.
std::optional<std::vector<Word>> meson_subprojects_command(std::span<const Word> words) {
  // Just "foreach" takes a command among the subcommands of subprojects. Any other first word, and
  // a line that ends before one, gives the empty vector. The check for emptiness has to come
  // first, since front() on an empty span is undefined.
  if (words.empty() || words.front().text != "foreach") return std::vector<Word>{};
  return meson_devenv_command(words.subspan(1)).value_or(std::vector<Word>{});
}

// Builds the entry of a subcommand whose options may also stand after its operands, as argparse
// allows: in "meson setup out -Dc_args=-O2" the option is still read. options is a copy, so
// setting permutes doesn't touch the grammar it was made from. devenv isn't built with this,
// because its options must end where the command begins; wrap, rewrite and subprojects are written
// out as well.
constexpr SubcommandGrammar meson_subcommand(std::string_view name, OptionGrammar options) {
  options.permutes = true;
  return {.name = name, .options = options, .values = kMesonRoles};
}
// setup and configure share the value table but not the flags: setup has "-v" for its version and
// flags such as "--wipe", and configure has "--no-pager" instead. "D" is a value letter in both,
// which is what brings meson_option into play through kMesonRoles.
constexpr OptionGrammar kMesonSetupOptions = {.flag_letters = "hv",
                                              .value_letters = "D",
                                              .flag_names = kMesonSetupFlags,
                                              .value_names = kMesonBuiltinValues};
constexpr OptionGrammar kMesonConfigureOptions = {.flag_letters = "h",
                                                  .value_letters = "D",
                                                  .flag_names = kMesonConfigureFlags,
                                                  .value_names = kMesonBuiltinValues};
// wrap's, subprojects' and rewrite's own subcommands take their options
// after them, where they are not read: nothing there runs a command but
// subprojects foreach's, which is read as the command it runs.
constexpr SubcommandGrammar kMesonSubcommands[] = {
    meson_subcommand("setup", kMesonSetupOptions),
    meson_subcommand("configure", kMesonConfigureOptions),
    meson_subcommand("compile", {.flag_letters = "hv",
                                 .value_letters = "Cjl",
                                 .flag_names = kMesonCompileFlags,
                                 .value_names = kMesonCompileValues}),
    meson_subcommand("test", {.flag_letters = "hvqi",
                              .value_letters = "Ct",
                              .flag_names = kMesonTestFlags,
                              .value_names = kMesonTestValues}),
    meson_subcommand("install", {.flag_letters = "hn",
                                 .value_letters = "C",
                                 .flag_names = kMesonInstallFlags,
                                 .value_names = kMesonInstallValues}),
    meson_subcommand("dist", {.flag_letters = "h",
                              .value_letters = "C",
                              .flag_names = kMesonDistFlags,
                              .value_names = kMesonDistValues}),
    meson_subcommand("introspect", {.flag_letters = "haif",
                                    .flag_names = kMesonIntrospectFlags,
                                    .value_names = kMesonIntrospectValues}),
    meson_subcommand("init", {.flag_letters = "hbf",
                              .value_letters = "Cnedl",
                              .flag_names = kMesonInitFlags,
                              .value_names = kMesonInitValues}),
    SubcommandGrammar{.name = "wrap", .options = {.flag_letters = "h", .flag_names = kMesonHelpFlags}},
    SubcommandGrammar{.name = "rewrite",
                      .options = {.flag_letters = "hVS",
                                  .value_letters = "s",
                                  .flag_names = kMesonRewriteFlags,
                                  .value_names = kMesonRewriteValues}},
    meson_subcommand("env2mfile", {.flag_letters = "h",
                                   .value_letters = "o",
                                   .flag_names = kMesonEnv2mfileFlags,
                                   .value_names = kMesonEnv2mfileValues}),
    meson_subcommand("format", {.flag_letters = "hiqr",
                                .value_letters = "coe",
                                .flag_names = kMesonFormatFlags,
                                .value_names = kMesonFormatValues}),
    meson_subcommand("fmt", {.flag_letters = "hiqr",
                             .value_letters = "coe",
                             .flag_names = kMesonFormatFlags,
                             .value_names = kMesonFormatValues}),
    meson_subcommand("help", {.flag_letters = "h", .flag_names = kMesonHelpFlags}),
    SubcommandGrammar{.name = "devenv",
                      .options = kMesonDevenvOptions,
                      .values = kMesonRoles,
                      .command_of = meson_devenv_command},
    SubcommandGrammar{.name = "subprojects",
                      .options = {.flag_letters = "h", .flag_names = kMesonHelpFlags},
                      .command_of = meson_subprojects_command},
};
constexpr Names kMesonOwnFlags[] = {"--version", "--help"};
// Machine files meson finds by their names.
constexpr Names kMesonSettings[] = {"~/.local/share/meson/"};

// -ldflags: the external linker and its flags that go's linker runs.
std::vector<ValueRun> go_linker_flags(const Word& value) {
  // If a part of the value comes from an expansion, an external linker might hide in that part, so
  // the value is given up as a whole and not searched for the parts that can be read.
  if (!is_literal(value)) return unreadable_value(value);
  // A view is enough here, as value outlives the function's work and the prefix below is dropped
  // by moving the view's start, with no copy of the text.
  std::string_view text = value.text;
  // "PATTERN=FLAGS" gives the flags to the packages the pattern matches.
  if (const std::size_t equals = text.find('=');
      equals != std::string_view::npos && !text.starts_with('-')) {
    // For "net/...=-s -extld=clang" the "=" is at 7, and removing 8 characters leaves "-s
    // -extld=clang". A text that starts with a dash has no pattern, so in "-X main.v=1" the "="
    // belongs to a flag and the text stays whole.
    text.remove_prefix(equals + 1);
  }
  const auto words = split_command_words(text);
  // The splitting itself can fail, and then there are no words to search. Like a value that isn't
  // literal, this is reported as unreadable and not as an empty list, which would claim that no
  // linker was named.
  if (!words) return unreadable_value(value);
  std::vector<ValueRun> runs;
  // An index is used and not a range loop because a flag's value may be the next word, which the
  // body then consumes by moving i forward.
  for (std::size_t i = 0; i < words->size(); ++i) {
    std::string flag = (*words)[i];
    // Go's flags may be written with one dash or two. Dropping one of the two lets a single set of
    // names serve for both: "--extld=clang" is treated as "-extld=clang". This has to precede the
    // search for "=", or the position found would be off by one.
    if (flag.starts_with("--")) flag.erase(0, 1);
    const std::size_t equals = flag.find('=');
    const std::string name = flag.substr(0, equals);
    // The three linker flags that name a program or pass on flags for one. Other words are skipped
    // one at a time, so the value of an unrelated flag is looked at as well; it is passed over
    // unless it is spelled like one of the three.
    if (name != "-extld" && name != "-extar" && name != "-extldflags") continue;
    std::string setting;
    if (equals != std::string::npos) {
      // Both ways of giving the value end up in setting. The words "-extld clang -extldflags
      // -static" show the second: at i = 0 there is no "=", so "clang" is taken and i moves to 1;
      // the loop steps on to 2, where "-extldflags" takes "-static" in the same way.
      setting = flag.substr(equals + 1);
    } else if (i + 1 < words->size()) {
      // The increment consumes the value, so that it isn't examined again as a flag of its own. If
      // the flag is the last word, this branch isn't entered and setting stays empty.
      setting = (*words)[++i];
    }
    // "-extldflags" holds flags for the external linker, which is usually a C compiler, and so is
    // read as compiler flags; "-extld" and "-extar" name the programs themselves. The loop keeps
    // the returned vector alive while it runs, which is why its elements can be moved out.
    for (ValueRun& run : name == "-extldflags" ? compiler_flags(literal_word(setting))
                                               : program_named(literal_word(setting))) {
      runs.push_back(std::move(run));
    }
  }
  return runs;
}

// -gccgoflags: the flags gccgo (a compiler of gcc's) is given.
std::vector<ValueRun> go_compiler_flags(const Word& value) {
  // The same two steps as in go_linker_flags: an expansion makes the value unreadable, and a
  // package pattern in front is dropped. Here the whole of what remains is flags for the compiler,
  // so no search for single names is needed.
  if (!is_literal(value)) return unreadable_value(value);
  std::string_view text = value.text;
  if (const std::size_t equals = text.find('=');
      equals != std::string_view::npos && !text.starts_with('-')) {
    // "all=-O2 -g" becomes "-O2 -g". If the pattern stayed, the first flag would be read as
    // "all=-O2", which doesn't start with a dash and so wouldn't look like a flag.
    text.remove_prefix(equals + 1);
  }
  return compiler_flags(literal_word(std::string(text)));
}

// The build flags every go command that builds takes; -exec, -toolexec
// and -vettool run a program with the build's words after its own.
constexpr Names kGoBuildFlags[] = {
    "-a",        "-n",         "-race",       "-msan",       "-asan",     "-cover", "-v",
    "-work",     "-x",         "-linkshared", "-modcacherw", "-trimpath", "-i",     "-c",
    "-json",     "-benchmem",  "-failfast",   "-fullpath",   "-short",    "-d",     "-t",
    "-u",        "-m",         "-e",          "-deps",       "-export",   "-find",  "-test",
    "-compiled", "-versions",  "-retracted",  "-all",        "-cmd",      "-src",   "-r",
    "-cache",    "-testcache", "-modcache",   "-fuzzcache",  "-fmt",      "-print", "-diff",
    "-insecure", "-buildvcs",  "-w",          "-args",       "--a",       "--n",    "--race",
    "--v",       "--x",        "--cover",     "--trimpath",  "--short",   "--json", "--failfast",
    "-changed"};
// The longer names first, where one starts another ("-covermode" and
// "-cover" glued to their values are read by the first that starts them).
constexpr Names kGoValueFlags[] = {"-toolexec",
                                   "-exec",
                                   "-vettool",
                                   "-ldflags",
                                   "-gccgoflags",
                                   "-gcflags",
                                   "-asmflags",
                                   "-overlay",
                                   "-modfile",
                                   "-module",
                                   "-mod",
                                   "-buildmode",
                                   "-compiler",
                                   "-installsuffix",
                                   "-pkgdir",
                                   "-pgo",
                                   "-tags",
                                   "-covermode",
                                   "-coverpkg",
                                   "-coverprofile",
                                   "-cpuprofile",
                                   "-cpu",
                                   "-count",
                                   "-benchtime",
                                   "-bench",
                                   "-blockprofilerate",
                                   "-blockprofile",
                                   "-fuzzminimizetime",
                                   "-fuzztime",
                                   "-fuzz",
                                   "-fix",
                                   "-f",
                                   "-list",
                                   "-memprofilerate",
                                   "-memprofile",
                                   "-mutexprofilefraction",
                                   "-mutexprofile",
                                   "-outputdir",
                                   "-o",
                                   "-parallel",
                                   "-p",
                                   "-run",
                                   "-skip",
                                   "-shuffle",
                                   "-timeout",
                                   "-trace",
                                   "-vet",
                                   "-C",
                                   "-godebug",
                                   "-go",
                                   "-compat",
                                   "-require",
                                   "-droprequire",
                                   "-replace",
                                   "-dropreplace",
                                   "-exclude",
                                   "-dropexclude",
                                   "-retract",
                                   "-dropretract",
                                   "-toolchain",
                                   "-dropgodebug",
                                   "-use",
                                   "-dropuse",
                                   "-reuse",
                                   "-http",
                                   "--exec",
                                   "--toolexec",
                                   "--vettool",
                                   "--ldflags",
                                   "--gccgoflags",
                                   "--gcflags",
                                   "--tags",
                                   "--o",
                                   "--run",
                                   "--count",
                                   "--timeout",
                                   "--coverprofile",
                                   "--mod"};
// Each option appears with one dash and with two because go accepts both and the names are matched
// as they are written. The names here also stand in kGoValueFlags, where they are declared to take
// a value; a new option that runs a program has to be added to both tables, and to go_flags for
// its use in GOFLAGS.
constexpr ValueUse kGoRoles[] = {{"-exec", Use::Text, command_line},
                                 {"--exec", Use::Text, command_line},
                                 {"-toolexec", Use::Text, command_line},
                                 {"--toolexec", Use::Text, command_line},
                                 {"-vettool", Use::Text, program_named},
                                 {"--vettool", Use::Text, program_named},
                                 {"-ldflags", Use::Text, go_linker_flags},
                                 {"--ldflags", Use::Text, go_linker_flags},
                                 {"-gccgoflags", Use::Text, go_compiler_flags},
                                 {"--gccgoflags", Use::Text, go_compiler_flags}};

// GOFLAGS: flags every go command takes as if given first, blank-separated.
std::vector<ValueRun> go_flags(const Word& value) {
  // The check covers the whole variable at once. Past this point the text is fully known, which is
  // why the pieces cut from it can be turned back into literal words below.
  if (!is_literal(value)) return unreadable_value(value);
  std::vector<ValueRun> runs;
  // Each piece is taken as a complete flag with its value after "=". The next piece is never used
  // as a value, unlike in go_linker_flags, because GOFLAGS has to hold flags that stand alone.
  for (const std::string& flag : split_text(value.text, ' ')) {
    std::string_view text = flag;
    // One dash is dropped before "=" is searched for, so the position fits the shortened text:
    // "--toolexec=wrap" becomes "-toolexec=wrap", with "=" at 9, the name "-toolexec" and the
    // setting "wrap".
    if (text.starts_with("--")) text.remove_prefix(1);
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    // A flag without "=" gets an empty setting. The test for npos is needed, since npos + 1 wraps
    // round to 0 and substr(0) would return the flag itself as its own value.
    const Word setting =
        literal_word(std::string(equals == std::string_view::npos ? "" : text.substr(equals + 1)));
    // The branches pair the flags with the same readers as kGoRoles does for the command line, so
    // a value means the same in both places. Flags that are not named in a branch, such as
    // "-mod=mod", add nothing. Runs are collected over the whole variable, as it may hold several
    // of these flags.
    if (name == "-exec" || name == "-toolexec") {
      for (ValueRun& run : command_line(setting)) runs.push_back(std::move(run));
    } else if (name == "-vettool") {
      for (ValueRun& run : program_named(setting)) runs.push_back(std::move(run));
    } else if (name == "-ldflags") {
      for (ValueRun& run : go_linker_flags(setting)) runs.push_back(std::move(run));
    } else if (name == "-gccgoflags") {
      for (ValueRun& run : go_compiler_flags(setting)) runs.push_back(std::move(run));
    }
  }
  return runs;
}

// GOENV has no reader and is marked as settings, because it names the file from which go takes
// further variables. GOROOT is read as a folder of programs, as go runs its compiler and linker
// from there. The CGO_ variables hold flags that go passes to the C, C++ and Fortran compilers and
// to the linker.
constexpr ValueUse kGoOwnEnvironment[] = {{"GOFLAGS", Use::Text, go_flags},
                                          {"GOROOT", Use::Text, program_folder},
                                          {"GOENV", Use::Settings},
                                          {"GCCGO", Use::Text, program_named},
                                          {"CGO_CFLAGS", Use::Text, compiler_flags},
                                          {"CGO_CPPFLAGS", Use::Text, compiler_flags},
                                          {"CGO_CXXFLAGS", Use::Text, compiler_flags},
                                          {"CGO_FFLAGS", Use::Text, compiler_flags},
                                          {"CGO_LDFLAGS", Use::Text, compiler_flags}};
// The compilers come from the table shared with cmake and meson, and git's variables are added
// because go runs git to fetch modules. go_setting searches this same table, so an entry added
// here counts for "go env -w" as well as for the environment.
constexpr auto kGoEnvironment = joined(kGoOwnEnvironment, kCompilerChoice, kGitRunEnvironment);
// go's file of settings (go env -w), on Linux and on macOS, and git's.
constexpr Names kGoOwnSettings[] = {"~/.config/go/env", "~/Library/Application Support/go/env"};
// go's own files are joined with git's for the same reason as the variables above: a fetch through
// git also depends on git's settings.
constexpr auto kGoSettings = joined(kGoOwnSettings, kGitRunSettings);

// "go env -w NAME=VALUE" writes a setting to go's file, which every later go
// command reads as if its environment held it: read as that variable.
std::vector<ValueRun> go_setting(const Word& operand) {
  // "go env GOPATH" prints a variable and has no "=", so it reports nothing. With "GOENV=/tmp/e"
  // the "=" is at 5 and the value is "/tmp/e".
  const std::size_t equals = operand.text.find('=');
  if (equals == std::string::npos) return {};
  const std::string_view name = std::string_view(operand.text).substr(0, equals);
  // The first entry whose name is exactly equal decides, and the loop ends there in one of three
  // ways. A variable that isn't in the table, such as GOPROXY, falls through to the empty result
  // at the end.
  for (const ValueUse& role : kGoEnvironment) {
    if (role.name != name) continue;
    const Word value = part_of(operand, equals + 1);
    // An entry with a reader is handled as its variable would be: "GOFLAGS=-toolexec=wrap" passes
    // "-toolexec=wrap" to go_flags. The reader has to be tried before the use is looked at,
    // because entries with a reader are marked as text too and would otherwise end in the empty
    // result on the next line.
    if (role.read != nullptr) return role.read(value);
    if (role.use == Use::Text) return {};
    // What is left is an entry without a reader whose use isn't plain text, as GOENV is: the value
    // itself is reported with that use, so "GOENV=/tmp/e" gives "/tmp/e" as a settings file.
    return {{role.use, value}};
  }
  return {};
}

// Options end at the first operand, as permutes isn't set. That matters for "go run": in "go run
// main.go -exec x" the words after main.go belong to the program being run, and reading "-exec"
// there would report a command that go never starts.
constexpr OptionGrammar kGoOptions = {.flag_names = kGoBuildFlags,
                                      .value_names = kGoValueFlags,
                                      .whole_long_names = true,
                                      .glued_one_dash_values = true};
// go vet's: the build flags, and its checkers' ("-printf=false",
// "-printf.funcs=Logf"), whose -c takes a value (go test's -c none).
constexpr Names kGoVetFlags[] = {
    "-n", "-x", "-a", "-race", "-msan", "-asan", "-v", "-work", "-linkshared", "-modcacherw",
    "-trimpath", "-buildvcs", "-V", "-all", "-asmdecl", "-assign", "-atomic", "-bool", "-bools",
    "-buildtag", "-buildtags", "-cgocall", "-composites", "-composites.whitelist",
    "-compositewhitelist", "-copylocks", "-errorsas", "-flags", "-framepointer", "-httpresponse",
    "-ifaceassert", "-json", "-loopclosure", "-lostcancel", "-methods", "-nilfunc", "-printf",
    "-rangeloops", "-shift", "-sigchanyzer", "-source", "-stdmethods", "-stringintconv",
    "-structtag", "-testinggoroutine", "-tests", "-unmarshal", "-unreachable", "-unsafeptr",
    "-unusedresult"};
// The longer names first, as in kGoValueFlags.
constexpr Names kGoVetValues[] = {
    "-vettool", "-toolexec", "-ldflags", "-gccgoflags", "-gcflags", "-asmflags", "-overlay",
    "-modfile", "-mod", "-buildmode", "-compiler", "-installsuffix", "-pkgdir", "-pgo", "-tags",
    "-printf.funcs", "-printfuncs", "-unusedfuncs", "-unusedresult.funcs",
    "-unusedresult.stringmethods", "-unusedstringmethods", "-p", "-C", "-c"};
// vet needs a grammar of its own because one name can't both take a value and stand alone: "-c" is
// a flag in kGoBuildFlags and a value option in kGoVetValues. The entry still uses kGoRoles, so
// "-vettool" and "-toolexec" are read as they are for the other subcommands.
constexpr OptionGrammar kGoVetOptions = {.flag_names = kGoVetFlags,
                                         .value_names = kGoVetValues,
                                         .whole_long_names = true,
                                         .glued_one_dash_values = true};

// For the subcommands that need nothing special. They share one wide set of options, so a flag is
// known here even where go itself would refuse it. That is enough for reading, as the table has to
// tell just which words are values and which are operands.
constexpr SubcommandGrammar go_subcommand(std::string_view name) {
  return {.name = name, .options = kGoOptions, .values = kGoRoles};
}
// go test takes its flags (and the test binary's it knows) after the
// packages too; the words after -args are the test binary's.
constexpr Names kGoTestEnding[] = {"-args"};
// Differs from kGoOptions in two settings. With permutes, "-exec" is found after the packages too,
// as in "go test ./... -exec wrap". With the ending option, reading stops at "-args": in "go test
// ./... -args -exec wrap" the last two words go to the test binary and name nothing that go runs.
constexpr OptionGrammar kGoTestOptions = {.flag_names = kGoBuildFlags,
                                          .value_names = kGoValueFlags,
                                          .whole_long_names = true,
                                          .permutes = true,
                                          .glued_one_dash_values = true,
                                          .ending_options = kGoTestEnding};
// Three entries are written out because they differ from the common form: test and vet have other
// options, and env has go_setting as the reader of its operands. "go env -w CC=clang" thus reaches
// go_setting with "CC=clang", while "-w" is a plain flag in kGoBuildFlags.
constexpr SubcommandGrammar kGoSubcommands[] = {
    go_subcommand("build"),
    go_subcommand("install"),
    go_subcommand("get"),
    go_subcommand("run"),
    SubcommandGrammar{.name = "test", .options = kGoTestOptions, .values = kGoRoles},
    SubcommandGrammar{.name = "vet", .options = kGoVetOptions, .values = kGoRoles},
    go_subcommand("list"),
    go_subcommand("mod"),
    go_subcommand("work"),
    go_subcommand("clean"),
    go_subcommand("doc"),
    go_subcommand("fmt"),
    go_subcommand("fix"),
    go_subcommand("generate"),
    go_subcommand("version"),
    go_subcommand("help"),
    SubcommandGrammar{
        .name = "env", .options = kGoOptions, .values = kGoRoles, .operand_reader = go_setting},
};

// Ties the tables to the programs. cmake and ctest have no subcommands and find the command they
// run through command_of, while meson and go hand this over to their subcommands. In cmake's entry
// "W" is a value letter, so "-Wno-dev" is "-W" with "no-dev". meson takes kCompilerChoice alone,
// without the CMAKE_* entry, and ninja has no environment table.
const std::array kBuildTools = {
    ProgramGrammar{.name = "cmake",
                   .options = {.value_letters = "W",
                               .optional_letters = "j",
                               .flag_names = kCmakeFlags,
                               .value_names = kCmakeValues,
                               .whole_long_names = true,
                               .permutes = true,
                               .glued_one_dash_values = true,
                               .ending_options = kCmakeEnding},
                   .values = kCmakeRoles,
                   .command_of = cmake_command,
                   .environment = kCmakeEnvironment},
    ProgramGrammar{.name = "ctest",
                   .options = {.flag_names = kCtestFlags,
                               .value_names = kCtestValues,
                               .whole_long_names = true,
                               .permutes = true,
                               .glued_one_dash_values = true,
                               .ending_options = kCtestEnding},
                   .values = kCtestRoles,
                   .command_of = ctest_test_command,
                   .environment = kCmakeEnvironment},
    ProgramGrammar{.name = "ninja",
                   .other_names = {},
                   // getopt_long: a long option shortened to a unique prefix.
                   .options = {.flag_letters = "nvh",
                               .value_letters = "dfjklCtw",
                               .flag_names = kNinjaFlags,
                               .ending_options = kNinjaEnding},
                   .values = kNinjaRoles},
    ProgramGrammar{.name = "meson",
                   .options = {.flag_letters = "hv", .flag_names = kMesonOwnFlags},
                   .subcommands = kMesonSubcommands,
                   .environment = kCompilerChoice,
                   .settings_files = kMesonSettings},
    ProgramGrammar{.name = "go",
                   .subcommands = kGoSubcommands,
                   .environment = kGoEnvironment,
                   .settings_files = kGoSettings},
};

}  // namespace

// The one function here outside the unnamed namespace, and so the way by which other code reaches
// these grammars. The span refers to the static array and copies nothing; it stays valid for the
// rest of the run, and its elements can't be changed through it.
std::span<const ProgramGrammar> build_tool_grammars() { return kBuildTools; }

}  // namespace vorandel_tools::policy::shell_line
