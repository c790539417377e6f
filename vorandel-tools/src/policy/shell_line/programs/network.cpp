// Network clients and relays that run a command of the caller's: socat's
// EXEC and SYSTEM addresses, netcat's and ncat's -e and -c, wget's askpass
// program, aria2c's download hooks, lftp's "!" commands, gpg's photo viewer
// and helper programs (rclone is read with the backup tools). socat 1.7.4
// (and 1.8's SHELL address), netcat traditional 1.10 and OpenBSD 1.219
// (Debian 12's two, read as one), ncat 7.93, GNU Wget 1.21, aria2 1.36, lftp
// 4.9 and GnuPG 2.2 as Debian 12 ships them; macOS's nc and curl take no
// such road. curl runs no command of the caller's and stays among the inert programs.

#include <algorithm>
#include <array>
#include <string>

#include "policy/shell_line/program_grammar.h"
#include "policy/shell_line/programs/escaped_words.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using Names = std::string_view;

// socat's own quoting of an address's text: quotes are dropped, a backslash
// keeps the character after it, brackets nest; a "," outside them ends the
// part ("EXEC:cmd,pty"), and so does "!!", which joins two addresses. What
// is left of the part, and the length of the text it took.
struct SocatPart {
  std::string text;
  std::size_t length = 0;
  bool escaped = false;
};

SocatPart socat_part(std::string_view text) {
  SocatPart part;
  char quote = 0;
  int depth = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        part.text += c;
      }
      continue;
    }
    if (c == '\\' && i + 1 < text.size()) {
      part.escaped = true;
      part.text += text[++i];
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
    if (depth == 0 && (c == ',' || text.substr(i).starts_with("!!"))) break;
    part.text += c;
  }
  part.length = i;
  return part;
}

// Whether a word's text up to its first ":" is literal text.
bool type_is_literal(const Word& value) {
  return !value.pieces.empty() && value.pieces.front().kind == Piece::Kind::Literal &&
         value.pieces.front().text.find(':') != std::string::npos;
}

// One of socat's addresses ("EXEC:cmd", "system:'cmd',pty",
// "EXEC:a!!SYSTEM:b"): the keyword before ":" in any case names its type.
// EXEC runs a program and its words, split by socat; SYSTEM a line "sh -c"
// runs; SHELL (socat 1.8) a line the user's shell runs. The options after it
// that choose another PATH, root or shell leave what runs unknown.
std::vector<ValueRun> socat_address(const Word& value) {
  const std::string& text = value.text;
  std::vector<ValueRun> runs;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find("!!", start);
    const std::string_view address =
        std::string_view(text).substr(start, end == std::string::npos ? end : end - start);
    const std::size_t colon = address.find(':');
    const std::string type = vorandel_platform::to_lower_ascii(
        address.substr(0, colon == std::string_view::npos ? address.find(',') : colon));
    if (colon != std::string_view::npos &&
        (type == "exec" || type == "system" || type == "shell")) {
      if (!is_literal(value)) return {{Use::Unreadable, value}};
      const SocatPart command = socat_part(address.substr(colon + 1));
      const std::string options = vorandel_platform::to_lower_ascii(
          std::string(address.substr(colon + 1 + command.length)));
      if (command.escaped || options.find(",path=") != std::string::npos ||
          options.find(",chroot") != std::string::npos ||
          options.find(",shell=") != std::string::npos) {
        return {{Use::Unreadable, value}};
      }
      if (type == "exec") {
        runs.push_back({Use::ProgramWords,
                        literal_word(std::string(address.substr(colon + 1, command.length)))});
      } else {
        runs.push_back({Use::ShellLine, literal_word(command.text)});
      }
    } else if (!is_literal(value) && !type_is_literal(value)) {
      // Its type is known only when the line runs.
      return {{Use::Unreadable, value}};
    }
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return runs;
}

// nc: the traditional netcat's -e runs a program, -c a line "sh -c" runs;
// OpenBSD's (and macOS's) take neither. Their letters read as one.
constexpr ValueUse kNetcatValues[] = {{"e", Use::Program}, {"c", Use::ShellLine}};
constexpr Names kNetcatNames[] = {"netcat", "nc.traditional", "nc.openbsd"};

constexpr Names kNcatFlags[] = {
    "--unixsock",   "--vsock",     "--crlf",        "--help",   "--listen",  "--keep-open",
    "--nodns",      "--telnet",    "--udp",         "--sctp",   "--verbose", "--append-output",
    "--send-only",  "--recv-only", "--no-shutdown", "--broker", "--chat",    "--ssl",
    "--ssl-verify", "--version",   "--nsock-engine"};
constexpr Names kNcatValues[] = {
    "--sh-exec", "--exec",          "--lua-exec",     "--max-conns",      "--delay",
    "--output",  "--hex-dump",      "--idle-timeout", "--source-port",    "--source",
    "--wait",    "--allow",         "--allowfile",    "--deny",           "--denyfile",
    "--proxy",   "--proxy-type",    "--proxy-auth",   "--proxy-dns",      "--ssl-cert",
    "--ssl-key", "--ssl-trustfile", "--ssl-ciphers",  "--ssl-servername", "--ssl-alpn"};
// -e runs a program and its words, split by ncat; -c a line "sh -c" runs;
// --lua-exec a Lua script, which the reader does not read.
constexpr ValueUse kNcatValueRoles[] = {{"e", Use::Text, escaped_program_words},
                                        {"--exec", Use::Text, escaped_program_words},
                                        {"c", Use::ShellLine},
                                        {"--sh-exec", Use::ShellLine},
                                        {"--lua-exec", Use::Unreadable}};

// wget's wgetrc commands (-e, a wgetrc file): "name = value", the name in
// any case with "_" and "-" ignored. use_askpass names a program it runs.
std::vector<ValueRun> wgetrc_command(const Word& value) {
  if (!is_literal(value)) return {{Use::Unreadable, value}};
  const std::size_t equals = value.text.find('=');
  if (equals == std::string::npos) return {};
  std::string name;
  for (const char c : value.text.substr(0, equals)) {
    if (c != '_' && c != '-' && c != ' ' && c != '\t') name += c;
  }
  if (vorandel_platform::to_lower_ascii(name) != "useaskpass") return {};
  const std::size_t from = value.text.find_first_not_of(" \t", equals + 1);
  if (from == std::string::npos) return {};
  return {{Use::Program, part_of(value, from)}};
}

constexpr Names kWgetFlags[] = {"--version",
                                "--help",
                                "--background",
                                "--debug",
                                "--quiet",
                                "--verbose",
                                "--no-verbose",
                                "--force-html",
                                "--no-config",
                                "--retry-connrefused",
                                "--no-clobber",
                                "--no-netrc",
                                "--continue",
                                "--show-progress",
                                "--timestamping",
                                "--no-if-modified-since",
                                "--no-use-server-timestamps",
                                "--server-response",
                                "--spider",
                                "--random-wait",
                                "--no-proxy",
                                "--no-dns-cache",
                                "--ignore-case",
                                "--inet4-only",
                                "--inet6-only",
                                "--ask-password",
                                "--no-iri",
                                "--unlink",
                                "--xattr",
                                "--no-directories",
                                "--force-directories",
                                "--no-host-directories",
                                "--protocol-directories",
                                "--no-cache",
                                "--adjust-extension",
                                "--ignore-length",
                                "--save-headers",
                                "--no-http-keep-alive",
                                "--no-cookies",
                                "--keep-session-cookies",
                                "--content-disposition",
                                "--content-on-error",
                                "--auth-no-challenge",
                                "--https-only",
                                "--no-check-certificate",
                                "--no-hsts",
                                "--no-remove-listing",
                                "--no-glob",
                                "--no-passive-ftp",
                                "--preserve-permissions",
                                "--retr-symlinks",
                                "--ftps-implicit",
                                "--ftps-resume-ssl",
                                "--ftps-clear-data-connection",
                                "--ftps-fallback-to-ftp",
                                "--warc-cdx",
                                "--no-warc-compression",
                                "--no-warc-digests",
                                "--no-warc-keep-log",
                                "--recursive",
                                "--delete-after",
                                "--convert-links",
                                "--convert-file-only",
                                "--backup-converted",
                                "--mirror",
                                "--page-requisites",
                                "--strict-comments",
                                "--follow-ftp",
                                "--span-hosts",
                                "--relative",
                                "--trust-server-names",
                                "--no-parent",
                                "--check-certificate",
                                "--passive-ftp",
                                "--http-keep-alive",
                                "--cookies"};
constexpr Names kWgetValues[] = {"--execute",
                                 "--output-file",
                                 "--append-output",
                                 "--report-speed",
                                 "--input-file",
                                 "--base",
                                 "--config",
                                 "--rejected-log",
                                 "--tries",
                                 "--retry-on-http-error",
                                 "--output-document",
                                 "--start-pos",
                                 "--progress",
                                 "--timeout",
                                 "--dns-timeout",
                                 "--connect-timeout",
                                 "--read-timeout",
                                 "--wait",
                                 "--waitretry",
                                 "--quota",
                                 "--bind-address",
                                 "--limit-rate",
                                 "--restrict-file-names",
                                 "--prefer-family",
                                 "--user",
                                 "--password",
                                 "--use-askpass",
                                 "--local-encoding",
                                 "--remote-encoding",
                                 "--directory-prefix",
                                 "--cut-dirs",
                                 "--http-user",
                                 "--http-password",
                                 "--default-page",
                                 "--header",
                                 "--compression",
                                 "--max-redirect",
                                 "--proxy-user",
                                 "--proxy-password",
                                 "--referer",
                                 "--user-agent",
                                 "--load-cookies",
                                 "--save-cookies",
                                 "--post-data",
                                 "--post-file",
                                 "--method",
                                 "--body-data",
                                 "--body-file",
                                 "--secure-protocol",
                                 "--certificate",
                                 "--certificate-type",
                                 "--private-key",
                                 "--private-key-type",
                                 "--ca-certificate",
                                 "--ca-directory",
                                 "--crl-file",
                                 "--pinnedpubkey",
                                 "--ciphers",
                                 "--hsts-file",
                                 "--ftp-user",
                                 "--ftp-password",
                                 "--warc-file",
                                 "--warc-header",
                                 "--warc-max-size",
                                 "--warc-dedup",
                                 "--warc-tempdir",
                                 "--level",
                                 "--backups",
                                 "--accept",
                                 "--reject",
                                 "--accept-regex",
                                 "--reject-regex",
                                 "--regex-type",
                                 "--domains",
                                 "--exclude-domains",
                                 "--follow-tags",
                                 "--ignore-tags",
                                 "--include-directories",
                                 "--exclude-directories"};
constexpr ValueUse kWgetValueRoles[] = {{"e", Use::Text, wgetrc_command},
                                        {"--execute", Use::Text, wgetrc_command},
                                        {"--use-askpass", Use::Program},
                                        {"--config", Use::Settings}};
constexpr ValueUse kWgetEnvironment[] = {
    {"WGETRC", Use::Settings}, {"WGET_ASKPASS", Use::Program}, {"SSH_ASKPASS", Use::Program}};
constexpr Names kWgetSettings[] = {"~/.wgetrc"};

constexpr Names kAria2Flags[] = {"--version",
                                 "--help",
                                 "--daemon",
                                 "--allow-overwrite",
                                 "--realtime-chunk-checksum",
                                 "--check-integrity",
                                 "--continue",
                                 "--no-netrc",
                                 "--deferred-input",
                                 "--optimize-concurrent-downloads",
                                 "--force-sequential",
                                 "--auto-file-renaming",
                                 "--parameterized-uri",
                                 "--allow-piece-length-change",
                                 "--no-conf",
                                 "--quiet",
                                 "--async-dns",
                                 "--remote-time",
                                 "--enable-rpc",
                                 "--rpc-listen-all",
                                 "--rpc-allow-origin-all",
                                 "--rpc-secure",
                                 "--rpc-save-upload-metadata",
                                 "--dry-run",
                                 "--reuse-uri",
                                 "--disable-ipv6",
                                 "--human-readable",
                                 "--remove-control-file",
                                 "--always-resume",
                                 "--conditional-get",
                                 "--enable-async-dns6",
                                 "--show-console-readout",
                                 "--truncate-console-readout",
                                 "--pause",
                                 "--hash-check-only",
                                 "--enable-mmap",
                                 "--force-save",
                                 "--save-not-found",
                                 "--enable-color",
                                 "--pause-metadata",
                                 "--stderr",
                                 "--keep-unfinished-download-result",
                                 "--ftp-pasv",
                                 "--ftp-reuse-connection",
                                 "--enable-http-keep-alive",
                                 "--enable-http-pipelining",
                                 "--check-certificate",
                                 "--use-head",
                                 "--http-auth-challenge",
                                 "--http-no-cache",
                                 "--http-accept-gzip",
                                 "--content-disposition-default-utf8",
                                 "--show-files",
                                 "--enable-peer-exchange",
                                 "--enable-dht",
                                 "--enable-dht6",
                                 "--bt-require-crypto",
                                 "--bt-seed-unverified",
                                 "--bt-hash-check-seed",
                                 "--bt-save-metadata",
                                 "--bt-metadata-only",
                                 "--bt-enable-lpd",
                                 "--bt-remove-unselected-file",
                                 "--bt-detach-seed-only",
                                 "--bt-force-encryption",
                                 "--bt-enable-hook-after-hash-check",
                                 "--bt-load-saved-metadata",
                                 "--metalink-enable-unique-protocol"};
constexpr Names kAria2Values[] = {"--timeout",
                                  "--connect-timeout",
                                  "--max-tries",
                                  "--auto-save-interval",
                                  "--log",
                                  "--dir",
                                  "--out",
                                  "--split",
                                  "--referer",
                                  "--lowest-speed-limit",
                                  "--piece-length",
                                  "--max-overall-download-limit",
                                  "--max-download-limit",
                                  "--file-allocation",
                                  "--no-file-allocation-limit",
                                  "--netrc-path",
                                  "--input-file",
                                  "--max-concurrent-downloads",
                                  "--conf-path",
                                  "--stop",
                                  "--summary-interval",
                                  "--log-level",
                                  "--console-log-level",
                                  "--uri-selector",
                                  "--server-stat-timeout",
                                  "--server-stat-if",
                                  "--server-stat-of",
                                  "--max-file-not-found",
                                  "--event-poll",
                                  "--rpc-listen-port",
                                  "--rpc-user",
                                  "--rpc-passwd",
                                  "--rpc-max-request-size",
                                  "--rpc-certificate",
                                  "--rpc-private-key",
                                  "--on-download-start",
                                  "--on-download-pause",
                                  "--on-download-stop",
                                  "--on-download-complete",
                                  "--on-download-error",
                                  "--interface",
                                  "--multiple-interface",
                                  "--max-resume-failure-tries",
                                  "--save-session",
                                  "--max-connection-per-server",
                                  "--min-split-size",
                                  "--max-download-result",
                                  "--retry-wait",
                                  "--async-dns-server",
                                  "--stream-piece-selector",
                                  "--download-result",
                                  "--checksum",
                                  "--stop-with-process",
                                  "--disk-cache",
                                  "--gid",
                                  "--save-session-interval",
                                  "--rpc-secret",
                                  "--dscp",
                                  "--rlimit-nofile",
                                  "--min-tls-version",
                                  "--socket-recv-buffer-size",
                                  "--max-mmap-limit",
                                  "--ftp-user",
                                  "--ftp-passwd",
                                  "--ftp-type",
                                  "--ssh-host-key-md",
                                  "--http-user",
                                  "--http-passwd",
                                  "--user-agent",
                                  "--load-cookies",
                                  "--save-cookies",
                                  "--header",
                                  "--certificate",
                                  "--private-key",
                                  "--ca-certificate",
                                  "--http-proxy",
                                  "--https-proxy",
                                  "--ftp-proxy",
                                  "--all-proxy",
                                  "--no-proxy",
                                  "--proxy-method",
                                  "--http-proxy-user",
                                  "--http-proxy-passwd",
                                  "--https-proxy-user",
                                  "--https-proxy-passwd",
                                  "--ftp-proxy-user",
                                  "--ftp-proxy-passwd",
                                  "--all-proxy-user",
                                  "--all-proxy-passwd",
                                  "--max-overall-upload-limit",
                                  "--max-upload-limit",
                                  "--torrent-file",
                                  "--listen-port",
                                  "--follow-torrent",
                                  "--select-file",
                                  "--seed-time",
                                  "--seed-ratio",
                                  "--peer-id-prefix",
                                  "--peer-agent",
                                  "--dht-listen-port",
                                  "--dht-entry-point",
                                  "--dht-file-path",
                                  "--dht-listen-addr6",
                                  "--dht-entry-point6",
                                  "--dht-file-path6",
                                  "--bt-min-crypto-level",
                                  "--bt-request-peer-speed-limit",
                                  "--bt-max-open-files",
                                  "--bt-max-peers",
                                  "--bt-external-ip",
                                  "--index-out",
                                  "--bt-tracker-interval",
                                  "--bt-stop-timeout",
                                  "--bt-prioritize-piece",
                                  "--bt-lpd-interface",
                                  "--bt-tracker-timeout",
                                  "--bt-tracker-connect-timeout",
                                  "--dht-message-timeout",
                                  "--on-bt-download-complete",
                                  "--bt-tracker",
                                  "--bt-exclude-tracker",
                                  "--metalink-file",
                                  "--metalink-version",
                                  "--metalink-language",
                                  "--metalink-os",
                                  "--metalink-location",
                                  "--follow-metalink",
                                  "--metalink-preferred-protocol",
                                  "--metalink-base-uri"};
// Each hook is a program aria2c starts with the download's id, its count
// of files and its first file's path. Its settings file may name hooks too.
constexpr ValueUse kAria2ValueRoles[] = {
    {"--on-download-start", Use::Program}, {"--on-download-pause", Use::Program},
    {"--on-download-stop", Use::Program},  {"--on-download-complete", Use::Program},
    {"--on-download-error", Use::Program}, {"--on-bt-download-complete", Use::Program},
    {"--conf-path", Use::Settings}};
constexpr Names kAria2Settings[] = {"~/.aria2/aria2.conf", "~/.config/aria2/aria2.conf"};

// lftp's commands (-c, -e): split at ";", "&&", "||", "&" and newlines
// outside quotes. "!CMD" is a line its shell runs; a command whose output
// goes to a command or a file ("|", ">"), and any command that runs another
// (alias, queue, at, repeat, source, eval, shell, local, glob, edit, more,
// a setting of a program), leave what runs unknown. The rest works on the
// other host or on the files it fetches.
constexpr Names kLftpPlainCommands[] = {
    "open",  "user",  "get",   "get1",    "put",     "mget", "mput",    "pget",   "ls",
    "cls",   "nlist", "dir",   "cd",      "lcd",     "pwd",  "lpwd",    "mkdir",  "rmdir",
    "rm",    "mrm",   "mv",    "mmv",     "chmod",   "du",   "find",    "mirror", "bye",
    "exit",  "quit",  "close", "echo",    "sleep",   "wait", "cat",     "set",    "debug",
    "help",  "cache", "login", "lls",     "version", "jobs", "kill",    "ln",     "reget",
    "reput", "recls", "rels",  "renlist", "scache",  "slot", "torrent", "cp",     "history"};

std::vector<ValueRun> lftp_commands(const Word& value) {
  if (!is_literal(value)) return {{Use::Unreadable, value}};
  std::vector<ValueRun> runs;
  const std::string& text = value.text;
  std::vector<std::string> commands(1);
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote == 0 && commands.back().find_first_not_of(" \t") == std::string::npos && c == '!') {
      // A "!" command runs to the end of its line.
      const std::size_t end = text.find('\n', i);
      runs.push_back({Use::ShellLine, literal_word(text.substr(i + 1, end - i - 1))});
      if (end == std::string::npos) break;
      i = end;
      commands.emplace_back();
      continue;
    }
    if (quote != 0) {
      if (c == quote) quote = 0;
      commands.back() += c;
      continue;
    }
    if (c == '\\' && i + 1 < text.size()) {
      commands.back() += text.substr(i, 2);
      ++i;
      continue;
    }
    if (c == '\'' || c == '"') quote = c;
    if (c == ';' || c == '\n' || c == '&' ||
        (c == '|' && i + 1 < text.size() && text[i + 1] == '|')) {
      if (c == '|' || (c == '&' && i + 1 < text.size() && text[i + 1] == '&')) ++i;
      commands.emplace_back();
      continue;
    }
    if (c == '|' || c == '>') return {{Use::Unreadable, value}};
    commands.back() += c;
  }
  for (const std::string& command : commands) {
    const std::size_t start = command.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    const std::string name = vorandel_platform::to_lower_ascii(
        command.substr(start, command.find_first_of(" \t", start) - start));
    const bool plain = std::find(std::begin(kLftpPlainCommands), std::end(kLftpPlainCommands),
                                 name) != std::end(kLftpPlainCommands);
    const std::string lowered = vorandel_platform::to_lower_ascii(command);
    if (!plain || (name == "set" && (lowered.find("program") != std::string::npos ||
                                     lowered.find("pager") != std::string::npos ||
                                     lowered.find("shell") != std::string::npos ||
                                     lowered.find("editor") != std::string::npos))) {
      return {{Use::Unreadable, value}};
    }
  }
  return runs;
}

constexpr Names kLftpFlags[] = {"--norc", "--help", "--version", "--env-password"};
constexpr Names kLftpValues[] = {"--rcfile", "--user", "--password"};
constexpr ValueUse kLftpValueRoles[] = {{"c", Use::Text, lftp_commands},
                                        {"e", Use::Text, lftp_commands},
                                        {"f", Use::Settings},
                                        {"--rcfile", Use::Settings}};
constexpr ValueUse kLftpEnvironment[] = {{"LFTP_HOME", Use::Unreadable}};
constexpr Names kLftpSettings[] = {"~/.lftprc", "~/.lftp/rc", "~/.config/lftp/rc"};

// gpg's helper programs (--agent-program and the like, "PROGRAM|OPTIONS"
// where options follow), its photo viewer (a line run by the shell, "%i"
// and the like put in) and the folder it runs helpers from.
std::vector<ValueRun> gpg_helper(const Word& value) {
  if (!is_literal(value) || value.text.find('|') != std::string::npos) {
    return {{Use::Unreadable, value}};
  }
  return {{Use::Program, value}};
}

// A home folder of gpg's (--homedir, GNUPGHOME): the settings files in it,
// of gpg and of the agent and the daemons it starts, name programs.
std::vector<ValueRun> gpg_home(const Word& value) {
  if (!is_literal(value)) return {{Use::Unreadable, value}};
  std::vector<ValueRun> runs;
  for (const std::string_view file :
       {"gpg.conf", "common.conf", "gpg-agent.conf", "dirmngr.conf", "scdaemon.conf"}) {
    runs.push_back({Use::Settings, literal_word(value.text + "/" + std::string(file))});
  }
  return runs;
}

constexpr Names kGpgValues[] = {"--photo-viewer",
                                "--exec-path",
                                "--agent-program",
                                "--dirmngr-program",
                                "--keyboxd-program",
                                "--options",
                                "--homedir",
                                "--keyserver-options",
                                "--list-options",
                                "--verify-options",
                                "--import-options",
                                "--export-options",
                                "--output",
                                "--recipient",
                                "--local-user",
                                "--default-key",
                                "--keyserver",
                                "--trust-model",
                                "--passphrase",
                                "--passphrase-file",
                                "--passphrase-fd",
                                "--pinentry-mode",
                                "--status-fd",
                                "--status-file",
                                "--command-fd",
                                "--command-file",
                                "--logger-fd",
                                "--logger-file",
                                "--log-file",
                                "--keyring",
                                "--secret-keyring",
                                "--primary-keyring",
                                "--trustdb-name",
                                "--cipher-algo",
                                "--digest-algo",
                                "--compress-algo",
                                "--cert-digest-algo",
                                "--default-recipient",
                                "--encrypt-to",
                                "--hidden-recipient",
                                "--hidden-encrypt-to",
                                "--set-filename",
                                "--comment",
                                "--sig-notation",
                                "--cert-notation",
                                "--set-notation",
                                "--sender",
                                "--trusted-key",
                                "--display-charset",
                                "--charset",
                                "--request-origin",
                                "--auto-key-locate",
                                "--recipient-file",
                                "--hidden-recipient-file",
                                "--compress-level",
                                "--faked-system-time",
                                "--default-cert-level",
                                "--min-cert-level",
                                "--max-cert-depth",
                                "--completes-needed",
                                "--marginals-needed",
                                "--s2k-cipher-algo",
                                "--s2k-digest-algo",
                                "--s2k-mode",
                                "--s2k-count",
                                "--personal-cipher-preferences",
                                "--personal-digest-preferences",
                                "--personal-compress-preferences",
                                "--default-preference-list",
                                "--group",
                                "--ungroup",
                                "--tofu-policy",
                                "--tofu-default-policy",
                                "--debug-level",
                                "--debug",
                                "--weak-digest",
                                "--default-new-key-algo",
                                "--compliance",
                                "--known-notation",
                                "--chuid"};
constexpr ValueUse kGpgValueRoles[] = {{"--photo-viewer", Use::ShellLine},
                                       {"--exec-path", Use::Unreadable},
                                       {"--agent-program", Use::Text, gpg_helper},
                                       {"--dirmngr-program", Use::Text, gpg_helper},
                                       {"--keyboxd-program", Use::Text, gpg_helper},
                                       {"--options", Use::Settings},
                                       {"--homedir", Use::Text, gpg_home}};
constexpr ValueUse kGpgEnvironment[] = {{"GNUPGHOME", Use::Text, gpg_home}};
constexpr Names kGpgSettings[] = {"~/.gnupg/gpg.conf", "~/.gnupg/common.conf",
                                  "~/.gnupg/gpg-agent.conf", "~/.gnupg/dirmngr.conf"};
constexpr Names kGpgNames[] = {"gpg2"};

const std::array kNetworkClients = {
    // socat's options are words of their own, "-d" repeated, "-lf FILE"
    // and "-lpNAME" with their values; its operands are its two addresses.
    ProgramGrammar{.name = "socat",
                   .options = {.flag_letters = "VhDvxsuUgd46",
                               .value_letters = "rRbtTLW",
                               .optional_letters = "l"},
                   .operand_reader = socat_address},
    ProgramGrammar{.name = "nc",
                   .other_names = kNetcatNames,
                   .options = {.flag_letters = "46bCDdFhklNnrStUuvZz",
                               .value_letters = "ceGgIiMmOoPpqsTVWwXx",
                               .permutes = true},
                   .values = kNetcatValues},
    ProgramGrammar{.name = "ncat",
                   .options = {.flag_letters = "46UChlkntuvz",
                               .value_letters = "ceGgmdoxipsw",
                               .flag_names = kNcatFlags,
                               .value_names = kNcatValues,
                               .permutes = true},
                   .values = kNcatValueRoles},
    // wget's "-nv", "-nc", "-nd", "-nH" and "-np" are "-n" with a letter.
    ProgramGrammar{.name = "wget",
                   .options = {.flag_letters = "VhbdqvFScN46xEkKmprHL",
                               .value_letters = "eoaiBtOTwQPnlARDIXU",
                               .flag_names = kWgetFlags,
                               .value_names = kWgetValues,
                               .permutes = true},
                   .values = kWgetValueRoles,
                   .environment = kWgetEnvironment,
                   .settings_files = kWgetSettings},
    ProgramGrammar{.name = "aria2c",
                   .options = {.flag_letters = "vhDVcnZPqRpS",
                               .value_letters = "tmldosijxkUuTOM",
                               .flag_names = kAria2Flags,
                               .value_names = kAria2Values,
                               .permutes = true},
                   .values = kAria2ValueRoles,
                   .settings_files = kAria2Settings},
    // lftp's operand is a site; what it does there is judged as ssh's
    // command is.
    ProgramGrammar{.name = "lftp",
                   .options = {.flag_letters = "dv",
                               .value_letters = "cefpsu",
                               .flag_names = kLftpFlags,
                               .value_names = kLftpValues},
                   .values = kLftpValueRoles,
                   .operands = OperandUse::Judged,
                   .environment = kLftpEnvironment,
                   .settings_files = kLftpSettings},
    // gpg takes many more options than are listed, each shortened to any
    // unique prefix: the others are read as flags, and its operands (files,
    // key names, user ids, and the values of options not listed) are
    // judged as an unknown program's words, so that a shortened option's
    // value is still judged.
    ProgramGrammar{.name = "gpg",
                   .other_names = kGpgNames,
                   .options = {.value_letters = "ruozNRfF",
                               .value_names = kGpgValues,
                               .whole_long_names = true,
                               .permutes = true,
                               .lenient = true},
                   .values = kGpgValueRoles,
                   .operands = OperandUse::Judged,
                   .environment = kGpgEnvironment,
                   .settings_files = kGpgSettings},
};

}  // namespace

std::span<const ProgramGrammar> network_client_grammars() { return kNetworkClients; }

}  // namespace vorandel_tools::policy::shell_line
