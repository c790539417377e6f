/*
 * Scans the text given to the sqlite3, psql, mysql, sqlcmd, MongoDB and Redis clients for places
 * where it leaves the database language and reaches the host: shell commands, script files, loaded
 * code, server paths. The first four scanners walk the text, skip quoted text and comments to the
 * extent their syntax calls for it, and gather what they find in a ClientRuns, whose result() they
 * return last. One construct that cannot be read makes the whole value unreadable and ends the
 * scan. The MongoDB and Redis scanners collect no runs: they return either an empty list or the
 * unreadable value.
 */
#include "policy/shell_line/programs/database_commands.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "policy/shell_line/programs/program_values.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using util::is_one_of;

bool db_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns a view into the same characters, so the result must not outlive them. Text made up of
// blanks alone comes back empty.
std::string_view db_trim(std::string_view text) {
  while (!text.empty() && db_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && db_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string db_lowered(std::string_view text) {
  return vorandel_platform::to_lower_ascii(std::string(text));
}

// The cast is needed because std::isalnum is undefined for a negative char, which bytes above 127
// become where char is signed.
bool sql_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The commands read so far, or the value unreadable once one is.
class ClientRuns {
 public:
  // Only a reference is kept, so the Word has to outlive this object.
  explicit ClientRuns(const Word& value) : value_(value) {}
  // Blanks are trimmed here, so callers may pass the rest of a line as it stands. An empty command
  // fails the whole value, so a caller for which an empty argument starts nothing must test for
  // that first, as mysql's pager does.
  void shell(std::string_view line) {
    line = db_trim(line);
    if (line.empty()) {
      unreadable_ = true;  // an interactive shell
    } else {
      runs_.push_back({Use::ShellLine, literal_word(std::string(line))});
    }
  }
  // Unlike in shell(), an empty name adds nothing and does not fail the value.
  void file(std::string_view name) {
    name = db_trim(name);
    if (name.empty()) return;
    runs_.push_back({Use::Settings, literal_word(std::string(name))});
  }
  void unreadable() { unreadable_ = true; }
  // The scanning loops test this to stop early, since runs added after a failure would be dropped
  // by result() anyway.
  bool failed() const { return unreadable_; }
  // A failure outweighs the runs already collected, so a partly understood value is not reported
  // as a list. The list is moved out, so call this once, at the end.
  std::vector<ValueRun> result() {
    // Qualified because the plain name would find the member function above, which takes no
    // argument.
    if (unreadable_) return shell_line::unreadable(value_);
    return std::move(runs_);
  }

 private:
  const Word& value_;
  std::vector<ValueRun> runs_;
  bool unreadable_ = false;
};

// sqlite3's dot-command arguments: blanks apart, '...' as it stands,
// "..." with backslash escapes.
std::vector<std::string> sqlite_arguments(std::string_view line) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && db_space(line[i])) ++i;
    if (i >= line.size()) break;
    std::string argument;
    // A quote opens a quoted argument only as its first character. Inside a bare word it is
    // ordinary text, so a'b c' splits into a'b and c'.
    if (line[i] == '\'' || line[i] == '"') {
      const char quote = line[i++];
      for (; i < line.size() && line[i] != quote; ++i) {
        // The character after a backslash is taken as it is, so an escaped double quote lands in
        // the argument instead of closing it.
        if (quote == '"' && line[i] == '\\' && i + 1 < line.size()) ++i;
        argument += line[i];
      }
      // Steps over the closing quote. If the quote is never closed, i ends one past the size,
      // which the loop conditions tolerate. No blank is required afterwards: 'a'b gives the two
      // arguments a and b.
      ++i;
    } else {
      for (; i < line.size() && !db_space(line[i]); ++i) argument += line[i];
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

// Whether a dot-command's name (which sqlite3 takes shortened) may be
// `command`.
bool names_dot_command(std::string_view name, std::string_view command) {
  // An empty name has to be refused first, because every string starts with the empty string and
  // it would match any command. "sh" matches "shell", while "shells" does not.
  return !name.empty() && command.starts_with(name);
}

// A command line ".shell" and ".system" hand the shell: its arguments,
// those holding blanks quoted again.
std::string sqlite_shell_line(const std::vector<std::string>& arguments, std::size_t from) {
  std::string line;
  for (std::size_t i = from; i < arguments.size(); ++i) {
    if (!line.empty()) line += ' ';
    // Splitting removed the quotes, so without this an argument with a blank would turn into two
    // words: ls and "a b" are joined as ls "a b", not ls a b.
    const bool blanks = arguments[i].find_first_of(" \t") != std::string::npos;
    line += blanks ? "\"" + arguments[i] + "\"" : arguments[i];
  }
  return line;
}

void sqlite_dot_command(std::string_view line, ClientRuns& runs) {
  // The caller has checked that the line begins with a dot, which substr(1) drops. A lone dot
  // leaves no arguments.
  const std::vector<std::string> arguments = sqlite_arguments(line.substr(1));
  if (arguments.empty()) return;
  const std::string_view name = arguments.front();
  // Short names can fit several commands, and the order of these tests settles which reading wins.
  // The ones that start programs come first, so ".s" is read as a shell command.
  if (names_dot_command(name, "shell") || names_dot_command(name, "system")) {
    runs.shell(sqlite_shell_line(arguments, 1));
    return;
  }
  if (names_dot_command(name, "excel") || names_dot_command(name, "load") ||
      names_dot_command(name, "nonce")) {
    runs.unreadable();  // a spreadsheet program, a library, safe mode lifted
    return;
  }
  // Both flags rest on prefixes too: ".o" fits once and output, ".r" fits read.
  const bool writes = names_dot_command(name, "once") || names_dot_command(name, "output");
  const bool reads = names_dot_command(name, "import") || names_dot_command(name, "read");
  if (!writes && !reads) return;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (writes && is_one_of(argument, {"-x", "-e", "--x", "--e"})) {
      runs.unreadable();  // the system's spreadsheet program or editor
      return;
    }
    // Tested before the skipping below, so a pipe is found behind options as well: .import --csv
    // "|cat a" t yields the command "cat a". For .once |sort -r the later words are joined on,
    // giving "sort -r".
    if (argument.starts_with('|')) {
      // ".output" and ".once" take the words after it for the command too.
      runs.shell(argument.substr(1) + " " + (writes ? sqlite_shell_line(arguments, i + 1) : ""));
      return;
    }
    // Options are passed over to reach the file argument. For import, arguments beyond the first
    // are passed over too, but each has had its pipe test by then.
    if (argument.starts_with('-') || (names_dot_command(name, "import") && i > 1)) continue;
    if (names_dot_command(name, "read")) runs.file(argument);
    return;
  }
}

// SQL that starts a program: edit() runs an editor, load_extension()
// loads a library.
void sqlite_sql(std::string_view sql, ClientRuns& runs) {
  // A lowercased copy of the line in which each quoted stretch is one blank, so a function name
  // inside a string does not count and the search below ignores case.
  std::string plain;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    if (sql[i] == '\'' || sql[i] == '"') {
      const char quote = sql[i];
      while (++i < sql.size() && sql[i] != quote) {
      }
      plain += ' ';
    } else {
      plain += static_cast<char>(std::tolower(static_cast<unsigned char>(sql[i])));
    }
  }
  for (const std::string_view function : {"edit", "load_extension"}) {
    for (std::size_t at = plain.find(function); at != std::string::npos;
         at = plain.find(function, at + 1)) {
      // The name must start a word, so credit(x) does not count as edit.
      if (at > 0 && sql_word_char(plain[at - 1])) continue;
      // Blanks may stand between a function's name and its parenthesis. Requiring the parenthesis
      // also rules out longer names such as edited(x) and plain columns called edit.
      std::size_t after = at + function.size();
      while (after < plain.size() && db_space(plain[after])) ++after;
      if (after < plain.size() && plain[after] == '(') {
        runs.unreadable();
        return;
      }
    }
  }
}

// A single-quoted SQL string at `i` ('' for a quote), or an E'...' one
// without escapes in it; none for any other text.
std::optional<std::string> sql_string(std::string_view text, std::size_t& i) {
  // On success `i` is left just past the closing quote. On failure it may already have moved, so
  // callers pass a copy and take it over only when a string came back.
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e') && i + 1 < text.size() &&
      text[i + 1] == '\'') {
    ++i;
  }
  if (i >= text.size() || text[i] != '\'') return std::nullopt;
  std::string content;
  for (++i; i < text.size(); ++i) {
    // The doubled quote must be tested before the closing one, or 'a''b' would end at a instead of
    // giving a'b.
    if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
      content += '\'';
      ++i;
    } else if (text[i] == '\'') {
      ++i;
      return content;
    } else if (text[i] == '\\') {
      // What a backslash means depends on the kind of string, so the content is not guessed at.
      return std::nullopt;
    } else {
      content += text[i];
    }
  }
  return std::nullopt;
}

// COPY ... PROGRAM 'CMD' (the server runs it through its shell) and psql's
// \copy ... program 'CMD' (psql does): the command each names; a PROGRAM
// whose command is not a literal string is unreadable.
void sql_programs(std::string_view sql, ClientRuns& runs) {
  // Keywords are looked up in the lowercased copy, but the command is cut from `sql` at the same
  // position so that it keeps its case. This relies on both having the same length.
  const std::string lower = db_lowered(sql);
  bool copies = false;
  for (std::size_t i = 0; i < lower.size();) {
    if (lower[i] == '\'') {
      std::size_t skip = i;
      if (!sql_string(sql, skip)) skip = lower.size();
      i = std::max(skip, i + 1);
      continue;
    }
    if (!sql_word_char(lower[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < lower.size() && sql_word_char(lower[end])) ++end;
    const std::string_view word = std::string_view(lower).substr(i, end - i);
    // Stays set for the rest of the text, across statements.
    copies = copies || word == "copy";
    i = end;
    // Whole words are compared, so "programs" does not match.
    if (word != "program") continue;
    while (i < lower.size() && db_space(lower[i])) ++i;
    std::size_t at = i;
    if (const auto command = sql_string(sql, at)) {
      runs.shell(*command);
      i = at;
    } else if (copies) {
      // Without an earlier COPY the word is taken for an ordinary name, as in select program from
      // t. After one, anything but a readable string fails the value, even a column list such as
      // copy t(program).
      runs.unreadable();
      return;
    }
  }
}

// A psql meta-command and its arguments.
void psql_meta_command(std::string_view name, std::string_view arguments, ClientRuns& runs) {
  // Backquotes run the shell; ":name" puts a variable's value in.
  if (arguments.find('`') != std::string_view::npos) {
    runs.unreadable();
    return;
  }
  const auto interpolates = [](std::string_view text) {
    for (std::size_t colon = text.find(':'); colon != std::string_view::npos;
         colon = text.find(':', colon + 1)) {
      if (colon + 1 < text.size() &&
          (sql_word_char(text[colon + 1]) || contains("'\"{", text[colon + 1]))) {
        return true;
      }
    }
    return false;
  };
  const std::string_view trimmed = db_trim(arguments);
  if (name == "!") {
    if (interpolates(trimmed)) {
      runs.unreadable();
    } else {
      runs.shell(trimmed);
    }
  } else if (is_one_of(name, {"o", "out", "g", "gx", "w", "write"})) {
    // Only a leading pipe hands the output to a program: "|sort" becomes the command "sort".
    if (!trimmed.starts_with('|')) return;
    if (interpolates(trimmed)) {
      runs.unreadable();
    } else {
      runs.shell(trimmed.substr(1));
    }
  } else if (name == "copy") {
    sql_programs(trimmed, runs);
  } else if (is_one_of(name, {"e", "edit", "ef", "ev", "setenv", "gexec"})) {
    runs.unreadable();  // an editor whose text then runs; the environment; SQL from a query
  } else if (is_one_of(name, {"i", "include", "ir", "include_relative"})) {
    std::string_view file = trimmed;
    // The length test keeps a lone quote character from passing as both the opening and the
    // closing one.
    if (file.size() >= 2 && file.front() == '\'' && file.back() == '\'') {
      file = file.substr(1, file.size() - 2);
    }
    // Checked after the quotes are gone, so '-' is caught as well. A hyphen stands for standard
    // input, whose content is not known here.
    if (file == "-" || interpolates(file)) {
      runs.unreadable();
    } else {
      runs.file(file);
    }
  }
}

}  // namespace

// Goes line by line and picks the reader by the first character after blanks: a dot means a client
// command, anything else is searched as SQL.
std::vector<ValueRun> sqlite_commands(const Word& value) {
  ClientRuns runs(value);
  const std::string_view text = value.text;
  for (std::size_t from = 0; from < text.size() && !runs.failed();) {
    // The last line may lack a newline. find() then gives npos, which std::min turns into the
    // text's size, and `from` moves past the end to finish the loop.
    const std::size_t newline = std::min(text.find('\n', from), text.size());
    const std::string_view line = db_trim(text.substr(from, newline - from));
    from = newline + 1;
    if (line.starts_with('.')) {
      sqlite_dot_command(line, runs);
    } else {
      sqlite_sql(line, runs);
    }
  }
  return runs.result();
}

// Separates client commands from SQL in one pass. Meta-commands are handled as they are met, while
// the SQL is collected in `sql` without comments and searched for COPY ... PROGRAM at the end,
// because a statement can span lines.
std::vector<ValueRun> psql_commands(const Word& value) {
  ClientRuns runs(value);
  const std::string_view text = value.text;
  std::string sql;
  for (std::size_t i = 0; i < text.size() && !runs.failed();) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      // A doubled quote needs no case of its own: 'it''s' is copied as 'it' and then 's', which
      // join up to the original text for sql_string() to read.
      const std::size_t close = text.find(c, i + 1);
      const std::size_t end = close == std::string_view::npos ? text.size() : close + 1;
      sql += text.substr(i, end - i);
      i = end;
    } else if (c == '-' && text.substr(i).starts_with("--")) {
      i = std::min(text.find('\n', i), text.size());
    } else if (c == '/' && text.substr(i).starts_with("/*")) {
      const std::size_t close = text.find("*/", i + 2);
      i = close == std::string_view::npos ? text.size() : close + 2;
    } else if (c == '$' && (i == 0 || !sql_word_char(text[i - 1]))) {
      // A dollar-quoted string: $tag$ ... $tag$.
      std::size_t tag_end = i + 1;
      while (tag_end < text.size() && sql_word_char(text[tag_end])) ++tag_end;
      if (tag_end < text.size() && text[tag_end] == '$') {
        const std::string_view tag = text.substr(i, tag_end - i + 1);
        // The closing tag must equal the opening one. For $a$ x $a$ the tag is the first three
        // characters, the search starts at 3 and finds 6, and reading resumes at 9. The string
        // leaves a blank in `sql`, so a COPY whose PROGRAM command is dollar-quoted ends up
        // unreadable.
        const std::size_t close = text.find(tag, tag_end + 1);
        const std::size_t end = close == std::string_view::npos ? text.size() : close + tag.size();
        sql += ' ';
        i = end;
      } else {
        sql += c;
        ++i;
      }
    } else if (c == '\\') {
      // A meta-command, to the end of its line or a "\\".
      std::size_t end = i + 1;
      // These names are a single character and need no blank after them, so \!ls is the name !
      // with the argument ls.
      if (end < text.size() && contains("!?.", text[end])) {
        ++end;
      } else {
        while (end < text.size() && (sql_word_char(text[end]) || text[end] == '+')) ++end;
      }
      std::string_view name = text.substr(i + 1, end - i - 1);
      while (name.ends_with('+')) name.remove_suffix(1);
      // Arguments end at the newline or at a double backslash, whichever is first. If there is no
      // double backslash, npos is not below `stop` and the line's end stands.
      std::size_t stop = std::min(text.find('\n', end), text.size());
      const std::size_t next = text.find("\\\\", end);
      if (next < stop) stop = next;
      psql_meta_command(name, text.substr(end, stop - end), runs);
      // The double backslash is stepped over, so SQL after it on the same line is still read. A
      // newline is left for the next round, which copies it into `sql`.
      i = stop < text.size() && text[stop] == '\\' ? stop + 2 : stop;
      sql += ' ';
    } else {
      sql += c;
      ++i;
    }
  }
  if (!runs.failed()) sql_programs(sql, runs);
  return runs.result();
}

// Follows the text character by character and keeps track of whether a statement may begin here,
// since the commands spelled as words count only in that position. The backslash commands are
// recognised anywhere outside quotes and comments.
std::vector<ValueRun> mysql_commands(const Word& value) {
  ClientRuns runs(value);
  const std::string_view text = value.text;
  const auto rest_of_line = [&](std::size_t from) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    return text.substr(from, end - from);
  };
  bool statement_start = true;
  for (std::size_t i = 0; i < text.size() && !runs.failed();) {
    const char c = text[i];
    if (statement_start && db_space(c)) {
      ++i;
      continue;
    }
    if (statement_start) {
      statement_start = false;
      // Text that does not start with a letter gives an empty word, which matches no command. Any
      // word not in the list falls through, and its characters are scanned as SQL.
      std::size_t end = i;
      while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
      const std::string word = db_lowered(text.substr(i, end - i));
      if (is_one_of(word, {"system", "pager", "source", "edit", "delimiter"})) {
        std::string_view argument = db_trim(rest_of_line(end));
        // One closing semicolon belongs to the client's syntax, not to the argument: system ls;
        // runs ls.
        if (argument.ends_with(';')) argument.remove_suffix(1);
        if (word == "system") runs.shell(argument);
        // A bare pager starts no program, and passing its empty argument to shell() would fail the
        // whole value.
        if (word == "pager" && !db_trim(argument).empty()) runs.shell(argument);
        if (word == "source") runs.file(argument);
        if (word == "edit" || word == "delimiter") runs.unreadable();
        // Stops on the newline rather than after it, so that the last branch below sees it and
        // marks a new statement start.
        i = end + rest_of_line(end).size();
        continue;
      }
    }
    if (c == '\'' || c == '"' || c == '`') {
      for (++i; i < text.size() && text[i] != c; ++i) {
        if (text[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '#' || (c == '-' && text.substr(i).starts_with("-- "))) {
      // Two hyphens count as a comment only with a space after them, so 5--2 stays arithmetic. The
      // newline is left in place to mark the next statement start.
      i = std::min(text.find('\n', i), text.size());
    } else if (c == '/' && text.substr(i).starts_with("/*")) {
      const std::size_t close = text.find("*/", i + 2);
      i = close == std::string_view::npos ? text.size() : close + 2;
    } else if (c == '\\' && i + 1 < text.size()) {
      const char command = text[i + 1];
      const std::string_view argument = rest_of_line(i + 2);
      if (command == '!') runs.shell(argument);
      if (command == 'P' && !db_trim(argument).empty()) runs.shell(argument);
      if (command == '.') runs.file(argument);
      if (command == 'e' || command == 'd') runs.unreadable();  // an editor; a delimiter
      // Commands listed here take the rest of the line, so it must not be scanned again as SQL: \!
      // ls moves on by 2 + 3 characters. After the others, scanning resumes right behind the
      // letter.
      i += contains("!P.T", command) ? 2 + argument.size() : 2;
    } else {
      // A newline counts as a start even in the middle of a statement, so a continued line that
      // opens with source is read as the client command.
      statement_start = c == ';' || c == '\n';
      ++i;
    }
  }
  return runs.result();
}

// Commands are recognised only at the start of a line, after blanks. The colon is removed first,
// so !! and ed are found with or without it, while r needs it, as a bare r could be SQL.
std::vector<ValueRun> sqlcmd_commands(const Word& value) {
  ClientRuns runs(value);
  const std::string_view text = value.text;
  for (std::size_t from = 0; from < text.size() && !runs.failed();) {
    const std::size_t newline = std::min(text.find('\n', from), text.size());
    std::string_view line = db_trim(text.substr(from, newline - from));
    from = newline + 1;
    const bool colon = line.starts_with(':');
    if (colon) line.remove_prefix(1);
    const std::string lower = db_lowered(line.substr(0, line.find_first_of(" \t")));
    if (line.starts_with("!!")) {
      runs.shell(line.substr(2));
    } else if (colon && lower == "r") {
      // The command letter is dropped, and file() trims the blanks before the name.
      runs.file(line.substr(1));
    } else if (lower == "ed") {
      runs.unreadable();  // an editor whose text then runs
    }
  }
  return runs.result();
}

// Accepts a script only if no word in the list below occurs outside strings and comments and no
// member is picked by a computed name. Otherwise the whole script is unreadable.
std::vector<ValueRun> mongo_script(const Word& value) {
  static constexpr std::string_view kReaching[] = {"runProgram",
                                                   "run",
                                                   "_runMongoProgram",
                                                   "runMongoProgram",
                                                   "startMongoProgram",
                                                   "startMongoProgramNoConnect",
                                                   "runNonMongoProgram",
                                                   "_startMongoProgram",
                                                   "rawMongoProgramOutput",
                                                   "require",
                                                   "process",
                                                   "load",
                                                   "eval",
                                                   "Function",
                                                   "constructor",
                                                   "globalThis",
                                                   "global",
                                                   "this",
                                                   "import",
                                                   "exec",
                                                   "execSync",
                                                   "spawn",
                                                   "spawnSync",
                                                   "fork",
                                                   "child_process",
                                                   "module",
                                                   "__proto__",
                                                   "prototype",
                                                   "Reflect",
                                                   "Proxy",
                                                   "setTimeout",
                                                   "setInterval",
                                                   "setImmediate",
                                                   "Object",
                                                   "Buffer",
                                                   "edit",
                                                   "shellHelper",
                                                   "removeFile",
                                                   "copyFile",
                                                   "mkdir",
                                                   "writeFile",
                                                   "cd",
                                                   "snippet"};
  const std::string_view text = value.text;
  // The last character that was neither blank nor comment, used to tell the two meanings of "[".
  // In find([1]) it follows "(" and opens an array, while in db[x] it follows a word and picks a
  // member. The test leans to the strict side: return [1] also counts as a member access.
  char last = ' ';
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      for (++i; i < text.size() && text[i] != c; ++i) {
        if (text[i] == '\\') ++i;
      }
      ++i;
      last = c;
    } else if (c == '/' && text.substr(i).starts_with("//")) {
      i = std::min(text.find('\n', i), text.size());
    } else if (c == '/' && text.substr(i).starts_with("/*")) {
      const std::size_t close = text.find("*/", i + 2);
      i = close == std::string_view::npos ? text.size() : close + 2;
    } else if (c == '`') {
      return unreadable(value);  // a template, whose ${...} runs code
    } else if (c == '[' && (sql_word_char(last) || contains(")]'\"$", last))) {
      return unreadable(value);  // a member named by a computed value
    } else if (sql_word_char(c) || c == '$') {
      std::size_t end = i;
      while (end < text.size() && (sql_word_char(text[end]) || text[end] == '$')) ++end;
      // Whole words are compared, with their case, so runCommand does not match "run".
      if (is_one_of(text.substr(i, end - i), kReaching)) return unreadable(value);
      last = text[end - 1];
      i = end;
    } else {
      if (!db_space(c)) last = c;
      ++i;
    }
  }
  return {};
}

// Looks at each line on its own for MODULE LOAD and for CONFIG SET of the settings listed below,
// which decide where the server puts its files.
std::vector<ValueRun> redis_commands(const Word& value) {
  const std::string_view text = value.text;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t newline = std::min(text.find('\n', from), text.size());
    const std::vector<std::string> words = sqlite_arguments(text.substr(from, newline - from));
    from = newline + 1;
    // The commands sought have at least two words. This also makes words[1] and words.begin() + 2
    // below valid.
    if (words.size() < 2) continue;
    const std::string command = db_lowered(words[0]);
    const std::string sub = db_lowered(words[1]);
    const bool loads = command == "module" && (sub == "load" || sub == "loadex");
    // Every word after SET is compared, because one command can set several values: in CONFIG SET
    // maxmemory 1mb dir /x the name is the fifth word. CONFIG GET dir is not affected.
    const bool places =
        command == "config" && sub == "set" &&
        std::any_of(words.begin() + 2, words.end(), [](const std::string& word) {
          return is_one_of(db_lowered(word), {"dir", "dbfilename", "logfile", "appendfilename",
                                              "appenddirname", "aclfile", "unixsocket", "pidfile"});
        });
    if (loads || places) return unreadable(value);
  }
  return {};
}

}  // namespace vorandel_tools::policy::shell_line
