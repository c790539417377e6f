// sed's words, as GNU sed, busybox's sed and BSD sed take them, and the
// script each of them reads (see sed_scripts.h).
//
//   GNU sed 4.9     getopt_long, which takes options among the files too
//                   (but where POSIXLY_CORRECT is set); -i's suffix only
//                   in its own word
//   busybox sed     the same, with fewer options: -i, -r, -E, -n, -e, -f
//   BSD sed         getopt: the options end at the first file; -i takes
//                   the next word for its suffix ("sed -i '' ...")
//
// A script GNU sed's reading refuses, or an option it does not know, is not
// known (the reading may fall short of GNU sed); busybox's and BSD's
// refusals run nothing.

#include <algorithm>

#include "policy/shell_line/sed_scripts.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

constexpr ProgramOption kGnuOptions[] = {
    {'n', "quiet"},
    {'\0', "silent"},
    {'e', "expression", Arity::Required},
    {'f', "file", Arity::Required},
    {'i', "in-place", Arity::Optional},
    {'l', "line-length", Arity::Required},
    {'E', "regexp-extended"},
    {'r', {}},
    {'s', "separate"},
    {'u', "unbuffered"},
    {'z', "null-data"},
    {'\0', "zero-terminated"},
    {'b', "binary"},
    {'\0', "debug"},
    {'\0', "follow-symlinks"},
    {'\0', "posix"},
    {'\0', "sandbox"},
    {'\0', "help"},
    {'\0', "version"},
};
constexpr ProgramOption kBusyboxSedOptions[] = {
    {'i', "in-place", Arity::Optional},
    {'r', "regexp-extended"},
    {'E', {}},
    {'n', "quiet"},
    {'\0', "silent"},
    {'e', "expression", Arity::Required},
    {'f', "file", Arity::Required},
};
constexpr ProgramOption kBsdOptions[] = {
    {'e', {}, Arity::Required},
    {'f', {}, Arity::Required},
    {'i', {}, Arity::Required},
    {'I', {}, Arity::Required},
    {'E', {}},
    {'a', {}},
    {'l', {}},
    {'n', {}},
    {'r', {}},
    {'s', {}},
    {'u', {}},
    {'z', {}},
};

// One way to take sed's words.
struct WordReading {
  Sed sed;
  // getopt takes options among the files too (but where POSIXLY_CORRECT
  // is set).
  bool permutes = false;
};

// What one reading of sed's words gives.
struct SedCall {
  bool refused = false;  // this sed refuses its words, and runs nothing
  bool unknown = false;  // an option or the script is known only when the line runs
  std::optional<std::string> script;
};

std::span<const ProgramOption> options_of(Sed sed) {
  switch (sed) {
    case Sed::Gnu:
      return kGnuOptions;
    case Sed::Busybox:
      return kBusyboxSedOptions;
    case Sed::Bsd:
      return kBsdOptions;
  }
  return {};
}

// `may_be_option` holds, for each word, whether one the line expands may
// start with "-".
SedCall read_sed_words(std::span<const Word> words, const std::vector<bool>& may_be_option,
                       bool more, const WordReading& reading) {
  SedCall call;
  // busybox's answers --version, first, as GNU sed 4.0 would.
  if (reading.sed == Sed::Busybox && !words.empty() && words.front().text == "--version") {
    call.refused = true;
    return call;
  }
  const std::span<const ProgramOption> table = options_of(reading.sed);
  std::vector<std::string> expressions;
  bool script_given = false;  // by -e or -f
  std::vector<std::size_t> operands;
  bool options_done = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& word = words[i];
    if (!options_done && (reading.permutes || operands.empty())) {
      if (word.text == "--") {
        options_done = true;
        continue;
      }
      // Before the script, an expansion may be an option or the script.
      // Among the files, where getopt takes options too, a value that may
      // start with "-" may give the script ("-e", "--expression=...").
      if (!is_literal(word) && (operands.empty() || may_be_option[i])) {
        call.unknown = true;
        return call;
      }
      if (is_literal(word) && word.text.size() >= 2 && word.text.front() == '-') {
        const ProgramOptionWord given = read_options(table, words, i, reading.sed != Sed::Bsd);
        if (given.stop != ProgramOptionWord::Stop::None) {
          // xargs gives a value missing; GNU sed may know an option the
          // table does not.
          const bool missing = given.stop == ProgramOptionWord::Stop::MissingValue;
          ((missing && more) || (!missing && reading.sed == Sed::Gnu) ? call.unknown
                                                                      : call.refused) = true;
          return call;
        }
        for (const GivenOption& option : given.given) {
          if (option.spec->letter == 'e') {
            script_given = true;
            if (!is_literal(*option.value)) call.unknown = true;
            expressions.push_back(option.value->text);
          } else if (option.spec->letter == 'f') {
            script_given = true;
            call.unknown = true;  // the script in a file
          } else if (util::is_one_of(option.spec->name, {"help", "version"})) {
            call.refused = true;  // it prints and exits
            return call;
          }
        }
        continue;
      }
    }
    operands.push_back(i);
  }
  if (script_given) {
    std::string script;
    for (const std::string& expression : expressions) {
      if (!script.empty()) script += '\n';
      script += expression;
    }
    call.script = std::move(script);
  } else if (!operands.empty()) {
    call.script = words[operands.front()].text;
  } else {
    // xargs gives the script; else there is none, and sed refuses to run.
    (more ? call.unknown : call.refused) = true;
  }
  return call;
}

// The scripts the seds read, each read once by each: GNU's reading, and
// busybox's or BSD's only where they may differ from it.
class SedScripts {
 public:
  explicit SedScripts(LineState& state) : state_(state) {}

  // What `sed` does with the script, into `readings`: one reading, or for
  // BSD sed two where they may differ.
  void read(Sed sed, const std::string& script, std::vector<ProgramActions>& readings) {
    switch (sed) {
      case Sed::Gnu: {
        const ScriptReading& gnu = gnu_reading(script);
        ProgramActions& actions = readings.emplace_back(gnu.actions);
        // Where GNU sed's reading refuses a script, it may fall short of
        // GNU sed.
        if (gnu.refused) actions.unknown = true;
        return;
      }
      case Sed::Busybox:
        if (reads_alike(script, [](const ScriptReading& gnu) { return !gnu.busybox_differs; })) {
          readings.emplace_back();
          return;
        }
        readings.push_back(other_reading(script, read_busybox_sed_script));
        return;
      case Sed::Bsd: {
        if (reads_alike(script, [](const ScriptReading& gnu) {
              return !gnu.label_goes_on && !gnu.text_opens_with_backslash;
            })) {
          readings.emplace_back();
          return;
        }
        // Where a label's line goes on, some BSD seds take the rest for the
        // label; where a "\" follows "a\", one that takes text on that line
        // reads it as an escape. Each way is read.
        const ScriptReading& gnu = gnu_reading(script);
        for (const bool line_labels : {false, true}) {
          for (const bool same_line_text : {false, true}) {
            if ((line_labels && !gnu.label_goes_on) ||
                (same_line_text && !gnu.text_opens_with_backslash)) {
              continue;
            }
            const SedDialect dialect{
                .bsd = true, .line_labels = line_labels, .same_line_text = same_line_text};
            readings.push_back(other_reading(
                script, [&](std::string_view text) { return read_sed_script(text, dialect); }));
          }
        }
        return;
      }
    }
  }

 private:
  const ScriptReading& gnu_reading(const std::string& script) {
    for (const auto& [text, reading] : gnu_) {
      if (text == script) return reading;
    }
    ScriptReading reading;
    if (state_.spend(script.size())) {
      reading = read_sed_script(script);
    } else {
      reading.actions.unknown = true;
    }
    return gnu_.emplace_back(script, std::move(reading)).second;
  }

  // Whether another sed reads the script as GNU's reading does, by what
  // GNU's reading found: one that runs and writes nothing, and where
  // `alike` holds for it.
  template <typename Alike>
  bool reads_alike(const std::string& script, Alike alike) {
    const ScriptReading& gnu = gnu_reading(script);
    return !gnu.refused && !gnu.actions.unknown && gnu.actions.commands.empty() &&
           gnu.actions.files.empty() && alike(gnu);
  }

  // Another sed's reading: where it refuses the script, what it opened
  // before the fault.
  template <typename Read>
  ProgramActions other_reading(const std::string& script, Read read) {
    if (!state_.spend(script.size())) {
      ProgramActions unknown;
      unknown.unknown = true;
      return unknown;
    }
    return read(script).actions;
  }

  LineState& state_;
  std::vector<std::pair<std::string, ScriptReading>> gnu_;
};

}  // namespace

ProgramActions sed_actions(LineState& state, Seds seds, std::span<const Word> arguments,
                           bool more) {
  std::vector<bool> may_be_option;
  may_be_option.reserve(arguments.size());
  for (const Word& word : arguments) {
    bool option = false;
    if (!is_literal(word)) {
      const auto texts = possible_texts(state, word);
      option = std::any_of(texts.begin(), texts.end(),
                           [](const PossibleText& text) { return text.text.starts_with('-'); });
    }
    may_be_option.push_back(option);
  }
  // Where no word after the first may be an option, getopt takes them alike
  // with and without reordering: one reading does.
  bool order_matters = false;
  for (std::size_t i = 1; i < arguments.size() && !order_matters; ++i) {
    const std::string& text = arguments[i].text;
    order_matters = may_be_option[i] || (text.size() >= 2 && text.front() == '-');
  }
  SedScripts scripts(state);
  std::vector<ProgramActions> readings;
  for (const WordReading reading :
       {WordReading{Sed::Gnu, true}, WordReading{Sed::Gnu, false}, WordReading{Sed::Busybox, true},
        WordReading{Sed::Busybox, false}, WordReading{Sed::Bsd, false}}) {
    if ((seds & static_cast<Seds>(reading.sed)) == 0) continue;
    if (reading.sed != Sed::Bsd && !reading.permutes && !order_matters) continue;
    const SedCall call = read_sed_words(arguments, may_be_option, more, reading);
    if (call.refused || call.unknown || !call.script) {
      readings.emplace_back().unknown = call.unknown;
      continue;
    }
    scripts.read(reading.sed, *call.script, readings);
  }
  return agreed_actions(readings);
}

}  // namespace vorandel_tools::policy::shell_line
