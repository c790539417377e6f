// Mail clients: the commands mail's variables, escapes and addresses run,
// and mutt's. mail as bsd-mailx 8.1.2, s-nail 14.9 and GNU Mailutils 3.15
// (Debian's mail and mailx, whichever is installed) and macOS's mail (BSD
// mail) read it, one grammar for them all; mutt 2.2 and neomutt 2022. Each
// table holds every option the programs take (tests/policy/option_lists/):
// a word it does not list makes the line unreadable.

#include <algorithm>
#include <array>
#include <string>

#include "policy/shell_line/programs/program_values.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using Names = std::string_view;
using util::is_one_of;

std::string_view mail_trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A recipient of "|CMD" has the message piped to CMD (BSD mail, s-nail with
// expandaddr, GNU mail); "/file" and "+folder" are files it saves to. Of a
// list apart by commas (-b, -c), a command holding a comma is not told
// from the next recipient.
std::vector<ValueRun> mail_address(const Word& value) {
  const std::string_view text = mail_trimmed(value.text);
  if (text.starts_with('|')) {
    if (text.find(',') != std::string_view::npos) return unreadable(value);
    return {{Use::ShellLine, literal_word(std::string(text.substr(1)))}};
  }
  for (std::size_t comma = text.find(','); comma != std::string_view::npos;
       comma = text.find(',', comma + 1)) {
    if (mail_trimmed(text.substr(comma + 1)).starts_with('|')) return unreadable(value);
  }
  return {};
}

// s-nail's -T "FIELD: ADDRESS": a recipient after its header's name.
std::vector<ValueRun> mail_target(const Word& value) {
  const std::size_t colon = value.text.find(':');
  if (colon == std::string::npos) return mail_address(value);
  return mail_address(literal_word(value.text.substr(colon + 1)));
}

// Variables that name no program and hold no command: addresses, headers,
// character sets, mailboxes, the SMTP server.
bool is_plain_mail_variable(std::string_view name) {
  constexpr std::string_view kPlain[] = {"from",
                                         "smtp",
                                         "v15-compat",
                                         "ttycharset",
                                         "sendcharsets",
                                         "expandaddr",
                                         "sendwait",
                                         "save",
                                         "record",
                                         "hostname",
                                         "verbose",
                                         "debug",
                                         "skipemptybody",
                                         "reply-to",
                                         "replyto",
                                         "sender",
                                         "indentprefix",
                                         "encoding",
                                         "askcc",
                                         "asksub",
                                         "askbcc",
                                         "autocc",
                                         "autobcc",
                                         "folder",
                                         "MBOX",
                                         "inbox",
                                         "DEAD",
                                         "outfolder",
                                         "ORGANIZATION",
                                         "mta-arguments",
                                         "mta-no-default-arguments",
                                         "user",
                                         "password",
                                         "netrc-lookup",
                                         "bsdcompat",
                                         "posix",
                                         "quiet",
                                         "header",
                                         "showto",
                                         "fullnames",
                                         "message-id-disable",
                                         "keep",
                                         "keepsave",
                                         "hold",
                                         "append",
                                         "emptystart",
                                         "ignore",
                                         "ignoreeof",
                                         "metoo",
                                         "crt",
                                         "screen",
                                         "toplines",
                                         "dot",
                                         "outfolder"};
  constexpr std::string_view kPlainFamilies[] = {"smtp-",     "charset-", "tls-",  "ssl-",
                                                 "password-", "user-",    "mime-", "reply-"};
  std::string_view bare = name;
  if (bare.starts_with("no")) bare.remove_prefix(2);
  return is_one_of(name, kPlain) || is_one_of(bare, kPlain) ||
         std::any_of(std::begin(kPlainFamilies), std::end(kPlainFamilies),
                     [&](std::string_view family) { return name.starts_with(family); });
}

// -S NAME=VALUE: mta (s-nail) and sendmail (BSD mail) name the program that
// sends, unless an URL; other variables name a pager, an editor, a shell,
// MIME handlers or hooks, or change the escape character.
std::vector<ValueRun> mail_variable(const Word& value) {
  const std::size_t equals = value.text.find('=');
  const std::string_view name = std::string_view(value.text).substr(0, equals);
  const std::string setting =
      equals == std::string::npos ? std::string() : value.text.substr(equals + 1);
  if (name == "mta" || name == "sendmail") {
    if (setting.empty() || setting.find("://") != std::string::npos) return {};
    return {{Use::Program, literal_word(setting)}};
  }
  if (is_plain_mail_variable(name)) return {};
  return unreadable(value);
}

// mail's commands (-X, -Y, ~: and ~_ escapes, its input where it reads
// mailboxes): "!CMD" runs a shell line; quitting and printing run nothing,
// "set" of plain variables neither; the rest ("|", "pipe", "shell",
// "source", macros) is not followed.
std::vector<ValueRun> mail_command(std::string_view line, const Word& value) {
  line = mail_trimmed(line);
  if (line.starts_with('!')) {
    if (mail_trimmed(line.substr(1)).empty()) return unreadable(value);  // an interactive shell
    return {{Use::ShellLine, literal_word(std::string(line.substr(1)))}};
  }
  const std::size_t blank = std::min(line.find_first_of(" \t"), line.size());
  const std::string_view name = line.substr(0, blank);
  if (name.empty() ||
      is_one_of(name,
                {"q",    "quit",     "x",     "xit", "exit", "version", "h",    "headers", "f",
                 "from", "p",        "print", "t",   "type", "n",       "next", "d",       "delete",
                 "u",    "undelete", "=",     "?",   "help", "size",    "top",  "z"})) {
    return {};
  }
  if (is_one_of(name, {"se", "set", "unset", "uns"})) {
    std::vector<ValueRun> runs;
    for (std::size_t i = blank; i < line.size();) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      const std::size_t end = std::min(line.find_first_of(" \t", i), line.size());
      if (end > i) {
        for (ValueRun& run : mail_variable(literal_word(std::string(line.substr(i, end - i))))) {
          runs.push_back(std::move(run));
        }
      }
      i = end;
    }
    return runs;
  }
  return unreadable(value);
}

std::vector<ValueRun> mail_commands(const Word& value) {
  std::vector<ValueRun> runs;
  const std::string_view text = value.text;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t newline = std::min(text.find('\n', from), text.size());
    for (ValueRun& run : mail_command(text.substr(from, newline - from), value)) {
      if (run.use == Use::Unreadable) return unreadable(value);
      runs.push_back(std::move(run));
    }
    from = newline + 1;
  }
  return runs;
}

// Where the programs mail stands for disagree on whether an option takes a
// value (GNU mail's -E runs a mail command, the others' takes none; s-nail's
// -M and -q take a MIME type and a file, GNU mail's none), the value is read
// all the same; by the other's reading it is a recipient, and where it
// starts with "-" or is all letters of options (glued, "-Ef"), options
// which may run commands or have the input read as commands: not followed.
bool may_be_other_options(std::string_view text) {
  constexpr std::string_view kLetters = "aAbBcCdDeEfFhHiILmMnNpqrRsStTuvVXY~#.:?";
  return text.starts_with('-') ||
         (!text.empty() &&
          std::all_of(text.begin(), text.end(), [&](char c) { return contains(kLetters, c); }));
}
std::vector<ValueRun> mail_exec(const Word& value) {
  if (may_be_other_options(value.text)) return unreadable(value);
  std::vector<ValueRun> runs = mail_commands(value);
  for (ValueRun& run : mail_address(value)) runs.push_back(std::move(run));
  return runs;
}
std::vector<ValueRun> mail_value_or_recipient(const Word& value) {
  if (may_be_other_options(value.text)) return unreadable(value);
  return mail_address(value);
}

// A message's text, whose lines of "~" are escapes: "~!CMD" and "~|CMD"
// run a shell line, as do "~<!CMD", "~r !CMD" and "~R !CMD"; "~e" and "~v"
// an editor on the message, "~:" and "~_" a mail command; reading and
// writing files, headers and the like run nothing. An escape not known is
// not followed.
std::vector<ValueRun> mail_body(const Word& value) {
  std::vector<ValueRun> runs;
  const std::string_view text = value.text;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t newline = std::min(text.find('\n', from), text.size());
    const std::string_view line = text.substr(from, newline - from);
    from = newline + 1;
    if (!line.starts_with('~') || line.size() < 2) continue;
    const char escape = line[1];
    const std::string_view argument = mail_trimmed(line.substr(2));
    if (escape == '!' || escape == '|') {
      if (argument.empty()) return unreadable(value);  // an interactive shell
      runs.push_back({Use::ShellLine, literal_word(std::string(argument))});
    } else if (contains("<rR", escape) && argument.starts_with('!')) {
      runs.push_back({Use::ShellLine, literal_word(std::string(argument.substr(1)))});
    } else if (escape == ':' || escape == '_') {
      for (ValueRun& run : mail_command(argument, value)) {
        if (run.use == Use::Unreadable) return unreadable(value);
        runs.push_back(std::move(run));
      }
    } else if (!contains("~.<rRwsStcbhpqxaAiIdDfFmMHW@?^", escape)) {
      return unreadable(value);  // ~e and ~v (an editor), and what else it may be
    }
  }
  return runs;
}

// -t: the message's headers name its recipients, then its text.
std::vector<ValueRun> mail_template(const Word& value) {
  const std::size_t blank_line = value.text.find("\n\n");
  const std::string headers = value.text.substr(0, blank_line);
  if (headers.find('|') != std::string::npos) return unreadable(value);
  if (blank_line == std::string::npos) return {};
  return mail_body(literal_word(value.text.substr(blank_line + 2)));
}

bool mail_has(const ProgramReading& reading, std::initializer_list<std::string_view> names) {
  return std::any_of(reading.options.begin(), reading.options.end(),
                     [&](const ReadOption& option) { return is_option(option, names); });
}

// Sending, it reads the message from its input, whose escapes it heeds on
// a terminal, or where told to (BSD's -I, s-nail's -~ and -#): the text the
// line gives is read all the same, as a terminal would give it. Reading
// mailboxes (-f, -u, -e, -H, or no recipient), it reads its commands.
InputReading mail_input(const ProgramReading& reading, const std::vector<Word>& /*words*/) {
  if (mail_has(reading, {"V", "--version", "h", "?", "--help", "--long-help", "--usage",
                         "--config-help", "--show-config-options", "--config-lint"})) {
    return {};
  }
  const bool escapes = mail_has(reading, {"I", "~", "#", "--enable-cmd-escapes", "--batch-mode"});
  if (mail_has(reading, {"t", "--template", "--to"})) return {mail_template, !escapes};
  const bool reads_mailbox = mail_has(
      reading, {"f", "--file", "u", "--inbox-of", "--user", "e", "--check-and-exit", "--exist", "H",
                "--header-summary", "--headers", "p", "--print", "--read"});
  if (reads_mailbox || reading.operands.empty()) return {mail_commands};
  return {mail_body, !escapes};
}

// Its recipients, of -b, -c, -T and the operands.
std::vector<ValueRun> mail_words(const ProgramReading& reading, const std::vector<Word>& words) {
  std::vector<ValueRun> runs;
  if (mail_has(reading, {"f", "--file"})) return runs;  // a mailbox's name
  for (const std::size_t operand : reading.operands) {
    if (!is_literal(words[operand])) {
      runs.push_back({Use::Text, words[operand], mail_address});
    } else {
      for (ValueRun& run : mail_address(words[operand])) runs.push_back(std::move(run));
    }
  }
  return runs;
}

// s-nail's long options, and GNU mail's (which it takes by any unique
// start).
constexpr Names kMailFlags[] = {"--batch-mode",
                                "--check-and-exit",
                                "--debug",
                                "--discard-empty-messages",
                                "--disconnected",
                                "--enable-cmd-escapes",
                                "--end-options",
                                "--file",
                                "--header-summary",
                                "--help",
                                "--long-help",
                                "--no-header-summary",
                                "--read-only",
                                "--template",
                                "--verbose",
                                "--version",
                                "--alternative",
                                "--no-alternative",
                                "--exist",
                                "--byname",
                                "--headers",
                                "--ignore",
                                "--mime",
                                "--no-mime",
                                "--nosum",
                                "--norc",
                                "--print",
                                "--read",
                                "--quit",
                                "--skip-empty-attachments",
                                "--no-skip-empty-attachments",
                                "--to",
                                "--debug-line-info",
                                "--no-debug-line-info",
                                "--config-lint",
                                "--config-verbose",
                                "--no-config",
                                "--no-site-config",
                                "--no-user-config",
                                "--config-help",
                                "--show-config-options",
                                "--usage"};
constexpr Names kMailValues[] = {"--account",
                                 "--attach",
                                 "--bcc",
                                 "--cc",
                                 "--cmd",
                                 "--custom-header",
                                 "--from-address",
                                 "--inbox-of",
                                 "--quote-file",
                                 "--resource-files",
                                 "--search",
                                 "--set",
                                 "--startup-cmd",
                                 "--subject",
                                 "--target",
                                 "--append",
                                 "--attach-fd",
                                 "--content-filename",
                                 "--content-name",
                                 "--content-type",
                                 "--exec",
                                 "--encoding",
                                 "--return-address",
                                 "--user",
                                 "--debug-level",
                                 "--config-file"};
// GNU mail's --set takes a setting of its own ("mailer.url=prog://..."),
// which mail_variable does not know; its --config-file names a file of
// settings.
constexpr ValueUse kMailValueRoles[] = {
    {"S", Use::Text, read_once_known<mail_variable>},
    {"--set", Use::Text, read_once_known<mail_variable>},
    {"X", Use::Text, read_once_known<mail_commands>},
    {"--startup-cmd", Use::Text, read_once_known<mail_commands>},
    {"Y", Use::Text, read_once_known<mail_commands>},
    {"--cmd", Use::Text, read_once_known<mail_commands>},
    {"E", Use::Text, read_once_known<mail_exec>},
    {"--exec", Use::Text, read_once_known<mail_commands>},
    {"M", Use::Text, read_once_known<mail_value_or_recipient>},
    {"q", Use::Text, read_once_known<mail_value_or_recipient>},
    {"b", Use::Text, read_once_known<mail_address>},
    {"--bcc", Use::Text, read_once_known<mail_address>},
    {"c", Use::Text, read_once_known<mail_address>},
    {"--cc", Use::Text, read_once_known<mail_address>},
    {"T", Use::Text, read_once_known<mail_target>},
    {"--target", Use::Text, read_once_known<mail_target>},
    {"--config-file", Use::Settings}};
// Its rc files set the program that sends and define commands; its shell
// runs "!" commands, its pager and editors run as lines. GNU mail reads
// its settings from "~/." and the name it runs by too.
constexpr ValueUse kMailEnvironment[] = {{"MAILRC", Use::Settings},  {"NAILRC", Use::Settings},
                                         {"PAGER", Use::ShellLine},  {"EDITOR", Use::ShellLine},
                                         {"VISUAL", Use::ShellLine}, {"SHELL", Use::Program}};
constexpr Names kMailSettings[] = {"~/.mailrc", "~/.nailrc",         "~/.mail",
                                   "~/.mailx",  "~/.mail.mailutils", "~/.mailutils"};
constexpr Names kMailNames[] = {"mailx", "Mail",           "bsd-mailx",     "s-nail",
                                "nail",  "heirloom-mailx", "mail.mailutils"};

// mutt's -e commands are muttrc lines: "set" of a variable that names no
// program, and no backquote (which runs the shell), runs nothing.
std::vector<ValueRun> muttrc_commands(const Word& value) {
  constexpr std::string_view kCommandVariables[] = {"sendmail",
                                                    "editor",
                                                    "visual",
                                                    "pager",
                                                    "print_command",
                                                    "query_command",
                                                    "display_filter",
                                                    "ispell",
                                                    "mime_type_query_command",
                                                    "new_mail_command",
                                                    "shell",
                                                    "inews",
                                                    "tunnel",
                                                    "signature",
                                                    "mailcap_path",
                                                    "external_search_command",
                                                    "account_command",
                                                    "imap_oauth_refresh_command",
                                                    "pop_oauth_refresh_command",
                                                    "smtp_oauth_refresh_command",
                                                    "status_format",
                                                    "index_format",
                                                    "pgp_decode_command",
                                                    "pgp_verify_command",
                                                    "pgp_decrypt_command",
                                                    "pgp_sign_command",
                                                    "pgp_encrypt_sign_command",
                                                    "pgp_encrypt_only_command",
                                                    "pgp_import_command",
                                                    "pgp_export_command",
                                                    "pgp_verify_key_command",
                                                    "pgp_list_secring_command",
                                                    "pgp_list_pubring_command",
                                                    "pgp_getkeys_command",
                                                    "smime_decrypt_command",
                                                    "smime_verify_command",
                                                    "smime_verify_opaque_command",
                                                    "smime_sign_command",
                                                    "smime_encrypt_command",
                                                    "smime_pk7out_command",
                                                    "smime_get_cert_command",
                                                    "smime_get_signer_cert_command",
                                                    "smime_import_cert_command",
                                                    "smime_get_cert_email_command",
                                                    "header_cache_backend",
                                                    "folder_format",
                                                    "compose_format"};
  const std::string_view text = value.text;
  if (text.find('`') != std::string_view::npos) return unreadable(value);
  for (std::size_t from = 0; from <= text.size();) {
    const std::size_t end = std::min(text.find_first_of(";\n", from), text.size());
    const std::string_view command = mail_trimmed(text.substr(from, end - from));
    from = end + 1;
    if (command.empty()) continue;
    const std::size_t blank = std::min(command.find_first_of(" \t"), command.size());
    const std::string_view name = command.substr(0, blank);
    if (is_one_of(name, {"my_hdr", "unmy_hdr", "alias", "unalias", "ignore", "unignore"})) continue;
    if (!is_one_of(name, {"set", "unset", "reset", "toggle"})) return unreadable(value);
    for (std::size_t i = blank; i < command.size();) {
      while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
      std::size_t stop = i;
      while (stop < command.size() && command[stop] != '=' && command[stop] != ' ') ++stop;
      std::string_view variable = command.substr(i, stop - i);
      for (const std::string_view prefix : {"no", "inv", "&", "?"}) {
        if (variable.starts_with(prefix)) variable.remove_prefix(prefix.size());
      }
      if (is_one_of(variable, kCommandVariables)) return unreadable(value);
      // Past its value, quoted or not.
      if (stop < command.size() && command[stop] == '=') {
        ++stop;
        if (stop < command.size() && (command[stop] == '"' || command[stop] == '\'')) {
          const std::size_t close = command.find(command[stop], stop + 1);
          stop = close == std::string_view::npos ? command.size() : close + 1;
        } else {
          while (stop < command.size() && command[stop] != ' ') ++stop;
        }
      }
      i = stop;
    }
  }
  return {};
}

constexpr Names kMuttFlags[] = {"--help", "--version"};
constexpr ValueUse kMuttValueRoles[] = {{"e", Use::Text, read_once_known<muttrc_commands>},
                                        {"F", Use::Settings}};
// The editor it composes in; the mailcap files whose commands show
// attachments.
constexpr ValueUse kMuttEnvironment[] = {
    {"EDITOR", Use::ShellLine}, {"VISUAL", Use::ShellLine}, {"MAILCAPS", Use::Unreadable}};
constexpr Names kMuttSettings[] = {
    "~/.muttrc",    "~/.mutt/muttrc",       "~/.config/mutt/muttrc",      "~/.mailcap",
    "~/.neomuttrc", "~/.neomutt/neomuttrc", "~/.config/neomutt/neomuttrc"};
constexpr Names kMuttNames[] = {"neomutt"};

const std::array kMail = {
    ProgramGrammar{.name = "mail",
                   .other_names = kMailNames,
                   .options = {.flag_letters = "dDFiInNvVHRetf~#.hpB?",
                               .value_letters = "abcrsuACLMmqSTXY:E",
                               .flag_names = kMailFlags,
                               .value_names = kMailValues,
                               .permutes = true},
                   .values = kMailValueRoles,
                   .environment = kMailEnvironment,
                   .settings_files = kMailSettings,
                   .word_runs = mail_words,
                   .input = mail_input},
    ProgramGrammar{.name = "mutt",
                   .other_names = kMuttNames,
                   .options = {.flag_letters = "nRyzZExpDvhBGOS",
                               .value_letters = "eFmfHibcsaAQdlg",
                               .flag_names = kMuttFlags,
                               .permutes = true},
                   .values = kMuttValueRoles,
                   .environment = kMuttEnvironment,
                   .settings_files = kMuttSettings},
};

}  // namespace

std::span<const ProgramGrammar> mail_grammars() { return kMail; }

}  // namespace vorandel_tools::policy::shell_line
