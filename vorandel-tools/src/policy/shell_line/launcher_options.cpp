#include "policy/shell_line/launcher_options.h"

#include <algorithm>
#include <filesystem>

#include "vorandel_platform/text.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using util::is_one_of;

// A name with the number a launcher puts in it ("massif.out.%p" of its
// process), where the reader knows only that it is some digits.
Word numbered_name(const std::string& before, const std::string& after = {}) {
  Word word = literal_word(before + std::string(1, kDigitsMark) + after);
  word.pieces = {{Piece::Kind::Literal, word.text}};
  return word;
}

// A file name valgrind expands: "%p" and "%n" give digits, "%%" a "%", and
// "%q{VAR}" a variable's value, which the reader does not follow (nor any
// other "%", which valgrind refuses).
std::optional<Word> valgrind_file_name(const Word& value) {
  // A value the line's expansions give may hold any of them.
  if (!is_literal(value)) return std::nullopt;
  if (value.text.find('%') == std::string::npos) return value;
  std::string name;
  bool numbered = false;
  for (std::size_t at = 0; at < value.text.size(); ++at) {
    const char c = value.text[at];
    if (c != '%') {
      name += c;
      continue;
    }
    const char next = at + 1 < value.text.size() ? value.text[at + 1] : '\0';
    if (next == '%') {
      name += '%';
    } else if (next == 'p' || next == 'n') {
      name += kDigitsMark;
      numbered = true;
    } else {
      return std::nullopt;
    }
    ++at;
  }
  Word word = literal_word(name);
  if (numbered) word.pieces = {{Piece::Kind::Literal, word.text}};
  return word;
}

// valgrind's tools, by what they write unless told where: nothing, or a
// file named by the process in the directory the program runs in.
constexpr std::string_view kValgrindQuietTools[] = {"memcheck", "none", "helgrind", "drd",
                                                    "lackey"};
constexpr std::string_view kValgrindWritingTools[] = {"cachegrind", "callgrind", "massif", "dhat",
                                                      "exp-bbv"};

void read_valgrind(const std::vector<WrapperOption>& options, LauncherEffects& effects) {
  effects.option_files = {".valgrindrc"};
  effects.option_variables = {"VALGRIND_OPTS"};
  for (const WrapperOption& option : options) {
    const std::string& name = option.name;
    const Word value = option.value.value_or(Word{});
    if (name == "--tool") {
      if (is_one_of(value.text, kValgrindWritingTools)) {
        const std::string stem = value.text == "exp-bbv" ? "bb" : value.text;
        effects.written.push_back(numbered_name(stem + ".out."));
      } else if (!is_literal(value) || !is_one_of(value.text, kValgrindQuietTools)) {
        // A tool of its own, which valgrind looks for beside its own.
        effects.unreadable = true;
      }
    } else if (name.ends_with("-file")) {
      // --log-file, --xml-file, a tool's --massif-out-file, ...
      if (const auto file = valgrind_file_name(value)) {
        effects.written.push_back(*file);
      } else {
        effects.unreadable = true;
      }
    } else if ((name == "--xtree-memory" && value.text != "none") ||
               (name == "--xtree-leak" && value.text != "no")) {
      effects.written.push_back(
          numbered_name(name == "--xtree-memory" ? "xtmemory.kcg." : "xtleak.kcg."));
    } else if (name == "--vgdb-prefix") {
      // Makes the debugger's pipes wherever the prefix leads.
      effects.unreadable = true;
    }
  }
}

// memusage evaluates the values of --data, --progname and --buffer as
// shell code (its "eval"), and splits those of --title and the sizes.
void read_memusage(const std::vector<WrapperOption>& options, LauncherEffects& effects) {
  for (const WrapperOption& option : options) {
    if (!option.value) continue;
    if (!reads_as_itself(*option.value)) {
      effects.unreadable = true;
      return;
    }
    if (is_option(option, {"d", "--data"})) effects.written.push_back(*option.value);
    if (is_option(option, {"p", "--png"})) {
      Word png = *option.value;
      if (!png.text.ends_with(".png")) png.text += ".png";
      effects.written.push_back(png);
    }
  }
}

// An option's value holding only what a here-document or an unquoted
// expansion in the launcher's script leaves as it is.
bool values_read_as_themselves(const std::vector<WrapperOption>& options,
                               std::initializer_list<std::string_view> names) {
  return std::all_of(options.begin(), options.end(), [&](const WrapperOption& option) {
    return !is_option(option, names) || (option.value && reads_as_itself(*option.value));
  });
}

// The words of Xvfb's own that xvfb-run's --server-args may give, none of
// which names a file: a screen and its size, the access and listening
// choices, extensions by name.
bool xvfb_arguments_known(const Word& value) {
  if (!is_literal(value)) return false;
  const auto known = [](std::string_view word) {
    return is_one_of(word, {"-screen", "-ac", "-nolisten", "tcp", "-dpi", "+extension",
                            "-extension", "-noreset", "+iglx", "-nocursor", "-br", "-wr"}) ||
           (!word.empty() &&
            std::all_of(word.begin(), word.end(),
                        [](char c) {
                          return vorandel_platform::is_ascii_alnum(static_cast<unsigned char>(c)) ||
                                 c == '-';
                        }) &&
            word.front() != '-');
  };
  std::string_view rest = value.text;
  while (!rest.empty()) {
    const std::size_t blank = rest.find(' ');
    if (!known(rest.substr(0, blank))) return false;
    rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
  }
  return true;
}

void read_perf(std::string_view subcommand, const std::vector<WrapperOption>& options,
               LauncherEffects& effects) {
  effects.option_files = {".perfconfig"};
  effects.option_variables = {"PERF_CONFIG"};
  std::optional<Word> output;
  bool timestamped = false;
  for (const WrapperOption& option : options) {
    const Word value = option.value.value_or(Word{});
    if (is_option(option, {"o", "--output"})) output = value;
    if (is_option(option, {"--pre", "--post"})) effects.strings.push_back(value);
    if (is_option(option, {"--switch-output", "--timestamp-filename"})) timestamped = true;
    // An event given by a BPF program's source or object, which perf builds
    // with a compiler of the configuration's choosing and loads.
    if (is_option(option, {"e", "--event"}) &&
        (!is_literal(value) || value.text.find(".c") != std::string::npos ||
         value.text.find(".o") != std::string::npos)) {
      effects.unreadable = true;
    }
  }
  if (subcommand == "record") {
    // perf.data unless told, the one before renamed to its ".old".
    const Word data = output.value_or(literal_word("perf.data"));
    if (data.text == "-") return;
    effects.written.push_back(data);
    Word old = data;
    old.text += ".old";
    if (!old.pieces.empty()) old.pieces.push_back({Piece::Kind::Literal, ".old"});
    effects.written.push_back(old);
    if (timestamped) effects.written.push_back(numbered_name(data.text + "."));
  } else if (output) {
    effects.written.push_back(*output);
  }
}

void read_heaptrack(const std::vector<WrapperOption>& options,
                    const std::optional<std::string>& program, LauncherEffects& effects) {
  bool named = false;
  for (const WrapperOption& option : options) {
    // gdb reads its commands from the input (--debug) or is handed another
    // process (--pid).
    if (is_option(option, {"d", "--debug", "p", "--pid"})) effects.unreadable = true;
    if (!is_option(option, {"o", "--output", "--output-file"})) continue;
    // Split and globbed where its script names it unquoted.
    if (!option.value || !reads_as_itself(*option.value)) {
      effects.unreadable = true;
      return;
    }
    named = true;
    for (const char* suffix : {".zst", ".gz"}) {
      Word file = *option.value;
      file.text += suffix;
      effects.written.push_back(file);
    }
  }
  if (!named && program) {
    const std::string base = std::filesystem::path(*program).filename().string();
    for (const char* suffix : {".zst", ".gz"})
      effects.written.push_back(numbered_name("heaptrack." + base + ".", suffix));
  }
}

// start-stop-daemon runs its program in "/" unless --chdir names another;
// --stop signals the processes it matches, --chuid moves HOME.
void read_start_stop_daemon(const std::vector<WrapperOption>& options, LauncherEffects& effects) {
  effects.directory = literal_word("/");
  const bool makes_pidfile = std::any_of(options.begin(), options.end(), [](const auto& option) {
    return is_option(option, {"m", "--make-pidfile"});
  });
  for (const WrapperOption& option : options) {
    const Word value = option.value.value_or(Word{});
    if (is_option(option, {"K", "--stop", "c", "--chuid", "r", "--chroot"})) {
      effects.unreadable = true;
    }
    if (is_option(option, {"d", "--chdir"})) effects.directory = value;
    if (is_option(option, {"O", "--output"}) ||
        (makes_pidfile && is_option(option, {"p", "--pidfile"}))) {
      effects.written.push_back(value);
    }
  }
}

// firejail 0.9.72, every option of its own one word ("--name=value"). It
// reads the program's profile and its own where the line may write them;
// options that join or reach other sandboxes, load profiles, change root,
// run its X servers or a filter's program, or move where the program runs,
// are not read.
void read_firejail(const std::vector<WrapperOption>& options,
                   const std::optional<std::string>& program, LauncherEffects& effects) {
  effects.option_files = {"default.profile", "default.local", "globals.local"};
  if (program) {
    const std::string base = std::filesystem::path(*program).filename().string();
    effects.option_files.push_back(base + ".profile");
    effects.option_files.push_back(base + ".local");
  }
  for (const WrapperOption& option : options) {
    const std::string& name = option.name;
    if (name == "--env" && option.value) {
      effects.assignments.push_back(*option.value);
    } else if (option.value && is_one_of(name, {"--output", "--output-stderr", "--dbus-log",
                                                "--trace", "--build", "--mkdir", "--mkfile"})) {
      effects.written.push_back(*option.value);
    } else if (name.starts_with("--join") || name.starts_with("--netfilter") ||
               is_one_of(name, {"--profile", "--include", "--chroot", "--appimage", "--put",
                                "--get", "--cat", "--ls", "--private-cwd", "--x11", "--shell"})) {
      effects.unreadable = true;
    }
  }
}

// The options that name one file written: time's and strace's -o (but
// strace's to a command), sotruss's, ltrace's; xvfb-run's error and
// authority files.
void read_output_files(std::string_view name, const std::vector<WrapperOption>& options,
                       LauncherEffects& effects) {
  for (const WrapperOption& option : options) {
    if (!option.value) continue;
    if (name == "strace" && is_option(option, {"o", "--output"}) &&
        plain_head(*option.value) == 0) {
      // A value that may start with "|" or "!" hands the trace to a command.
      effects.unreadable = true;
      continue;
    }
    const bool output =
        (is_one_of(name, {"time", "sotruss", "ltrace"}) && is_option(option, {"o", "--output"})) ||
        (name == "strace" && is_option(option, {"o", "--output"}) &&
         !option.value->text.starts_with('|') && !option.value->text.starts_with('!')) ||
        (name == "xvfb-run" && is_option(option, {"e", "--error-file", "f", "--auth-file"}));
    if (output) effects.written.push_back(*option.value);
  }
}

}  // namespace

LauncherEffects launcher_effects(const WrapperCommand& launcher,
                                 const std::vector<WrapperOption>& options,
                                 const std::optional<std::string>& program) {
  LauncherEffects effects;
  const std::string_view name = launcher.name;
  const auto has = [&](std::initializer_list<std::string_view> names) {
    return std::any_of(options.begin(), options.end(),
                       [&](const WrapperOption& option) { return is_option(option, names); });
  };
  read_output_files(name, options, effects);
  if (name == "valgrind") read_valgrind(options, effects);
  if (name == "memusage") read_memusage(options, effects);
  if (name == "perf") read_perf(launcher.subcommand, options, effects);
  if (name == "heaptrack") read_heaptrack(options, program, effects);
  if (name == "start-stop-daemon") read_start_stop_daemon(options, effects);
  if (name == "firejail") read_firejail(options, program, effects);
  // What sets the program's environment as env's words do: macOS arch's
  // "-e NAME=VALUE", strace's "-E NAME=VALUE" (a name alone unsets it),
  // systemd-run's "-E NAME=VALUE" (a name alone passes the caller's value on).
  for (const WrapperOption& option : options) {
    if (option.value && ((name == "arch" && is_option(option, {"-e"})) ||
                         (name == "strace" && is_option(option, {"E", "--env"})) ||
                         (name == "systemd-run" && is_option(option, {"E", "--setenv"})))) {
      effects.assignments.push_back(*option.value);
    }
  }
  // A library that traces the program (sotruss -l), a bus configured by a
  // file (dbus-launch), a sandbox's profile, which may write where it says
  // and take in others (sandbox-exec -f, -p), a shell on the input
  // (torsocks --shell).
  if ((name == "sotruss" && has({"l", "--lib"})) ||
      (name == "dbus-launch" && has({"--config-file"})) ||
      (name == "sandbox-exec" && has({"f", "p"})) || (name == "torsocks" && has({"--shell"}))) {
    effects.unreadable = true;
  }
  // xvfb-run's script puts these in a here-document to xauth and in Xvfb's
  // words unquoted.
  if (name == "xvfb-run" &&
      (!values_read_as_themselves(
           options, {"n", "--server-num", "p", "--xauth-protocol", "f", "--auth-file"}) ||
       std::any_of(options.begin(), options.end(), [](const WrapperOption& option) {
         return is_option(option, {"s", "--server-args"}) &&
                !(option.value && xvfb_arguments_known(*option.value));
       }))) {
    effects.unreadable = true;
  }
  return effects;
}

}  // namespace vorandel_tools::policy::shell_line
