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

#include <array>

#include "policy/shell_line/program_grammar.h"
#include "policy/shell_line/programs/command_values.h"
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

// gcc's and clang's options that take a value, one-dash words and "--"
// long ones, the forms that glue the value first ("-fplugin-arg-" before
// "-fplugin"). Every other option is read as a flag: gcc spells a value
// glued to its option or after "=", and those taking the next word
// (-o, -I, -x, -MF, -include) are read as flags followed by an operand,
// which is text to them all the same.
constexpr Names kCompilerValues[] = {"-wrapper",
                                     "-B",
                                     "--prefix",
                                     "-specs",
                                     "--specs",
                                     "-fplugin-arg-",
                                     "-fplugin",
                                     "--plugin-arg-",
                                     "--plugin",
                                     "-fpass-plugin",
                                     "-load",
                                     "-plugin",
                                     "-add-plugin",
                                     "-fuse-ld",
                                     "--use-ld",
                                     "--ld-path",
                                     "-fuse-lipo",
                                     "-fcompare-debug",
                                     "--compare-debug",
                                     "-Xlinker",
                                     "--for-linker",
                                     "-Xassembler",
                                     "--for-assembler",
                                     "-Xpreprocessor",
                                     "-Xclang",
                                     "-Xanalyzer",
                                     "-Xopenmp-target",
                                     "-Xoffload-linker",
                                     "-mllvm",
                                     "-Wl,",
                                     "-Wa,",
                                     "-Wp,",
                                     "--config",
                                     "--config-system-dir",
                                     "--config-user-dir",
                                     "--gcc-toolchain",
                                     "--gcc-install-dir",
                                     "-ccc-install-dir",
                                     "-ccc-gcc-name",
                                     "--sysroot",
                                     "-isysroot",
                                     "--cuda-path",
                                     "--ptxas-path",
                                     "--rocm-path",
                                     "--hip-path"};
constexpr ValueUse kCompilerRoles[] = {{"-wrapper", Use::Text, wrapper_command},
                                       {"-B", Use::Programs},
                                       {"--prefix", Use::Programs},
                                       {"-specs", Use::Settings},
                                       {"--specs", Use::Settings},
                                       {"-fplugin", Use::Unreadable},
                                       {"--plugin", Use::Unreadable},
                                       {"-fpass-plugin", Use::Unreadable},
                                       {"-load", Use::Unreadable},
                                       {"-plugin", Use::Unreadable},
                                       {"-add-plugin", Use::Unreadable},
                                       {"-fuse-ld", Use::Text, linker_named},
                                       {"--use-ld", Use::Text, linker_named},
                                       {"--ld-path", Use::Text, program_named},
                                       {"-fuse-lipo", Use::Text, program_named},
                                       {"-fcompare-debug", Use::Text, compiler_options_text},
                                       {"--compare-debug", Use::Text, compiler_options_text},
                                       {"-Xlinker", Use::Text, handed_options},
                                       {"--for-linker", Use::Text, handed_options},
                                       {"-Xassembler", Use::Text, handed_options},
                                       {"--for-assembler", Use::Text, handed_options},
                                       {"-Xpreprocessor", Use::Text, handed_options},
                                       {"-Xclang", Use::Text, handed_options},
                                       {"-Xanalyzer", Use::Text, handed_options},
                                       {"-Xopenmp-target", Use::Text, handed_options},
                                       {"-Xoffload-linker", Use::Text, handed_options},
                                       {"-mllvm", Use::Text, handed_options},
                                       {"-Wl,", Use::Text, handed_options},
                                       {"-Wa,", Use::Text, handed_options},
                                       {"-Wp,", Use::Text, handed_options},
                                       {"--config", Use::Settings},
                                       {"--config-system-dir", Use::Programs},
                                       {"--config-user-dir", Use::Programs},
                                       {"--gcc-toolchain", Use::Text, program_folder},
                                       {"--gcc-install-dir", Use::Text, program_folder},
                                       {"-ccc-install-dir", Use::Text, program_folder},
                                       {"-ccc-gcc-name", Use::Text, program_named},
                                       {"--sysroot", Use::Text, program_folder},
                                       {"-isysroot", Use::Text, program_folder},
                                       {"--cuda-path", Use::Text, program_folder},
                                       {"--ptxas-path", Use::Text, program_named},
                                       {"--rocm-path", Use::Text, program_folder},
                                       {"--hip-path", Use::Text, program_folder}};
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

// The linkers: ld.bfd, gold, lld, mold and macOS's ld64, whose plugins and
// LTO library load code; mold's -run starts a command with mold as its
// linker.
constexpr Names kLinkerValues[] = {"-plugin",      "--plugin", "--load-pass-plugin",
                                   "-lto_library", "-run",     "--run"};
constexpr ValueUse kLinkerRoles[] = {{"-plugin", Use::Unreadable},
                                     {"--plugin", Use::Unreadable},
                                     {"--load-pass-plugin", Use::Unreadable},
                                     {"-lto_library", Use::Unreadable},
                                     {"-run", Use::Unreadable},
                                     {"--run", Use::Unreadable}};
constexpr Names kLinkerNames[] = {"ld.bfd",   "ld.gold", "gold", "ld.lld",  "lld",
                                  "ld64.lld", "ld64",    "mold", "ld.mold", "wasm-ld"};

// The archivers and object tools of binutils, which load a plugin for LTO
// objects.
constexpr Names kBinutilsValues[] = {"--plugin"};
constexpr ValueUse kBinutilsRoles[] = {{"--plugin", Use::Unreadable}};
constexpr Names kBinutilsNames[] = {"ranlib",  "nm",          "objcopy", "objdump",
                                    "strip",   "gcc-ar",      "gcc-nm",  "gcc-ranlib",
                                    "llvm-ar", "llvm-ranlib", "llvm-nm", "llvm-objcopy"};

// A toolchain rustup runs by its name ("nightly", "1.79-x86_64-unknown-
// linux-gnu"), or from the folder a path names.
std::vector<ValueRun> rustup_toolchain(const Word& value) {
  if (!is_literal(value)) return unreadable_value(value);
  if (value.text.find('/') == std::string::npos) return {};
  return program_folder(value);
}

// rustc and rustdoc: their linker and its arguments, LLVM's options, the
// unstable options that load a code generator or run the tests' programs,
// and the crates whose macros they load. rustup's proxies start them from
// the toolchain a variable or a rust-toolchain file names.
constexpr Names kRustcValues[] = {
    "-C",       "--codegen", "-Z", "--extern", "--runtool", "--test-runtool", "--test-builder",
    "--sysroot"};
constexpr ValueUse kRustcRoles[] = {{"-C", Use::Text, codegen_option},
                                    {"--codegen", Use::Text, codegen_option},
                                    {"-Z", Use::Text, unstable_option},
                                    {"--extern", Use::Text, extern_crate},
                                    {"--runtool", Use::Text, program_named},
                                    {"--test-runtool", Use::Text, program_named},
                                    {"--test-builder", Use::Text, program_named},
                                    {"--sysroot", Use::Text, program_folder}};
constexpr ValueUse kRustupEnvironment[] = {{"RUSTUP_TOOLCHAIN", Use::Text, rustup_toolchain},
                                           {"RUSTUP_HOME", Use::Text, program_folder}};
constexpr Names kRustupSettings[] = {"rust-toolchain.toml", "rust-toolchain"};
constexpr Names kRustcNames[] = {"rustdoc", "clippy-driver"};

// ccache, sccache, distcc and icecc: their own options, or a compiler and
// its words, which they run.
std::optional<std::vector<Word>> compiler_after(std::span<const Word> words) {
  if (words.empty() || is_option_word(words.front())) return std::vector<Word>{};
  return std::vector<Word>(words.begin(), words.end());
}

// distcc given options first runs cc with them.
std::optional<std::vector<Word>> distcc_compiler(std::span<const Word> words) {
  if (words.empty()) return std::vector<Word>{};
  std::vector<Word> command;
  if (is_option_word(words.front())) command.push_back(literal_word("cc"));
  command.insert(command.end(), words.begin(), words.end());
  return command;
}

constexpr Names kCcacheFlags[] = {"--cleanup",     "--clear",          "--show-compression",
                                  "--show-config", "--show-log-stats", "--show-stats",
                                  "--verbose",     "--zero-stats",     "--help",
                                  "--version",     "--print-stats",    "--print-version"};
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

constexpr Names kDistccFlags[] = {"--help", "--version", "--show-hosts", "--show-principal",
                                  "--scan-includes"};

const std::array kCompilers = {
    ProgramGrammar{.name = "gcc",
                   .other_names = kCompilerNames,
                   .options = {.value_names = kCompilerValues,
                               .whole_long_names = true,
                               .permutes = true,
                               .lenient = true,
                               .glued_one_dash_values = true},
                   .values = kCompilerRoles,
                   .operand_reader = options_file,
                   .environment = kCompilerEnvironment,
                   .settings_files = kCcacheSettings,
                   .versioned_names = true},
    ProgramGrammar{.name = "ld",
                   .other_names = kLinkerNames,
                   .options = {.value_names = kLinkerValues,
                               .whole_long_names = true,
                               .permutes = true,
                               .lenient = true},
                   .values = kLinkerRoles,
                   .operand_reader = options_file,
                   .versioned_names = true},
    ProgramGrammar{.name = "ar",
                   .other_names = kBinutilsNames,
                   .options = {.value_names = kBinutilsValues,
                               .whole_long_names = true,
                               .permutes = true,
                               .lenient = true},
                   .values = kBinutilsRoles,
                   .operand_reader = options_file,
                   .versioned_names = true},
    ProgramGrammar{.name = "rustc",
                   .other_names = kRustcNames,
                   .options = {.value_names = kRustcValues,
                               .whole_long_names = true,
                               .permutes = true,
                               .lenient = true,
                               .glued_one_dash_values = true},
                   .values = kRustcRoles,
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
    ProgramGrammar{
        .name = "distcc",
        .other_names = {},
        .options = {.flag_names = kDistccFlags, .whole_long_names = true, .lenient = true},
        .command_of = distcc_compiler},
    ProgramGrammar{
        .name = "icecc",
        .options = {.flag_names = kDistccFlags, .whole_long_names = true, .lenient = true},
        .command_of = compiler_after},
};

}  // namespace

std::span<const ProgramGrammar> compiler_grammars() { return kCompilers; }

}  // namespace vorandel_tools::policy::shell_line
