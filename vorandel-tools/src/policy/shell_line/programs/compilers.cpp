// Compilers, linkers and the programs that start a compiler for another:
// the options, variables and files through which they run a program of the
// caller's choosing (gcc's -wrapper and -B, a plugin, a linker by its name
// or path, a file of options, ccache's prefix command). GCC 12, clang 14,
// GNU binutils 2.40, lld 14, rustc 1.63, ccache 4.7, sccache 0.4, distcc 3.4
// and icecc 1.4 as Debian 12 ships them; clang 19, mold 2 and macOS's Apple
// clang, ld64 and xcrun shims take the same roads by the same names, or
// fewer. Their other options are many one-dash words: the grammars read
// every option as a flag but those listed, so that what a compiler builds
// (its files, and the project code a build runs) stays the project's.

#include <algorithm>
#include <array>

#include "policy/shell_line/program_grammar.h"
#include "policy/shell_line/programs/command_values.h"
#include "policy/shell_line/programs/compiler_options.h"
#include "policy/shell_line/programs/linker_options.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using Names = std::string_view;

// Whether a text names one of a compiler's roads to another program: an
// option that loads a plugin or runs a program, a file of options.
bool names_compiler_road(std::string_view text) {
  const std::string lowered = vorandel_platform::to_lower_ascii(text);
  for (const std::string_view road :
       {"wrapper",     "plugin",        "load",         "specs",
        "use-ld",      "fuse-ld",       "ld-path",      "-b",
        "@",           "-xclang",       "-mllvm",       "-xlinker",
        "-wl",         "-xassembler",   "-wa",          "-xpreprocessor",
        "-wp",         "compare-debug", "config",       "toolchain",
        "install-dir", "prefix",        "ccc-",         "sysroot",
        "-path",       "runtool",       "test-builder", "linker",
        "backend"}) {
    if (lowered.find(road) != std::string::npos) return true;
  }
  return false;
}

// Options a compiler takes to give another compiler run (-fcompare-debug,
// GCC_COMPARE_DEBUG): read only where they name none of its roads.
std::vector<ValueRun> compiler_options_text(const Word& value) {
  if (!is_literal(value) || names_compiler_road(value.text)) return unreadable_value(value);
  return {};
}

// gcc's -wrapper: the command, its words joined by commas, that each of its
// programs (cc1, as, collect2) runs under.
std::vector<ValueRun> wrapper_command(const Word& value) {
  return joined_command(value, ',', false);
}

// What gcc hands its assembler, preprocessor or linker ("-Wl,-z,now",
// "-Xlinker -plugin"), and clang its own compiler ("-Xclang -load"): a
// plugin or a file of options among them is not read.
std::vector<ValueRun> handed_options(const Word& value) {
  if (!is_literal(value)) return unreadable_value(value);
  for (const std::string& part : split_text(value.text, ',')) {
    const std::string lowered = vorandel_platform::to_lower_ascii(part);
    if (part.starts_with('@') || lowered.find("plugin") != std::string::npos ||
        lowered.starts_with("-load") || lowered.starts_with("--load") ||
        lowered.starts_with("-lto_library") || lowered.find("backend") != std::string::npos) {
      return unreadable_value(value);
    }
  }
  return {};
}

// -fuse-ld=NAME runs "ld.NAME" from gcc's programs' folders and PATH (a
// path, to clang, the program itself). The system's own linkers by their
// names are the system's; another name or a path is the line's.
std::vector<ValueRun> linker_named(const Word& value) {
  if (!is_literal(value)) return unreadable_value(value);
  for (const std::string_view known : {"bfd", "gold", "lld", "mold", "ld", "ld64", "lld-link"}) {
    if (value.text == known) return {};
  }
  if (value.text.find('/') != std::string::npos) return program_named(value);
  return program_named(literal_word("ld." + value.text));
}

// A compiler's file of options ("@FILE"); an operand otherwise.
std::vector<ValueRun> options_file(const Word& operand) {
  if (!operand.text.starts_with('@')) return {};
  return {{Use::Settings, part_of(operand, 1)}};
}

// rustc's "-C KEY=VALUE" (codegen options): the linker it runs, the
// arguments it hands that linker (a compiler, by default cc), and LLVM's
// options.
std::vector<ValueRun> codegen_option(const Word& value) {
  if (!is_literal(value)) return unreadable_value(value);
  const std::string& text = value.text;
  const std::size_t equals = text.find('=');
  const std::string key = vorandel_platform::to_lower_ascii(text.substr(0, equals));
  const Word setting = part_of(value, equals == std::string::npos ? text.size() : equals + 1);
  if (key == "linker") return program_named(setting);
  if (key == "link-arg" || key == "link-args" || key == "pre-link-arg" || key == "pre-link-args") {
    return compiler_flags(setting);
  }
  if (key == "llvm-args" || key == "passes") return handed_options(setting);
  return {};
}

// rustc's and rustdoc's "-Z ..." (unstable options): a code generator, a
// plugin or a program for the tests it runs is not read.
std::vector<ValueRun> unstable_option(const Word& value) {
  if (!is_literal(value) || names_compiler_road(value.text)) return unreadable_value(value);
  return {};
}

// rustc's "--extern NAME=PATH": a crate whose procedural macros it loads.
std::vector<ValueRun> extern_crate(const Word& value) {
  const std::size_t equals = value.text.find('=');
  if (equals == std::string::npos) return {};
  return {{Use::Settings, part_of(value, equals + 1)}};
}

// ccache's "-o KEY=VALUE" (--set-config): a setting its later runs read
// (prefix_command, compiler, compiler_check and path run programs).
std::vector<ValueRun> ccache_setting(const Word& value);

// ccache's compiler_check: a way to tell the compiler apart, or a command
// whose output does ("%compiler% -v").
std::vector<ValueRun> compiler_check(const Word& value) {
  if (!is_literal(value)) return unreadable_value(value);
  const std::string& text = value.text;
  if (text == "none" || text == "mtime" || text == "content" || text.starts_with("string:")) {
    return {};
  }
  return command_line(value);
}

std::vector<ValueRun> ccache_setting(const Word& value) {
  if (!is_literal(value)) return unreadable_value(value);
  const std::size_t equals = value.text.find('=');
  if (equals == std::string::npos) return {};
  const std::string key = value.text.substr(0, equals);
  const Word setting = part_of(value, equals + 1);
  if (key == "prefix_command" || key == "prefix_command_cpp") return command_line(setting);
  if (key == "compiler") return program_named(setting);
  if (key == "compiler_check") return compiler_check(setting);
  if (key == "path") return program_folders(setting);
  return {};
}

// ccache's folder, where its ccache.conf is.
std::vector<ValueRun> ccache_folder(const Word& value) {
  if (!is_literal(value)) return unreadable_value(value);
  return {{Use::Settings, literal_word(value.text + "/ccache.conf")}};
}

// make's options in MAKEFLAGS, which gcc's LTO passes hand the make they
// start: the counts and quiet flags that read no file and run nothing.
std::vector<ValueRun> make_flags(const Word& value) {
  if (!is_literal(value)) return unreadable_value(value);
  const auto split = split_command_words(value.text);
  if (!split) return unreadable_value(value);
  for (const std::string& word : *split) {
    const std::string_view text = word;
    const bool long_flag = text.starts_with("--jobs") || text.starts_with("--jobserver") ||
                           text.starts_with("--output-sync") ||
                           text.starts_with("--load-average") || text == "--keep-going" ||
                           text == "--silent" || text == "--quiet" ||
                           text == "--no-print-directory" || text == "--print-directory";
    const bool letters = !text.starts_with("--") &&
                         text.find_first_not_of("-jklsinqrRSwO0123456789.") == std::string::npos;
    if (!long_flag && !letters) return unreadable_value(value);
  }
  return {};
}

// The variables of a compiler run through ccache, distcc or icecc under
// the compiler's own name (their folders of links first along PATH): the
// commands they put before the compiler, the compiler they run, their
// settings.
constexpr ValueUse kCcacheEnvironment[] = {{"CCACHE_PREFIX", Use::Text, command_line},
                                           {"CCACHE_PREFIX_CPP", Use::Text, command_line},
                                           {"CCACHE_COMPILER", Use::Text, program_named},
                                           {"CCACHE_CC", Use::Text, program_named},
                                           {"CCACHE_PATH", Use::Text, program_folders},
                                           {"CCACHE_COMPILERCHECK", Use::Text, compiler_check},
                                           {"CCACHE_CONFIGPATH", Use::Settings},
                                           {"CCACHE_DIR", Use::Text, ccache_folder},
                                           {"DISTCC_SSH", Use::Text, command_line},
                                           {"ICECC_CC", Use::Text, program_named},
                                           {"ICECC_CXX", Use::Text, program_named}};

// Files of ccache's settings, where its prefix command and compiler are.
constexpr Names kCcacheSettings[] = {"~/.config/ccache/ccache.conf", "~/.ccache/ccache.conf"};

// The options of gcc's and clang's through which they run what the line
// chooses, by their names in compiler_options.cpp: a value glued to a name
// that ends in "=" or "," goes with that name ("-fplugin=", "-Wl,"); one
// after "--name=" with "--name".
constexpr ValueUse kCompilerRoles[] = {
    {"-wrapper", Use::Text, wrapper_command},
    // The folders cc1, as, collect2 and ld come from.
    {"-B", Use::Programs},
    {"--prefix", Use::Programs},
    {"-specs", Use::Settings},
    {"-specs=", Use::Settings},
    {"--specs", Use::Settings},
    {"--specs=", Use::Settings},
    {"--config", Use::Settings},
    {"--config-system-dir=", Use::Programs},
    {"--config-user-dir=", Use::Programs},
    // Plugins, and a driver that reads the words after it as another's.
    {"-fplugin=", Use::Unreadable},
    {"--plugin=", Use::Unreadable},
    {"-fpass-plugin=", Use::Unreadable},
    {"--hipspv-pass-plugin=", Use::Unreadable},
    {"--driver-mode=", Use::Unreadable},
    {"-Xopenmp-target=", Use::Unreadable},
    // The linker, and the programs the driver runs by a name or path.
    {"-fuse-ld=", Use::Text, linker_named},
    {"--use-ld=", Use::Text, linker_named},
    {"--ld-path=", Use::Text, program_named},
    {"-fuse-lipo=", Use::Text, program_named},
    {"-ccc-gcc-name", Use::Text, program_named},
    {"--ptxas-path=", Use::Text, program_named},
    {"--amdgpu-arch-tool=", Use::Text, program_named},
    {"--nvptx-arch-tool=", Use::Text, program_named},
    // More compiler options: the second compile of -fcompare-debug, the
    // offload compilers'.
    {"-fcompare-debug=", Use::Text, compiler_options_text},
    {"--compare-debug", Use::Text, compiler_options_text},
    {"-foffload=", Use::Text, compiler_options_text},
    {"--offload=", Use::Text, compiler_options_text},
    {"-foffload-options=", Use::Text, compiler_options_text},
    {"--offload-options=", Use::Text, compiler_options_text},
    // What it hands its linker, assembler, preprocessor or front end.
    {"-Xlinker", Use::Text, handed_options},
    {"--for-linker", Use::Text, handed_options},
    {"-Xassembler", Use::Text, handed_options},
    {"--for-assembler", Use::Text, handed_options},
    {"-Xpreprocessor", Use::Text, handed_options},
    {"-Xclang", Use::Text, handed_options},
    {"-Xanalyzer", Use::Text, handed_options},
    {"-Xopenmp-target", Use::Text, handed_options},
    {"-Xoffload-linker", Use::Text, handed_options},
    {"-Xarch_device", Use::Text, handed_options},
    {"-Xarch_host", Use::Text, handed_options},
    {"-Xcuda-fatbinary", Use::Text, handed_options},
    {"-Xcuda-ptxas", Use::Text, handed_options},
    {"-mllvm", Use::Text, handed_options},
    {"-Wl,", Use::Text, handed_options},
    {"-Wa,", Use::Text, handed_options},
    {"-Wp,", Use::Text, handed_options},
    {"--warn-l,", Use::Text, handed_options},
    {"--warn-a,", Use::Text, handed_options},
    {"--warn-p,", Use::Text, handed_options},
    // The folders its toolchain, and so its programs, come from.
    {"--gcc-toolchain=", Use::Text, program_folder},
    {"--gcc-install-dir=", Use::Text, program_folder},
    {"-ccc-install-dir", Use::Text, program_folder},
    {"--sysroot", Use::Text, program_folder},
    {"-isysroot", Use::Text, program_folder},
    {"--cuda-path=", Use::Text, program_folder},
    {"--rocm-path=", Use::Text, program_folder},
    {"--hip-path=", Use::Text, program_folder}};
constexpr ValueUse kCompilerOwnEnvironment[] = {
    // The folders gcc (and clang) look for cc1, as, collect2 and ld in.
    {"COMPILER_PATH", Use::Text, program_folders},
    {"GCC_EXEC_PREFIX", Use::Programs},
    {"GCC_COMPARE_DEBUG", Use::Text, compiler_options_text},
    // gcc's LTO passes run make by this name, which reads these.
    {"MAKE", Use::Text, command_line},
    {"MAKEFLAGS", Use::Text, make_flags},
    {"GNUMAKEFLAGS", Use::Text, make_flags},
    {"MFLAGS", Use::Text, make_flags},
    {"MAKEFILES", Use::Unreadable},
    // What gcc's driver tells collect2 and the LTO wrapper.
    {"COLLECT_*", Use::Unreadable},
    // clang's edits of its own options.
    {"CCC_OVERRIDE_OPTIONS", Use::Unreadable},
    // macOS's compilers are xcrun's shims: the developer folder's
    // toolchain runs.
    {"DEVELOPER_DIR", Use::Text, program_folder}};
constexpr auto kCompilerEnvironment = joined(kCompilerOwnEnvironment, kCcacheEnvironment);
constexpr Names kCompilerNames[] = {"g++",   "cc",      "c++",      "cpp",      "c89",
                                    "c99",   "c89-gcc", "c99-gcc",  "gfortran", "gccgo",
                                    "clang", "clang++", "clang-cpp"};

// A value of a linker's option, which its table says takes one: where the
// table's word for it may be an option the linker reads itself (a long
// option shortened, "-sh" for --shared, read as -s -h), a value that is an
// option word is not read as text.
std::vector<ValueRun> linker_value(const Word& value) {
  if (is_option_word(value)) return unreadable_value(value);
  return {};
}

// The linkers: GNU ld (and macOS's ld64, both "ld"), gold, lld and mold,
// whose plugins and LTO library load code, and whose options hand LLVM its
// own. GNU ld and lld run a script of the line's on an undefined symbol;
// mold's -run starts a command with mold as its linker.
constexpr ValueUse kLdRoles[] = {{"-plugin", Use::Unreadable},
                                 {"--plugin", Use::Unreadable},
                                 {"-error-handling-script", Use::Program},
                                 {"--error-handling-script", Use::Program},
                                 {"-lto_library", Use::Unreadable},
                                 {"-dtrace", Use::Program},
                                 {"-mllvm", Use::Text, handed_options},
                                 {"*", Use::Text, linker_value}};
constexpr ValueUse kGoldRoles[] = {{"-plugin", Use::Unreadable},
                                   {"--plugin", Use::Unreadable},
                                   {"*", Use::Text, linker_value}};
constexpr ValueUse kLldRoles[] = {{"-mllvm", Use::Text, handed_options},
                                  {"--mllvm", Use::Text, handed_options},
                                  {"-plugin-opt", Use::Text, handed_options},
                                  {"--plugin-opt", Use::Text, handed_options},
                                  {"-load-pass-plugin", Use::Unreadable},
                                  {"--load-pass-plugin", Use::Unreadable},
                                  {"-error-handling-script", Use::Program},
                                  {"--error-handling-script", Use::Program},
                                  {"*", Use::Text, linker_value}};
constexpr ValueUse kMoldRoles[] = {{"-plugin", Use::Unreadable},
                                   {"--plugin", Use::Unreadable},
                                   {"*", Use::Text, linker_value}};
constexpr Names kLdNames[] = {"ld.bfd", "ld64"};
constexpr Names kGoldNames[] = {"ld.gold"};
constexpr Names kLldNames[] = {"ld.lld", "ld64.lld", "wasm-ld"};
constexpr Names kMoldNames[] = {"ld.mold"};

// mold -run CMD ARGS: CMD runs with mold as its linker.
std::optional<std::vector<Word>> mold_command(std::span<const Word> words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!is_literal(words[i])) continue;
    if (words[i].text == "-run" || words[i].text == "--run") {
      return std::vector<Word>(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    }
  }
  return std::vector<Word>{};
}

// The archivers and symbol tools of binutils, which load a plugin for LTO
// objects (gcc-ar, gcc-nm and gcc-ranlib add gcc's).
constexpr ValueUse kBinutilsRoles[] = {{"--plugin", Use::Unreadable}};
constexpr Names kArFlags[] = {"--thin", "--help", "--version"};
constexpr Names kArValues[] = {"--plugin", "--target", "--output", "--record-libdeps"};
constexpr Names kArNames[] = {"gcc-ar"};
constexpr Names kNmFlags[] = {"--debug-syms",     "--defined-only",     "--demangle",
                              "--dynamic",        "--extern-only",      "--help",
                              "--just-symbols",   "--line-numbers",     "--no-demangle",
                              "--no-recurse-limit", "--no-sort",        "--no-weak",
                              "--numeric-sort",   "--portability",      "--print-armap",
                              "--print-file-name", "--print-size",      "--quiet",
                              "--recurse-limit",  "--reverse-sort",     "--size-sort",
                              "--special-syms",   "--synthetic",        "--undefined-only",
                              "--version",        "--with-symbol-versions",
                              // macOS's (LLVM's).
                              "-defined-only",    "-print-file-name",   "-undefined-only"};
constexpr Names kNmValues[] = {"--format", "--ifunc-chars", "--plugin", "--radix",
                               "--target", "--unicode",     "-arch"};
constexpr Names kNmNames[] = {"gcc-nm"};
constexpr Names kRanlibFlags[] = {"--help", "--version", "-no_warning_for_no_symbols", "-static"};
constexpr Names kRanlibValues[] = {"--plugin"};
constexpr Names kRanlibNames[] = {"gcc-ranlib"};
// binutils' other tools, and LLVM's, which run nothing of the line's: their
// options are read as flags.
constexpr Names kObjectToolNames[] = {"objcopy", "strip",       "llvm-ar", "llvm-ranlib",
                                      "llvm-nm", "llvm-objcopy"};

// A toolchain rustup runs by its name ("nightly", "1.79-x86_64-unknown-
// linux-gnu"), or from the folder a path names.
std::vector<ValueRun> rustup_toolchain(const Word& value) {
  if (!is_literal(value)) return unreadable_value(value);
  if (value.text.find('/') == std::string::npos) return {};
  return program_folder(value);
}

// rustc and rustdoc: their linker and its arguments, LLVM's options, the
// unstable options that load a code generator, the crates whose macros they
// load, and rustdoc's programs for the tests it runs. rustup's proxies start
// them from the toolchain a variable or a rust-toolchain file names.
constexpr Names kRustcFlags[] = {"--help", "--test", "--verbose", "--version"};
constexpr Names kRustcValues[] = {
    "--allow",        "--cap-lints",  "--cfg",          "--check-cfg",   "--codegen",
    "--color",        "--crate-name", "--crate-type",   "--deny",        "--diagnostic-width",
    "--edition",      "--emit",       "--env-set",      "--error-format", "--explain",
    "--extern",       "--forbid",     "--force-warn",   "--json",        "--out-dir",
    "--print",        "--remap-path-prefix", "--sysroot", "--target",    "--warn"};
constexpr ValueUse kRustcRoles[] = {{"C", Use::Text, codegen_option},
                                    {"--codegen", Use::Text, codegen_option},
                                    {"Z", Use::Text, unstable_option},
                                    {"--extern", Use::Text, extern_crate},
                                    {"--sysroot", Use::Text, program_folder}};
constexpr Names kRustdocFlags[] = {"--check",
                                   "--disable-minification",
                                   "--disable-per-crate-search",
                                   "--display-doctest-warnings",
                                   "--document-hidden-items",
                                   "--document-private-items",
                                   "--enable-index-page",
                                   "--enable-per-target-ignores",
                                   "--extern-html-root-takes-precedence",
                                   "--generate-link-to-definition",
                                   "--generate-redirect-map",
                                   "--help",
                                   "--markdown-no-toc",
                                   "--no-defaults",
                                   "--no-run",
                                   "--nocapture",
                                   "--scrape-tests",
                                   "--show-coverage",
                                   "--show-type-layout",
                                   "--sort-modules-by-appearance",
                                   "--test",
                                   "--verbose",
                                   "--version"};
constexpr Names kRustdocValues[] = {"--allow",
                                    "--cap-lints",
                                    "--cfg",
                                    "--check-cfg",
                                    "--check-theme",
                                    "--codegen",
                                    "--color",
                                    "--crate-name",
                                    "--crate-type",
                                    "--crate-version",
                                    "--default-setting",
                                    "--default-theme",
                                    "--deny",
                                    "--edition",
                                    "--emit",
                                    "--error-format",
                                    "--extend-css",
                                    "--extern",
                                    "--extern-html-root-url",
                                    "--forbid",
                                    "--force-warn",
                                    "--html-after-content",
                                    "--html-before-content",
                                    "--html-in-header",
                                    "--index-page",
                                    "--input-format",
                                    "--json",
                                    "--library-path",
                                    "--markdown-after-content",
                                    "--markdown-before-content",
                                    "--markdown-css",
                                    "--markdown-playground-url",
                                    "--out-dir",
                                    "--output",
                                    "--output-format",
                                    "--passes",
                                    "--persist-doctests",
                                    "--playground-url",
                                    "--plugin-path",
                                    "--plugins",
                                    "--resource-suffix",
                                    "--runtool",
                                    "--runtool-arg",
                                    "--scrape-examples-output-path",
                                    "--scrape-examples-target-crate",
                                    "--static-root-path",
                                    "--sysroot",
                                    "--target",
                                    "--test-args",
                                    "--test-builder",
                                    "--test-run-directory",
                                    "--theme",
                                    "--warn",
                                    "--with-examples"};
// The program its doctests run under, given the test and --runtool-arg's
// words; the compiler it builds them with.
constexpr ValueUse kRustdocRoles[] = {{"C", Use::Text, codegen_option},
                                      {"--codegen", Use::Text, codegen_option},
                                      {"Z", Use::Text, unstable_option},
                                      {"--extern", Use::Text, extern_crate},
                                      {"--sysroot", Use::Text, program_folder},
                                      {"--runtool", Use::Program},
                                      {"--test-builder", Use::Program}};
constexpr ValueUse kRustupEnvironment[] = {{"RUSTUP_TOOLCHAIN", Use::Text, rustup_toolchain},
                                           {"RUSTUP_HOME", Use::Text, program_folder}};
constexpr Names kRustupSettings[] = {"rust-toolchain.toml", "rust-toolchain"};
constexpr Names kRustcNames[] = {"clippy-driver"};

// ccache, sccache, distcc and icecc: their own options, or a compiler and
// its words, which they run.
std::optional<std::vector<Word>> compiler_after(std::span<const Word> words) {
  if (words.empty() || is_option_word(words.front())) return std::vector<Word>{};
  return std::vector<Word>(words.begin(), words.end());
}

// distcc and icecc given options first, but their own, run cc with them.
constexpr Names kDistccFlags[] = {"--help", "--version", "--show-hosts", "--show-principal",
                                  "--scan-includes", "-j"};
constexpr Names kIceccFlags[] = {"--help", "--version", "--build-native"};

std::optional<std::vector<Word>> cc_unless_own(std::span<const Word> words,
                                               std::span<const std::string_view> own) {
  if (words.empty()) return std::vector<Word>{};
  if (is_literal(words.front()) &&
      std::find(own.begin(), own.end(), words.front().text) != own.end()) {
    return std::vector<Word>{};
  }
  std::vector<Word> command;
  if (is_option_word(words.front())) command.push_back(literal_word("cc"));
  command.insert(command.end(), words.begin(), words.end());
  return command;
}

std::optional<std::vector<Word>> distcc_compiler(std::span<const Word> words) {
  return cc_unless_own(words, kDistccFlags);
}

std::optional<std::vector<Word>> icecc_compiler(std::span<const Word> words) {
  return cc_unless_own(words, kIceccFlags);
}

constexpr Names kCcacheFlags[] = {"--cleanup",     "--clear",          "--show-compression",
                                  "--show-config", "--show-log-stats", "--show-stats",
                                  "--verbose",     "--zero-stats",     "--help",
                                  "--version",     "--print-stats",    "--print-version",
                                  "--print-log-stats"};
constexpr Names kCcacheValues[] = {
    "--config-path", "--dir",           "--evict-namespace", "--evict-older-than",
    "--max-files",   "--max-size",      "--recompress",      "--recompress-threads",
    "--set-config",  "--get-config",    "--trim-dir",        "--trim-max-size",
    "--trim-method", "--checksum-file", "--extract-result",  "--hash-file",
    "--inspect",     "--format"};
constexpr ValueUse kCcacheRoles[] = {{"o", Use::Text, ccache_setting},
                                     {"--set-config", Use::Text, ccache_setting}};

constexpr Names kSccacheFlags[] = {"--start-server",   "--stop-server", "--show-stats",
                                   "--show-adv-stats", "--zero-stats",  "--dist-auth",
                                   "--dist-status",    "--help",        "--version"};
constexpr Names kSccacheValues[] = {"--package-toolchain", "--stats-format"};
constexpr ValueUse kSccacheEnvironment[] = {{"SCCACHE_CONF", Use::Settings}};

const std::array kCompilers = {
    ProgramGrammar{.name = "gcc",
                   .other_names = kCompilerNames,
                   .options = {.flag_names = compiler_flag_names(),
                               .value_names = compiler_value_names(),
                               .whole_long_names = true,
                               .permutes = true,
                               .glued_one_dash_values = true,
                               .glued_names = compiler_glued_names(),
                               .sorted_names = true},
                   .values = kCompilerRoles,
                   .operand_reader = options_file,
                   .environment = kCompilerEnvironment,
                   .settings_files = kCcacheSettings,
                   .versioned_names = true},
    ProgramGrammar{.name = "ld",
                   .other_names = kLdNames,
                   .options = {.flag_letters = "dEgMnNOqrisStvVxXwZ()",
                               .value_letters = "aAbcefFGhIlLmoRTuyYzPU",
                               .flag_names = ld_names().flags,
                               .value_names = ld_names().values,
                               .permutes = true,
                               .glued_one_dash_values = true,
                               .sorted_names = true},
                   .values = kLdRoles,
                   .operand_reader = options_file,
                   .versioned_names = true},
    ProgramGrammar{.name = "gold",
                   .other_names = kGoldNames,
                   .options = {.flag_letters = "vVdEgGiMnNpqrsStxX()",
                               .value_letters = "befFhIlLmoORTuzyY",
                               .flag_names = gold_names().flags,
                               .value_names = gold_names().values,
                               .whole_long_names = true,
                               .permutes = true,
                               .glued_one_dash_values = true,
                               .sorted_names = true},
                   .values = kGoldRoles,
                   .operand_reader = options_file,
                   .versioned_names = true},
    ProgramGrammar{.name = "lld",
                   .other_names = kLldNames,
                   .options = {.flag_letters = "dEMNnqrSstVvXx()",
                               .value_letters = "beFfhLlmOoRTuyz",
                               .flag_names = lld_names().flags,
                               .value_names = lld_names().values,
                               .whole_long_names = true,
                               .permutes = true,
                               .glued_one_dash_values = true,
                               .sorted_names = true},
                   .values = kLldRoles,
                   .operand_reader = options_file,
                   .versioned_names = true},
    ProgramGrammar{.name = "mold",
                   .other_names = kMoldNames,
                   .options = {.flag_letters = "vVEMNSXqrs()",
                               .value_letters = "CFILOTefhlmouz",
                               .flag_names = mold_names().flags,
                               .value_names = mold_names().values,
                               .whole_long_names = true,
                               .permutes = true,
                               .glued_one_dash_values = true,
                               .sorted_names = true},
                   .values = kMoldRoles,
                   .operand_reader = options_file,
                   .command_of = mold_command,
                   .versioned_names = true},
    // Its first word, without a dash, is letters ("ar rcs libx.a x.o").
    ProgramGrammar{.name = "ar",
                   .other_names = kArNames,
                   .options = {.flag_letters = "dmpqrstxabcDfiMNoOPSTuUvVhL",
                               .value_letters = "l",
                               .flag_names = kArFlags,
                               .value_names = kArValues,
                               .permutes = true,
                               .bundled_first_word = true},
                   .values = kBinutilsRoles,
                   .operand_reader = options_file,
                   .versioned_names = true},
    ProgramGrammar{.name = "nm",
                   .other_names = kNmNames,
                   .options = {.flag_letters = "aABDegjlnopPrSsuUWXhVmx",
                               .value_letters = "ft",
                               .optional_letters = "C",
                               .flag_names = kNmFlags,
                               .value_names = kNmValues,
                               .permutes = true},
                   .values = kBinutilsRoles,
                   .operand_reader = options_file,
                   .versioned_names = true},
    ProgramGrammar{.name = "ranlib",
                   .other_names = kRanlibNames,
                   .options = {.flag_letters = "DUthvacsq",
                               .flag_names = kRanlibFlags,
                               .value_names = kRanlibValues,
                               .permutes = true},
                   .values = kBinutilsRoles,
                   .operand_reader = options_file,
                   .versioned_names = true},
    ProgramGrammar{.name = "objdump",
                   .other_names = kObjectToolNames,
                   .options = {.permutes = true, .lenient = true},
                   .versioned_names = true},
    // getopts: letters group, long names only whole.
    ProgramGrammar{.name = "rustc",
                   .other_names = kRustcNames,
                   .options = {.flag_letters = "hgOVv",
                               .value_letters = "LloAWDFCZ",
                               .flag_names = kRustcFlags,
                               .value_names = kRustcValues,
                               .whole_long_names = true,
                               .permutes = true},
                   .values = kRustcRoles,
                   .operand_reader = options_file,
                   .environment = kRustupEnvironment,
                   .settings_files = kRustupSettings},
    ProgramGrammar{.name = "rustdoc",
                   .options = {.flag_letters = "hVv",
                               .value_letters = "woLCeZAWDFr",
                               .flag_names = kRustdocFlags,
                               .value_names = kRustdocValues,
                               .whole_long_names = true,
                               .permutes = true},
                   .values = kRustdocRoles,
                   .operand_reader = options_file,
                   .environment = kRustupEnvironment,
                   .settings_files = kRustupSettings},
    ProgramGrammar{.name = "ccache",
                   .options = {.flag_letters = "cCxpsvzhV",
                               .value_letters = "dFMXok",
                               .flag_names = kCcacheFlags,
                               .value_names = kCcacheValues},
                   .values = kCcacheRoles,
                   .command_of = compiler_after,
                   .environment = kCcacheEnvironment,
                   .settings_files = kCcacheSettings},
    ProgramGrammar{.name = "sccache",
                   .options = {.flag_letters = "szhV",
                               .flag_names = kSccacheFlags,
                               .value_names = kSccacheValues,
                               .whole_long_names = true},
                   .command_of = compiler_after,
                   .environment = kSccacheEnvironment},
    // Options not their own are the compiler's, read with its grammar as the
    // command they run.
    ProgramGrammar{
        .name = "distcc",
        .options = {.flag_names = kDistccFlags, .whole_long_names = true, .lenient = true},
        .command_of = distcc_compiler},
    ProgramGrammar{
        .name = "icecc",
        .options = {.flag_names = kIceccFlags, .whole_long_names = true, .lenient = true},
        .command_of = icecc_compiler},
};

}  // namespace

std::span<const ProgramGrammar> compiler_grammars() { return kCompilers; }

}  // namespace vorandel_tools::policy::shell_line
