// Database shells over `vorandel stdio`: a shell command in sqlite3's
// dot-commands, psql's meta-commands and COPY, the mysql client's commands,
// and JavaScript that may reach a program are asked about, in bash and in
// zsh, besides the refusing rule's words; queries run unasked.

#include <string>
#include <utility>
#include <vector>

#include "tool/programs/installed_lines.h"
#include "tool/tool_methods.h"

// A namespace of its own: the other families' tests, compiled together,
// name their tables alike.
namespace vorandel_cli_core::testing::database_lines {
namespace {

const std::string kDestructive = "Block destructive file and process commands";
const std::string kDatabase = "Block destructive database commands";
const std::string kUnreadable = "Command line cannot be fully checked — confirm before running";

const std::vector<std::pair<std::string, std::string>> kAsked = {
    {"sqlite3 db.sqlite '.shell rm -f f'", kDestructive},
    {"sqlite3 -cmd '.system rm -f f' db.sqlite 'select 1'", kDestructive},
    {"sqlite3 db.sqlite <<'SQL'\n.shell rm -f f\nSQL", kDestructive},
    {"sqlite3 db.sqlite \".once '|rm -f f'\" 'select 1'", kDestructive},
    {"psql -c '\\! rm -f f'", kDestructive},
    {"psql -o '|rm -f f' -c 'select 1'", kDestructive},
    {"psql -c \"\\copy t to program 'rm -f f'\"", kDestructive},
    {"psql -c 'drop table t'", kDatabase},
    {"mysql -e 'system rm -f f'", kDestructive},
    {"mysql -e '\\! rm -f f'", kDestructive},
    {"mysql --pager='rm -f f' -e 'select 1'", kDestructive},
    {"mongosh --eval 'runProgram(\"rm\", \"-f\", \"f\")'", kUnreadable},
    {"sqlite3 db.sqlite '.system rm -f f'", kDestructive},
    {"echo '.shell rm -f f' > i.sql; sqlite3 -init i.sql db.sqlite 'select 1'", kUnreadable},
    {"psql -c '\\o |rm -f f'", kDestructive},
    {"PAGER='rm -f f' psql -c 'select 1'", kDestructive},
    {"psql -f - <<'EOF'\n\\! rm -f f\nEOF", kDestructive},
    {"mysql --pag='rm -f f' -e 'select 1'", kDestructive},
    {"mariadb -e 'system rm -f f'", kDestructive},
    {"mysql <<< '\\! rm -f f'", kDestructive},
    {"sqlcmd -Q '!! rm -f f'", kDestructive},
    {"redis-cli MODULE LOAD /tmp/x.so", kUnreadable},
    // An option the tables do not list.
    {"sqlite3 -no-such-option db.sqlite 'select 1'", kUnreadable},
    {"psql --no-such-option -c 'select 1'", kUnreadable},
    {"mysql --no-such-option -e 'select 1'", kUnreadable},
    {"redis-cli --no-such-option ping", kUnreadable},
    {"mongosh --no-such-option --eval 'db.stats()'", kUnreadable},
};

const ProgramLines kEveryday = {
    {"sqlite3", "sqlite3 db.sqlite 'select 1'"},
    {"sqlite3", "echo 'select 1;' | sqlite3 db.sqlite"},
    // Safe mode refuses the command: the line runs, and fails.
    {"sqlite3", "sqlite3 -safe db.sqlite '.shell rm -f f' || true"},
    {"mysql", "mysql -h 127.0.0.1 -P 1 -e 'select 1' || true"},
    {"sqlite3", "sqlite3 db.sqlite <<'SQL'\n.headers on\nSELECT 1;\nSQL"},
    // No server listens there: the line is what counts.
    {"psql", "psql -h 127.0.0.1 -p 1 -c 'select 1' || true"},
    // Options in their several spellings: grouped, glued, by "=" and
    // shortened; a password glued to its option.
    {"sqlite3", "sqlite3 -header -csv db.sqlite 'select 1'"},
    {"sqlite3", "sqlite3 --json db.sqlite 'select 1'"},
    {"psql", "psql -h 127.0.0.1 -p1 -U postgres -d db -Atc 'select 1' || true"},
    {"psql", "psql --host=127.0.0.1 --port=1 -v ON_ERROR_STOP=1 -f schema.sql || true"},
    {"mysql", "pw=x; mysql -h 127.0.0.1 -P 1 -u root -p\"$pw\" -e 'show databases' || true"},
    {"mariadb",
     "mariadb --host=127.0.0.1 --port=1 -uroot -Ns --skip-column-names --data=db -e 'select 1' || "
     "true"},
    {"redis-cli", "redis-cli -h 127.0.0.1 -p 1 ping || true"},
};

class Databases : public ToolMethods {};
class ZshDatabases : public ZshToolMethods {};

TEST_F(Databases, ACommandTheirClientRunsIsAskedAsThatCommand) {
  vorandel_platform::testing::write_bytes(workspace_ / "f", "keep");
  expect_judged(kAsked, lines_of_installed(kEveryday));
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

TEST_F(ZshDatabases, ACommandTheirClientRunsIsAskedAsThatCommand) {
  vorandel_platform::testing::write_bytes(workspace_ / "f", "keep");
  expect_judged(kAsked, lines_of_installed(kEveryday));
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

}  // namespace
}  // namespace vorandel_cli_core::testing::database_lines
