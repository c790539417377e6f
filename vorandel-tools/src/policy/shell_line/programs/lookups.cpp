// Programs that look up files and hosts by name, never running what they
// find: "locate git", "tree git", "namei -l git", "host git.example.com",
// "ping -c 1 git". None of them starts a command whatever its words.
//
// Read as Debian 12 ships them (plocate 1.1, tree 2.1, util-linux 2.38's
// namei, bind9's host, dig and nslookup 9.18, iputils' ping and tracepath
// 20221126, whois 5.5), with mlocate's and macOS 14's locate options beside
// plocate's. tree, host, dig (its "+option" and "@server" words), nslookup,
// ping, whois, traceroute and mtr take options that differ between systems
// and versions, and run nothing: each of their words is read as a flag or as
// text.

#include <array>

#include "policy/shell_line/program_grammar.h"

namespace vorandel_tools::policy::shell_line {
// Its own names, apart from the other tables' where files are compiled
// together.
namespace lookups {
namespace {

using Names = std::string_view;

constexpr Names kLocateFlags[] = {
    "--basename", "--count",     "--ignore-case", "--null",       "--literal", "--regexp",
    "--regex",    "--wholename", "--help",        "--version",    "--all",     "--existing",
    "--follow",   "--mmap",      "--nofollow",    "--statistics", "--quiet",   "--stdio"};
constexpr Names kLocateValues[] = {"--database", "--limit"};
constexpr Names kLocateNames[] = {"plocate", "mlocate"};
constexpr Names kPing6[] = {"ping6"};
constexpr Names kTraceroutes[] = {"traceroute6", "tracepath", "tracepath6", "mtr"};
constexpr Names kNameiFlags[] = {"--mountpoints", "--modes",    "--owners", "--long",
                                 "--nosymlinks",  "--vertical", "--help",   "--version"};

constexpr OptionGrammar kAnyWords = {.permutes = true, .lenient = true};

const std::array kLookups = {
    // plocate's -r is a flag, mlocate's takes a pattern: text either way.
    ProgramGrammar{.name = "locate",
                   .other_names = kLocateNames,
                   .options = {.flag_letters = "AbceLhimPH0SqrswVN",
                               .value_letters = "dln",
                               .flag_names = kLocateFlags,
                               .value_names = kLocateValues,
                               .permutes = true}},
    ProgramGrammar{.name = "host", .options = kAnyWords},
    ProgramGrammar{.name = "dig", .options = kAnyWords},
    ProgramGrammar{.name = "nslookup", .options = kAnyWords},
    ProgramGrammar{.name = "ping", .other_names = kPing6, .options = kAnyWords},
    ProgramGrammar{.name = "whois", .options = kAnyWords},
    ProgramGrammar{.name = "traceroute", .other_names = kTraceroutes, .options = kAnyWords},
    ProgramGrammar{.name = "tree", .options = kAnyWords},
    // util-linux's: each part of a path named.
    ProgramGrammar{
        .name = "namei",
        .options = {.flag_letters = "xmolnvhV", .flag_names = kNameiFlags, .permutes = true}},
};

}  // namespace
}  // namespace lookups

std::span<const ProgramGrammar> lookup_grammars() { return lookups::kLookups; }

}  // namespace vorandel_tools::policy::shell_line
