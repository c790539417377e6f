// vim's Ex command lines (vim 9.0 and Neovim 0.7, which read them alike),
// read for what they run. Only commands that are surely plain are read as
// such; every other is unreadable, for vim's language can run anything.

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "policy/shell_line/programs/editor_commands.h"
#include "policy/shell_line/programs/program_values.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using util::is_one_of;

// What a command does with the rest of its line.
enum class ExKind : std::uint8_t {
  Plain,       // its arguments run nothing; "|" ends it
  Files,       // file names, where "`" runs the shell and "+cmd" a command
  Write,       // files, or " !CMD" a shell line given the text
  Read,        // a file, or "!CMD" a shell line whose output it reads
  Substitute,  // /pattern/replacement/flags
  Global,      // /pattern/ and a command line for each line it matches
  Normal,      // Normal mode keys, to the end of the line
  Modifier,    // a command follows it (":silent", ":keepjumps")
  Each,        // a command line for each buffer, window, argument
  Set,         // options
  Source,      // a file of commands
  Make,        // "make ARGS" through the shell ('makeprg')
  Grep,        // "grep -n ARGS /dev/null" through the shell ('grepprg')
  Terminal,    // a command in a terminal window
};

// One row of the table. A typed name fits when it is a beginning of `name` and has at least
// `shortest` letters, so `shortest` must lie between 1 and the length of `name`: were it larger,
// the row would never match.
struct ExCommand {
  std::string_view name;
  // The shortest abbreviation vim takes: its first `shortest` letters.
  std::size_t shortest;
  // Picks the branch in ExReader::command, and with it where the command ends: at the next "|" or
  // at the end of the line.
  ExKind kind;
};

// The first row that fits is taken, and the minimum lengths keep names with a common start apart:
// "re" is read, "red" is redo and "redr" is redraw. Capitals count, as "next" and "Next" differ. A
// command not listed makes the whole value unreadable, so leaving one out is the cautious choice,
// and adding one asserts that its kind finds whatever the command may run.
constexpr ExCommand kExCommands[] = {{"write", 1, ExKind::Write},
                                     {"wq", 2, ExKind::Write},
                                     {"wqall", 3, ExKind::Write},
                                     {"xit", 1, ExKind::Write},
                                     {"xall", 2, ExKind::Write},
                                     {"exit", 3, ExKind::Write},
                                     {"update", 2, ExKind::Write},
                                     {"wall", 2, ExKind::Write},
                                     {"saveas", 3, ExKind::Write},
                                     {"wnext", 2, ExKind::Write},
                                     {"wNext", 2, ExKind::Write},
                                     {"wprevious", 2, ExKind::Write},
                                     {"read", 1, ExKind::Read},
                                     {"edit", 1, ExKind::Files},
                                     {"ex", 2, ExKind::Files},
                                     {"visual", 2, ExKind::Files},
                                     {"view", 3, ExKind::Files},
                                     {"next", 1, ExKind::Files},
                                     {"args", 2, ExKind::Files},
                                     {"argadd", 4, ExKind::Files},
                                     {"argedit", 4, ExKind::Files},
                                     {"split", 2, ExKind::Files},
                                     {"vsplit", 2, ExKind::Files},
                                     {"new", 3, ExKind::Files},
                                     {"vnew", 3, ExKind::Files},
                                     {"file", 1, ExKind::Files},
                                     {"badd", 3, ExKind::Files},
                                     {"cd", 2, ExKind::Files},
                                     {"lcd", 2, ExKind::Files},
                                     {"tcd", 3, ExKind::Files},
                                     {"chdir", 3, ExKind::Files},
                                     {"lchdir", 3, ExKind::Files},
                                     {"tabnew", 6, ExKind::Files},
                                     {"tabedit", 4, ExKind::Files},
                                     {"mksession", 3, ExKind::Files},
                                     {"mkview", 5, ExKind::Files},
                                     {"mkvimrc", 3, ExKind::Files},
                                     {"wviminfo", 2, ExKind::Files},
                                     {"rviminfo", 2, ExKind::Files},
                                     {"wshada", 3, ExKind::Files},
                                     {"rshada", 3, ExKind::Files},
                                     {"wundo", 2, ExKind::Files},
                                     {"rundo", 4, ExKind::Files},
                                     {"helptags", 5, ExKind::Files},
                                     {"packadd", 2, ExKind::Files},
                                     {"runtime", 2, ExKind::Files},
                                     {"colorscheme", 4, ExKind::Files},
                                     {"help", 1, ExKind::Files},
                                     {"quit", 1, ExKind::Plain},
                                     {"qall", 2, ExKind::Plain},
                                     {"quitall", 5, ExKind::Plain},
                                     {"cquit", 2, ExKind::Plain},
                                     {"close", 3, ExKind::Plain},
                                     {"only", 2, ExKind::Plain},
                                     {"delete", 1, ExKind::Plain},
                                     {"yank", 1, ExKind::Plain},
                                     {"put", 2, ExKind::Plain},
                                     {"print", 1, ExKind::Plain},
                                     {"list", 1, ExKind::Plain},
                                     {"number", 2, ExKind::Plain},
                                     {"z", 1, ExKind::Plain},
                                     {"move", 1, ExKind::Plain},
                                     {"copy", 2, ExKind::Plain},
                                     {"t", 1, ExKind::Plain},
                                     {"join", 1, ExKind::Plain},
                                     {"retab", 3, ExKind::Plain},
                                     {"k", 1, ExKind::Plain},
                                     {"sort", 3, ExKind::Plain},
                                     {"nohlsearch", 3, ExKind::Plain},
                                     {"undo", 1, ExKind::Plain},
                                     {"redo", 3, ExKind::Plain},
                                     {"later", 3, ExKind::Plain},
                                     {"earlier", 2, ExKind::Plain},
                                     {"left", 2, ExKind::Plain},
                                     {"right", 2, ExKind::Plain},
                                     {"center", 2, ExKind::Plain},
                                     {"mark", 2, ExKind::Plain},
                                     {"goto", 2, ExKind::Plain},
                                     {"syntax", 2, ExKind::Plain},
                                     {"filetype", 5, ExKind::Plain},
                                     {"redraw", 4, ExKind::Plain},
                                     {"enew", 3, ExKind::Plain},
                                     {"stop", 2, ExKind::Plain},
                                     {"suspend", 3, ExKind::Plain},
                                     {"first", 3, ExKind::Plain},
                                     {"last", 2, ExKind::Plain},
                                     {"rewind", 3, ExKind::Plain},
                                     {"previous", 4, ExKind::Plain},
                                     {"Next", 1, ExKind::Plain},
                                     {"bnext", 2, ExKind::Plain},
                                     {"bNext", 2, ExKind::Plain},
                                     {"bprevious", 2, ExKind::Plain},
                                     {"bfirst", 2, ExKind::Plain},
                                     {"blast", 2, ExKind::Plain},
                                     {"bdelete", 2, ExKind::Plain},
                                     {"bwipeout", 2, ExKind::Plain},
                                     {"bunload", 3, ExKind::Plain},
                                     {"buffer", 1, ExKind::Plain},
                                     {"tabnext", 4, ExKind::Plain},
                                     {"tabclose", 4, ExKind::Plain},
                                     {"tabonly", 4, ExKind::Plain},
                                     {"wincmd", 4, ExKind::Plain},
                                     {"diffoff", 5, ExKind::Plain},
                                     {"diffthis", 5, ExKind::Plain},
                                     {"startinsert", 4, ExKind::Plain},
                                     {"stopinsert", 5, ExKind::Plain},
                                     {"sleep", 2, ExKind::Plain},
                                     {"append", 1, ExKind::Plain},
                                     {"insert", 1, ExKind::Plain},
                                     {"change", 1, ExKind::Plain},
                                     {"smagic", 2, ExKind::Substitute},
                                     {"snomagic", 3, ExKind::Substitute},
                                     {"substitute", 1, ExKind::Substitute},
                                     {"global", 1, ExKind::Global},
                                     {"vglobal", 1, ExKind::Global},
                                     {"normal", 4, ExKind::Normal},
                                     {"silent", 3, ExKind::Modifier},
                                     {"unsilent", 3, ExKind::Modifier},
                                     {"keepjumps", 5, ExKind::Modifier},
                                     {"keepmarks", 3, ExKind::Modifier},
                                     {"keeppatterns", 5, ExKind::Modifier},
                                     {"keepalt", 5, ExKind::Modifier},
                                     {"lockmarks", 3, ExKind::Modifier},
                                     {"noautocmd", 3, ExKind::Modifier},
                                     {"vertical", 4, ExKind::Modifier},
                                     {"topleft", 2, ExKind::Modifier},
                                     {"botright", 2, ExKind::Modifier},
                                     {"aboveleft", 3, ExKind::Modifier},
                                     {"belowright", 3, ExKind::Modifier},
                                     {"leftabove", 5, ExKind::Modifier},
                                     {"rightbelow", 6, ExKind::Modifier},
                                     {"hide", 3, ExKind::Modifier},
                                     {"confirm", 4, ExKind::Modifier},
                                     {"bufdo", 5, ExKind::Each},
                                     {"windo", 5, ExKind::Each},
                                     {"argdo", 5, ExKind::Each},
                                     {"tabdo", 4, ExKind::Each},
                                     {"cdo", 3, ExKind::Each},
                                     {"ldo", 3, ExKind::Each},
                                     {"cfdo", 4, ExKind::Each},
                                     {"lfdo", 4, ExKind::Each},
                                     {"set", 2, ExKind::Set},
                                     {"setlocal", 4, ExKind::Set},
                                     {"setglobal", 4, ExKind::Set},
                                     {"source", 2, ExKind::Source},
                                     {"make", 3, ExKind::Make},
                                     {"lmake", 4, ExKind::Make},
                                     {"grep", 2, ExKind::Grep},
                                     {"grepadd", 5, ExKind::Grep},
                                     {"lgrep", 3, ExKind::Grep},
                                     {"lgrepadd", 6, ExKind::Grep},
                                     {"terminal", 3, ExKind::Terminal}};

// Options that name no program, no expression and no place code is loaded
// from (not 'shell', 'makeprg', 'equalprg', 'keywordprg', 'runtimepath',
// the *expr and *func options, the status line's "%{}").
constexpr std::string_view kPlainOptions[] = {"all",
                                              "fileformat",
                                              "ff",
                                              "fileformats",
                                              "ffs",
                                              "fileencoding",
                                              "fenc",
                                              "fileencodings",
                                              "fencs",
                                              "encoding",
                                              "enc",
                                              "bomb",
                                              "endofline",
                                              "eol",
                                              "fixendofline",
                                              "fixeol",
                                              "expandtab",
                                              "et",
                                              "tabstop",
                                              "ts",
                                              "shiftwidth",
                                              "sw",
                                              "softtabstop",
                                              "sts",
                                              "textwidth",
                                              "tw",
                                              "wrapmargin",
                                              "wm",
                                              "autoindent",
                                              "ai",
                                              "smartindent",
                                              "si",
                                              "cindent",
                                              "cin",
                                              "copyindent",
                                              "ci",
                                              "preserveindent",
                                              "pi",
                                              "number",
                                              "nu",
                                              "relativenumber",
                                              "rnu",
                                              "ignorecase",
                                              "ic",
                                              "smartcase",
                                              "scs",
                                              "wrapscan",
                                              "ws",
                                              "hlsearch",
                                              "hls",
                                              "incsearch",
                                              "is",
                                              "magic",
                                              "paste",
                                              "list",
                                              "wrap",
                                              "linebreak",
                                              "lbr",
                                              "filetype",
                                              "ft",
                                              "syntax",
                                              "syn",
                                              "binary",
                                              "bin",
                                              "readonly",
                                              "ro",
                                              "modifiable",
                                              "ma",
                                              "modified",
                                              "mod",
                                              "modeline",
                                              "ml",
                                              "backup",
                                              "bk",
                                              "writebackup",
                                              "wb",
                                              "swapfile",
                                              "swf",
                                              "undofile",
                                              "udf",
                                              "hidden",
                                              "hid",
                                              "compatible",
                                              "cp",
                                              "more",
                                              "lazyredraw",
                                              "lz",
                                              "undolevels",
                                              "ul",
                                              "history",
                                              "hi",
                                              "cursorline",
                                              "cul",
                                              "spell",
                                              "spelllang",
                                              "spl",
                                              "nrformats",
                                              "nf",
                                              "joinspaces",
                                              "js",
                                              "shiftround",
                                              "sr",
                                              "smarttab",
                                              "sta",
                                              "startofline",
                                              "sol",
                                              "whichwrap",
                                              "ww",
                                              "virtualedit",
                                              "ve",
                                              "report",
                                              "shortmess",
                                              "shm",
                                              "showmode",
                                              "smd",
                                              "ruler",
                                              "ru",
                                              "laststatus",
                                              "ls",
                                              "cmdheight",
                                              "ch",
                                              "visualbell",
                                              "vb",
                                              "errorbells",
                                              "eb",
                                              "belloff",
                                              "bo",
                                              "autoread",
                                              "ar",
                                              "autowrite",
                                              "aw",
                                              "autowriteall",
                                              "awa",
                                              "confirm",
                                              "cf",
                                              "backspace",
                                              "bs",
                                              "tildeop",
                                              "top",
                                              "gdefault",
                                              "gd",
                                              "edcompatible",
                                              "ed",
                                              "remap",
                                              "timeout",
                                              "to",
                                              "ttimeout",
                                              "timeoutlen",
                                              "tm",
                                              "scrolloff",
                                              "so",
                                              "sidescroll",
                                              "ss",
                                              "foldenable",
                                              "fen",
                                              "foldlevel",
                                              "fdl",
                                              "matchpairs",
                                              "mps",
                                              "comments",
                                              "com",
                                              "commentstring",
                                              "cms",
                                              "formatoptions",
                                              "fo",
                                              "iskeyword",
                                              "isk",
                                              "eventignore",
                                              "ei",
                                              "verbose",
                                              "vbs",
                                              "fsync",
                                              "fs",
                                              "ambiwidth",
                                              "ambw",
                                              "display",
                                              "dy",
                                              "mouse",
                                              "title",
                                              "columns",
                                              "co",
                                              "lines",
                                              "termguicolors",
                                              "tgc",
                                              "background",
                                              "bg",
                                              "textmode",
                                              "tx",
                                              "conceallevel",
                                              "cole",
                                              "fixeol",
                                              "secure"};

// Newlines are not counted, because line() and input() cut the text at them before a command is
// read.
bool ex_blank(char c) { return c == ' ' || c == '\t'; }

// The end of text up to an unescaped `stop` (a backslash or CTRL-V escapes).
std::size_t ex_end_of(std::string_view text, std::size_t i, char stop) {
  // In "a\|b|c" with "|" as the stop, the bar at index 2 is stepped over and 4 is returned.
  for (; i < text.size(); ++i) {
    // A backslash or CTRL-V at the very end has nothing to escape and is compared like another
    // character.
    if ((text[i] == '\\' || text[i] == '\x16') && i + 1 < text.size()) {
      // Steps onto the escaped character; the loop's own step then passes it without comparing it
      // to `stop`.
      ++i;
    } else if (text[i] == stop) {
      return i;
    }
  }
  // No stop was found. Callers tell this from a hit by comparing with the text's size.
  return text.size();
}

// Whether keys typed in Normal mode start nothing but moves and edits: none
// of `starters` (a macro "@", which may run text yanked from the file, a
// keyword program "K", and where Enter may complete them a command line
// ":", a filter "!", Ex mode "Q", an expression "="), no URL opener "gx",
// and no key a control character stands for but `allowed_controls`.
bool plain_keys(std::string_view keys, std::string_view starters,
                std::string_view allowed_controls) {
  // The mode is not tracked, so text typed in an insertion is held to the same test as commands:
  // with "K" among the starters, "iKey" is refused. That errs towards unreadable.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Through unsigned char, since a plain char may be signed: a byte of 0x80 or more, as in UTF-8
    // text, would then be negative and pass for a control character.
    const auto c = static_cast<unsigned char>(keys[i]);
    // Control characters are refused unless listed. With newline, Tab and Escape allowed, a
    // carriage return still fails.
    if ((c < 0x20 || c == 0x7f) && !contains(allowed_controls, static_cast<char>(c))) return false;
    if (contains(starters, keys[i])) return false;
    // The two letters must stand side by side; a "g" that ends the keys, or has another letter
    // after it, passes.
    if (keys[i] == 'g' && i + 1 < keys.size() && keys[i + 1] == 'x') return false;
  }
  return true;
}

// Reads one value and gathers what it would run. line() or input() cuts the text into lines,
// command() takes one command at a time and hands its rest to shell(), files(), options() or
// substitute(), and nested command lines come back through line(). The runs collect in runs_ in
// the order met; unreadable_, once set, overrides them. One reader serves one value, and result()
// is asked last.
class ExReader {
 public:
  // Keeps a reference, so the Word must outlive the reader.
  explicit ExReader(const Word& value) : value_(value) {}

  // To be called once, after the reading: the runs are moved out, not copied.
  std::vector<ValueRun> result() {
    // One unreadable part voids the runs already found, as a partial list would look complete.
    if (unreadable_) return unreadable(value_);
    return std::move(runs_);
  }

  // Also the way back in for nested command lines, so it can be called while an outer command is
  // still being read.
  void line(std::string_view text);
  // Each line of Ex mode's input.
  void input(std::string_view text);

 private:
  std::size_t command(std::string_view text, std::size_t i);
  std::size_t range(std::string_view text, std::size_t i) const;
  void shell(std::string_view command);
  void files(std::string_view arguments);
  void options(std::string_view arguments);
  std::size_t substitute(std::string_view text, std::size_t i);

  const Word& value_;
  std::vector<ValueRun> runs_;
  // Set and never cleared, so a failure in a nested line makes the value as a whole unreadable.
  bool unreadable_ = false;
  // How many calls of line() are open at the moment, the outermost included.
  int depth_ = 0;
};

// Cuts at newlines and leaves "|" to command(), since whether a bar ends a command depends on the
// command: "w|q" is two commands, "!ls|wc" is one.
void ExReader::line(std::string_view text) {
  // Commands nest (":g", ":bufdo", "+cmd"): past a few levels, not followed.
  if (++depth_ > 8) {
    // The outermost line counts as 1, so eight ":g" one inside the other reach 9 and end here. The
    // count need not be lowered on this way out, because the flag set here is final.
    unreadable_ = true;
    return;
  }
  // With "<=", an empty text or one that ends in a newline gives a last empty line, for which the
  // inner loop does nothing.
  for (std::size_t from = 0; from <= text.size() && !unreadable_;) {
    // find() gives npos on the last line; the minimum turns that into the end of the text.
    const std::size_t newline = std::min(text.find('\n', from), text.size());
    const std::string_view one = text.substr(from, newline - from);
    // command() returns an index greater than the one it was given, which is what ends this loop;
    // a new branch there must keep to that. For "w|q" it returns 1 (the bar), then 2, then 3.
    for (std::size_t i = 0; i < one.size() && !unreadable_;) i = command(one, i);
    from = newline + 1;
  }
  --depth_;
}

// Unlike line(), carries a state from one line to the next, for some lines are text and not
// commands.
void ExReader::input(std::string_view text) {
  bool in_text = false;
  for (std::size_t from = 0; from < text.size() && !unreadable_;) {
    const std::size_t newline = std::min(text.find('\n', from), text.size());
    std::string_view one = text.substr(from, newline - from);
    from = newline + 1;
    if (in_text) {
      // Only a line of exactly "." ends the text, and that line is consumed too. Text still open
      // when the input ends simply ends with it.
      in_text = one != ".";
      continue;
    }
    // Reads the line for what it runs; the steps below go over the same line again, just to learn
    // whether text follows.
    line(one);
    // ":append", ":insert" and ":change" take the lines after them as text.
    std::size_t i = 0;
    while (i < one.size() && (ex_blank(one[i]) || one[i] == ':')) ++i;
    // An address may come first: in "1i" the range is "1" and the name "i".
    i = range(one, i);
    std::size_t end = i;
    while (end < one.size() && std::isalpha(static_cast<unsigned char>(one[end]))) ++end;
    // Compared below as a beginning of the full names, with no minimum length, since one letter is
    // enough for each of the three.
    const std::string_view name = one.substr(i, end - i);
    // A "!" after the name leaves it a text command: "a!" takes text as "a" does.
    if (end < one.size() && one[end] == '!') ++end;
    while (end < one.size() && ex_blank(one[end])) ++end;
    constexpr std::string_view kTextCommands[] = {"append", "insert", "change"};
    // Nothing but blanks may follow the name. The test for an empty name is needed because each
    // full name starts with "": without it a line holding just an address, such as "5", would turn
    // the commands after it into unread text.
    in_text = end == one.size() && !name.empty() &&
              std::any_of(std::begin(kTextCommands), std::end(kTextCommands),
                          [&](std::string_view full) { return full.starts_with(name); });
  }
}

// Past a range: line numbers, ".", "$", "%", marks, patterns, offsets. A
// pattern left open runs to the end: the line is a search.
std::size_t ExReader::range(std::string_view text, std::size_t i) const {
  // In "'a,'bd" the first mark, the comma and the second mark take the index from 0 to 2, 3 and 5,
  // where "d" starts the command.
  while (i < text.size()) {
    const char c = text[i];
    // Taken one character at a time with no check of their order, so a range that vim would reject
    // is passed over as well.
    if (std::isdigit(static_cast<unsigned char>(c)) || contains(".$%*+-,; \t", c)) {
      ++i;
    } else if (c == '\'') {
      // The quote and the mark's name. A quote at the very end puts the index one past the text,
      // which the minimum at the return brings back.
      i += 2;
    } else if (c == '/' || c == '?') {
      // The search starts past the opening delimiter. The closing one is then skipped, if there is
      // one, so that an offset or the command may follow: "/foo/d" leaves "d".
      i = ex_end_of(text, i + 1, c);
      if (i < text.size()) ++i;
    } else if (c == '\\' && i + 1 < text.size() && contains("/?&", text[i + 1])) {
      // These stand for the last search or substitute pattern and have no closing delimiter to
      // look for.
      i += 2;
    } else {
      break;
    }
  }
  return std::min(i, text.size());
}

// Turns the text after a "!" into one shell line. The whole of it is kept, bars included, since
// "|" is the shell's pipe here.
void ExReader::shell(std::string_view command) {
  std::string line;
  for (std::size_t i = 0; i < command.size(); ++i) {
    // vim takes away the backslash before these three signs, so "echo a\!b" reaches the shell as
    // "echo a!b". Before another character the backslash is the shell's and stays.
    if (command[i] == '\\' && i + 1 < command.size() && contains("!%#", command[i + 1])) {
      line += command[++i];
    } else if (command[i] == '!') {
      // The previous command's text, which vim puts in its place.
      unreadable_ = true;
      return;
    } else {
      line += command[i];
    }
  }
  // Tested after the loop, on the text as the shell would get it.
  if (line.find_first_not_of(" \t") == std::string::npos) {
    unreadable_ = true;  // an interactive shell
    return;
  }
  runs_.push_back({Use::ShellLine, literal_word(std::move(line))});
}

// File names, which vim expands: "`cmd`" runs the shell, a name of "+cmd"
// runs that command once the file is read ("++opt" sets an option).
void ExReader::files(std::string_view arguments) {
  // Looked for anywhere in the arguments, even behind a backslash, which can only make more of
  // them unreadable.
  if (arguments.find('`') != std::string_view::npos) {
    unreadable_ = true;
    return;
  }
  // Each word is checked for "+cmd", wherever it stands among the names.
  for (std::size_t i = 0; i < arguments.size();) {
    while (i < arguments.size() && ex_blank(arguments[i])) ++i;
    std::string word;
    for (; i < arguments.size() && !ex_blank(arguments[i]); ++i) {
      if (arguments[i] == '\\' && i + 1 < arguments.size()) ++i;
      word += arguments[i];
    }
    // line() gets a view into `word`, which lives until the call returns; the runs are made from
    // strings of their own. A lone "+" gives an empty line, which runs nothing.
    if (word.starts_with('+') && !word.starts_with("++")) line(std::string_view(word).substr(1));
  }
}

// Passes only if each option named is in the plain list; a single other one makes the whole value
// unreadable. The values are stepped over unread, so an option belongs in that list only if no
// value of it can run anything.
void ExReader::options(std::string_view arguments) {
  for (std::size_t i = 0; i < arguments.size();) {
    while (i < arguments.size() && ex_blank(arguments[i])) ++i;
    const std::size_t start = i;
    // The name ends at the first sign that cannot be part of it, so "ts=4" gives "ts" and "nu!"
    // gives "nu".
    while (i < arguments.size() &&
           (std::isalnum(static_cast<unsigned char>(arguments[i])) || arguments[i] == '_')) {
      ++i;
    }
    std::string_view name = arguments.substr(start, i - start);
    // Its value, to the next unescaped blank.
    while (i < arguments.size() && !ex_blank(arguments[i])) {
      if (arguments[i] == '\\' && i + 1 < arguments.size()) ++i;
      ++i;
    }
    // Trailing blanks, or an argument that starts with a sign, leave no name to look up. The index
    // has already moved past them, so the loop still ends.
    if (name.empty()) continue;
    const auto plain = [](std::string_view option) { return is_one_of(option, kPlainOptions); };
    // The name is tried whole, then without "no" or "inv", which switch an option off or over:
    // "nowrap" passes by way of "wrap", while "shell" and "noshell" both fail.
    const bool known = plain(name) || (name.starts_with("no") && plain(name.substr(2))) ||
                       (name.starts_with("inv") && plain(name.substr(3)));
    if (!known) {
      unreadable_ = true;
      return;
    }
  }
}

// ":s/pattern/replacement/flags": a replacement of "\=" evaluates an
// expression. A "|" after the flags starts the next command.
std::size_t ExReader::substitute(std::string_view text, std::size_t i) {
  while (i < text.size() && ex_blank(text[i])) ++i;
  if (i >= text.size() || std::isalnum(static_cast<unsigned char>(text[i])) ||
      contains("\\\"|", text[i])) {
    return ex_end_of(text, i, '|');  // the last substitution again, with flags
  }
  // Whatever sign stands here divides the parts, so "s#a#b#" is read like "s/a/b/".
  const char delimiter = text[i];
  const std::size_t pattern_end = ex_end_of(text, i + 1, delimiter);
  // No replacement and no next command can follow an open pattern, as a "|" in it is part of it.
  if (pattern_end >= text.size()) return text.size();
  const std::size_t replacement = pattern_end + 1;
  // Tested only at the start of the replacement, the one place where vim gives "\=" this meaning.
  if (text.substr(replacement).starts_with("\\=")) {
    unreadable_ = true;
    return text.size();
  }
  // Starts at the replacement itself, so that an empty one is found: in "s/a//" the closing
  // delimiter is its first character.
  const std::size_t replacement_end = ex_end_of(text, replacement, delimiter);
  if (replacement_end >= text.size()) return text.size();
  // In "s/a|b/c/g|w" the pattern ends at 5 and the replacement at 7, and the bar returned is the
  // one at 9; the one at 3 was inside the pattern.
  return ex_end_of(text, replacement_end + 1, '|');
}

// One command from `i`; the index past it ("|" or the end).
std::size_t ExReader::command(std::string_view text, std::size_t i) {
  while (i < text.size() && (ex_blank(text[i]) || text[i] == ':')) ++i;
  // The range is passed before the command's first character is tested, so the filter "%!sort"
  // arrives at "!" just as "!ls" does.
  i = range(text, i);
  // A range alone, such as "5" or "/foo", moves the cursor and runs nothing.
  if (i >= text.size()) return text.size();
  const char first = text[i];
  // Reached after a command that returned the index of its bar; stepping over it lets line() go on
  // with the next command.
  if (first == '|') return i + 1;
  if (first == '"') return text.size();  // a comment
  if (first == '!') {
    // All that is left goes to the shell, so no further command of vim's can follow on this line.
    shell(text.substr(i + 1));
    return text.size();
  }
  // Repeated substitutions, shifts and a numbered print: commands of one sign, which the lookup by
  // letters below could not find.
  if (contains("&~<>#", first)) return ex_end_of(text, i + 1, '|');
  if (!std::isalpha(static_cast<unsigned char>(first))) {
    unreadable_ = true;  // "@", "*", "=", ...
    return text.size();
  }
  // Only letters make up the name, so it ends before a digit, a "!" or a delimiter: "s/a/b/" gives
  // "s".
  std::size_t end = i;
  while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
  const std::string_view name = text.substr(i, end - i);
  const auto* found =
      std::find_if(std::begin(kExCommands), std::end(kExCommands), [&](const ExCommand& known) {
        // For "nor" no row fits, as "normal" asks for four letters, and the value becomes
        // unreadable.
        return name.size() >= known.shortest && known.name.starts_with(name);
      });
  if (found == std::end(kExCommands)) {
    unreadable_ = true;  // ":call", ":execute", ":let", ":py", ":lua", ":shell", ...
    return text.size();
  }
  i = end;
  const bool bang = i < text.size() && text[i] == '!';
  // For ":read" the "!" starts the shell line and must stay; elsewhere one directly after the name
  // is a variant of the command and is dropped. So "r!ls" runs ls, "w!ls" writes to a file named
  // ls, and "w !ls", where a blank comes first, runs ls again.
  if (bang && found->kind != ExKind::Read) ++i;
  // Worked out before the kind is looked at. Kinds for which a bar is part of the argument use
  // `rest`, up to the end of the line, and leave this index alone.
  const std::size_t bar = ex_end_of(text, i, '|');
  const std::string_view rest = text.substr(i);
  // Ends at the bar, so that the words of a next command are not taken for file names or options.
  const std::string_view arguments = text.substr(i, bar - i);
  const auto trimmed = [](std::string_view part) {
    while (!part.empty() && ex_blank(part.front())) part.remove_prefix(1);
    return part;
  };
  switch (found->kind) {
    case ExKind::Plain:
      return bar;
    case ExKind::Write:
      // Looks at `rest` and not at `arguments`, since the shell line goes on past a bar: "w
      // !sort|uniq" is one pipe.
      if (trimmed(rest).starts_with('!')) {
        shell(trimmed(rest).substr(1));
        return text.size();
      }
      files(arguments);
      return bar;
    case ExKind::Read:
      // The "!" may stand directly after the name or behind blanks; trimming makes the two alike.
      if (trimmed(rest).starts_with('!')) {
        shell(trimmed(rest).substr(1));
        return text.size();
      }
      files(arguments);
      return bar;
    case ExKind::Files:
      files(arguments);
      return bar;
    case ExKind::Substitute:
      // Finds its own end, for a bar inside the pattern or the replacement does not end the
      // command.
      return substitute(text, i);
    case ExKind::Global: {
      // Its first character is the delimiter. For ":g!" the "!" is already gone and cannot be
      // mistaken for it.
      const std::string_view body = trimmed(rest);
      if (body.empty()) return text.size();
      // Starts at 1, past the opening delimiter, which would otherwise be found as the closing
      // one.
      const std::size_t pattern_end = ex_end_of(body, 1, body.front());
      // The nested line takes in the bars after it: "g/a/s/a/b/|w" sends "s/a/b/|w" to line().
      // After an open pattern there is no command to read.
      if (pattern_end < body.size()) line(body.substr(pattern_end + 1));
      return text.size();
    }
    case ExKind::Normal:
      // Without Enter a command line, a filter or Ex mode stays unfinished,
      // and ":normal" abandons it.
      if (!plain_keys(rest, "@K", "")) unreadable_ = true;
      return text.size();
    case ExKind::Modifier:
      // Same text and a later index, so the result suits the caller as it is: in "silent w|q" it
      // is 8, the bar after "w".
      return command(text, i);
    case ExKind::Each:
      // A bar belongs to the repeated line: "bufdo s/a/b/|w" substitutes and writes in each
      // buffer, so the whole rest is read as one nested line.
      line(rest);
      return text.size();
    case ExKind::Set:
      options(arguments);
      return bar;
    case ExKind::Source: {
      // Blanks are taken off at both ends, so that only the name is tested and passed on.
      std::string_view file = trimmed(arguments);
      while (!file.empty() && ex_blank(file.back())) file.remove_suffix(1);
      // vim would expand these signs or take the backslash away, so the name as written need not
      // be the file that is read. With no name there is no file to point to.
      if (file.empty() || file.find_first_of("`%#$\\") != std::string_view::npos) {
        unreadable_ = true;
      } else {
        // The file is not opened here; the run only names it, since what it holds decides what is
        // run.
        runs_.push_back({Use::Settings, literal_word(std::string(file))});
      }
      return bar;
    }
    case ExKind::Make:
      // Takes 'makeprg' at its default, "make"; a ":set" that changes it is unreadable, as
      // options() does not list it. "make all" gives "make  all", whose second blank means nothing
      // to the shell.
      runs_.push_back({Use::ShellLine, literal_word("make " + std::string(rest))});
      return text.size();
    case ExKind::Grep:
      // 'grepprg' is likewise taken at the default shown, and options() does not list it either.
      // "grep foo a.c" becomes "grep -n  foo a.c /dev/null".
      runs_.push_back(
          {Use::ShellLine, literal_word("grep -n " + std::string(rest) + " /dev/null")});
      return text.size();
    case ExKind::Terminal: {
      std::string_view command_line = trimmed(rest);
      // Options of the terminal window itself come first: "++rows=5 ++close make" is cut twice and
      // leaves "make".
      while (command_line.starts_with("++")) {
        const std::size_t blank = command_line.find_first_of(" \t");
        // An option with nothing behind it leaves an empty command, which the test after the loop
        // catches.
        command_line = blank == std::string_view::npos ? std::string_view()
                                                       : trimmed(command_line.substr(blank));
      }
      if (command_line.empty()) {
        unreadable_ = true;  // the shell, on its terminal
      } else {
        // Passed on whole, bars included, as the text after a "!" is.
        runs_.push_back({Use::ShellLine, literal_word(std::string(command_line))});
      }
      return text.size();
    }
  }
  // Each kind returns inside the switch, but an enum can hold a value outside its enumerators, so
  // the function needs an end for that too.
  return text.size();
}

}  // namespace

// For command lines in which no line is text to insert. "e a|!ls" gives one run, the shell line
// "ls"; "e a|q" gives an empty list, which means that nothing is run and is not the same as
// unreadable.
std::vector<ValueRun> vim_command_line(const Word& value) {
  ExReader reader(value);
  reader.line(value.text);
  return reader.result();
}

// From the four lines "a", "!ls", "." and "q" it finds no run, since "!ls" is inserted text there;
// vim_command_line() would report it as a shell line.
std::vector<ValueRun> vim_ex_input(const Word& value) {
  ExReader reader(value);
  reader.input(value.text);
  return reader.result();
}

// Keys are not taken apart into commands, so the answer is either no runs or unreadable. ":" and
// "!" are refused here although ":normal" lets them pass, because Enter is allowed and could
// complete them: "dd" with Enter passes, ":q" does not.
std::vector<ValueRun> vim_keys(const Word& value) {
  // Enter, Tab and Escape move, indent and end an insertion.
  if (!plain_keys(value.text, "!:@QK=", "\n\t\x1b")) return unreadable(value);
  return {};
}

// Says yes only when the line, without its outer blanks and leading colons, is one of the listed
// commands and nothing else: " :qa! " passes, while "w|qa!" does not, though it ends in a quit.
bool vim_surely_quits(std::string_view line) {
  while (!line.empty() && (ex_blank(line.front()) || line.front() == ':')) line.remove_prefix(1);
  while (!line.empty() && ex_blank(line.back())) line.remove_suffix(1);
  // "qa" without "!" is not listed, since vim refuses it while a buffer has unsaved changes;
  // ":cquit" leaves with or without the "!". The abbreviations are written out because the line is
  // compared whole.
  return is_one_of(line, {"qa!", "qal!", "qall!", "quita!", "quital!", "quitall!", "cq", "cq!",
                          "cqu", "cqu!", "cqui", "cqui!", "cquit", "cquit!"});
}

}  // namespace vorandel_tools::policy::shell_line
