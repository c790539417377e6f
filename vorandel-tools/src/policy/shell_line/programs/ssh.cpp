// OpenSSH's clients and the programs that start them with ssh's own options
// (ssh, scp, sftp, ssh-copy-id, autossh), its key tools (ssh-keygen,
// ssh-add) and mosh: every option of each (tests/policy/option_lists), and
// the options, ssh_config keys and variables through which they run a
// command on this machine. OpenSSH 9.2 as Debian 12 ships it (its getopt
// strings) and the newer OpenSSH macOS ships (ssh's "-P tag", ssh-copy-id's
// -t and -x, ssh-add's keychain options), autossh 1.4 and mosh 1.4. What ssh
// runs on the other host (its operands, RemoteCommand, mosh's --server) is
// judged or read as a line, as a command for this host would be: that host
// may be this one.

#include <array>
#include <iterator>
#include <optional>
#include <string>

#include "policy/shell_line/program_grammar.h"
#include "policy/shell_line/programs/escaped_words.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using Names = std::string_view;

// A ProxyJump value is put into a line ssh hands the user's shell ("exec
// ssh -W '[%h]:%p' JUMP"): one of plain host names runs ssh alone; anything
// else is read as that line would run it.
std::vector<ValueRun> ssh_jump(const Word& value) {
  if (!is_literal(value)) return {{Use::Unreadable, value}};
  const bool plain =
      value.text.find_first_not_of(
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@._:,/[]%+-") ==
      std::string::npos;
  if (plain || value.text == "none") return {};
  return {{Use::ShellLine, literal_word("ssh " + value.text)}};
}

// A file of ssh_config settings (-F), which may name any command ssh runs;
// "none" reads none.
std::vector<ValueRun> ssh_config_file(const Word& value) {
  if (is_literal(value) && value.text == "none") return {};
  return {{Use::Settings, value}};
}

// One ssh_config setting, as "-o" gives it ("ProxyCommand=cmd",
// "proxycommand cmd", "ProxyCommand = cmd"): the key in any case ends at a
// blank or "="; blanks and one "=" part it from its value, which is the
// rest of the word. The keys that run something on this machine:
//   ProxyCommand, LocalCommand: a line the user's shell runs ("exec CMD"),
//     "%h" and the like put in; LocalCommand only with PermitLocalCommand,
//     which a file of settings may give;
//   RemoteCommand: a line the other host's shell runs;
//   KnownHostsCommand: a program and its words, split by ssh;
//   ProxyJump: see ssh_jump;
//   PKCS11Provider, SecurityKeyProvider: a library loaded into ssh;
//   XAuthLocation: the xauth program it runs for X11 forwarding.
// Include, Host and Match are refused on the command line.
std::vector<ValueRun> ssh_option(const Word& value) {
  if (!is_literal(value)) return {{Use::Unreadable, value}};
  const std::string& text = value.text;
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  const std::size_t key_end = text.find_first_of(" \t=", start);
  if (key_end == std::string::npos) return {};
  const std::string key = vorandel_platform::to_lower_ascii(text.substr(start, key_end - start));
  std::size_t from = text.find_first_not_of(" \t", key_end);
  if (from != std::string::npos && text[from] == '=') {
    from = text.find_first_not_of(" \t", from + 1);
  }
  if (from == std::string::npos) return {};
  const Word setting = part_of(value, from);
  if (key == "proxycommand" || key == "localcommand" || key == "remotecommand") {
    if (setting.text == "none") return {};
    return {{Use::ShellLine, setting}};
  }
  if (key == "knownhostscommand") {
    if (setting.text == "none") return {};
    return escaped_program_words(setting);
  }
  if (key == "proxyjump") return ssh_jump(setting);
  if (key == "pkcs11provider" || key == "securitykeyprovider") {
    if (setting.text == "none" || setting.text == "internal") return {};
    return {{Use::Unreadable, setting}};
  }
  if (key == "xauthlocation") return {{Use::Program, setting}};
  return {};
}

// sftp's batch of commands (-b): a line starting with "!" runs on this
// machine; "-" takes them from its input, which the reader does not read.
std::vector<ValueRun> sftp_batch(const Word& value) {
  if (is_literal(value) && value.text == "-") return {{Use::Unreadable, value}};
  return {{Use::Settings, value}};
}

// sftp's -s: a subsystem's name, or, where it holds a "/", the sftp server
// the other host's shell runs (a line for that host, which may be this one).
std::vector<ValueRun> sftp_server(const Word& value) {
  if (!is_literal(value)) return {{Use::Unreadable, value}};
  if (value.text.find('/') == std::string::npos) return {};
  return {{Use::ShellLine, value}};
}

// ssh 9.2 takes "-P" alone (ignored); macOS's newer ssh takes "-P tag": as a
// flag every later word is still read as it may be.
constexpr std::string_view kSshFlagLetters = "1246AaCfGgKkMNnqsTtVvXxYyP";
constexpr std::string_view kSshValueLetters = "BbcDEeFIiJLlmOopQRSWw";
constexpr OptionGrammar kSshOptions = {.flag_letters = kSshFlagLetters,
                                       .value_letters = kSshValueLetters,
                                       .options_after_first_operand = true};
constexpr ValueUse kSshValues[] = {{"o", Use::Text, ssh_option},
                                   {"F", Use::Text, ssh_config_file},
                                   {"J", Use::Text, ssh_jump},
                                   {"I", Use::Unreadable}};
// The askpass program runs where ssh needs a passphrase and has no terminal.
constexpr ValueUse kSshEnvironment[] = {{"SSH_ASKPASS", Use::Program}};
constexpr Names kSshSettings[] = {"~/.ssh/config"};

constexpr ValueUse kScpValues[] = {{"o", Use::Text, ssh_option},
                                   {"F", Use::Text, ssh_config_file},
                                   {"J", Use::Text, ssh_jump},
                                   {"S", Use::RemoteShell},
                                   {"D", Use::Program}};

constexpr ValueUse kSftpValues[] = {{"o", Use::Text, ssh_option},
                                    {"F", Use::Text, ssh_config_file},
                                    {"J", Use::Text, ssh_jump},
                                    {"S", Use::RemoteShell},
                                    {"D", Use::Text, escaped_program_words},
                                    {"b", Use::Text, sftp_batch},
                                    {"s", Use::Text, sftp_server}};

// ssh-copy-id hands -o, -p and -F to ssh.
constexpr ValueUse kSshCopyIdValues[] = {{"o", Use::Text, ssh_option},
                                         {"F", Use::Text, ssh_config_file}};

// autossh takes ssh's options (and its own -M) and hands them to ssh, the
// program AUTOSSH_PATH names.
constexpr ValueUse kAutosshEnvironment[] = {{"AUTOSSH_PATH", Use::RemoteShell},
                                            {"SSH_ASKPASS", Use::Program}};

// autossh's GNU getopt moves every option before the operands (options
// after the host or its command too) and hands the words so ordered to ssh,
// less its own "-M PORT" and "-f" and the "--" that ended its options: ssh
// then reads options after the host again ("autossh -M0 -- x -oK=V"). Its
// getopt takes -J alone, so that ssh takes for the jump host the word after
// "-J" in that order: another option's word, or the first operand. What
// ssh's options run, read from the words as ssh gets them.
std::vector<ValueRun> autossh_ssh_runs(const ProgramReading& reading,
                                       const std::vector<Word>& words) {
  std::vector<Word> ordered;
  std::optional<std::size_t> last;
  bool dropped = false;
  for (const ReadOption& option : reading.options) {
    if (option.word != last) {
      last = option.word;
      const std::string& text = words[option.word].text;
      dropped = text.starts_with("-M") || text == "-f";
      if (!dropped) ordered.push_back(words[option.word]);
    }
    if (!dropped && option.value && !option.glued) ordered.push_back(*option.value);
  }
  for (const std::size_t operand : reading.operands) ordered.push_back(words[operand]);
  std::vector<ValueRun> runs;
  for (const ReadOption& option : read_words(kSshOptions, ordered, 0).options) {
    if (!option.value) continue;
    std::vector<ValueRun> more;
    if (option.name == "J") more = ssh_jump(*option.value);
    if (option.name == "o") more = ssh_option(*option.value);
    if (option.name == "F") more = ssh_config_file(*option.value);
    if (option.name == "I") more = {{Use::Unreadable, *option.value}};
    runs.insert(runs.end(), std::make_move_iterator(more.begin()),
                std::make_move_iterator(more.end()));
  }
  return runs;
}

// A FIDO security key's middleware (ssh-keygen -w, ssh-add -S,
// SSH_SK_PROVIDER): a library loaded into the program unless "internal".
std::vector<ValueRun> security_key_provider(const Word& value) {
  if (is_literal(value) && value.text == "internal") return {};
  return {{Use::Unreadable, value}};
}

// ssh-keygen and ssh-add load a PKCS#11 library (-D, -s) or a security
// key's middleware, and ssh-add runs the askpass program.
constexpr ValueUse kSshKeygenValues[] = {{"D", Use::Unreadable},
                                         {"w", Use::Text, security_key_provider}};
constexpr ValueUse kSshAddValues[] = {{"s", Use::Unreadable},
                                      {"S", Use::Text, security_key_provider}};
constexpr Names kSshAddAppleFlags[] = {"--apple-use-keychain", "--apple-load-keychain"};
constexpr ValueUse kSshKeyEnvironment[] = {{"SSH_SK_PROVIDER", Use::Text, security_key_provider},
                                           {"SSH_ASKPASS", Use::Program}};

// mosh's Getopt::Long: long names with one dash or two, shortened to any
// unique prefix (the reader takes a prefix of those with two dashes), its
// letters as names too ("--p 22"), "--no-NAME" and "--noNAME" of the
// negatable ones, among the operands. It takes them in any case and after a
// "+" too ("+ssh=CMD" is --ssh): the reader lists none of those spellings,
// and a word starting with "+" before "--" is unreadable.
constexpr Names kMoshFlags[] = {"--a",
                                "--n",
                                "--4",
                                "--6",
                                "--o",
                                "--no-o",
                                "--noo",
                                "-no-o",
                                "-noo",
                                "--predict-overwrite",
                                "--no-predict-overwrite",
                                "--nopredict-overwrite",
                                "-predict-overwrite",
                                "-no-predict-overwrite",
                                "-nopredict-overwrite",
                                "--ssh-pty",
                                "--no-ssh-pty",
                                "--nossh-pty",
                                "-ssh-pty",
                                "-no-ssh-pty",
                                "-nossh-pty",
                                "--init",
                                "--no-init",
                                "--noinit",
                                "-init",
                                "-no-init",
                                "-noinit",
                                "--fake-proxy",
                                "--no-fake-proxy",
                                "--nofake-proxy",
                                "-fake-proxy",
                                "-no-fake-proxy",
                                "-nofake-proxy",
                                "--local",
                                "-local",
                                "--help",
                                "-help",
                                "--version",
                                "-version"};
constexpr Names kMoshValues[] = {"--p",
                                 "--client",
                                 "--server",
                                 "--predict",
                                 "--port",
                                 "--family",
                                 "--ssh",
                                 "--bind-server",
                                 "--experimental-remote-ip",
                                 "-client",
                                 "-server",
                                 "-predict",
                                 "-port",
                                 "-family",
                                 "-ssh",
                                 "-bind-server",
                                 "-experimental-remote-ip"};
constexpr ValueUse kMoshValueRoles[] = {{"--client", Use::Program},
                                        {"-client", Use::Program},
                                        {"--server", Use::ShellLine},
                                        {"-server", Use::ShellLine},
                                        {"--ssh", Use::Text, escaped_remote_shell},
                                        {"-ssh", Use::Text, escaped_remote_shell},
                                        {"+", Use::Unreadable}};

const std::array kSshFamily = {
    ProgramGrammar{.name = "ssh",
                   .options = kSshOptions,
                   .values = kSshValues,
                   .operands = OperandUse::Judged,
                   .environment = kSshEnvironment,
                   .settings_files = kSshSettings},
    ProgramGrammar{
        .name = "scp",
        .options = {.flag_letters = "12346ABCTdfOpqRrstv", .value_letters = "DFJMPSciloX"},
        .values = kScpValues,
        .operands = OperandUse::Judged,
        .environment = kSshEnvironment,
        .settings_files = kSshSettings},
    ProgramGrammar{.name = "sftp",
                   .options = {.flag_letters = "1246AafhNpqrvC", .value_letters = "cDilosSbBFJPRX"},
                   .values = kSftpValues,
                   .operands = OperandUse::Judged,
                   .environment = kSshEnvironment,
                   .settings_files = kSshSettings},
    // Debian 12's script (getopts "i:o:p:F:fnsh?") and the newer one's -t
    // and -x.
    ProgramGrammar{.name = "ssh-copy-id",
                   .options = {.flag_letters = "fnshx?", .value_letters = "iopFt"},
                   .values = kSshCopyIdValues,
                   .operands = OperandUse::Judged,
                   .environment = kSshEnvironment,
                   .settings_files = kSshSettings},
    ProgramGrammar{.name = "ssh-keygen",
                   .options = {.flag_letters = "ABHKLQUXceghiklopquvy",
                               .value_letters = "CDEFIMNOPRVYZabfmnrstwz"},
                   .values = kSshKeygenValues,
                   .environment = kSshKeyEnvironment},
    // macOS's own ssh-add takes its keychain's options as whole words.
    ProgramGrammar{.name = "ssh-add",
                   .options = {.flag_letters = "vkKlLcdDTxXq",
                               .value_letters = "EehHMmsSt",
                               .flag_names = kSshAddAppleFlags,
                               .whole_long_names = true},
                   .values = kSshAddValues,
                   .environment = kSshKeyEnvironment},
    ProgramGrammar{.name = "autossh",
                   .options = {.flag_letters = "1246AaCfGgJKkNnqsTtVvXxYyP",
                               .value_letters = "bcDEeFIiLlmOopQRSWwM",
                               .permutes = true},
                   .values = kSshValues,
                   .operands = OperandUse::Judged,
                   .environment = kAutosshEnvironment,
                   .settings_files = kSshSettings,
                   .word_runs = autossh_ssh_runs},
    ProgramGrammar{.name = "mosh",
                   .options = {.flag_letters = "an46o",
                               .value_letters = "p",
                               .flag_names = kMoshFlags,
                               .value_names = kMoshValues,
                               .permutes = true,
                               .plus_options = true},
                   .values = kMoshValueRoles,
                   .operands = OperandUse::Judged,
                   .settings_files = kSshSettings},
};

}  // namespace

std::span<const ProgramGrammar> ssh_grammars() { return kSshFamily; }

}  // namespace vorandel_tools::policy::shell_line
