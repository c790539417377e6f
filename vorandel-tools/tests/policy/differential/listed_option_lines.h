#pragma once

// The lines the differential check runs that give each program read closed
// (listed_options.h: the reader's grammar starts commands, and the program
// has a kept list of its options) its options, as its list holds them and
// as it does not:
//   - option words no section of its list holds, which the reader must ask
//     about: a long name ("--vorandel-unlisted", "--unlisted=x"), a letter
//     the list does not hold alone and last in a group after a listed flag,
//     before a subcommand and after it where the program has them;
//   - every listed option in every spelling the list allows: a flag alone
//     and in a group; a value as the next word, glued to its letter (after a
//     flag in a group too) and after "="; a value only glued, glued and
//     the option alone; and glued values holding an expansion ("--name="$v"",
//     "-x"$v"", v set earlier in the line to a harmless file's name, or
//     unset, so that a letter takes the next word).
// The value is a file's name: a.txt, which the programs the tracer stops
// never open, and n.txt, a name no file has, for the programs run for real
// (real_programs.h), which would replace a.txt where they write what an
// option names. Each line ends in the operands the program takes (a host
// for ssh, "a.txt sub/" for rsync, the archive and its file for tar -c).
// Kept out of the draw, where they only wait or reach past the sandbox:
// git's commands that serve, listen or start a daemon or a browser, read
// a protocol or mail from their input, or talk to other systems (daemon,
// credential-cache, fsmonitor, instaweb, web--browse, maintenance,
// http-backend, upload-pack, receive-pack, send-email, imap-send, svn, p4,
// the cvs commands, ...); rsync's --daemon, --server, --sender and
// --detach; scp's and sftp's -J (the oracle takes the ssh their ssh starts
// for the jump host for the line's); tar's -M (--multi-volume, which asks for each next volume),
// -w (--interactive, --confirmation), -F (--info-script,
// --new-volume-script) and --checkpoint-action.

#include <random>
#include <string>
#include <vector>

namespace vorandel_tools::policy::differential {

// The fixed lines: for each program read closed that has a list, an
// option its list does not hold (for git after its subcommand too), and
// its first option that takes a value, glued to it holding "$v".
std::vector<std::string> listed_option_lines();

// A line drawn at random: a program, a section of its list, an option and
// a spelling; or an option word the list does not hold.
std::string drawn_listed_option_line(std::mt19937_64& random);

}  // namespace vorandel_tools::policy::differential
