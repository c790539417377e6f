#pragma once

// The commands database clients take beside their SQL, read for what they
// run on the machine the client runs on: sqlite3's dot-commands, psql's
// meta-commands, the mysql client's commands, sqlcmd's, the MongoDB
// shell's JavaScript, redis-cli's commands.

#include <vector>

#include "policy/shell_line/program_grammar.h"

namespace vorandel_tools::policy::shell_line {

// sqlite3 3.40's input: ".shell" and ".system" run a shell line; ".once",
// ".output", ".import" and ".read" of "|CMD" a command; ".read FILE" reads
// a file of commands; ".excel", ".once -x" and "-e", ".load" and SQL's
// edit() and load_extension() are unreadable.
std::vector<ValueRun> sqlite_commands(const Word& value);

// psql's commands and SQL: "\!", "\o |CMD", "\g |CMD", "\w |CMD",
// "\copy ... program 'CMD'" and COPY's PROGRAM (which the server runs) run
// a shell line; "\i FILE" reads a file of commands; "\e", "\setenv",
// "\gexec" and a backquote (which runs the shell) are unreadable.
std::vector<ValueRun> psql_commands(const Word& value);

// The mysql client's (MySQL 8, MariaDB 10.11): "system CMD" and "\! CMD",
// "pager CMD" and "\P CMD" run a shell line; "source FILE" and "\. FILE"
// read a file; "edit", "\e" and "delimiter" are unreadable.
std::vector<ValueRun> mysql_commands(const Word& value);

// sqlcmd's: "!! CMD" runs a shell line, ":r FILE" reads a file, ":ed" is
// unreadable.
std::vector<ValueRun> sqlcmd_commands(const Word& value);

// The MongoDB shell's JavaScript (mongosh, mongo): unreadable where it may
// reach a program (runProgram, require, process, eval, a name computed in
// brackets or a template); else it runs nothing on this machine.
std::vector<ValueRun> mongo_script(const Word& value);

// redis-cli's commands, a line each: MODULE LOAD has the server load a
// library, CONFIG SET of a file's place has it write files there; both
// are unreadable.
std::vector<ValueRun> redis_commands(const Word& value);

}  // namespace vorandel_tools::policy::shell_line
