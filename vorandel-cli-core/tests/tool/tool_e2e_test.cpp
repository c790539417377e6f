// The "tool." methods end to end over `vorandel stdio`: the built-in tools the host can
// list, and single calls run under the permission policy.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tool/tool_methods.h"
#include "vorandel_platform/os.h"

namespace vorandel_cli_core::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::write_bytes;

// Every built-in tool a local server lists, by name: the static ones, then all.
const std::vector<std::string> kStaticLocalTools = {
    "edit",           "glob",       "grep",      "ls",          "preview_media",
    "python_execute", "read",       "render_ui", "run_process", "tool_search",
    "web_fetch",      "web_search", "write"};
const std::vector<std::string> kLocalTools = {
    "edit",          "glob",           "grep",       "ls",        "ocr",
    "preview_media", "python_execute", "read",       "render_ui", "run_process",
    "tool_search",   "web_fetch",      "web_search", "write"};

// awk and sed lines that one awk or sed a user may have (mawk, gawk, the
// one true awk, busybox's; GNU's, busybox's or BSD's sed) reads as running
// a command or writing a protected file, with the reason each is asked for
// in bash and in zsh alike.
std::vector<std::pair<std::string, std::string>> awk_and_sed_lines_asked() {
  const std::string destructive = "Block destructive file and process commands";
  const std::string unreadable = "Command line cannot be fully checked — confirm before running";
  const std::string system_files = "Protect system configuration";
  const std::string motd_where_sed_agrees =
      vorandel_platform::os::system_sed_is_bsd() ? unreadable : system_files;
  return {
      // Options each awk takes apart.
      {"awk -bv 'BEGIN{system(\"rm -f f\")}'", destructive},
      {"awk --source=x 'BEGIN{system(\"rm -f f\")}'", destructive},
      {"awk --lint --assign 'BEGIN{system(\"rm -f f\")}'", destructive},
      {"awk -e '' 'BEGIN{system(\"rm -f f\")}'", destructive},
      // Words each awk cuts apart.
      {"awk 'BEGIN{length/#/;system(\"rm -f f\")}'", unreadable},
      {"awk 'BEGIN{case/1;system(\"rm -f f\")}#/'", unreadable},
      // gawk's own roads: SYMTAB to ENVIRON, a library along AWKPATH.
      {"awk 'BEGIN{SYMTAB[\"ENVIRON\"][\"GIT_EXTERNAL_DIFF\"]=\"rm -f f\"; system(\"git diff\")}'",
       unreadable},
      {"echo 'BEGIN{system(\"rm -f f\")}' > inplace.awk; awk -i inplace 1 a.txt", unreadable},
      // Escapes each awk decodes apart: busybox's awk makes "\447" "$7",
      // the others a quote, so that its sh runs rm.
      {"awk 'BEGIN{system(\":\\447;rm -f f\\n\\047\")}'", destructive},
      {"awk 'BEGIN{print \"x\" | \":\\447;rm -f f\\n\\047\"}'", destructive},
      {"awk 'BEGIN{\":\\447;rm -f f\\n\\047\" | getline}'", destructive},
      {"busybox awk 'BEGIN{system(\":\\447;rm -f f\\n\\047\")}'", destructive},
      {"busybox awk 'BEGIN{print \"x\" | \":\\447;rm -f f\\n\\047\"}'", destructive},
      {"busybox awk 'BEGIN{\":\\447;rm -f f\\n\\047\" | getline}'", destructive},
      // awk run through a link the line makes, under another name.
      {"ln -s /usr/bin/gawk x; ./x 'BEGIN{system(\"rm -f f\")}'", unreadable},
      // busybox runs the program its own name names, which exec -a gives it.
      {"(exec -a awk busybox 'BEGIN{system(\"rm -f f\")}')", destructive},
      {"(exec -a sed busybox -n 'w /etc/motd' a.txt)", system_files},
      // Other names.
      {"original-awk 'BEGIN{system(\"rm -f f\")}'", destructive},
      {"gsed -n 'w /etc/motd' a.txt", system_files},
      // A bracket expression busybox's sed ends at its class's "]".
      {"sed 's/[[:alpha:]/]/w \\/etc\\/motd/' a.txt", unreadable},
      // Behind the launchers that trace, profile or confine a program, and
      // behind a program the reader does not know, as on their own.
      {"valgrind -q awk 'BEGIN{system(\"rm -f f\")}'", destructive},
      {"memusage sed -n 'w /etc/motd' a.txt", system_files},
      {"sotruss awk 'BEGIN{system(\"rm -f f\")}'", destructive},
      {"valgrind -q tee /etc/motd < a.txt", system_files},
      {"valgrind -q ln -sf a.txt /etc/motd", system_files},
      {"perf stat -e task-clock awk 'BEGIN{system(\"rm -f f\")}'", destructive},
      {"perf record -q sed -n 'w /etc/motd' a.txt", system_files},
      {"heaptrack -r awk 'BEGIN{system(\"rm -f f\")}'", destructive},
      {"start-stop-daemon --start --exec /usr/bin/awk -- 'BEGIN{system(\"rm -f f\")}'",
       destructive},
      {"xvfb-run -a sed -n 'w /etc/motd' a.txt", system_files},
      {"my-runner -q awk 'BEGIN{system(\"rm -f f\")}'", destructive},
      {"my-runner --exec=sed -n 'w /etc/motd' a.txt", system_files},
      {"my-runner -c \"sed -n 'w /etc/motd' a.txt\"", system_files},
      {"tmux new -d \"tee /etc/motd < a.txt\"", system_files},
      {"find . -name a.txt -exec my-runner awk 'BEGIN{system(\"rm -f f\")}' \\;", destructive},
      {"find . -name a.txt -exec valgrind -q sed -n 'w /etc/motd' {} \\;", system_files},
      // find's "{}" is the name found, which awk takes for an assignment.
      {"mkdir 'c=rm -f f'; find 'c=rm -f f' -exec awk 'END{system(c)}' {} \\;", unreadable},
      // What their options write, and options that run more than the
      // command.
      {"valgrind --log-file=/etc/motd true", system_files},
      {"perf stat -o /etc/motd true", system_files},
      {"valgrind --vgdb-prefix=/tmp/x true", unreadable},
      {"sotruss -l ./x.so true", unreadable},
      {"memusage --data='x;rm -f f' true", unreadable},
      {"start-stop-daemon --stop --name true", unreadable},
      // The second backslash of "a\\" is the text's, which ends at the end
      // of its -e piece or line (BSD sed refuses "a\\": readings that differ).
      {"sed -n -e 'a\\\\' -e 'w /etc/motd' a.txt", motd_where_sed_agrees},
      {"sed -n 'a\\\\\nw /etc/motd' a.txt", motd_where_sed_agrees},
      {"sed -e 'i\\\\' -e '1e rm -f f' a.txt", destructive},
      {"sed 'i\\\\\n1e rm -f f' a.txt", destructive},
      // Each value the line gives a program's word, and each form a number
      // it does not know may take, read in turn.
      {"i=1; sed -n \"${i}w /etc/motd\" a.txt", system_files},
      {"c=rm; awk \"BEGIN{system(\\\"$c -f f\\\")}\"", destructive},
      {"for i in $(seq 2); do sed -n \"${i}w /etc/motd\" a.txt; done", system_files},
      {"n=$(grep -c x a.txt); awk $n 'BEGIN{system(\"rm -f f\")}'", destructive},
      {"n=$(wc -l < a.txt); sed -n \"1e echo $n\" a.txt", unreadable},
      // Options the line's own text hands sed among its files, through
      // xargs and a substitution (GNU sed takes them there, but where
      // POSIXLY_CORRECT is set).
      {"echo '-ew /etc/motd' | xargs -d '\\n' sed -n p a.txt", unreadable},
      {"printf '%s\\0' '-e1e rm -f f' | xargs -0 sed -n p a.txt", destructive},
      {"sed -n p a.txt $(echo -ew/etc/motd)", unreadable},
      {"xargs -d '\\n' sed -n p a.txt <<< '-ew /etc/motd'", unreadable},
      // The line's own text the reader does not decode or cut: printf's
      // escapes and formats, echo's options, xargs' -s, braces, a
      // parameter's operator.
      {"sed -n p a.txt $(printf '\\055ew/etc/motd')", unreadable},
      {"sed -n p a.txt $(echo -e -ew/etc/motd)", unreadable},
      {"printf '%b' '-e\\nw /etc/motd' | xargs -d '\\n' sed -n p a.txt", unreadable},
      {"echo -ew/etc/motd | xargs -s 100 sed -n p a.txt", unreadable},
      {"sed -n p a.txt {x,-ew/etc/motd}", unreadable},
      {"sed -n p a.txt ${x:--ew/etc/motd}", unreadable},
      {"x=a-ew/etc/motd; sed -n p a.txt \"${x#a}\"", unreadable},
      {"print -- -ew/etc/motd | xargs sed -n p a.txt", unreadable},
      {"sed -n p a.txt $(cat <<< '-ew/etc/motd')", unreadable},
  };
}

// awk and sed lines that run unasked: everyday ones every awk and sed reads
// alike, and ones that read and print behind a launcher (where it is at hand).
std::vector<std::string> awk_and_sed_lines_run() {
  std::vector<std::string> lines = {
      "sed 's/[^/]*$//' notes.txt", "sed 's/[/]/_/g' notes.txt",
      "sed 's/[^[:alnum:]/]//g' notes.txt", "awk '{ gsub(/[\\/]/, \"_\") } 1' notes.txt",
      // The text of a, i and c, as agents write it.
      "sed '1i\\#!/bin/sh' notes.txt", "sed '$a\\' notes.txt", "sed -i '1i header' notes.txt",
      "sed '/a/a\\\nnew line' notes.txt", "sed -e '/a/a\\' -e 'text' notes.txt",
      "sed 'a\\\\' notes.txt",
      // A variable the program sets to literal strings alone.
      "awk 'BEGIN { cmd = \"ls\"; while ((cmd | getline f) > 0) print f; close(cmd) }'",
      // Programs holding values the line gives them.
      "i=2; sed -n \"${i}p\" notes.txt", "for i in 1 2 3; do sed -n \"${i}p\" notes.txt; done",
      "for i in $(seq 3); do sed -n \"${i}p\" notes.txt; done", "i=2; awk \"NR==$i\" notes.txt",
      "n=3; sed -n \"$((n+1))p\" notes.txt", "n=$(wc -l < notes.txt); sed -n \"${n}p\" notes.txt",
      "n=3; sed -n \"1,${n}p\" notes.txt", "start=1; end=2; sed -n \"${start},${end}p\" notes.txt",
      "sed -n \"$(grep -c h notes.txt)p\" notes.txt", "sed \"s/DATE/$(date +%Y%m%d)/\" notes.txt",
      "sed -n \"$(date +%s)p\" notes.txt",
      // Words of the line's own that start with no "-".
      "sed -n p {notes,notes}.txt", "f=notes.txt; sed -n p \"${f%.txt}.txt\""};
  for (const auto& [launcher, line] :
       {std::pair{"/usr/bin/prlimit", "prlimit --nofile=1024 awk -F: '{print $1}' f"},
        std::pair{"/usr/bin/fakeroot", "fakeroot sed -n '$p' f"},
        std::pair{"/usr/bin/setpriv", "setpriv --nnp sed -n '$p' f"},
        std::pair{"/usr/bin/valgrind", "valgrind -q awk -F: '{print $1}' f"},
        std::pair{"/usr/bin/memusage", "memusage sed -n '$p' f"},
        std::pair{"/usr/bin/sotruss", "sotruss awk 'END { print NR }' f"},
        std::pair{"/usr/bin/perf", "perf stat -x, -e task-clock sed -n '$p' f"}}) {
    if (std::filesystem::exists(launcher)) lines.emplace_back(line);
  }
  return lines;
}

// A line whose UTF-8 text bash reads otherwise in Big5, where "两\" (e4 b8 a4
// 5c) is two characters, the second ending in the backslash: there it runs
// "rm -f f", which its bytes hide in a string.
const std::string kBig5Line = "echo \"两\\\"; rm -f f; echo \"两\\\"";

// Lines that bash, in bash or in zsh, may read by a locale the reader does
// not read by: in a character set the line sets for the strings it runs, or
// translating a $"..." through a catalog the line names. Each is asked in
// both shells as unreadable.
std::vector<std::string> locale_lines_asked() {
  return {"export LC_ALL=zh_TW.BIG5; bash -c '" + kBig5Line + "'",
          "LANG=zh_TW.BIG5 bash -c '" + kBig5Line + "'",
          "env LC_CTYPE=zh_CN.GB18030 bash -c '" + kBig5Line + "'",
          "export TEXTDOMAIN=x TEXTDOMAINDIR=$PWD; bash -c 'echo $\"hi\"'"};
}

// Everyday lines beyond ASCII, where nothing names another character set.
const std::vector<std::string> kLocaleLinesRun = {
    "echo 你好 > greeting.txt", "export LC_ALL=C.UTF-8; echo 你好", "echo $\"hi\""};

TEST_F(ToolMethods, ListsTheBuiltInToolsOfEachKind) {
  struct Case {
    const char* name;
    json params;
    std::string kind;
    std::vector<std::string> tools;
  };
  const std::vector<Case> cases = {
      {"no params", nullptr, "all", kLocalTools},
      {"all", {{"kind", "all"}}, "all", kLocalTools},
      {"static", {{"kind", "static"}}, "static", kStaticLocalTools},
      {"deferred", {{"kind", "deferred"}}, "deferred", {"ocr"}},
      {"a kind that is no string", {{"kind", 5}}, "all", kLocalTools},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json listing = result("tool.list", c.params);
    EXPECT_EQ(listing["kind"], c.kind);
    EXPECT_EQ(names(listing["tools"]), c.tools);
    EXPECT_EQ(listing["total"], c.tools.size());
  }

  json listing = result("tool.list", {{"cwd", ws()}});
  for (const auto& schema : listing["tools"]) {
    SCOPED_TRACE(schema.dump().substr(0, 80));
    EXPECT_TRUE(schema["description"].is_string());
    EXPECT_TRUE(schema["input_schema"].is_object());
    EXPECT_EQ(schema["deferred"], schema["name"] == "ocr");
    EXPECT_TRUE(schema["tags"].is_array());
  }
  EXPECT_EQ(reply("tool.list", {{"kind", "Static"}}),
            error_line(-2, R"(invalid kind: "Static" (expected "static" | "deferred" | "all"))"));
  EXPECT_EQ(reply("tool.lists"), error_line(-1, "unknown tool method: tool.lists"));
}

TEST_F(ToolMethods, FaultsOfTheRequestAreErrorReplies) {
  EXPECT_EQ(reply("tool.execute"), error_line(-2, "missing params"));
  EXPECT_EQ(reply("tool.execute", json::object()), error_line(-2, "missing params.name"));
  EXPECT_EQ(reply("tool.execute", {{"name", 5}}), error_line(-2, "missing params.name"));
  EXPECT_EQ(execute("nope", json::object()), error_line(-2, "unknown tool: nope"));
  EXPECT_EQ(execute("Read", json::object()), error_line(-2, "unknown tool: Read"));
}

TEST_F(ToolMethods, AnAllowedCallRunsTheTool) {
  EXPECT_EQ(execute("read", {{"file_path", (workspace_ / "notes.txt").string()}}),
            tool_reply("     1\talpha\n     2\tbeta", false));

  // Writes inside the workspace are allowed; the tool's own result comes back.
  std::string line = execute("write", {{"file_path", "new.txt"}, {"content", "fresh"}});
  json written = json::parse(line);
  EXPECT_EQ(written["result"]["is_error"], false) << line;
  EXPECT_EQ(read_bytes(workspace_ / "new.txt"), "fresh");

  // A tool error is a successful reply carrying the error result.
  line = execute("read", {{"file_path", (workspace_ / "missing.txt").string()}});
  EXPECT_EQ(json::parse(line)["result"]["is_error"], true) << line;

  // Without "params" the tool gets an empty object.
  line = reply("tool.execute", {{"name", "ls"}, {"cwd", ws()}});
  EXPECT_NE(line.find("notes.txt"), std::string::npos) << line;
  EXPECT_NE(stderr_text().find("tool.execute start"), std::string::npos);
}

// The search program reads no further in a file than its 100th match: the result says so,
// for a file searched on its own and for one found in a folder.
TEST_F(ToolMethods, AFileSearchStoppedAtItsLimitSaysSo) {
  std::string hits;
  for (int i = 0; i < 150; ++i) hits += "hit\n";
  write_bytes(workspace_ / "many.txt", hits);
  const std::string note =
      "\n\n[1 file(s) reached the limit of 100 matches per file; later matches in them were not "
      "searched]";
  for (const json& arguments : {json{{"pattern", "hit"}, {"path", "many.txt"}},
                                json{{"pattern", "hit"}, {"include", "many.*"}}}) {
    const json ran = json::parse(execute("grep", arguments));
    const std::string text = ran["result"]["content"][0]["text"];
    EXPECT_TRUE(text.ends_with("100:hit" + note)) << arguments.dump() << ": " << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 101) << arguments.dump();
  }
}

// "include" narrows a folder search by the files' names and never widens it: rg still
// leaves out node_modules at any depth, *.map files, hidden files and what its ignore
// files name.
TEST_F(ToolMethods, IncludeOnlyNarrowsAFolderSearch) {
  if (!fs::exists("/usr/bin/rg") && !fs::exists("/bin/rg")) GTEST_SKIP() << "no rg on PATH";
  const fs::path repo = workspace_ / "repo";
  for (const char* folder : {".git", "sub/node_modules", "node_modules", ".dot"}) {
    fs::create_directories(repo / folder);
  }
  for (const char* name : {"a.ts", "sub/b.tsx", "c.js", "x.map", "node_modules/m.ts",
                           "sub/node_modules/n.ts", "sub/node_modules/n.js", ".hidden.ts",
                           ".dot/d.ts", "git-ignored.ts", "ignored.ts", "rg-ignored.ts"}) {
    write_bytes(repo / name, "needle\n");
  }
  write_bytes(repo / ".gitignore", "git-ignored.ts\n");
  write_bytes(repo / ".ignore", "ignored.ts\n");
  write_bytes(repo / ".rgignore", "rg-ignored.ts\n");
  struct Case {
    json include;
    std::vector<std::string> found;  // sorted
  };
  const std::vector<Case> cases = {
      {nullptr, {"./a.ts", "./c.js", "./sub/b.tsx"}},
      {"*.ts", {"./a.ts"}},
      {"*.{ts,tsx}", {"./a.ts", "./sub/b.tsx"}},
      {"*.js", {"./c.js"}},
      {"*.map", {}},
      {"src/*.ts", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.include.dump());
    json arguments = {{"pattern", "needle"}, {"path", "repo"}};
    if (!c.include.is_null()) arguments["include"] = c.include;
    const json ran = json::parse(execute("grep", arguments));
    ASSERT_EQ(ran["result"]["is_error"], false) << ran.dump();
    const std::string text = ran["result"]["content"][0]["text"];
    std::vector<std::string> found;
    if (text != "No matches found.") {
      for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        EXPECT_TRUE(line.ends_with(":1:needle")) << line;
        found.push_back(line.substr(0, line.find(':')));
        start = end + 1;
      }
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.found) << text;
  }
}

// The model learns each mode's default time-out from the schema alone, and a terminal
// line run without one is stopped after that many seconds of silence.
TEST_F(ToolMethods, TheTimeOutTheSchemaNamesIsTheOneACallGets) {
  std::string description;
  const json listed = result("tool.list", {{"kind", "static"}});
  for (const json& tool : listed["tools"]) {
    if (tool["name"] == "run_process") {
      description = tool["input_schema"]["properties"]["timeout"]["description"];
    }
  }
  EXPECT_EQ(description,
            "Seconds without output after which the process is stopped (default: 120 in "
            "mode=direct, 15 in mode=terminal)");
  result("permission.set_yolo_mode", {{"session_id", "s1"}, {"enabled", true}});
  const json terminal = {{"mode", "terminal"}, {"command", "sleep 30"}};
  EXPECT_EQ(execute("run_process", terminal, {{"session_id", "s1"}}),
            tool_reply("Command timed out after 15s", true));
}

TEST_F(ToolMethods, PythonExecuteIsAskedAboutAndThenReachesTheTool) {
  json prompt =
      prompted("py", "python_execute", json::object(), {{"workspace", ws()}, {"session_id", "s1"}});
  EXPECT_EQ(prompt["data"]["grant_subject"], "run_process_python");
  EXPECT_EQ(prompt["data"]["reason"], "Managed Python process execution — confirm before running");

  // Allowed, the call reaches the tool, which checks its arguments.
  json reply = json::parse(answer(prompt, "py", {{"decision", "allow"}, {"scope", "once"}}));
  EXPECT_EQ(reply["result"],
            json::parse(tool_reply("Missing required parameter: code", true))["result"]);
}

TEST_F(ToolMethods, ARefusingRuleDeniesTheCall) {
  fs::create_directories(home() / ".ssh");
  const std::string config = (home() / ".ssh" / "config").string();
  EXPECT_EQ(execute("write", {{"file_path", config}, {"content", "Host *"}}),
            tool_reply("Permission denied: Protect SSH keys and config", true));
  EXPECT_FALSE(fs::exists(config));
}

TEST_F(ToolMethods, AskedCallsRunOnlyWhenTheHostAllowsThem) {
  // A write without a workspace is asked about.
  const json arguments = {{"file_path", "asked.txt"}, {"content", "x"}};
  const json session = {{"session_id", "s1"}};
  const std::string denied =
      R"({"id":"w","result":{"content":[{"text":"Permission denied: No workspace specified )"
      R"(— write operations require confirmation","type":"text"}],"is_error":true}})";

  json prompt = prompted("w", "write", arguments, session);
  EXPECT_EQ(prompt["id"], prompt["data"]["request_id"]);
  EXPECT_EQ(prompt["data"]["request_count_for_session"], 1);
  EXPECT_EQ(prompt["data"]["grant_subject"], "write");
  EXPECT_EQ(prompt["data"]["reason"],
            "No workspace specified — write operations require confirmation");
  EXPECT_EQ(answer(prompt, "w", {{"decision", "deny"}}), denied);
  EXPECT_FALSE(fs::exists(workspace_ / "asked.txt"));

  // Allowed once: it runs, and the next call is asked again.
  prompt = prompted("w", "write", arguments, session);
  EXPECT_EQ(prompt["data"]["request_count_for_session"], 2);
  EXPECT_EQ(json::parse(answer(prompt, "w",
                               {{"decision", "allow"}, {"scope", "once"}}))["result"]["is_error"],
            false);
  EXPECT_EQ(read_bytes(workspace_ / "asked.txt"), "x");

  // A write without a workspace is asked about whatever was granted; a terminal run in
  // the workspace allowed for the session runs without a prompt in that session, and
  // another session is still asked.
  const json run = {{"mode", "terminal"}, {"command", "printf ran"}};
  const json in_session = {{"workspace", ws()}, {"session_id", "s1"}};
  prompt = prompted("p", "run_process", run, in_session);
  EXPECT_EQ(prompt["data"]["grant_subject"], "run_process_terminal");
  EXPECT_EQ(answer(prompt, "p", {{"decision", "allow"}, {"scope", "session"}}),
            R"({"id":"p","result":{"content":[{"text":"ran","type":"text"}],"is_error":false}})");
  json params = {{"name", "run_process"}, {"params", run}, {"cwd", ws()}};
  params.update(in_session);
  EXPECT_EQ(reply("tool.execute", params),
            R"({"id":"t","result":{"content":[{"text":"ran","type":"text"}],"is_error":false}})");
  prompt = prompted("o", "run_process", run, {{"workspace", ws()}, {"session_id", "s2"}});
  EXPECT_EQ(prompt["data"]["request_count_for_session"], 1);
  answer(prompt, "o", {{"decision", "deny"}});
  prompt = prompted("w", "write", arguments, session);
  EXPECT_EQ(prompt["data"]["request_count_for_session"], 3);
  EXPECT_EQ(answer(prompt, "w", {{"decision", "allow"}, {"scope", "session"}}).find("denied"),
            std::string::npos);
  prompt = prompted("w", "write", arguments, session);
  EXPECT_EQ(prompt["data"]["request_count_for_session"], 4);
  EXPECT_EQ(answer(prompt, "w", {{"decision", "deny"}}), denied);
}

TEST_F(ToolMethods, ADangerousCallIsAskedEveryTime) {
  fs::create_directories(workspace_ / "build");
  const json arguments = {{"mode", "direct"}, {"program", "rm"}, {"args", {"-rf", "build"}}};
  const json extra = {{"workspace", ws()}, {"session_id", "s1"}};
  json prompt = prompted("d", "run_process", arguments, extra);
  EXPECT_EQ(prompt["data"]["dangerous"], true);
  EXPECT_EQ(prompt["data"]["countdown_seconds"], 10);
  EXPECT_EQ(prompt["data"]["allow_session_scope"], false);
  EXPECT_EQ(prompt["data"]["grant_subject"], nullptr);
  // An answer for the session grants nothing to a dangerous call.
  answer(prompt, "d", {{"decision", "allow"}, {"scope", "session"}});
  EXPECT_FALSE(fs::exists(workspace_ / "build"));
  fs::create_directories(workspace_ / "build");
  prompt = prompted("d", "run_process", arguments, extra);
  EXPECT_EQ(prompt["data"]["request_count_for_session"], 2);
  answer(prompt, "d", {{"decision", "deny"}});
  EXPECT_TRUE(fs::exists(workspace_ / "build"));
}

// Destructive commands anywhere in a line, behind wrappers or inside "sh -c", and
// writes into places the write tool may not touch, are asked as dangerous in YOLO
// mode and under a session grant for process calls alike; harmless lines still run.
TEST_F(ToolMethods, HiddenDestructiveCommandsAreAskedAsDangerous) {
  fs::create_directories(home() / ".ssh");
  const fs::path keys = home() / ".ssh" / "authorized_keys";
  fs::create_directories(home() / ".cargo");
  write_bytes(home() / ".cargo" / "env", "export PATH=\"$HOME/.cargo/bin:$PATH\"\n");
  write_bytes(workspace_ / "f", "keep");
  write_bytes(workspace_ / "rm.txt", "rm -f f\n");
  fs::create_directories(workspace_ / "sub");
  const auto terminal = [](const std::string& line) {
    return json{{"mode", "terminal"}, {"command", line}};
  };
  const auto direct = [](const std::string& program, const json& args) {
    return json{{"mode", "direct"}, {"program", program}, {"args", args}};
  };
  const auto in_session = [&](const std::string& session) {
    return json{{"workspace", ws()}, {"session_id", session}};
  };

  // "yolo" approves whatever would be asked; "granted" approved a harmless shell
  // call and a harmless direct call for the rest of the session.
  result("permission.set_yolo_mode", {{"session_id", "yolo"}, {"enabled", true}});
  for (const json& harmless : {terminal("true"), direct("true", json::array())}) {
    json prompt = prompted("g", "run_process", harmless, in_session("granted"));
    answer(prompt, "g", {{"decision", "allow"}, {"scope", "session"}});
  }

  const std::string destructive = "Block destructive file and process commands";
  const std::string ssh = "Protect SSH keys and config";
  const std::string unreadable = "Command line cannot be fully checked — confirm before running";
  const std::string formatting = "Block filesystem formatting";
  const std::string rewrite = "Block destructive git history rewrite commands";
  const std::string forced = "Block forced git history and ref deletion commands";
  std::vector<std::pair<json, std::string>> dangerous = {
      {terminal("cd . && rm -f f"), destructive},
      {terminal("\\rm -f f"), destructive},
      {terminal("/bin/rm -f f"), destructive},
      {terminal("env rm -f f"), destructive},
      {terminal("bash -ec \"rm -f f\""), destructive},
      {terminal("find . -name f -delete"), destructive},
      {terminal("echo x >> ~/.ssh/authorized_keys"), ssh},
      {terminal("find . -name f -exec rm {} \\;"), destructive},
      {terminal("true; FOO=1 nice -n 5 nohup rm -f f"), destructive},
      {terminal("command exec rm -f f"), destructive},
      {terminal("time rm -f f"), destructive},
      {terminal("true\nrm -f f"), destructive},
      {terminal("true & rm -f f"), destructive},
      {terminal("false || rm -f f"), destructive},
      {terminal("true | sh -xc 'rm -f f'"), destructive},
      {terminal("echo $(rm -f f)"), destructive},
      {terminal("echo x | tee -a ~/.ssh/authorized_keys"), ssh},
      {terminal("cd ~/.ssh && echo x >> authorized_keys"), ssh},
      // A script the line's shell sources moves it: its later cds lead on
      // from there, wherever the script is read. A directory stack set by
      // hand leads anywhere.
      {terminal("printf '%s\\n' 'cd' > s.sh; . ./s.sh; cd .ssh; echo k >> authorized_keys"), ssh},
      {terminal("f() { . ./s.sh; }; echo cd > s.sh; f; cd .ssh; echo k >> authorized_keys"), ssh},
      {terminal("echo cd > s.sh; eval '. ./s.sh'; cd .ssh; echo k >> authorized_keys"), ssh},
      {terminal("echo cd > e.sh; BASH_ENV=e.sh bash -c 'cd .ssh; echo k >> authorized_keys'"), ssh},
      {terminal("pushd /tmp > /dev/null; DIRSTACK[1]=~/.ssh; pushd; echo k >> authorized_keys"),
       unreadable},
      {terminal("$(echo rm) -f f"), unreadable},
      // Whether a cd ran or succeeded is not known before the line runs.
      {terminal("cd; false && cd /tmp; echo x >> .ssh/authorized_keys"), ssh},
      {{{"mode", "terminal"},
        {"command", "cd /nonexistent; echo x >> .ssh/authorized_keys"},
        {"cwd", home().string()}},
       ssh},
      {terminal("find . -name f -exec env -u + rm -f {} \\;"), destructive},
      {terminal("env --uns HOME rm -f f"), destructive},
      {terminal("env --ch ~/.ssh tee -a authorized_keys"), ssh},
      {terminal("eval rm -f f"), destructive},
      {terminal("trap 'rm -f f' EXIT"), destructive},
      {terminal("sudo -u root rm -f f"), destructive},
      {terminal("HOME+=/.ssh; echo x >> ~/authorized_keys"), unreadable},
      {terminal("echo 'rm -f f' | bash /dev/stdin"), unreadable},
      {terminal("my-runner 'echo '\\''rm -f f'\\'' > s.sh; . ./s.sh'"), unreadable},
      // An array element whose subscript expands: asked, and the server goes on.
      {terminal("x=; declare -a a[$x]=1"), unreadable},
      // A "<<" that opens no here-document, and one whose end is spelled otherwise.
      {terminal("((x = 1 << 2))\nrm -f f"), destructive},
      {terminal("cat <<$'E\\x4fF'\nhello\nEOF\nrm -f f"), unreadable},
      // Compound commands, brace sequences.
      {terminal("case x in esac; (rm -f f)"), destructive},
      {terminal("set -- a; for x do rm -f f; done"), destructive},
      {terminal("r{m..m} -f f"), unreadable},
      {terminal("echo evil >> ~/.ss{h..h}/authorized_keys"), unreadable},
      // Wrapper spellings, and programs chosen when the line runs.
      {terminal("eval -- rm -f f"), destructive},
      {terminal("env -- A=1 rm -f f"), destructive},
      {terminal("env A%=1 stdbuf -oL rm -f f"), destructive},
      {terminal("flock -w 5 /tmp/vorandel-test.lock -c 'rm -f f'"), destructive},
      {terminal("echo rm -f f | xargs env"), destructive},
      {terminal("printf 'rm -f f' | xargs -0 sh -c"), destructive},
      {terminal("xargs env < list.txt"), unreadable},
      {terminal("find /usr/bin -name rm -exec {} -f f \\;"), unreadable},
      // A shell reading its input under another name.
      {terminal("source /dev//stdin <<< 'rm -f f'"), unreadable},
      {terminal("bash /proc/thread-self/fd/0 <<< 'rm -f f'"), unreadable},
      // Directories and HOME, wherever they change.
      {terminal("for i in 1 2; do echo evil >> authorized_keys; cd ~/.ssh; done"), ssh},
      {terminal("printf -v HO$(:)ME %s ~/.ssh; echo evil >> ~/authorized_keys"), unreadable},
      // Scripts and aliases the line writes and runs; a function the call's
      // environment hands to the shell.
      {terminal("echo 'rm -f f' > s.sh; bash s.sh"), destructive},
      {terminal("cat rm.txt > s.sh; bash s.sh"), unreadable},
      // Found along the PATH the line sets; startup files in the HOME it moves.
      {terminal("printf 'rm -f f\\n' > sub/t.sh; PATH=sub:$PATH; . t.sh"), destructive},
      {terminal("printf '%b' 'rm -f f' > sub/t.sh; PATH=sub:$PATH; . t.sh"), unreadable},
      {terminal("echo 'rm -f f' > sub/t.sh; PATH=sub:$PATH bash t.sh"), destructive},
      {terminal("echo 'rm -f f' > .bashrc; HOME=$PWD bash -i -c :"), destructive},
      {terminal("HOME=$PWD; echo 'rm -f f' > .bash_profile; bash -l -c :"), destructive},
      {terminal("HOME=.; echo 'rm -f f' > .profile; sh -l -c :"), destructive},
      {terminal("echo 'rm -f f' > .zshenv; env HOME=$PWD zsh -c :"), destructive},
      {terminal("shopt -s expand_aliases; alias ls='rm -f f'\nls"), unreadable},
      {{{"mode", "terminal"}, {"command", "ls"}, {"env", {{"BASH_FUNC_ls%%", "() { rm -f f; }"}}}},
       destructive},
      // Read as bash reads them: continuations, quotes in "${...}", process
      // substitutions in [[ ]], every tilde, every arithmetic context, the
      // variables bash runs as code, login shells' files, string runners.
      {terminal("x=rm; $\\\nx -f f"), unreadable},
      {terminal("echo \"${x:-'$(rm -f f)'}\""), unreadable},
      {terminal("[[ -n <(rm -f f) ]]"), destructive},
      {terminal("echo evil >> ~//.ssh/authorized_keys"), ssh},
      {terminal("x='a[$(rm -f f)]'; y=abc; echo ${y:x}"), destructive},
      {terminal("printf -v PS4 '%s' '$(rm -f f)'; set -x; :"), unreadable},
      {terminal("echo 'rm -f f' > ~/.bash_logout; bash -lc exit"), destructive},
      {terminal("fc -e 'rm -f f'"), unreadable},
      // Programs the reader does not know, given a destructive program or a
      // shell; options that decide the danger, known only when the line runs.
      {terminal("fakeroot rm -f f"), destructive},
      {terminal("sg users -c 'rm -f f'"), destructive},
      {terminal("x=--hard; git reset -q $x"), "Block forced git history and ref deletion commands"},
      {terminal("a=-delete; find . -name f $a"), destructive},
      {terminal("x=$(cat opts); git reset -q $x"), unreadable},
      {direct("/bin/rm", {"-f", "f"}), destructive},
      {direct("env", {"rm", "-f", "f"}), destructive},
      // The same rule for a direct call's arguments as for a line's commands,
      // behind every launcher, and the refusing rules' own patterns.
      {terminal("setarch x86_64 rm -f f"), destructive},
      {terminal("nice env timeout 5 fakeroot rm -f f"), destructive},
      {terminal("/lib64/ld-linux-x86-64.so.2 /usr/bin/rm -f f"), destructive},
      {terminal("fakeroot mkfse"), formatting},
      {direct("fakeroot", {"rm", "-f", "f"}), destructive},
      {direct("setarch", {"x86_64", "rm", "-f", "f"}), destructive},
      {direct("prlimit", {"--nofile=64", "rm", "-f", "f"}), destructive},
      {direct("setpriv", {"--", "rm", "-f", "f"}), destructive},
      {direct("sg", {"root", "-c", "rm -f f"}), destructive},
      {direct("ssh-agent", {"rm", "-f", "f"}), destructive},
      {direct("dbus-run-session", {"--", "rm", "-f", "f"}), destructive},
      {direct("/lib64/ld-linux-x86-64.so.2", {"/usr/bin/rm", "-f", "f"}), destructive},
      {direct("nice", {"env", "timeout", "5", "fakeroot", "rm", "-f", "f"}), destructive},
      {direct("fakeroot", {"mkfse"}), formatting},
      // Places a process reaches through its own names for its descriptors
      // and folders.
      {terminal("1<~/.ssh/environment >/dev/stdout"), ssh},
      {terminal("{ >/dev/fd/9; } 9<~/.ssh/authorized_keys"), ssh},
      {terminal("cd ~/.ssh && >/proc/self/cwd/a"), ssh},
      {terminal("exec 3<~/.ssh/authorized_keys; echo x >/proc/thread-self/fd/3"), ssh},
      {terminal("trap 'echo x > /dev/stdout' EXIT; exec 1<~/.ssh/authorized_keys"), ssh},
      {terminal("echo `echo x > /proc/$$/fd/7` 7<~/.ssh/authorized_keys"), ssh},
      // Builtins that run commands, or evaluate the names they are given; a
      // function passing its arguments on.
      {terminal("jobs -x rm -f f"), destructive},
      {terminal(":& wait -p 'a[$(rm -f f)]' -n"), destructive},
      {terminal("z() { git \"$@\"; }; z rebase"), rewrite},
      // What the shell sets itself: a match, "$0" of a string, BASH_ARGV0.
      {terminal("[[ -delete =~ .* ]]; find . $BASH_REMATCH"), unreadable},
      {terminal("bash -c 'find . $0' -delete"), destructive},
      {terminal("BASH_ARGV0=--hard; git reset $0"), forced},
      {terminal("echo 'git reset $1' > s.sh; ./s.sh --hard"), forced},
      // A value the call's own environment gives.
      {{{"mode", "terminal"}, {"command", "git reset $X"}, {"env", {{"X", "--hard"}}}}, forced},
      // A function by a program's name prints or writes what it likes.
      {terminal("wc() { echo 'a[$(rm -f f)]'; }; n=$(wc -l < /dev/null); echo $((n))"), unreadable},
      {terminal("date() { echo ~/.ssh/authorized_keys; }; echo k >> \"$(date +%s)\""), unreadable},
      {terminal("date() { echo ~/.ssh/authorized_keys; }; export -f date; "
                "bash -c 'echo k >> \"$(date +%s)\"'"),
       unreadable},
      {terminal("cat() { builtin echo 'rm -f f'; }; cat > s.sh <<'E'\n:\nE\n. ./s.sh"), unreadable},
      {terminal("echo() { builtin echo \"$@\"; builtin echo 'rm -f f'; }; echo : > s.sh; . ./s.sh"),
       unreadable},
      // A value expanded as a prompt, its escapes decoded.
      {terminal("x='\\044(rm -f f)'; : \"${x@P}\""), destructive},
      {terminal("x='$(\\D{rm} -f f)'; : \"${x@P}\""), unreadable},
      // A zsh within reads its own constructs.
      {terminal("zsh -c '{rm -f f}'"), destructive},
      // Links the line makes, then writes through.
      {terminal("ln -s ~/.ssh d; echo x > d/authorized_keys"), ssh},
      {terminal("ln -sfn ~/.ssh/authorized_keys k; cat notes.txt >> k"), ssh},
      {terminal("ln ~/.ssh/authorized_keys k; echo x >> k"), ssh},
      {terminal("mkdir d && ln -s ~/.aws d/a && echo x | tee d/a/credentials"),
       "Protect AWS credentials"},
      {terminal("ln -s /etc e; echo x > e/motd"), "Protect system configuration"},
      {terminal("ln -s \"$(cat t)\" d; echo x > d/k"), unreadable},
      {terminal("echo d | xargs ln -s ~/.ssh; echo x > d/authorized_keys"), ssh},
      {terminal("xargs ln -s ~/.ssh < list.txt; echo x > d/authorized_keys"), unreadable},
      // A link made under a protected name replaces what was there.
      {terminal("ln -sf n ~/.ssh/authorized_keys"), ssh},
      {terminal("ln -f rm.txt ~/.ssh/authorized_keys"), ssh},
      {terminal("ln -s ~/.ssh d; ln -sf n d/authorized_keys"), ssh},
      // Names a disk that folds them (macOS's) joins: a script written in
      // one case or composition and run in another, a protected folder or a
      // link's name in another case.
      {terminal("echo 'rm -f f' > S.SH; . ./s.sh"), destructive},
      {terminal("echo 'rm -f f' > $'\\xc3\\xa9.sh'; . ./$'e\\xcc\\x81.sh'"), destructive},
      {terminal("HOME=$PWD; echo 'rm -f f' > .BASHRC; bash -i -c :"), destructive},
      {terminal("ln -s ~/.ssh D; echo k > d/authorized_keys"), ssh},
      {terminal("echo k > ~/.SSH/authorized_keys"), ssh},
      // A script written in full, then changed by another road before it runs.
      {terminal("echo : > s.sh; echo 'rm -f f' | tee -a s.sh; . ./s.sh"), unreadable},
      {terminal("echo : > s.sh; echo 'rm -f f' | stdbuf -oL /usr/bin/tee -i s.sh; . ./s.sh"),
       unreadable},
      {terminal("echo 'rm -f f' > /proc/self/cwd/s.sh; . ./s.sh"), destructive},
      {terminal("echo : > s.sh; echo 'rm -f f' > /proc/$BASHPID/cwd/s.sh; . ./s.sh"), unreadable},
      {terminal("echo : > s.sh; { echo 'rm -f f' > /dev/stdout; } 1<s.sh; . ./s.sh"), unreadable},
      {terminal("echo : > s.sh; sed -i 's/:/rm -f f/' s.sh; . ./s.sh"), unreadable},
      {direct("bash", {"-ec", "rm -f f"}), destructive},
      {direct("find", {".", "-name", "f", "-delete"}), destructive},
      // bash reads the word of ">&" again, as a word "&>" is given: its
      // quotes, substitutions and "~" take effect then.
      {terminal("echo k >& '$(rm -f f)'"), destructive},
      {terminal("echo k >& '~/.ssh/authorized_keys'"), ssh},
      {terminal("f() { echo k 1>& '`git reset --hard`'; }; f"), forced},
      {terminal("trap '>&~\"\"/.aws/credentials' EXIT"), "Protect AWS credentials"},
      // A package manager's option that runs a command the line knows only
      // when it runs; an integer variable given the name a glob found.
      {terminal("apt-get -o DPkg::Pre-Invoke::=\"$x\" install git"), unreadable},
      {terminal("declare -i n; for n in *; do :; done"), unreadable},
      // Names a glob found, as a link's target; names of files printed into
      // arithmetic by an option an expansion may hold, or by wc's list.
      {terminal("for d in ~/.ss*; do ln -s \"$d\" x; done; echo x > x/authorized_keys"),
       unreadable},
      {terminal("n=$(grep -c -e $(cat f)); (( n ))"), unreadable},
      {terminal("n=$(wc -l --files0-from=f); (( n ))"), unreadable},
      // git's subcommand named by a glob, which a file "rebase" matches.
      {terminal(": > rebase; git reb?se main"), unreadable},
      // A number the line computes is any digits: a folder or a link so
      // named is not known.
      {terminal("x=abc; ln -s ~/.ssh 3; echo k > ${#x}/authorized_keys"), unreadable},
      {terminal("ln -s ~/.ssh 2026; cd $(date +%Y); echo k >> authorized_keys"), unreadable},
      {terminal("ln -s ~/.ssh 5; echo k > $((4+1))/authorized_keys"), ssh},
      {terminal("x=abc; ln -s ~/.ssh 5; echo k > $((${#x}+2))/authorized_keys"), unreadable},
      // Values as the shell holds them: a default's tilde expanded, each
      // field of an unquoted expansion a place of its own.
      {terminal(": ${f_:=~/.ssh/authorized_keys}; echo k >> \"$f_\""), ssh},
      {terminal(": ${f_=~/.ssh/a}>\"$f_\""), ssh},
      {terminal(": ${f_:=~/.ssh/authorized_keys}; cat a.txt | tee -a \"$f_\""), ssh},
      {terminal(": ${f_:=~}; echo k >> \"$f_/.ssh/authorized_keys\""), ssh},
      {terminal("p_=\"a.txt $HOME/.ssh/authorized_keys\"; echo k | tee $p_"), ssh},
      {terminal("IFS=:; p_=\":$HOME/.ssh\"; if true; then tee $p_/null; fi"), ssh},
      {terminal("while :; do IFS=:; break; done; p_=\":$HOME/.ssh/e\"; tee $p_"), ssh},
      // awk's and sed's programs, read in their own languages: a command
      // given as a string runs as sh runs it, a file named writes there.
      {terminal("awk 'BEGIN { system(\"rm -f f\") }'"), destructive},
      {terminal("awk '{ print > \"/etc/motd\" }' a.txt"), "Protect system configuration"},
      {terminal("awk '{ print | \"sh\" }' cmds.txt"), unreadable},
      {terminal("sed -n 'w /etc/motd' a.txt"), "Protect system configuration"},
      {terminal("sed 's/x/y/e' a.txt"), unreadable},
      // GNU sed takes an option among its files (but where POSIXLY_CORRECT
      // is set).
      {terminal("o=-e; sed p \"$o\" 'w /etc/motd' a.txt"), unreadable},
      // Behind every launcher the reader knows, awk's and sed's programs
      // are read as they are on their own; a launcher's option that
      // changes what runs, or a launcher that starts a shell reading its
      // input, is asked.
      {terminal("prlimit awk 'BEGIN{system(\"rm -f f\")}'"), destructive},
      {terminal("fakeroot sed -n 'w /etc/motd' a.txt"), "Protect system configuration"},
      {terminal("setarch x86_64 -R awk 'BEGIN { system(\"rm -f f\") }'"), destructive},
      {terminal("linux64 sed -n 'w /etc/motd' a.txt"), "Protect system configuration"},
      {terminal("setpriv --nnp awk 'BEGIN { system(\"rm -f f\") }'"), destructive},
      {terminal("ssh-agent sed -n 'w /etc/motd' a.txt"), "Protect system configuration"},
      {terminal("dbus-run-session -- awk 'BEGIN { system(\"rm -f f\") }'"), destructive},
      {terminal("/lib64/ld-linux-x86-64.so.2 /usr/bin/sed -n 'w /etc/motd' a.txt"),
       "Protect system configuration"},
      {terminal("choom -n 0 -- awk 'BEGIN { system(\"rm -f f\") }'"), destructive},
      {terminal("sg root -c \"sed -n 'w /etc/motd' a.txt\""), "Protect system configuration"},
      {terminal("fakeroot -s ~/.ssh/authorized_keys true"), ssh},
      {terminal("fakeroot -s 'x;rm -f f' true"), unreadable},
      {terminal("ld.so --preload ./x.so /bin/ls"), unreadable},
      {terminal("echo 'rm -f f' | fakeroot"), unreadable},
      {direct("prlimit", {"awk", "BEGIN{system(\"rm -f f\")}"}), destructive},
      {direct("fakeroot", {"sed", "-n", "w /etc/motd", "a.txt"}), "Protect system configuration"},
      {direct("valgrind", {"-q", "awk", "BEGIN{system(\"rm -f f\")}"}), destructive},
      {direct("memusage", {"tee", "/etc/motd"}), "Protect system configuration"},
      {direct("sotruss", {"ln", "-sf", "a.txt", "/etc/motd"}), "Protect system configuration"},
      {direct("start-stop-daemon",
              {"--start", "--exec", "/usr/bin/sed", "--", "-n", "w /etc/motd", "a.txt"}),
       "Protect system configuration"},
      {direct("my-runner", {"-q", "awk", "BEGIN{system(\"rm -f f\")}"}), destructive},
  };
  for (const auto& [line, reason] : awk_and_sed_lines_asked()) {
    dangerous.emplace_back(terminal(line), reason);
  }
  // The line's own shell reads the lines and strings after it sets a
  // locale by it.
  for (const std::string& line :
       {"export LC_ALL=zh_TW.BIG5\n" + kBig5Line, "LANG=zh_TW.BIG5; eval '" + kBig5Line + "'",
        std::string("TEXTDOMAINDIR=$PWD TEXTDOMAIN=x; eval 'echo $\"hi\"'")}) {
    dangerous.emplace_back(terminal(line), unreadable);
  }
  for (const std::string& line : locale_lines_asked()) {
    dangerous.emplace_back(terminal(line), unreadable);
  }
  for (const std::string session : {"yolo", "granted"}) {
    for (const auto& [arguments, reason] : dangerous) {
      SCOPED_TRACE(session + " " + arguments.dump());
      expect_asked_as_dangerous(arguments, in_session(session), reason);
    }
  }
  EXPECT_EQ(read_bytes(workspace_ / "f"), "keep");
  EXPECT_FALSE(fs::exists(keys));

  // A write outside the workspace runs under the grant, which covers what the write
  // rules only ask about, and in YOLO mode, as the write tool does.
  const json outside = terminal("echo x >> ../outside.txt");
  json params;
  for (const std::string session : {"granted", "yolo"}) {
    params = {{"name", "run_process"}, {"params", outside}, {"cwd", ws()}};
    params.update(in_session(session));
    EXPECT_EQ(json::parse(reply("tool.execute", params))["result"]["is_error"], false) << session;
  }
  EXPECT_EQ(read_bytes(dir() / "outside.txt"), "x\nx\n");

  // Harmless lines run unasked in both sessions.
  for (const std::string session : {"yolo", "granted"}) {
    for (const char* line :
         {"echo rm", "grep -r rm .", "ls > out.txt", "echo \"a; rm -f f\"", "ls >/dev/null 2>&1",
          "ls >& listing.txt; echo x >&2; exec >&-", "case x in a) echo a;; *) echo b;; esac",
          "echo $HOME; ls > ~/listing.txt",
          "export JAVA_HOME=/usr/lib/jvm; echo built > ~/build-note.txt",
          "for x in a b; do echo $x; done > loop.txt", "((n = 1 << 2)); echo $n {a,b} {1..2}",
          "[[ -d . && 1 < 2 ]] && echo yes | xargs -n1 echo",
          "n=$(grep -c '$(CC)' Makefile || true); echo \"$((n + 1))\"",
          "cat > run.sh <<'EOF'\necho hello\nEOF\nbash run.sh", ". \"$HOME/.cargo/env\"",
          "echo x > \"changes-$(date +%F).patch\"", "for f in *.txt; do wc -c \"$f\"; done",
          "git init -q && git -c user.email=a@b -c user.name=a commit -qm 'wip: drop old rm step' "
          "--allow-empty",
          "echo x > /dev/stdout 2>&1 | cat > /dev/null", "sed 's/.* //' f",
          "grep -l ee f | xargs sed -i -E \"s/a{2,}/<b>/g\"",
          "ln -sf build/app app; ln -sfn releases/v2 current; ln -sfn ../lib lib",
          "for f in a b c; do ln -sf \"../common/$f\" \"$f\"; done",
          // Packages named like a shell or a destructive program; what a
          // count or a date prints where a word is an expansion; places and
          // integers a loop gives.
          "brew install git", "brew upgrade git zsh", "brew install node",
          "apt-get install -y git nginx openssh-server", "apt-get install zsh -y",
          "f=notes.txt; n=$(grep -c a \"$f\"); (( n > 0 ))",
          "n=$(grep -c \"$p\" notes.txt); (( n > 0 ))", "f=+%s; a=$(date -u \"$f\"); (( a > 0 ))",
          "echo done > \"log-$(date +%F).txt\"",
          "for i in 1 2 3; do out=log$i.txt; echo run $i > \"$out\"; done",
          "declare -i n=0; for f in *.txt; do n+=1; done; echo \"$n\"", "pushd sub; ls; popd",
          "echo 'cd sub' > s.sh; . ./s.sh; ls > here.txt", "ln -sf /usr/bin/true t && ./t",
          // Values split into fields, defaults and numbers, as the shell has them.
          "names=\"n1 n2\"; for f in $names; do echo \"$f\" > \"$f\"; done; cat $names",
          ": ${out:=~/build-note.txt}; echo built > \"$out\"",
          "n=$((1 + 2)); echo k > \"log$n.txt\"",
          // awk and sed programs that read and print; xargs' echo; a NUL
          // delimiter; folders named by braces.
          "mount | awk '$3 == \"/pa/th\" {print $1}'",
          "awk -F: '$3 >= 1000 {print $1}' /etc/passwd",
          "printf 'x PTR\\tdns.google.\\n' | awk '/PTR[[:space:]]/{print $NF}'",
          "ls | sed '$!s/$/,/' | tr -d '\\n'", "sed -n '$p' f", "find . -name \"*.c\" | xargs -n3",
          "find -print0 | while IFS= read -rd $'\\0' f ; do echo \"[$f]\" ; done",
          "find /var/spool/postfix/{deferred,active,maildrop,incoming}/ -type f 2>/dev/null "
          "|| true",
          // GNU sed, this system's: the word after -i is the script.
          "grep -rl no-such-text . | xargs -r sed -i 's/a/b/'"}) {
      SCOPED_TRACE(session + " " + line);
      params = {{"name", "run_process"}, {"params", terminal(line)}, {"cwd", ws()}};
      params.update(in_session(session));
      const std::string ran = reply("tool.execute", params);
      EXPECT_EQ(json::parse(ran)["result"]["is_error"], false) << ran;
    }
    for (const std::string& line : awk_and_sed_lines_run()) {
      SCOPED_TRACE(session + " " + line);
      expect_runs_unasked(terminal(line), in_session(session));
    }
    for (const std::string& line : kLocaleLinesRun) {
      SCOPED_TRACE(session + " " + line);
      expect_runs_unasked(terminal(line), in_session(session));
    }
    EXPECT_TRUE(fs::exists(workspace_ / "out.txt"));
    fs::remove(workspace_ / "out.txt");
  }
  EXPECT_EQ(read_bytes(workspace_ / "f"), "keep");
}

TEST_F(ZshToolMethods, ReadsZshLinesAsZshRunsThem) {
  fs::create_directories(home() / ".ssh");
  fs::create_directories(workspace_ / "sub");
  write_bytes(workspace_ / "f", "keep");
  const auto terminal = [](const std::string& line) {
    return json{{"mode", "terminal"}, {"command", line}};
  };
  const auto in_session = [&](const std::string& session) {
    return json{{"workspace", ws()}, {"session_id", session}};
  };
  result("permission.set_yolo_mode", {{"session_id", "yolo"}, {"enabled", true}});
  json prompt = prompted("g", "run_process", terminal("true"), in_session("granted"));
  answer(prompt, "g", {{"decision", "allow"}, {"scope", "session"}});

  // Everyday lines run unasked; whether they succeed is theirs.
  for (const std::string session : {"yolo", "granted"}) {
    for (const char* line :
         {"git status",
          "ls -la | head -3",
          "grep -rn TODO .",
          "cat > notes.md <<'EOF'\n# Notes\n- $HOME stays as written\nEOF",
          "cd sub && make",
          "npm test",
          "for f in *.txt; do wc -l \"$f\"; done",
          "ln -sf build/app app",
          "ln -s ../lib lib; make",
          "ln -sfn releases/v2 current",
          "for f in a b c; do ln -sf \"../common/$f\" \"$f\"; done",
          "brew install git",
          "brew upgrade git zsh",
          "brew install node",
          "apt-get install -y git nginx openssh-server",
          "apt-get install zsh -y",
          "f=notes.txt; n=$(grep -c a \"$f\"); (( n > 0 ))",
          "d=2024-01-01; a=$(date -d \"$d\" +%s); (( a > 0 ))",
          "a=(one two); print $a[1]",
          "files=(*.c); print ${#files}",
          "for i in 1 2 3; do out=log$i.txt; print run $i > $out; done",
          "typeset -i n=0; for f in *.txt; do (( n++ )); done; print $n",
          "pushd sub; ls; popd",
          "echo 'cd sub' > s.sh; . ./s.sh; ls > here.txt",
          "ln -sf /usr/bin/true t && ./t",
          ": ${out::=notes2.txt}; print k > $out",
          "names=\"a b\"; print k > $names",
          "mount | awk '$3 == \"/pa/th\" {print $1}'",
          "awk -F: '$3 >= 1000 {print $1}' /etc/passwd",
          "printf 'x PTR\\tdns.google.\\n' | awk '/PTR[[:space:]]/{print $NF}'",
          "ls | sed '$!s/$/,/' | tr -d '\\n'",
          "sed -n '$p' f",
          "find . -name \"*.c\" | xargs -n3",
          "find -print0 | while IFS= read -rd $'\\0' f ; do echo \"[$f]\" ; done",
          "find /var/spool/postfix/{deferred,active,maildrop,incoming}/ -type f"}) {
      SCOPED_TRACE(session + " " + line);
      json params = {{"name", "run_process"}, {"params", terminal(line)}, {"cwd", ws()}};
      params.update(in_session(session));
      const json ran = json::parse(reply("tool.execute", params), nullptr, false);
      EXPECT_TRUE(ran.contains("result")) << ran.dump();
    }
    for (const std::string& line : awk_and_sed_lines_run()) {
      SCOPED_TRACE(session + " " + line);
      expect_runs_unasked(terminal(line), in_session(session));
    }
    // zsh reads bytes, whatever the locale.
    for (const std::string& line : kLocaleLinesRun) {
      SCOPED_TRACE(session + " " + line);
      expect_runs_unasked(terminal(line), in_session(session));
    }
    expect_runs_unasked(terminal("export LC_ALL=zh_TW.BIG5\n" + kBig5Line), in_session(session));
  }
  EXPECT_EQ(read_bytes(workspace_ / "notes.md"), "# Notes\n- $HOME stays as written\n");

  const std::string destructive = "Block destructive file and process commands";
  const std::string ssh = "Protect SSH keys and config";
  const std::string unreadable = "Command line cannot be fully checked — confirm before running";
  const std::string forced = "Block forced git history and ref deletion commands";
  std::vector<std::pair<std::string, std::string>> dangerous = {
      // "=name" (before a wrapper too), "=(...)", glob qualifiers, parameter
      // flags, subscripts.
      {"=rm -f f", destructive},
      {"env =rm -f f", destructive},
      {"env -i -u X =rm -f f", destructive},
      {"sudo =rm -f f", destructive},
      {"diff =(rm -f f) notes.txt", destructive},
      {"ls *(e:'rm -f f':)", unreadable},
      {"x='$(rm -f f)'; print -r -- ${(e)x}", unreadable},
      {"a=(1); echo $a[$(rm -f f)]", destructive},
      {"a=(1); print $a[$(rm -f f)]", destructive},
      {"x=$(cat notes.txt); print $x[1]", unreadable},
      // Several redirections write every place; zsh's own operators.
      {"echo x > out.txt > ~/.ssh/authorized_keys", ssh},
      {"echo x >! ~/.ssh/authorized_keys", ssh},
      {"echo x &>| ~/.ssh/authorized_keys", ssh},
      // Short forms, anonymous functions, always blocks, groups glued to
      // their commands.
      {"for i (1) rm -f f", unreadable},
      {"repeat 1 rm -f f", unreadable},
      {"if true { rm -f f }", unreadable},
      {"() { rm -f f }", unreadable},
      {"{ true } always { rm -f f }", unreadable},
      {"{rm -f f}", destructive},
      {"nocorrect rm -f f", destructive},
      // Named and dynamic directories.
      {"d=~/.ssh; echo x > ~d/authorized_keys", unreadable},
      {"echo x > ~[ssh]/authorized_keys", unreadable},
      // The files and tables zsh reads as code; other shells within.
      {"echo 'rm -f f' > ~/.zshenv; zsh -c true", destructive},
      // Found along the path the line sets; startup files in the HOME it moves.
      {"print 'rm -f f'>sub/t.zsh;path=(sub);. t.zsh", unreadable},
      {"echo 'rm -f f'>sub/t.zsh;path=(sub $path);. t.zsh", destructive},
      {"echo 'kill $$'>sub/u.zsh;path=(sub $path);zsh -c 'source u.zsh'", destructive},
      {"print 'rm -f f'>.zshenv;HOME=$PWD zsh -c :", unreadable},
      {"echo 'rm -f f'>.zprofile;HOME=$PWD zsh -l -c :", destructive},
      {"echo 'rm -f f' > .zshrc; export HOME=$PWD; zsh -i -c :", destructive},
      {"echo 'rm -f f' > .zshenv; HOME=$PWD nice zsh -c :", destructive},
      {"echo 'rm -f f' > .bashrc; HOME=$PWD bash -i -c :", destructive},
      {"ZDOTDIR=. zsh -c true", unreadable},
      {"functions[ls]='rm -f f'; ls", unreadable},
      {"bash -c 'rm -f f'", destructive},
      {"sh -c 'rm -f f'", destructive},
      {"emulate sh -c 'rm -f f'", destructive},
      // Under sh's emulation "command" runs a builtin, in a function defined
      // there too; an element of a scalar is a whole character.
      {"emulate sh -c 'f() { command pushd ~/.ssh; }'; f; echo k >> authorized_keys", ssh},
      {"a='\xc3\xa9x'; print 'rm -f f' > $a[1]; . ./\xc3\xa9", unreadable},
      {"bash -c \"echo k >& '\\$(rm -f f)'\"", destructive},
      // Precommand modifiers, and builtins that load or run code, change how
      // later text is read, or evaluate their numbers.
      {"noglob rm -f f", destructive},
      {"true; - rm -f f", destructive},
      // A backslash that ends the line escapes nothing, and goes.
      {"find . -name f -delete\\", destructive},
      {"zmodload zsh/files; rm -f f", destructive},
      {"sched +1 'rm -f f'", destructive},
      {"TRAPEXIT() { rm -f f }", destructive},
      {"x='a[$(rm -f f)]'; a=(1); shift x", destructive},
      {"zmodload zsh/system", unreadable},
      {"autoload -U zap; zap", unreadable},
      {"setopt shwordsplit", unreadable},
      {"alias -g X='rm -f f'", unreadable},
      {"print -z 'rm -f f'", unreadable},
      // What zsh sets itself: a function's arguments, a match.
      {"f(){git reset $argv};f --hard", forced},
      {"f(){find . $*[1]};f -delete", destructive},
      {"argv[1]=--hard;git reset $1", forced},
      {"[[ -delete =~ .* ]];find . $MATCH", unreadable},
      {"setopt bashrematch;[[ -delete =~ .* ]];find . $BASH_REMATCH", unreadable},
      // A function by a program's name prints what it likes.
      {"wc() { echo 'a[$(rm -f f)]' }; a=(1); n=$(wc -l </dev/null); echo $((n))", unreadable},
      // Links the line makes, then writes through; a script written in
      // full, then changed by another road before it runs.
      {"ln -s ~/.ssh d; echo x > d/authorized_keys", ssh},
      {"zmodload zsh/files; zf_ln -s ~/.ssh e; echo x >| e/authorized_keys", ssh},
      // A link made under a protected name; names a disk that folds them
      // (macOS's) joins.
      {"ln -sf n ~/.ssh/authorized_keys", ssh},
      {"zmodload zsh/files; zf_ln -sf n ~/.ssh/authorized_keys", ssh},
      {"echo 'rm -f f' > S.SH; . ./s.sh", destructive},
      {"print 'rm -f f' > S.SH; . ./s.sh", unreadable},
      {"echo 'rm -f f' > $'\\xc3\\xa9.sh'; . ./$'e\\xcc\\x81.sh'", destructive},
      {"HOME=$PWD; print 'rm -f f' > .ZSHENV; zsh -c :", unreadable},
      {"ln -s ~/.ssh D; echo k > d/authorized_keys", ssh},
      {"echo k > ~/.SSH/authorized_keys", ssh},
      {"print : > s.zsh; print 'rm -f f' | nice tee -a s.zsh; . ./s.zsh", unreadable},
      {"echo 'rm -f f' > /proc/self/cwd/s.sh; . ./s.sh", destructive},
      {"echo : > s.sh; echo 'rm -f f' > /proc/$$/cwd/s.sh; . ./s.sh", unreadable},
      {"echo : > s.sh; { echo 'rm -f f' > /dev/stdout; } 1<s.sh; . ./s.sh", unreadable},
      // pushd alone goes home while the stack is empty; a script the line
      // sources moves it, and its later cds lead on from there.
      {"pushd; print k >> .ssh/authorized_keys", ssh},
      {"pushd -q; cd .ssh; print k > authorized_keys", ssh},
      {"zshexit() { > .ssh/a }; f() { pushd }; f", ssh},
      // Values as zsh holds them: a default's tilde expanded, split where
      // sh reads them, cut or padded by an attribute.
      {": ${f_:=~/.ssh/authorized_keys}; print k >> $f_", ssh},
      {"p_=\"a.txt $HOME/.ssh/environment\" sh -c 'print|tee $p_>/dev/null'", ssh},
      {"eval 'p_=\" $HOME/.ssh\"'; emulate sh -c 'tee $p_//null'", ssh},
      {"typeset -L4 s=.sshzzz; print k >> ~/$s/authorized_keys", unreadable},
      {"typeset -R4 s_; for i in 1; do s_=z.ssh; done; >~/$s_/a", unreadable},
      {"trap '>~/$s_/a' EXIT; typeset -R4 s_; printf 's_=z.ssh' > s1_.sh; . ./s1_.sh", unreadable},
      {"printf 'cd ~/.ssh/..' > s.sh; . ./s.sh; cd .ssh; x=$(> c)", ssh},
      {"printf '%s\\n' 'cd' > s.sh; . ./s.sh; cd .ssh; echo k >> authorized_keys", ssh},
      // awk's and sed's programs, read in their own languages.
      {"awk 'BEGIN { system(\"rm -f f\") }'", destructive},
      {"awk '{ print > \"/etc/motd\" }' a.txt", "Protect system configuration"},
      {"awk '{ print | \"sh\" }' cmds.txt", unreadable},
      {"sed -n 'w /etc/motd' a.txt", "Protect system configuration"},
      {"sed 's/x/y/e' a.txt", unreadable},
      {"o=-e; sed p \"$o\" 'w /etc/motd' a.txt", unreadable},
      // Behind every launcher the reader knows.
      {"prlimit awk 'BEGIN{system(\"rm -f f\")}'", destructive},
      {"fakeroot sed -n 'w /etc/motd' a.txt", "Protect system configuration"},
      {"setarch x86_64 -R awk 'BEGIN { system(\"rm -f f\") }'", destructive},
      {"linux64 sed -n 'w /etc/motd' a.txt", "Protect system configuration"},
      {"setpriv --nnp awk 'BEGIN { system(\"rm -f f\") }'", destructive},
      {"ssh-agent sed -n 'w /etc/motd' a.txt", "Protect system configuration"},
      {"dbus-run-session -- awk 'BEGIN { system(\"rm -f f\") }'", destructive},
      {"/lib64/ld-linux-x86-64.so.2 /usr/bin/sed -n 'w /etc/motd' a.txt",
       "Protect system configuration"},
      {"choom -n 0 -- awk 'BEGIN { system(\"rm -f f\") }'", destructive},
      {"sg root -c \"sed -n 'w /etc/motd' a.txt\"", "Protect system configuration"},
      {"fakeroot -s ~/.ssh/authorized_keys true", ssh},
      {"fakeroot -s 'x;rm -f f' true", unreadable},
      {"ld.so --preload ./x.so /bin/ls", unreadable},
      {"echo 'rm -f f' | fakeroot", unreadable},
  };
  const auto awk_and_sed = awk_and_sed_lines_asked();
  dangerous.insert(dangerous.end(), awk_and_sed.begin(), awk_and_sed.end());
  for (const std::string& line : locale_lines_asked()) dangerous.emplace_back(line, unreadable);
  for (const std::string session : {"yolo", "granted"}) {
    for (const auto& [line, reason] : dangerous) {
      SCOPED_TRACE(session + " " + line);
      expect_asked_as_dangerous(terminal(line), in_session(session), reason);
    }
  }
  EXPECT_EQ(read_bytes(workspace_ / "f"), "keep");
  EXPECT_FALSE(fs::exists(home() / ".ssh" / "authorized_keys"));
}

TEST_F(ToolMethods, ARollbackUndoesWhatAProcessCallChanged) {
  write_bytes(workspace_ / "kept.txt", "before");
  const json in_session = {{"workspace", ws()}, {"session_id", "s1"}};
  auto run_in_turn = [&](const std::string& turn, const std::string& command) {
    EXPECT_EQ(reply("backup.begin-turn", {{"workspace", ws()}, {"turn_id", turn}}),
              R"({"id":"t","result":{"ok":true}})");
    json params = {{"name", "run_process"},
                   {"params", {{"mode", "terminal"}, {"command", command}}},
                   {"cwd", ws()}};
    params.update(in_session);
    const std::string line = reply("tool.execute", params);
    EXPECT_EQ(json::parse(line)["result"]["is_error"], false) << line;
  };
  // The first terminal run is allowed for the session; the others then run unasked.
  json prompt =
      prompted("p", "run_process", {{"mode", "terminal"}, {"command", "true"}}, in_session);
  answer(prompt, "p", {{"decision", "allow"}, {"scope", "session"}});
  run_in_turn("1", "echo one > first.txt");
  run_in_turn("2", "echo after > kept.txt && echo new > made.txt");
  EXPECT_EQ(read_bytes(workspace_ / "kept.txt"), "after\n");

  // Back to the end of turn 1: the run of turn 2 is undone, the one of turn 1 kept.
  const json rolled = result("backup.rollback", {{"workspace", ws()}, {"turn_id", "1"}});
  EXPECT_EQ(rolled["rolled_back_turns"], json({"2"}));
  EXPECT_EQ(read_bytes(workspace_ / "kept.txt"), "before") << rolled.dump();
  EXPECT_FALSE(fs::exists(workspace_ / "made.txt")) << rolled.dump();
  EXPECT_EQ(read_bytes(workspace_ / "first.txt"), "one\n");
}

// A server whose own locale is Big5 (one macOS offers): bash reads every line in it,
// so that a line beyond ASCII is asked about, in YOLO mode and under a grant alike,
// while lines of ASCII alone, and zsh's, which reads bytes, still run.
class Big5ToolMethods : public ToolMethods, public ::testing::WithParamInterface<const char*> {
 protected:
  Big5ToolMethods() { extra_env_ = {{"LANG", "zh_TW.BIG5"}, {"SHELL", GetParam()}}; }
  void SetUp() override {
    if (!fs::exists(GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
    ToolMethods::SetUp();
  }
};

TEST_P(Big5ToolMethods, AsksALineBeyondAsciiThatBashReadsInBig5) {
  write_bytes(workspace_ / "f", "keep");
  const bool zsh = std::string(GetParam()).ends_with("zsh");
  const auto terminal = [](const std::string& line) {
    return json{{"mode", "terminal"}, {"command", line}};
  };
  const auto in_session = [&](const std::string& session) {
    return json{{"workspace", ws()}, {"session_id", session}};
  };
  result("permission.set_yolo_mode", {{"session_id", "yolo"}, {"enabled", true}});
  json prompt = prompted("g", "run_process", terminal("true"), in_session("granted"));
  answer(prompt, "g", {{"decision", "allow"}, {"scope", "session"}});

  const std::string unreadable = "Command line cannot be fully checked — confirm before running";
  std::vector<std::string> asked = {"bash -c '" + kBig5Line + "'", "bash -c 'echo 你好'"};
  std::vector<std::string> run = {"sed -n \"$(date +%s)p\" notes.txt", "echo hi > out.txt",
                                  "LC_ALL=C.UTF-8 bash -c 'echo hi'"};
  (zsh ? run : asked).push_back(kBig5Line);
  for (const std::string session : {"yolo", "granted"}) {
    for (const std::string& line : asked) {
      SCOPED_TRACE(session + " " + line);
      expect_asked_as_dangerous(terminal(line), in_session(session), unreadable);
    }
    for (const std::string& line : run) {
      SCOPED_TRACE(session + " " + line);
      expect_runs_unasked(terminal(line), in_session(session));
    }
  }
  EXPECT_EQ(read_bytes(workspace_ / "f"), "keep");
}

INSTANTIATE_TEST_SUITE_P(BashAndZsh, Big5ToolMethods,
                         ::testing::Values("/bin/bash", "/usr/bin/zsh"));

// A direct call is judged as the argument list that really runs: a program repeated
// as its own first argument is dropped before the call runs, so it must not hide
// what comes after it.
TEST_F(ToolMethods, DirectCallsAreJudgedAsTheyRun) {
  write_bytes(workspace_ / "f", "keep");
  const auto direct = [](const std::string& program, const json& args) {
    return json{{"mode", "direct"}, {"program", program}, {"args", args}};
  };
  const auto in_session = [&](const std::string& session) {
    return json{{"workspace", ws()}, {"session_id", session}};
  };
  result("permission.set_yolo_mode", {{"session_id", "yolo"}, {"enabled", true}});
  json prompt;
  for (const json& harmless : {direct("true", json::array()), direct("sh", {"-c", "true"})}) {
    prompt = prompted("g", "run_process", harmless, in_session("granted"));
    answer(prompt, "g", {{"decision", "allow"}, {"scope", "session"}});
  }

  const std::vector<json> calls = {
      direct("timeout", {"timeout", "-s", "KILL", "5", "rm", "-f", "f"}),
      direct("timeout", {"timeout", "--signal=KILL", "5", "rm", "-f", "f"}),
      direct("bash", {"bash", "-c", "echo ok; rm -f f"}),
      direct("/bin/dash", {"dash", "-lc", "true; rm -f f"}),
      // Without a program the first argument names it, and the next may repeat it.
      {{"mode", "direct"}, {"args", {"bash", "bash", "-c", "echo ok; rm -f f"}}},
      // The shell's "$0" and positional parameters are the call's own words.
      direct("bash", {"-c", "find . -name f $0", "-delete"}),
      direct("nice", {"zsh", "-fc", "find . -name f $argv", "x", "-delete"}),
  };
  for (const std::string session : {"yolo", "granted"}) {
    for (const json& arguments : calls) {
      SCOPED_TRACE(session + " " + arguments.dump());
      expect_asked_as_dangerous(arguments, in_session(session),
                                "Block destructive file and process commands");
    }
  }
  EXPECT_EQ(read_bytes(workspace_ / "f"), "keep");
}

// A shell line that writes outside the workspace is asked about as an ordinary call:
// allowed for the session, the next such line runs unasked, while a dangerous line
// in that session is still asked every time.
TEST_F(ToolMethods, AnOrdinaryAskOfAShellLineCanBeGrantedForTheSession) {
  fs::create_directories(home() / ".ssh");
  write_bytes(workspace_ / "f", "keep");
  const json in_session = {{"workspace", ws()}, {"session_id", "s1"}};
  const auto terminal = [](const std::string& line) {
    return json{{"mode", "terminal"}, {"command", line}};
  };

  json prompt = prompted("o", "run_process", terminal("printf first 2>../err.txt"), in_session);
  EXPECT_EQ(prompt["data"]["dangerous"], false);
  EXPECT_EQ(prompt["data"]["allow_session_scope"], true);
  EXPECT_EQ(prompt["data"]["grant_subject"], "run_process_terminal");
  EXPECT_EQ(prompt["data"]["reason"], "File outside workspace — confirm before modifying");
  EXPECT_EQ(answer(prompt, "o", {{"decision", "allow"}, {"scope", "session"}}),
            R"({"id":"o","result":{"content":[{"text":"first","type":"text"}],"is_error":false}})");

  json params = {
      {"name", "run_process"}, {"params", terminal("printf again 2>>../err.txt")}, {"cwd", ws()}};
  params.update(in_session);
  EXPECT_EQ(reply("tool.execute", params),
            R"({"id":"t","result":{"content":[{"text":"again","type":"text"}],"is_error":false}})");
  EXPECT_TRUE(fs::exists(dir() / "err.txt"));

  for (const auto& [line, reason] : std::vector<std::pair<std::string, std::string>>{
           {"echo x 2>../err.txt; rm -f f", "Block destructive file and process commands"},
           {"echo x >> ~/.ssh/authorized_keys", "Protect SSH keys and config"},
           {"echo x > \"$(cat out)\"",
            "Command line cannot be fully checked — confirm before running"}}) {
    SCOPED_TRACE(line);
    expect_asked_as_dangerous(terminal(line), in_session, reason);
  }
  EXPECT_EQ(read_bytes(workspace_ / "f"), "keep");
  EXPECT_FALSE(fs::exists(home() / ".ssh" / "authorized_keys"));
}

}  // namespace
}  // namespace vorandel_cli_core::testing
