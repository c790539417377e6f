#include "policy/shell_line/parser.h"

#include <gtest/gtest.h>

#include <string>

#include "policy/syntax_dump.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using testing::dump;

// The tree of a line, or "incomplete: " and the part read before the parse
// stopped.
std::string parsed(std::string_view line, Dialect dialect = Dialect::Bash) {
  ParseBudget budget{1 << 20};
  const ParsedList result = parse_line(line, dialect, budget);
  return (result.complete ? "" : "incomplete: ") + dump(result.list);
}

struct Case {
  const char* line;
  const char* tree;
};

TEST(ShellLineParser, ReadsWordsAsBashDoes) {
  const Case cases[] = {
      {"echo a 'b c' \"d $x\" e\\ f", "echo a «b c» «d »${x} e« »f"},
      {"echo \"a\\\"b\\$c\\d\"", "echo «a\"b$c\\d»"},
      {"echo $'a\\x41\\n\\'b' $\"t\"", "echo «aA\n'b» «t»"},
      // A NUL ends the quoted text; the rest of the quote is dropped.
      {"echo $'a\\0b'c $'\\x00\\'x'", "echo «a»c «»"},
      {"echo ${x:-'a b'} \"${x:-\"q\"}\"", "echo ${x:-«a b»} «»${x:-«q»}"},
      {"echo ${#x} ${!x} ${x[1+2]} ${x:1:2} ${x//a/b} ${x@Q}",
       "echo ${#x} ${!x} ${x[1+2]} ${x:1|2} ${x//a|b} ${x@Q}"},
      {"echo $(ls) `pwd` <(a) >(b) $((1+2)) $[3]", "echo $(ls) $(pwd) <(a) >(b) $((1+2)) $((3))"},
      {"echo ~ ~/a ~u/b a~ ~\"/x\" x=~/y --o=~/z",
       "echo ~{} ~{}/a ~{u}/b a~ ~«/x» x=~{}/y --o=~/z"},
      {"PATH=~/bin:~/x:a~ cmd", "PATH=~{}/bin:~{}/x:a~ cmd"},
      // Line continuations go before anything looks ahead.
      {"x=rm; $\\\nx -f v", "x=rm ; ${x} -f v"},
      {"ec\\\nho a\\\\\nb", "echo a«\\» ; b"},
      {"echo '\\\n'", "echo «\\\n»"},
      {"echo \"$(echo \")\")\"", "echo «»$(echo «)»)"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.line), c.tree) << c.line;
}

TEST(ShellLineParser, ReadsCommandsAsBashDoes) {
  const Case cases[] = {
      {"a && b || c | d |& e & f; g\nh", "a ; b ; c | d | e ; f ; g ; h"},
      {"(a; b) && { c; }", "( a ; b ) ; { c }"},
      {"if a; then b; elif c; then d; else e; fi", "if a then b elif c then d else e fi"},
      {"while a; do b; done; until c; do d; done", "while a do b done ; while c do d done"},
      {"for x in a b; do c; done; for y; do d; done; for z do e; done",
       "for x in a b do c done ; for y do d done ; for z do e done"},
      {"for ((i=0; i<2; i++)); do a; done", "for ((i=0; i<2; i++)) do a done"},
      {"case $x in a|b) c;; (d) e;& *) f;;& esac", "case ${x} in a|b) c;; d) e;; *) f;; esac"},
      {"f() { a; }; function g { b; }; function h() (c)", "f() { a } ; g() { b } ; h() ( c )"},
      {"[[ -n $x && a < b ]] && x", "[[ -n ${x} && a < b ]] ; x"},
      {"(( x = 1 << 2 )); echo $(( (1) ))", "(( x = 1 << 2 )) ; echo $(( (1) ))"},
      {"((echo a) ); echo $((echo b) )", "( ( echo a ) ) ; echo $(( echo b ))"},
      {"coproc a; coproc N { b; }", "coproc COPROC a ; coproc N { b }"},
      {"time -p a | time b; ! ! c", "a | time b ; c"},
      {"a=1 b[x]=2 c+=(3 [k]=4) cmd >f 2>&1 {fd}<g", "a=1 b[x]=2 c+=(3 [k]=4) cmd >f 2>&1 {fd}<g"},
      {"declare -a x=(1 2) y[2]=3", "declare -a x=(1 2) y[2]=3"},
      {"cat <<E >f; cat <<-'F'\n$a\nE\n\tb $c\n\tF\nx",
       "cat <<E<${a}«\n»> >f ; cat <<-«F»<«b $c\n»> ; x"},
      {"cat <<E\\\nOF\nx\nEOF\ny", "cat <<EOF<«x\n»> ; y"},
      {"echo $(case x in a) b;; esac)", "echo $(case x in a) b;; esac)"},
      {"echo a # c )\necho b", "echo a ; echo b"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.line), c.tree) << c.line;
}

TEST(ShellLineParser, StopsWhereItCannotReadAsBashDoes) {
  const char* lines[] = {
      "echo 'open",
      "echo \"open",
      "echo $(open",
      "echo `open",
      "echo ${open",
      "if a; then b",
      "a; }",
      "a &&",
      "echo (x)",
      "cat <<EOF\nbody",
      "cat <<$X\nbody\n$X",
      "echo \"${x:-'$(rm -f v)'}\"",
      "echo \"${x:-$'a'}\"",
      "echo $'\\u00e9'",
      "echo $(( 'a' ))",
      "echo ${x:=a",
      "{ }",
      "a | ! b",
      "in",
  };
  for (const char* line : lines) EXPECT_TRUE(parsed(line).starts_with("incomplete")) << line;
  // dash reads these otherwise: where bash's reading differs, the parse stops,
  // else it is dash's.
  for (const char* line : {"echo $'a'", "a=(1)", "echo <(a)", "cat <<< x"}) {
    EXPECT_TRUE(parsed(line, Dialect::Posix).starts_with("incomplete")) << line;
  }
  EXPECT_EQ(parsed("a &>f; [[ x ]]; ((y))", Dialect::Posix), "a ; >f ; [[ x ]] ; ( ( y ) )");
  // zsh keeps a NUL in the word.
  EXPECT_EQ(parsed("echo $'a\\0b'c", Dialect::Zsh), "echo «a»<NUL>«b»c");
}

}  // namespace
}  // namespace vorandel_tools::policy::shell_line
