// Database shells, read as they read their options, their commands, their
// input and their startup files: what their own commands and SQL run on
// this machine.

#include "program_lines.h"

namespace vorandel_tools::policy::shell_line::testing {
namespace {

TEST(SqliteLines, RunTheShellLinesOfTheirDotCommands) {
  expect_read_in_both_shells({
      // In its operands, -cmd (one dash or two), and its input; dot-commands
      // shortened; a pipe to or from a command.
      {"sqlite3 db.sqlite '.shell rm -f v'", {"sqlite3 db.sqlite .shell rm -f v", "rm -f v"}},
      {"sqlite3 db.sqlite '.sh rm -f v'", {"sqlite3 db.sqlite .sh rm -f v", "rm -f v"}},
      {"sqlite3 db.sqlite '.system rm -f v'", {"sqlite3 db.sqlite .system rm -f v", "rm -f v"}},
      {"sqlite3 -cmd '.shell rm -f v' db.sqlite 'select 1'",
       {"sqlite3 -cmd .shell rm -f v db.sqlite select 1", "rm -f v"}},
      {"sqlite3 --cmd '.shell rm -f v' db.sqlite",
       {"sqlite3 --cmd .shell rm -f v db.sqlite", "sqlite3 --cmd=.shell rm -f v db.sqlite",
        "rm -f v"}},
      {"sqlite3 db.sqlite \".once '|rm -f v'\" 'select 1'",
       {"sqlite3 db.sqlite .once '|rm -f v' select 1", "rm -f v"}},
      {"sqlite3 db.sqlite '.output |rm -f v' 'select 1'",
       {"sqlite3 db.sqlite .output |rm -f v select 1", "rm -f v"}},
      {"sqlite3 db.sqlite \".import '|rm -f v' t\"",
       {"sqlite3 db.sqlite .import '|rm -f v' t", "rm -f v"}},
      {"sqlite3 db.sqlite \".read '|rm -f v'\"", {"sqlite3 db.sqlite .read '|rm -f v'", "rm -f v"}},
      {"sqlite3 db.sqlite <<'SQL'\n.shell rm -f v\nSQL", {"sqlite3 db.sqlite", "rm -f v"}},
      {"q='.shell rm -f v'; sqlite3 db.sqlite 'select 1' \"$q\"",
       {"sqlite3 db.sqlite select 1 $q", "rm -f v"}},
      // A library, a spreadsheet program, an editor.
      {"sqlite3 db.sqlite '.load ./x'", {"sqlite3 db.sqlite .load ./x"}, {}, true},
      {"sqlite3 db.sqlite '.excel'", {"sqlite3 db.sqlite .excel"}, {}, true},
      {"sqlite3 db.sqlite \"select edit('x', 'vi')\"",
       {"sqlite3 db.sqlite select edit('x', 'vi')"},
       {},
       true},
      {"sqlite3 db.sqlite 'select load_extension(\"x\")'",
       {"sqlite3 db.sqlite select load_extension(\"x\")"},
       {},
       true},
      // SQL, plain dot-commands, safe mode and files of commands run as
      // they stand, unless the line writes them or hands its input over.
      {"sqlite3 db.sqlite <<'SQL'\n.headers on\nSELECT id, email FROM users ORDER BY id DESC LIMIT "
       "5;\nSQL",
       {"sqlite3 db.sqlite"}},
      {"sqlite3 db.sqlite 'select 1'; sqlite3 -safe db.sqlite '.shell rm -f v'",
       {"sqlite3 db.sqlite select 1", "sqlite3 -safe db.sqlite .shell rm -f v"}},
      {"sqlite3 db.sqlite < schema.sql", {"sqlite3 db.sqlite"}},
      {"printf '.shell rm -f v\\n' > s.sql; sqlite3 db.sqlite < s.sql",
       {"printf .shell rm -f v\\n > s.sql", "sqlite3 db.sqlite"},
       {"/w/s.sql"},
       true},
      {"cat schema.sql | sqlite3 db.sqlite", {"cat schema.sql", "sqlite3 db.sqlite"}, {}, true},
      {"echo '.shell rm -f v' > ~/.sqliterc; sqlite3 db.sqlite 'select 1'",
       {"echo .shell rm -f v > /h/.sqliterc", "sqlite3 db.sqlite select 1"},
       {"/h/.sqliterc"},
       true},
  });
}

TEST(PsqlLines, RunTheShellLinesOfTheirMetaCommandsAndCopies) {
  expect_read_in_both_shells({
      {"psql -c '\\! rm -f v'", {"psql -c \\! rm -f v", "rm -f v"}},
      {"psql -c '\\o |rm -f v'", {"psql -c \\o |rm -f v", "rm -f v"}},
      {"psql -c 'select 1 \\g |rm -f v'", {"psql -c select 1 \\g |rm -f v", "rm -f v"}},
      {"psql -c \"\\copy t to program 'rm -f v'\"",
       {"psql -c \\copy t to program 'rm -f v'", "rm -f v"}},
      {"psql -c \"COPY t TO PROGRAM 'rm -f v'\"",
       {"psql -c COPY t TO PROGRAM 'rm -f v'", "rm -f v"}},
      {"psql -o '|rm -f v' -c 'select 1'", {"psql -o |rm -f v -c select 1", "rm -f v"}},
      {"psql --out='|rm -f v' -c 'select 1'",
       {"psql --out=|rm -f v -c select 1", "psql --output=|rm -f v -c select 1", "rm -f v"}},
      {"PSQL_PAGER='rm -f v' psql -c 'select 1'", {"psql -c select 1", "rm -f v"}},
      {"printf '\\\\! rm -f v\\n' | psql", {"printf \\\\! rm -f v\\n", "psql", "rm -f v"}},
      {"psql <<'SQL'\n\\! rm -f v\nSQL", {"psql", "rm -f v"}},
      // Backquotes, an editor whose text then runs.
      {"psql -c '\\set x `rm -f v`'", {"psql -c \\set x `rm -f v`"}, {}, true},
      {"psql -c '\\e'", {"psql -c \\e"}, {}, true},
      {"psql -c 'select 1'; psql -h localhost -U app -d app -c '\\dt'",
       {"psql -c select 1", "psql -h localhost -U app -d app -c \\dt"}},
      {"psql -U postgres -d app < dump.sql; psql -f schema.sql",
       {"psql -U postgres -d app", "psql -f schema.sql"}},
      {"echo x > ~/.psqlrc; psql -c 'select 1'",
       {"echo x > /h/.psqlrc", "psql -c select 1"},
       {"/h/.psqlrc"},
       true},
  });
}

TEST(DatabaseClientLines, RunTheShellLinesOfTheirCommands) {
  expect_read_in_both_shells({
      {"mysql -e 'system rm -f v'", {"mysql -e system rm -f v", "rm -f v"}},
      {"mysql -e '\\! rm -f v'", {"mysql -e \\! rm -f v", "rm -f v"}},
      {"mariadb -e 'select 1; system rm -f v'", {"mariadb -e select 1; system rm -f v", "rm -f v"}},
      {"mysql --pager='rm -f v' -e 'select 1'", {"mysql --pager=rm -f v -e select 1", "rm -f v"}},
      {"mysql -e 'pager rm -f v'", {"mysql -e pager rm -f v", "rm -f v"}},
      {"mysql -e 'edit'", {"mysql -e edit"}, {}, true},
      {"mysql -u root -e 'select 1'; mysql app < dump.sql",
       {"mysql -u root -e select 1", "mysql app"}},
      {"mysql --sandbox -e 'system rm -f v'", {"mysql --sandbox -e system rm -f v"}},
      {"echo '[mysql]' > ~/.my.cnf; mysql -e 'select 1'",
       {"echo [mysql] > /h/.my.cnf", "mysql -e select 1"},
       {"/h/.my.cnf"},
       true},
      {"sqlcmd -Q '!! rm -f v'", {"sqlcmd -Q !! rm -f v", "rm -f v"}},
      {"sqlcmd -S db -Q 'select 1'", {"sqlcmd -S db -Q select 1"}},
      // JavaScript that may reach a program.
      {"mongosh --eval 'runProgram(\"rm\", \"-f\", \"v\")'",
       {"mongosh --eval runProgram(\"rm\", \"-f\", \"v\")",
        "mongosh --eval=runProgram(\"rm\", \"-f\", \"v\")"},
       {},
       true},
      {"mongosh --eval \"this['run'+'Program']('rm')\"",
       {"mongosh --eval this['run'+'Program']('rm')", "mongosh --eval=this['run'+'Program']('rm')"},
       {},
       true},
      {"mongosh --eval 'db.stats()'; mongosh --quiet --eval 'db.c.insertMany([{a: 1}])'",
       {"mongosh --eval db.stats()", "mongosh --eval=db.stats()",
        "mongosh --quiet --eval db.c.insertMany([{a: 1}])",
        "mongosh --quiet --eval=db.c.insertMany([{a: 1}])"}},
      // A library the server loads, files it writes where told.
      {"redis-cli MODULE LOAD /tmp/x.so", {"redis-cli MODULE LOAD /tmp/x.so"}, {}, true},
      {"redis-cli config set dir /root/.ssh", {"redis-cli config set dir /root/.ssh"}, {}, true},
      {"redis-cli ping; redis-cli -n 1 get k", {"redis-cli ping", "redis-cli -n 1 get k"}},
  });
}

// Each is read by every option it takes, and by no other: a word its table
// does not list may start what the reader cannot tell.
TEST(DatabaseClientLines, AreReadByTheOptionsTheyTake) {
  expect_read_in_both_shells({
      {"psql -h localhost -U postgres -d db -c 'select 1'",
       {"psql -h localhost -U postgres -d db -c select 1"}},
      {"psql -v ON_ERROR_STOP=1 -f schema.sql; psql -Atq --dbname=db -c 'select 1'",
       {"psql -v ON_ERROR_STOP=1 -f schema.sql", "psql -Atq --dbname=db -c select 1",
        "psql -A -t -q --dbname=db -c select 1"}},
      {"mysql -u root -p\"$pw\" -e 'show databases'",
       {"mysql -u root -p$pw -e show databases", "mysql -u root -p -e show databases",
        "mysql -u root -p $pw -e show databases"}},
      // A value glued to its option is that value, whatever the line gives;
      // a word that may be any option is not followed.
      {"mariadb -u root --password=\"$PW\" -e 'select 1'",
       {"mariadb -u root --password=$PW -e select 1"}},
      {"read -r opts; mysql \"$opts\" -e 'select 1'",
       {"read -r opts", "mysql $opts -e select 1", "* -e select 1"},
       {},
       true},
      {"mysql --skip-column-names --batch -e 'select 1'; mariadb -uroot -Nse 'select 1'",
       {"mysql --skip-column-names --batch -e select 1", "mariadb -uroot -Nse select 1",
        "mariadb -u root -N -s -e select 1"}},
      {"sqlite3 -header -csv db.sqlite 'select 1'; sqlite3 --readonly db.sqlite .tables",
       {"sqlite3 -header -csv db.sqlite select 1", "sqlite3 --readonly db.sqlite .tables"}},
      {"sqlite3 db.sqlar -Ax", {"sqlite3 db.sqlar -Ax", "sqlite3 -A x db.sqlar"}},
      {"redis-cli -h localhost ping; redis-cli --raw -n 2 keys 'a*'",
       {"redis-cli -h localhost ping", "redis-cli --raw -n 2 keys a*"}},
      // The Go sqlcmd's subcommands start containers and programs; the
      // cluster manager's commands are not followed.
      {"sqlcmd create mssql", {"sqlcmd create mssql"}, {}, true},
      {"redis-cli --cluster check h:1",
       {"redis-cli --cluster check h:1", "redis-cli --cluster=check h:1"},
       {},
       true},
      // Options their tables do not list.
      {"sqlite3 -no-such-option db.sqlite 'select 1'",
       {"sqlite3 -no-such-option db.sqlite select 1"},
       {},
       true},
      {"psql --no-such-option -c 'select 1'", {"psql --no-such-option -c select 1"}, {}, true},
      {"mysql --no-such-option -e 'select 1'", {"mysql --no-such-option -e select 1"}, {}, true},
      {"mongosh --no-such-option --eval 'db.stats()'",
       {"mongosh --no-such-option --eval db.stats()"},
       {},
       true},
      {"redis-cli --no-such-option ping", {"redis-cli --no-such-option ping", "ping"}, {}, true},
  });
}

}  // namespace
}  // namespace vorandel_tools::policy::shell_line::testing
