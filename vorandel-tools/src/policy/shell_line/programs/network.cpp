// Network clients and relays that run a command of the caller's: socat's
// EXEC and SYSTEM addresses, netcat's and ncat's -e and -c, wget's askpass
// program, aria2c's download hooks, lftp's "!" commands, gpg's photo viewer
// and helper programs (rclone is read with the backup tools). socat 1.7.4
// (and 1.8's SHELL address), netcat traditional 1.10 and OpenBSD 1.219,
// ncat 7.93, GNU Wget 1.21, aria2 1.36, lftp 4.9 and GnuPG 2.2 as Debian 12
// ships them, every option of each (tests/policy/option_lists), and the
// options macOS's nc and Homebrew's socat, aria2 and GnuPG add; macOS's nc
// and curl take no such road. curl runs no command of the caller's and
// stays among the inert programs.

#include <algorithm>
#include <array>
#include <string>

#include "policy/shell_line/program_grammar.h"
#include "policy/shell_line/programs/command_values.h"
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
  // What socat is left with once its quoting is taken off: quote marks are gone, an escaped
  // character stands without its backslash, while spaces and brackets stay. For "'ls -l',pty" it
  // holds "ls -l".
  std::string text;
  // Counts characters of the input, not of the cleaned text, and leaves out the separator that
  // ended the part. For "'ls -l',pty" it is 7 although the cleaned text has 5 characters.
  // socat_address needs the raw count to find where the options begin.
  std::size_t length = 0;
  // Set when a backslash outside quotes took the character after it. socat_address treats such an
  // address as unreadable instead of working out what a second round of splitting would make of
  // the escaped character.
  bool escaped = false;
};

// Walks the text once, left to right, and stops at the first separator that is neither quoted,
// escaped nor inside brackets. For 'sh -c "a,b",pty' the quoted comma is copied, the one at index
// 11 ends the part, and the result is the text "sh -c a,b" with length 11. Text without a
// separator is taken whole, and empty text gives an empty part of length 0.
SocatPart socat_part(std::string_view text) {
  SocatPart part;
  // Holds the mark that opened the current quote, or 0 outside quotes. Remembering which mark it
  // was lets a single quote stand as plain text between double quotes, and the other way round.
  char quote = 0;
  int depth = 0;
  // Declared outside the loop because its value after the loop is the result's length, whether the
  // loop broke at a separator or ran off the end.
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // Quoted text is handled before the other tests, so that a backslash, a comma or a bracket
    // between quotes is copied as it stands and changes neither the escape mark nor the nesting
    // depth. A quote that is not closed runs to the end of the text.
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        part.text += c;
      }
      continue;
    }
    // The bound check makes sure there is a character to keep. A backslash that ends the text has
    // none, so it falls through to the last line of the loop and is copied like an ordinary
    // character, without setting the mark.
    if (c == '\\' && i + 1 < text.size()) {
      part.escaped = true;
      part.text += text[++i];
      continue;
    }
    // The mark itself is dropped: only the state changes, and the character does not reach the
    // cleaned text. It still counts towards the length, because the index moves past it.
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    // The three kinds of bracket share one counter, raised before the separator test below, so a
    // comma right after an opening bracket already counts as nested. Brackets are copied into the
    // text, unlike quotes.
    if (c == '(' || c == '[' || c == '{') ++depth;
    // The test for a positive depth keeps a closing bracket without a partner from taking the
    // counter below zero. At -1 the comparison with 0 below would fail, and a later "," would be
    // copied as part of the command instead of ending it.
    if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
    // Comes after the counter's update, so the closing bracket that brings the depth back to 0 is
    // copied and the comma behind it ends the part: in "f(a,b),pty" the first comma is text and
    // the second ends it. A single "!" is ordinary text.
    if (depth == 0 && (c == ',' || text.substr(i).starts_with("!!"))) break;
    part.text += c;
  }
  // Either the separator's index or the size of the whole text. What follows this offset in the
  // input is therefore empty or begins with the separator itself, which the search for ",path="
  // and the like in socat_address relies on.
  part.length = i;
  return part;
}

// Whether a word's text up to its first ":" is literal text.
bool type_is_literal(const Word& value) {
  // Looks at the first piece alone, which must be literal and hold the ":" itself. A first piece
  // "TCP:" passes whatever follows it, so a host known only at run time does no harm; a word that
  // begins with a variable fails, and so does a literal head without a colon, since the rest of
  // the keyword may come from the variable. The test for an empty list comes first because front()
  // needs an element.
  return !value.pieces.empty() && value.pieces.front().kind == Piece::Kind::Literal &&
         value.pieces.front().text.find(':') != std::string::npos;
}

// These names have one dash and several letters, as socat spells them, so they are listed whole.
// "-ls", "-lu" and "-lh" stand here beside the letter "l" of socat's grammar row, which covers the
// forms with text glued to the letter, such as "-lyFACILITY".
constexpr Names kSocatFlags[] = {"-hh", "-hhh", "-ls", "-lu", "-lh", "--experimental"};
// The options of the "-l" family that have a value. Kept apart from the flags so that the file
// name after "-lf" is not taken for one of socat's two addresses.
constexpr Names kSocatValues[] = {"-lf", "-lp"};

// One of socat's addresses ("EXEC:cmd", "system:'cmd',pty",
// "EXEC:a!!SYSTEM:b"): the keyword before ":" in any case names its type.
// EXEC runs a program and its words, split by socat; SYSTEM a line "sh -c"
// runs; SHELL (socat 1.8) a line the user's shell runs. The options after it
// that choose another PATH, root or shell leave what runs unknown.
std::vector<ValueRun> socat_address(const Word& value) {
  // Reads one operand of socat, which may hold two addresses. The loop cuts it at "!!" and judges
  // the addresses in turn: "EXEC:'ls -l',pty!!TCP:h:80" gives one run, the program words "'ls
  // -l'", because the TCP address adds nothing. One unreadable address makes the whole word
  // unreadable.
  const std::string& text = value.text;
  // Gathers the commands in the order of their addresses. The early returns below do not hand it
  // back: they replace what was gathered with a single unreadable entry for the whole word.
  std::vector<ValueRun> runs;
  std::size_t start = 0;
  // The loop ends at the break below, when no further "!!" is found. The comparison admits a start
  // equal to the size, so that an empty word, or the empty address after a closing "!!", is looked
  // at once like the others; find and substr both accept that position.
  while (start <= text.size()) {
    const std::size_t end = text.find("!!", start);
    // For the last address the end is npos, which substr takes as "up to the end of the text". The
    // view points into the word's own text, so it is good for as long as that word is.
    const std::string_view address =
        std::string_view(text).substr(start, end == std::string::npos ? end : end - start);
    // The first colon ends the keyword. Later ones belong to the address, as in "TCP:host:80",
    // where the keyword is "TCP", or to the command, as in "SYSTEM:echo a:b".
    const std::size_t colon = address.find(':');
    // Without a colon the keyword runs to the first comma, or to the end if there is none, so
    // "STDIO,raw" gives "stdio". Lower case makes one comparison enough for "EXEC", "Exec" and
    // "exec".
    const std::string type = vorandel_platform::to_lower_ascii(
        address.substr(0, colon == std::string_view::npos ? address.find(',') : colon));
    // The colon is required as well as the keyword, because the command is the text after it: a
    // bare "exec" carries no command and adds no run.
    if (colon != std::string_view::npos &&
        (type == "exec" || type == "system" || type == "shell")) {
      // The whole word has to be known, not just the command. A variable in the option part could
      // bring in ",path=" or ",chroot" when the line runs, and one in the command could change
      // what is run.
      if (!is_literal(value)) return {{Use::Unreadable, value}};
      // Gets the text from just after the colon, so the returned length is relative to that point;
      // both uses of it below add the colon's index and 1 again. In "EXEC:ls,pty" the colon is at
      // 4, the length is 2, and the options begin at 7.
      const SocatPart command = socat_part(address.substr(colon + 1));
      // What is left after the command: empty, or text that begins with the separating comma.
      // Lower case lets ",PATH=" match as ",path=" does. The offset can reach the address's size
      // at most, which substr accepts and answers with empty text.
      const std::string options = vorandel_platform::to_lower_ascii(
          std::string(address.substr(colon + 1 + command.length)));
      // The leading comma in the searched strings ties the match to the start of an option, so
      // that "path=" at the end of a longer option name does not count. ",chroot" is searched
      // without "=", which also catches longer option names that begin with it. For
      // "EXEC:ls,pty,path=/tmp" the options are ",pty,path=/tmp" and the address is unreadable.
      if (command.escaped || options.find(",path=") != std::string::npos ||
          options.find(",chroot") != std::string::npos ||
          options.find(",shell=") != std::string::npos) {
        // Returns the whole word rather than the one address, because naming the program would
        // mislead: under another PATH, root or shell the same name can start a different file.
        return {{Use::Unreadable, value}};
      }
      // The two kinds need different texts. EXEC's command still has to be split into words, while
      // the other two hand over a line that a shell splits by its own rules.
      if (type == "exec") {
        // Passes the raw text with its quotes, not the cleaned one, because the quotes show where
        // words begin and end. In "EXEC:ls 'a b'" the cleaned text "ls a b" would look like two
        // arguments where there is one.
        runs.push_back({Use::ProgramWords,
                        literal_word(std::string(address.substr(colon + 1, command.length)))});
      } else {
        // Passes the cleaned text: the quotes around it were socat's and do not reach the shell.
        // 'SYSTEM:"echo hi",pty' gives the shell line "echo hi"; with the quotes left on, the
        // shell's reader would see a single word named "echo hi".
        runs.push_back({Use::ShellLine, literal_word(command.text)});
      }
    } else if (!is_literal(value) && !type_is_literal(value)) {
      // Its type is known only when the line runs.
      return {{Use::Unreadable, value}};
    }
    // Reached after an address that was read or that runs nothing. Stopping here when no "!!" is
    // left also keeps npos out of the addition below.
    if (end == std::string::npos) break;
    // Steps over both characters of "!!", so the next address starts with its keyword. The end
    // plus 2 cannot pass the text's size, since both characters were found in it.
    start = end + 2;
  }
  // Empty when no address runs a command. A word with a literal "TCP:" in front and a variable
  // host gets here too, with no run: the keyword settles that the host cannot turn it into a
  // command.
  return runs;
}

// Long names without a value: the word after one of them is still read as an option or an operand.
// "--4" and "--6" are long names one character long; the forms with one dash are among the letters
// in the grammar rows.
constexpr Names kNcatFlags[] = {"--4",         "--6",         "--unixsock",  "--vsock",
                                "--crlf",      "--help",      "--listen",    "--append-output",
                                "--keep-open", "--recv-only", "--send-only", "--no-shutdown",
                                "--broker",    "--chat",      "--talk",      "--telnet",
                                "--udp",       "--sctp",      "--version",   "--verbose",
                                "--nodns",     "--test",      "--ssl",       "--ssl-verify"};
// Long names that take a value. Leaving one out, or moving it to the flags, would turn its value
// into an operand. Being listed here says nothing about danger: the table of roles below picks out
// the few whose value is a command. "--g" and "--G" are long names of one letter, beside the
// letters "g" and "G".
constexpr Names kNcatValues[] = {"--g",
                                 "--G",
                                 "--exec",
                                 "--sh-exec",
                                 "--lua-exec",
                                 "--lua-exec-internal",
                                 "--max-conns",
                                 "--delay",
                                 "--output",
                                 "--hex-dump",
                                 "--idle-timeout",
                                 "--source-port",
                                 "--source",
                                 "--deny",
                                 "--denyfile",
                                 "--allow",
                                 "--allowfile",
                                 "--wait",
                                 "--proxy",
                                 "--proxy-type",
                                 "--proxy-auth",
                                 "--proxy-dns",
                                 "--nsock-engine",
                                 "--ssl-cert",
                                 "--ssl-key",
                                 "--ssl-trustfile",
                                 "--ssl-ciphers",
                                 "--ssl-servername",
                                 "--ssl-alpn"};
// -e runs a program and its words, split by ncat; -c a line "sh -c" runs;
// --lua-exec (and its own --lua-exec-internal) a Lua script, which the
// reader does not read.
constexpr ValueUse kNcatValueRoles[] = {{"e", Use::Text, escaped_program_words},
                                        {"--exec", Use::Text, escaped_program_words},
                                        {"c", Use::ShellLine},
                                        {"--sh-exec", Use::ShellLine},
                                        {"--lua-exec", Use::Unreadable},
                                        {"--lua-exec-internal", Use::Unreadable}};

// nc: the traditional netcat's -e runs a program, -c a line "sh -c" runs;
// OpenBSD's (and macOS's) take neither. "nc" and "netcat" name whichever of
// Debian's netcats is installed (ncat too, for "nc"), or macOS's: their
// options are read as one, ncat's roads in the form ncat takes (-e a program
// and its words). No letter takes a value in one of Debian's and none in
// another but ncat's -d (a delay; OpenBSD's detaches), read as a flag, so
// that the word after it is still read; macOS's -b, -c, -M, -O and -o take
// another arity there, and run nothing.
constexpr ValueUse kTraditionalNetcatValues[] = {{"e", Use::Program}, {"c", Use::ShellLine}};
// The second name of the "nc" row, so that both names are read by the same letters, long names and
// roles.
constexpr Names kNetcatNames[] = {"netcat"};
// Long names with a value from macOS's nc. They go into the "nc" row alone: the "ncat" row uses
// ncat's own list, where these names do not exist.
constexpr Names kAppleNetcatValueNames[] = {"--apple-delegate-pid", "--apple-delegate-uuid"};
// Put together at compile time, so the shared row accepts the long names of both programs and a
// name added to ncat's list reaches "nc" without a second edit.
constexpr auto kNetcatValueNames = joined(kNcatValues, kAppleNetcatValueNames);

// wget's wgetrc commands (-e, a wgetrc file): "name = value", the name in
// any case with "_" and "-" ignored. use_askpass names a program it runs.
std::vector<ValueRun> wgetrc_command(const Word& value) {
  // Even a word whose setting name is literal is given up when some other piece is not, because
  // the value may be the program. The function then reports the word itself as unreadable instead
  // of a guess.
  if (!is_literal(value)) return {{Use::Unreadable, value}};
  // The first "=" parts the name from the value; later ones belong to the value, as in a header or
  // a URL with a query.
  const std::size_t equals = value.text.find('=');
  // Without "=" the word does not have the form of a setting, so it names no program and adds no
  // run.
  if (equals == std::string::npos) return {};
  std::string name;
  // Builds the bare name by leaving out the characters wgetrc ignores and the blanks around the
  // name. " Use_Ask-Pass " becomes "UseAskPass", which the comparison below lowers to
  // "useaskpass".
  for (const char c : value.text.substr(0, equals)) {
    if (c != '_' && c != '-' && c != ' ' && c != '\t') name += c;
  }
  // This is the one setting treated as naming a program. The others, such as "robots = off",
  // return no run, which means that there is nothing to judge, not that the word could not be
  // read.
  if (vorandel_platform::to_lower_ascii(name) != "useaskpass") return {};
  // Skips blanks between "=" and the value. In "use_askpass = /bin/x" the "=" is at 12 and the
  // value starts at 14. With nothing after the "=", the search starts at the text's size and finds
  // nothing.
  const std::size_t from = value.text.find_first_not_of(" \t", equals + 1);
  // An empty or blank value names no program, so there is no run; part_of below also needs a real
  // offset, not npos.
  if (from == std::string::npos) return {};
  // The rest of the word from the value's first character is the program. Blanks inside it stay,
  // since the setting's value is one program name and not a line to be split.
  return {{Use::Program, part_of(value, from)}};
}

// Names that do not take the next word. A switch and its "--no-" form are separate entries because
// the table holds whole names, and names that begin with "no-" have a doubled form too:
// "--no-clobber" and "--no-no-clobber", "--no-parent" and "--no-no-parent". "--backups",
// "--report-speed" and "--restrict-file-names" stand here although text may follow them after "=":
// a separate word after them is an operand, not their value.
constexpr Names kWgetFlags[] = {"--adjust-extension",
                                "--ask-password",
                                "--auth-no-challenge",
                                "--background",
                                "--backup-converted",
                                "--backups",
                                "--cache",
                                "--check-certificate",
                                "--clobber",
                                "--content-disposition",
                                "--content-on-error",
                                "--continue",
                                "--convert-file-only",
                                "--convert-links",
                                "--cookies",
                                "--debug",
                                "--delete-after",
                                "--directories",
                                "--dns-cache",
                                "--dont-remove-listing",
                                "--follow-ftp",
                                "--force-directories",
                                "--force-html",
                                "--ftps-clear-data-connection",
                                "--ftps-fallback-to-ftp",
                                "--ftps-implicit",
                                "--ftps-resume-ssl",
                                "--glob",
                                "--help",
                                "--host-directories",
                                "--hsts",
                                "--html-extension",
                                "--htmlify",
                                "--http-keep-alive",
                                "--https-only",
                                "--if-modified-since",
                                "--ignore-case",
                                "--ignore-length",
                                "--inet4-only",
                                "--inet6-only",
                                "--iri",
                                "--keep-badhash",
                                "--keep-session-cookies",
                                "--mirror",
                                "--netrc",
                                "--no-adjust-extension",
                                "--no-ask-password",
                                "--no-auth-no-challenge",
                                "--no-background",
                                "--no-backup-converted",
                                "--no-backups",
                                "--no-cache",
                                "--no-check-certificate",
                                "--no-clobber",
                                "--no-config",
                                "--no-content-disposition",
                                "--no-content-on-error",
                                "--no-continue",
                                "--no-convert-file-only",
                                "--no-convert-links",
                                "--no-cookies",
                                "--no-debug",
                                "--no-delete-after",
                                "--no-directories",
                                "--no-dns-cache",
                                "--no-follow-ftp",
                                "--no-force-directories",
                                "--no-force-html",
                                "--no-ftps-clear-data-connection",
                                "--no-ftps-fallback-to-ftp",
                                "--no-ftps-implicit",
                                "--no-ftps-resume-ssl",
                                "--no-glob",
                                "--no-host-directories",
                                "--no-hsts",
                                "--no-html-extension",
                                "--no-htmlify",
                                "--no-http-keep-alive",
                                "--no-https-only",
                                "--no-if-modified-since",
                                "--no-ignore-case",
                                "--no-ignore-length",
                                "--no-inet4-only",
                                "--no-inet6-only",
                                "--no-iri",
                                "--no-keep-badhash",
                                "--no-keep-session-cookies",
                                "--no-mirror",
                                "--no-netrc",
                                "--no-no-clobber",
                                "--no-no-config",
                                "--no-no-parent",
                                "--no-page-requisites",
                                "--no-parent",
                                "--no-passive-ftp",
                                "--no-preserve-permissions",
                                "--no-protocol-directories",
                                "--no-proxy",
                                "--no-quiet",
                                "--no-random-wait",
                                "--no-recursive",
                                "--no-relative",
                                "--no-remove-listing",
                                "--no-report-speed",
                                "--no-restrict-file-names",
                                "--no-retr-symlinks",
                                "--no-retry-connrefused",
                                "--no-retry-on-host-error",
                                "--no-save-headers",
                                "--no-server-response",
                                "--no-show-progress",
                                "--no-span-hosts",
                                "--no-spider",
                                "--no-strict-comments",
                                "--no-timestamping",
                                "--no-trust-server-names",
                                "--no-unlink",
                                "--no-use-server-timestamps",
                                "--no-verbose",
                                "--no-warc-cdx",
                                "--no-warc-compression",
                                "--no-warc-digests",
                                "--no-warc-keep-log",
                                "--no-xattr",
                                "--page-requisites",
                                "--parent",
                                "--passive-ftp",
                                "--preserve-permissions",
                                "--protocol-directories",
                                "--proxy",
                                "--quiet",
                                "--random-wait",
                                "--recursive",
                                "--relative",
                                "--remove-listing",
                                "--report-speed",
                                "--restrict-file-names",
                                "--retr-symlinks",
                                "--retry-connrefused",
                                "--retry-on-host-error",
                                "--save-headers",
                                "--server-response",
                                "--show-progress",
                                "--span-hosts",
                                "--spider",
                                "--strict-comments",
                                "--timestamping",
                                "--trust-server-names",
                                "--unlink",
                                "--use-server-timestamps",
                                "--verbose",
                                "--version",
                                "--warc-cdx",
                                "--warc-compression",
                                "--warc-digests",
                                "--warc-keep-log",
                                "--xattr"};
// Names whose value may be the next word. wget's operands are URLs, so a value read as an operand
// would be judged as one, and an operand read as a value would go unseen. "--no" is a name of its
// own here, with a value, and not the start of the negated switches above. "--execute",
// "--use-askpass" and "--config" need their entries here for the roles below to have a value to
// work on.
constexpr Names kWgetValues[] = {"--accept",
                                 "--accept-regex",
                                 "--append-output",
                                 "--base",
                                 "--bind-address",
                                 "--body-data",
                                 "--body-file",
                                 "--ca-certificate",
                                 "--ca-directory",
                                 "--certificate",
                                 "--certificate-type",
                                 "--ciphers",
                                 "--compression",
                                 "--config",
                                 "--connect-timeout",
                                 "--crl-file",
                                 "--cut-dirs",
                                 "--default-page",
                                 "--directory-prefix",
                                 "--dns-timeout",
                                 "--domains",
                                 "--dot-style",
                                 "--egd-file",
                                 "--exclude-directories",
                                 "--exclude-domains",
                                 "--execute",
                                 "--follow-tags",
                                 "--ftp-password",
                                 "--ftp-user",
                                 "--header",
                                 "--hsts-file",
                                 "--http-passwd",
                                 "--http-password",
                                 "--http-user",
                                 "--ignore-tags",
                                 "--include-directories",
                                 "--input-file",
                                 "--level",
                                 "--limit-rate",
                                 "--load-cookies",
                                 "--local-encoding",
                                 "--max-redirect",
                                 "--method",
                                 "--no",
                                 "--output-document",
                                 "--output-file",
                                 "--password",
                                 "--pinnedpubkey",
                                 "--post-data",
                                 "--post-file",
                                 "--prefer-family",
                                 "--private-key",
                                 "--private-key-type",
                                 "--progress",
                                 "--proxy-passwd",
                                 "--proxy-password",
                                 "--proxy-user",
                                 "--proxy__compat",
                                 "--quota",
                                 "--random-file",
                                 "--read-timeout",
                                 "--referer",
                                 "--regex-type",
                                 "--reject",
                                 "--reject-regex",
                                 "--rejected-log",
                                 "--remote-encoding",
                                 "--retry-on-http-error",
                                 "--save-cookies",
                                 "--secure-protocol",
                                 "--start-pos",
                                 "--timeout",
                                 "--tries",
                                 "--use-askpass",
                                 "--user",
                                 "--user-agent",
                                 "--wait",
                                 "--waitretry",
                                 "--warc-dedup",
                                 "--warc-file",
                                 "--warc-header",
                                 "--warc-max-size",
                                 "--warc-tempdir"};
// A letter is keyed bare ("e") and a long name with its dashes ("--execute"), so an option with
// both spellings needs two entries. The setting commands go through wgetrc_command because "-e
// use_askpass=/tmp/x" does the same as "--use-askpass=/tmp/x". The file after "--config" can hold
// that setting as well, so it is judged as a settings file.
constexpr ValueUse kWgetValueRoles[] = {{"e", Use::Text, wgetrc_command},
                                        {"--execute", Use::Text, wgetrc_command},
                                        {"--use-askpass", Use::Program},
                                        {"--config", Use::Settings}};
// Variables that do the work of options: the first points wget to another settings file, the other
// two name the askpass program. A line that sets one of them can choose what runs while its
// options look harmless.
constexpr ValueUse kWgetEnvironment[] = {
    {"WGETRC", Use::Settings}, {"WGET_ASKPASS", Use::Program}, {"SSH_ASKPASS", Use::Program}};
// The settings file wget reads without being told to. It can set use_askpass, so a line that
// writes it decides what a later plain "wget URL" runs.
constexpr Names kWgetSettings[] = {"~/.wgetrc"};

// Many of these take "true" or "false", but only after "=". They are therefore flags here: in
// "--daemon true" the word "true" is left to be read as an operand, as aria2c reads it.
// "--no-conf" and "--no-netrc" are names of their own, not negations the reader derives.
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
                                 "--metalink-enable-unique-protocol",
                                 "--no-want-digest-header"};
// Long names that take a value, also from the next word. A name that starts with "--no-" is not a
// switch for that reason: "--no-proxy" takes a list of hosts and "--no-file-allocation-limit" a
// size. The hooks and "--conf-path" must stay in this list, since the roles below apply to the
// value it makes the reader take.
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
// Two places where aria2c looks for its settings when the line names no file; a file given on the
// line is covered by "--conf-path" above. Both are listed because which one is used depends on
// what exists on the machine.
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

// Works in two passes. The first cuts the text into commands and takes out the "!" lines as shell
// lines; the second checks the name of each command that is left. "open h; !ls; bye" gives the
// commands "open h" and a blank one, and one shell line "ls; bye", because the "!" command
// swallows the rest of its line. Either pass can give up on the whole word.
std::vector<ValueRun> lftp_commands(const Word& value) {
  // The text is split here by its own characters, so a piece that is known only when the line runs
  // could add a separator or a "!" that this reading would miss.
  if (!is_literal(value)) return {{Use::Unreadable, value}};
  std::vector<ValueRun> runs;
  const std::string& text = value.text;
  // Starts with one empty command so that back() has an element from the first character on. A
  // separator adds the next one, which means blank commands can occur; the second pass skips them.
  std::vector<std::string> commands(1);
  // The open quote mark, or 0. Separators and "!" count only while it is 0, so "echo 'a;b'" stays
  // one command.
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // "!" starts a shell command only where nothing but blanks came before it in the current
    // command. In "echo hi!" the command already has text, so the mark is copied like any other
    // character.
    if (quote == 0 && commands.back().find_first_not_of(" \t") == std::string::npos && c == '!') {
      // A "!" command runs to the end of its line.
      const std::size_t end = text.find('\n', i);
      // The count leaves out the "!" and the newline: in "!ls\nbye" the "!" is at 0, the newline
      // at 3, and the count is 2. When there is no newline the count comes out near the largest
      // value, and substr cuts it to what is left. A "!" at the very end gives an empty line.
      runs.push_back({Use::ShellLine, literal_word(text.substr(i + 1, end - i - 1))});
      // The shell line took all the rest of the text, so there is nothing more to split. This also
      // keeps npos from being used as an index below.
      if (end == std::string::npos) break;
      // Puts the index on the newline, and the loop's own step moves past it. The newline is never
      // looked at as a separator, so the next command has to be added by hand.
      i = end;
      commands.emplace_back();
      continue;
    }
    // Inside quotes characters are copied without looking at them, and the closing mark is copied
    // too. As the marks stay in the command, a quoted command name such as '"open"' is not found
    // in the list of plain names and makes the word unreadable.
    if (quote != 0) {
      if (c == quote) quote = 0;
      commands.back() += c;
      continue;
    }
    // Copies the backslash together with the character after it, so an escaped separator does not
    // split: "get a\;b" stays one command. The backslash is kept, so a command name written with
    // one does not match the plain list either.
    if (c == '\\' && i + 1 < text.size()) {
      commands.back() += text.substr(i, 2);
      ++i;
      continue;
    }
    // Only records the opening mark. The mark itself passes the tests below, as it is no
    // separator, and is copied by the last line of the loop.
    if (c == '\'' || c == '"') quote = c;
    // A single "&" separates as ";" does, but a single "|" does not: it is a pipe to another
    // command and is left for the test below. The second half of the condition therefore asks for
    // the "|" after it.
    if (c == ';' || c == '\n' || c == '&' ||
        (c == '|' && i + 1 < text.size() && text[i + 1] == '|')) {
      // Steps over the second character of "&&" or "||". For "||" this is needed: in "open h ||
      // bye" the second "|" would otherwise be seen as a pipe, and the word would be given up. For
      // "&&" it merely saves a blank command.
      if (c == '|' || (c == '&' && i + 1 < text.size() && text[i + 1] == '&')) ++i;
      commands.emplace_back();
      continue;
    }
    // Reached outside quotes and escapes only, with "||" already dealt with. What a pipe feeds or
    // a file receives is not followed, so the whole word is reported, and the shell lines found so
    // far are dropped with it.
    if (c == '|' || c == '>') return {{Use::Unreadable, value}};
    commands.back() += c;
  }
  // Runs after the split because the names can be cut out only from complete commands. The "!"
  // commands are not among these; they were moved to the runs above.
  for (const std::string& command : commands) {
    const std::size_t start = command.find_first_not_of(" \t");
    // Blank commands come from a closing ";", from two separators in a row, or from the blanks
    // before a "!". They do nothing, and skipping them keeps npos out of the substring below.
    if (start == std::string::npos) continue;
    // Takes the first word: in " get f" the start is 1 and the next blank is at 4, which gives
    // "get". For a command without arguments no blank is found, the count becomes very large, and
    // substr cuts it to the end of the text.
    const std::string name = vorandel_platform::to_lower_ascii(
        command.substr(start, command.find_first_of(" \t", start) - start));
    // The list names what is known to run nothing on this machine, so an unknown name counts as
    // one that might. When a command is added to the list, its arguments must not be able to name
    // a program either, as nothing but "set" is looked at further.
    const bool plain = std::find(std::begin(kLftpPlainCommands), std::end(kLftpPlainCommands),
                                 name) != std::end(kLftpPlainCommands);
    // The whole command is lowered, not just its name, because the test for settings searches the
    // name of the setting and its value together.
    const std::string lowered = vorandel_platform::to_lower_ascii(command);
    // "set" is plain for most settings but not for those that name a program. The search is for
    // parts of words: "set sftp:connect-program x" contains "program" and is given up, while "set
    // net:timeout 5" passes. A value that happens to hold one of the four words is given up too,
    // which errs towards asking for more care.
    if (!plain || (name == "set" && (lowered.find("program") != std::string::npos ||
                                     lowered.find("pager") != std::string::npos ||
                                     lowered.find("shell") != std::string::npos ||
                                     lowered.find("editor") != std::string::npos))) {
      // One command that cannot be judged makes the whole value unreadable, even if shell lines
      // were found beside it.
      return {{Use::Unreadable, value}};
    }
  }
  // Holds the "!" lines alone. It is empty when the text was made up of plain commands, which
  // tells the caller that there is nothing to run on this machine.
  return runs;
}

// lftp's long names without a value. "--env-password" belongs here because the password comes from
// the environment, so the word after it is still lftp's site or its next option.
constexpr Names kLftpFlags[] = {"--norc", "--help", "--version", "--env-password", "--debug"};
// The user and the password are taken as values so that they are not read as the site. Of the
// three, "--rcfile" alone has a role below.
constexpr Names kLftpValues[] = {"--rcfile", "--user", "--password"};
// "-c" and "-e" carry command text, which lftp_commands splits. The files after "-f" and
// "--rcfile" hold the same kind of commands, "!" lines included, but their text is not on the
// line, so they are judged as settings files.
constexpr ValueUse kLftpValueRoles[] = {{"c", Use::Text, lftp_commands},
                                        {"e", Use::Text, lftp_commands},
                                        {"f", Use::Settings},
                                        {"--rcfile", Use::Settings}};
// The variable moves the folder lftp takes its settings from. Unlike gpg's home folder, it is not
// spelled out into file names here, so setting it leaves what runs unknown.
constexpr ValueUse kLftpEnvironment[] = {{"LFTP_HOME", Use::Unreadable}};
// The files of commands lftp runs at its start without an option. A "!" line written into one of
// them would run with the next lftp, so they are listed for the same reason as wget's and
// aria2c's.
constexpr Names kLftpSettings[] = {"~/.lftprc", "~/.lftp/rc", "~/.config/lftp/rc"};

// gpg's helper programs (--agent-program and the like, "PROGRAM|OPTIONS"
// where options follow), its photo viewer (a line run by the shell, "%i"
// and the like put in) and the folder it runs helpers from.
std::vector<ValueRun> gpg_helper(const Word& value) {
  // Both cases end alike: the program is not known yet, or a "|" brings options after its name,
  // which are not read here. "/usr/bin/gpg-agent" passes, "/usr/bin/gpg-agent|--x" does not.
  if (!is_literal(value) || value.text.find('|') != std::string::npos) {
    return {{Use::Unreadable, value}};
  }
  // The whole word is the program's name. It is not split at blanks, so a path with a blank in it
  // stays one program.
  return {{Use::Program, value}};
}

// A home folder of gpg's (--homedir, GNUPGHOME): the settings files in it,
// of gpg and of the agent and the daemons it starts, name programs.
std::vector<ValueRun> gpg_home(const Word& value) {
  // Needs the folder's full text, because the file names below are built by adding to it. A folder
  // known in part would give paths that do not exist or belong to something else.
  if (!is_literal(value)) return {{Use::Unreadable, value}};
  std::vector<ValueRun> runs;
  // The files are listed one by one, since a folder as such has no content to judge. A further
  // file in which gpg or one of its daemons can name a program has to be added here to be seen
  // through "--homedir" and GNUPGHOME.
  for (const std::string_view file :
       {"gpg.conf", "common.conf", "gpg-agent.conf", "dirmngr.conf", "scdaemon.conf"}) {
    // Makes a new literal word for each path: "/tmp/g" gives "/tmp/g/gpg.conf" and so on, five
    // runs in all. None of the files is opened here, and one that does not exist is listed just
    // the same.
    runs.push_back({Use::Settings, literal_word(value.text + "/" + std::string(file))});
  }
  return runs;
}

// Holds gpg's commands beside its switches, because both leave the next word alone: in "gpg
// --decrypt f" the "f" is an operand and not the value of "--decrypt". Names that look alike can
// differ: "--debug-all" is a flag while "--debug" takes a value, and "--no" is a flag here though
// it takes a value in wget's table.
constexpr Names kGpgFlags[] = {"--sign",
                               "--clear-sign",
                               "--clearsign",
                               "--detach-sign",
                               "--encrypt",
                               "--encrypt-files",
                               "--symmetric",
                               "--store",
                               "--decrypt",
                               "--decrypt-files",
                               "--verify",
                               "--verify-files",
                               "--list-keys",
                               "--list-public-keys",
                               "--list-signatures",
                               "--list-sigs",
                               "--check-signatures",
                               "--check-sigs",
                               "--fingerprint",
                               "--list-secret-keys",
                               "--generate-key",
                               "--gen-key",
                               "--quick-generate-key",
                               "--quick-gen-key",
                               "--quick-add-uid",
                               "--quick-adduid",
                               "--quick-add-key",
                               "--quick-addkey",
                               "--quick-revoke-uid",
                               "--quick-revuid",
                               "--quick-set-expire",
                               "--quick-set-primary-uid",
                               "--full-generate-key",
                               "--full-gen-key",
                               "--generate-revocation",
                               "--gen-revoke",
                               "--delete-keys",
                               "--delete-secret-keys",
                               "--quick-sign-key",
                               "--quick-lsign-key",
                               "--quick-revoke-sig",
                               "--sign-key",
                               "--lsign-key",
                               "--edit-key",
                               "--key-edit",
                               "--change-passphrase",
                               "--passwd",
                               "--generate-designated-revocation",
                               "--desig-revoke",
                               "--export",
                               "--send-keys",
                               "--receive-keys",
                               "--recv-keys",
                               "--search-keys",
                               "--refresh-keys",
                               "--locate-keys",
                               "--locate-external-keys",
                               "--fetch-keys",
                               "--show-keys",
                               "--export-secret-keys",
                               "--export-secret-subkeys",
                               "--export-ssh-key",
                               "--import",
                               "--fast-import",
                               "--card-status",
                               "--edit-card",
                               "--card-edit",
                               "--change-pin",
                               "--list-config",
                               "--list-gcrypt-config",
                               "--gpgconf-list",
                               "--gpgconf-test",
                               "--list-packets",
                               "--export-ownertrust",
                               "--import-ownertrust",
                               "--update-trustdb",
                               "--check-trustdb",
                               "--fix-trustdb",
                               "--list-trustdb",
                               "--dearmor",
                               "--dearmour",
                               "--enarmor",
                               "--enarmour",
                               "--print-md",
                               "--print-mds",
                               "--gen-prime",
                               "--gen-random",
                               "--server",
                               "--tofu-policy",
                               "--delete-secret-and-public-keys",
                               "--rebuild-keydb-caches",
                               "--list-key",
                               "--list-sig",
                               "--check-sig",
                               "--show-key",
                               "--verbose",
                               "--no-verbose",
                               "--quiet",
                               "--no-tty",
                               "--no-greeting",
                               "--debug-all",
                               "--debug-iolbf",
                               "--no-options",
                               "--debug-quick-random",
                               "--no-encrypt-to",
                               "--encrypt-to-default-key",
                               "--default-recipient-self",
                               "--no-default-recipient",
                               "--no-groups",
                               "--gnupg",
                               "--no-pgp2",
                               "--no-pgp6",
                               "--no-pgp7",
                               "--no-pgp8",
                               "--rfc2440",
                               "--rfc4880",
                               "--rfc4880bis",
                               "--openpgp",
                               "--pgp6",
                               "--pgp7",
                               "--pgp8",
                               "--always-trust",
                               "--exit-on-status-write-error",
                               "--enable-progress-filter",
                               "--expert",
                               "--no-expert",
                               "--no-secmem-warning",
                               "--require-secmem",
                               "--no-require-secmem",
                               "--no-permission-warning",
                               "--dry-run",
                               "--interactive",
                               "--ask-sig-expire",
                               "--no-ask-sig-expire",
                               "--ask-cert-expire",
                               "--no-ask-cert-expire",
                               "--ask-cert-level",
                               "--no-ask-cert-level",
                               "--only-sign-text-ids",
                               "--enable-large-rsa",
                               "--disable-large-rsa",
                               "--enable-dsa2",
                               "--disable-dsa2",
                               "--no-expensive-trust-checks",
                               "--allow-non-selfsigned-uid",
                               "--no-allow-non-selfsigned-uid",
                               "--allow-freeform-uid",
                               "--no-allow-freeform-uid",
                               "--preserve-permissions",
                               "--lock-once",
                               "--lock-multiple",
                               "--lock-never",
                               "--bzip2-decompress-lowmem",
                               "--auto-check-trustdb",
                               "--no-auto-check-trustdb",
                               "--multifile",
                               "--utf8-strings",
                               "--no-utf8-strings",
                               "--no-literal",
                               "--armor",
                               "--armour",
                               "--no-armor",
                               "--no-armour",
                               "--default-comment",
                               "--no-comments",
                               "--emit-version",
                               "--no-emit-version",
                               "--no-version",
                               "--not-dash-escaped",
                               "--escape-from-lines",
                               "--no-escape-from-lines",
                               "--mimemode",
                               "--textmode",
                               "--no-textmode",
                               "--for-your-eyes-only",
                               "--no-for-your-eyes-only",
                               "--show-notation",
                               "--no-show-notation",
                               "--show-session-key",
                               "--use-embedded-filename",
                               "--no-use-embedded-filename",
                               "--unwrap",
                               "--mangle-dos-filenames",
                               "--no-mangle-dos-filenames",
                               "--no-symkey-cache",
                               "--skip-verify",
                               "--list-only",
                               "--disable-signer-uid",
                               "--no-auto-key-locate",
                               "--auto-key-import",
                               "--no-auto-key-import",
                               "--auto-key-retrieve",
                               "--no-auto-key-retrieve",
                               "--include-key-block",
                               "--no-include-key-block",
                               "--disable-dirmngr",
                               "--merge-only",
                               "--allow-secret-key-import",
                               "--show-photos",
                               "--no-show-photos",
                               "--show-policy-url",
                               "--no-show-policy-url",
                               "--with-colons",
                               "--with-tofu-info",
                               "--with-key-data",
                               "--with-sig-list",
                               "--with-sig-check",
                               "--with-fingerprint",
                               "--with-subkey-fingerprint",
                               "--with-subkey-fingerprints",
                               "--with-icao-spelling",
                               "--with-keygrip",
                               "--with-secret",
                               "--with-wkd-hash",
                               "--with-key-origin",
                               "--fast-list-mode",
                               "--fixed-list-mode",
                               "--legacy-list-mode",
                               "--print-pka-records",
                               "--print-dane-records",
                               "--show-keyring",
                               "--throw-keyids",
                               "--no-throw-keyids",
                               "--try-all-secrets",
                               "--no-default-keyring",
                               "--no-keyring",
                               "--skip-hidden-recipients",
                               "--no-skip-hidden-recipients",
                               "--require-backsigs",
                               "--require-cross-certification",
                               "--no-require-backsigs",
                               "--no-require-cross-certification",
                               "--enable-special-filenames",
                               "--no-random-seed-file",
                               "--no-sig-cache",
                               "--ignore-time-conflict",
                               "--ignore-valid-from",
                               "--ignore-crc-error",
                               "--ignore-mdc-error",
                               "--override-compliance-check",
                               "--allow-weak-key-signatures",
                               "--allow-weak-digest-algos",
                               "--allow-multisig-verification",
                               "--allow-multiple-messages",
                               "--no-allow-multiple-messages",
                               "--batch",
                               "--no-batch",
                               "--yes",
                               "--no",
                               "--force-sign-key",
                               "--no-autostart",
                               "--forbid-gen-key",
                               "--require-compliance",
                               "--use-only-openpgp-card",
                               "--rfc2440-text",
                               "--no-rfc2440-text",
                               "--use-agent",
                               "--no-use-agent",
                               "--disable-ccid",
                               "--honor-http-proxy",
                               "--sk-comments",
                               "--no-sk-comments",
                               "--compress-keys",
                               "--compress-sigs",
                               "--force-v3-sigs",
                               "--no-force-v3-sigs",
                               "--force-v4-certs",
                               "--no-force-v4-certs",
                               "--no-mdc-warning",
                               "--force-mdc",
                               "--no-force-mdc",
                               "--disable-mdc",
                               "--no-disable-mdc",
                               "--help",
                               "--version",
                               "--warranty",
                               "--dump-option-table",
                               "--dump-options",
                               "--use-keyboxd",
                               "--quick-update-pref",
                               "--quick-add-adsk",
                               "--full-timestrings",
                               "--with-v5-fingerprint",
                               "--force-ocb",
                               "--no-force-ocb"};
// Getting an entry wrong costs more here than in the other tables, because gpg stops reading
// options at its first operand. Were "--output" a flag, then in "--output o --photo-viewer CMD f"
// the "o" would be the first operand, and "--photo-viewer" and its command would be taken for file
// names. "--passphrase" is listed here too, with its special case handled by gpg_passphrase_words.
constexpr Names kGpgValues[] = {"--passphrase",
                                "--debug",
                                "--debug-level",
                                "--display-charset",
                                "--charset",
                                "--options",
                                "--logger-fd",
                                "--log-file",
                                "--logger-file",
                                "--homedir",
                                "--faked-system-time",
                                "--default-key",
                                "--encrypt-to",
                                "--hidden-encrypt-to",
                                "--default-recipient",
                                "--group",
                                "--ungroup",
                                "--compliance",
                                "--default-new-key-algo",
                                "--min-rsa-length",
                                "--trust-model",
                                "--photo-viewer",
                                "--known-notation",
                                "--agent-program",
                                "--dirmngr-program",
                                "--limit-card-insert-tries",
                                "--temp-directory",
                                "--exec-path",
                                "--default-sig-expire",
                                "--default-cert-expire",
                                "--default-cert-level",
                                "--min-cert-level",
                                "--personal-cipher-preferences",
                                "--personal-digest-preferences",
                                "--personal-compress-preferences",
                                "--default-preference-list",
                                "--default-keyserver-url",
                                "--default-cert-check-level",
                                "--tofu-default-policy",
                                "--compress-algo",
                                "--compression-algo",
                                "--completes-needed",
                                "--marginals-needed",
                                "--max-cert-depth",
                                "--trustdb-name",
                                "--force-ownertrust",
                                "--input-size-hint",
                                "--set-filesize",
                                "--set-notation",
                                "--sig-notation",
                                "--cert-notation",
                                "--set-policy-url",
                                "--sig-policy-url",
                                "--cert-policy-url",
                                "--sig-keyserver-url",
                                "--output",
                                "--max-output",
                                "--comment",
                                "--set-filename",
                                "--compress-level",
                                "--bzip2-compress-level",
                                "--auto-key-locate",
                                "--keyserver",
                                "--keyserver-options",
                                "--key-origin",
                                "--import-options",
                                "--import-filter",
                                "--export-options",
                                "--export-filter",
                                "--list-options",
                                "--keyid-format",
                                "--recipient",
                                "--hidden-recipient",
                                "--recipient-file",
                                "--hidden-recipient-file",
                                "--remote-user",
                                "--local-user",
                                "--trusted-key",
                                "--sender",
                                "--try-secret-key",
                                "--keyring",
                                "--primary-keyring",
                                "--secret-keyring",
                                "--override-session-key",
                                "--override-session-key-fd",
                                "--s2k-mode",
                                "--s2k-digest-algo",
                                "--s2k-cipher-algo",
                                "--s2k-count",
                                "--verify-options",
                                "--disable-cipher-algo",
                                "--disable-pubkey-algo",
                                "--cipher-algo",
                                "--digest-algo",
                                "--cert-digest-algo",
                                "--weak-digest",
                                "--status-fd",
                                "--status-file",
                                "--attribute-fd",
                                "--attribute-file",
                                "--command-fd",
                                "--command-file",
                                "--passphrase-fd",
                                "--passphrase-file",
                                "--passphrase-repeat",
                                "--pinentry-mode",
                                "--request-origin",
                                "--display",
                                "--ttyname",
                                "--ttytype",
                                "--lc-ctype",
                                "--lc-messages",
                                "--xauthority",
                                "--personal-cipher-prefs",
                                "--personal-digest-prefs",
                                "--personal-compress-prefs",
                                "--sign-with",
                                "--user",
                                "--gpg-agent-info",
                                "--reader-port",
                                "--ctapi-driver",
                                "--pcsc-driver",
                                "--tofu-db-format",
                                "--keyboxd-program",
                                "--compatibility-flags",
                                "--chuid",
                                "--add-desig-revoker",
                                "--list-filter",
                                "--assert-pubkey-algo",
                                "--aead-algo",
                                "--personal-aead-preferences",
                                "--chunk-size"};
// The viewer's value is read as a full shell line. "--exec-path" names a folder, which does not
// tell which program in it will be started, so it is unreadable even when literal. The three
// helper options share gpg_helper because they take the same form, and "--options" names one file
// where "--homedir" stands for several.
constexpr ValueUse kGpgValueRoles[] = {{"--photo-viewer", Use::ShellLine},
                                       {"--exec-path", Use::Unreadable},
                                       {"--agent-program", Use::Text, gpg_helper},
                                       {"--dirmngr-program", Use::Text, gpg_helper},
                                       {"--keyboxd-program", Use::Text, gpg_helper},
                                       {"--options", Use::Settings},
                                       {"--homedir", Use::Text, gpg_home}};
// gpg's --passphrase takes the next word for its value unless that starts
// with "-", which it reads as an option instead: the table reads the next
// word as its value, and a word that starts with "-" there as one the
// reader did not read. A passphrase known only when the line runs
// ("--passphrase \"$P\"") is taken for one.
std::vector<ValueRun> gpg_passphrase_words(const ProgramReading& reading,
                                           const std::vector<Word>& /*words*/) {
  // Runs over the options already read, rather than over the words, so it sees which word the
  // table took as the value. For "--passphrase --photo-viewer CMD" the table takes
  // "--photo-viewer" as the passphrase while gpg reads it as an option; the function reports that
  // word as unreadable, so the mismatch does not pass unseen.
  for (const ReadOption& option : reading.options) {
    // A value glued with "=" leaves no doubt about where it belongs, and a "--passphrase" at the
    // end of the line has no value to look at. The test for the value must come before it is
    // dereferenced below.
    if (option.name != "--passphrase" || option.glued || !option.value) continue;
    const Word& value = *option.value;
    // Asks whether the start of the word is known. A word without pieces counts as literal, and
    // front() is not called on an empty list.
    const bool literal_head =
        value.pieces.empty() || value.pieces.front().kind == Piece::Kind::Literal;
    // The first piece decides, since gpg looks at the first character. For a word without pieces
    // the whole text is used instead; if that is empty, it does not start with "-" and passes as
    // an empty passphrase.
    const std::string& head = value.pieces.empty() ? value.text : value.pieces.front().text;
    // A literal "-" in front is enough, even when the rest of the word is a variable. The first
    // such option ends the search, as one unreadable entry already settles the line; an ordinary
    // passphrase lets the loop go on to a repeated option.
    if (literal_head && head.starts_with('-')) return {{Use::Unreadable, value}};
  }
  // No entry means nothing to add: the passphrases were ordinary values, or there were none. The
  // runs from the values' own roles are not touched by this.
  return {};
}

// Uses the same function as "--homedir", so that choosing the folder by variable or by option
// leads to the same list of files being judged.
constexpr ValueUse kGpgEnvironment[] = {{"GNUPGHOME", Use::Text, gpg_home}};
// The files of the default home folder, which apply when neither the option nor the variable names
// another. They can name the same helper programs as the options above, so a change to them counts
// for later runs of gpg.
constexpr Names kGpgSettings[] = {"~/.gnupg/gpg.conf", "~/.gnupg/common.conf",
                                  "~/.gnupg/gpg-agent.conf", "~/.gnupg/dirmngr.conf"};
// Read by the same row as "gpg", so the two names cannot drift apart in what is known of them.
constexpr Names kGpgNames[] = {"gpg2"};

// One row for each program, made from the tables above. Within a row a letter stands in one field
// only, because the field decides whether the next word is its value; the same letter may differ
// between rows, as "c" is a flag for wget and a command for ncat. A letter with a role must be
// among the row's value letters. "permutes" is set where options may follow operands, and is left
// out for socat and gpg. The array's size follows from its rows.
const std::array kNetworkClients = {
    // socat's options are words of their own: "-d" and "-h" repeated in one
    // word, "-lf FILE" and "-lpNAME" with their values, "-lyFACILITY"; its
    // operands are its two addresses.
    ProgramGrammar{.name = "socat",
                   .options = {.flag_letters = "VhDvxsuUgd46?",
                               .value_letters = "rRbtTLW",
                               .optional_letters = "l",
                               .flag_names = kSocatFlags,
                               .value_names = kSocatValues},
                   .operand_reader = socat_address},
    ProgramGrammar{.name = "nc",
                   .other_names = kNetcatNames,
                   .options = {.flag_letters = "46abCDdFhklNnrStUuvZzAE",
                               .value_letters = "ceGgIiMmOoPpqsTVWwXxK",
                               .flag_names = kNcatFlags,
                               .value_names = kNetcatValueNames,
                               .permutes = true},
                   .values = kNcatValueRoles},
    ProgramGrammar{.name = "nc.traditional",
                   .options = {.flag_letters = "abChklnrtuvz",
                               .value_letters = "ceGgiopqsTw",
                               .permutes = true},
                   .values = kTraditionalNetcatValues},
    // OpenBSD's netcat runs no command.
    ProgramGrammar{.name = "nc.openbsd",
                   .options = {.flag_letters = "46bCDdFhklNnrStUuvZz",
                               .value_letters = "IiMmOPpqsTVWwXx",
                               .permutes = true}},
    ProgramGrammar{.name = "ncat",
                   .options = {.flag_letters = "46ChklntUuvz",
                               .value_letters = "cdeGgimopswx",
                               .flag_names = kNcatFlags,
                               .value_names = kNcatValues,
                               .permutes = true},
                   .values = kNcatValueRoles},
    // wget's "-nv", "-nc", "-nd", "-nH" and "-np" are "-n" with letters.
    ProgramGrammar{.name = "wget",
                   .options = {.flag_letters = "EbKckdxFh46mpqrLSHNvV",
                               .value_letters = "AaBPDXeIilnOoYQRTtUw",
                               .flag_names = kWgetFlags,
                               .value_names = kWgetValues,
                               .permutes = true},
                   .values = kWgetValueRoles,
                   .environment = kWgetEnvironment,
                   .settings_files = kWgetSettings},
    // aria2c's letters of its options that take "true" or "false" take it
    // only glued ("-ctrue").
    ProgramGrammar{.name = "aria2c",
                   .options = {.flag_letters = "v",
                               .value_letters = "tmldosijxkUuTOM",
                               .optional_letters = "hDVcnZPqRpS",
                               .flag_names = kAria2Flags,
                               .value_names = kAria2Values,
                               .permutes = true},
                   .values = kAria2ValueRoles,
                   .settings_files = kAria2Settings},
    // lftp's operand is a site; what it does there is judged as ssh's
    // command is.
    ProgramGrammar{.name = "lftp",
                   .options = {.flag_letters = "hvdB",
                               .value_letters = "fceups",
                               .flag_names = kLftpFlags,
                               .value_names = kLftpValues,
                               .permutes = true},
                   .values = kLftpValueRoles,
                   .operands = OperandUse::Judged,
                   .environment = kLftpEnvironment,
                   .settings_files = kLftpSettings},
    // gpg reads no option after its first operand ("gpg x --version" takes
    // "--version" for a file). Its operands (files, key names, user ids) are
    // judged as an unknown program's words.
    ProgramGrammar{.name = "gpg",
                   .other_names = kGpgNames,
                   .options = {.flag_letters = "abcdehiKknqstv",
                               .value_letters = "FfNoRruz",
                               .flag_names = kGpgFlags,
                               .value_names = kGpgValues},
                   .values = kGpgValueRoles,
                   .operands = OperandUse::Judged,
                   .environment = kGpgEnvironment,
                   .settings_files = kGpgSettings,
                   .word_runs = gpg_passphrase_words},
};

}  // namespace

// The one way to these tables from outside, as the rest is in an unnamed namespace. The span
// refers to the array itself and copies nothing; the array lives as long as the program, so a
// caller may keep the span.
std::span<const ProgramGrammar> network_client_grammars() { return kNetworkClients; }

}  // namespace vorandel_tools::policy::shell_line
