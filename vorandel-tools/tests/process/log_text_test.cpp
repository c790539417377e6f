#include "vorandel_tools/process/log_text.h"

#include <gtest/gtest.h>

namespace vorandel_tools::run_process {
namespace {

TEST(RedactForLog, HidesCredentialsAndSecrets) {
  const std::pair<std::string, std::string> cases[] = {
      {"git clone https://user:hunter2@example.com/r.git",
       "git clone https://***@example.com/r.git"},
      {"curl -H 'Authorization: Bearer abc.def-ghi' x", "curl -H 'Authorization: Bearer ***' x"},
      {"deploy --token s3cr3t --verbose", "deploy --token *** --verbose"},
      {"API_KEY=abc123 DB_PASSWORD='p w' ./run", "API_KEY=*** DB_PASSWORD=*** ./run"},
      {"tool --client-secret=xyz", "tool --client-secret=***"},
      {"echo sk-abcdefghijklmnopqrstuv ghp_abcdefghijklmnopqrstuvwxyz", "echo *** ***"},
      {R"({"password": "x y", "user": "u"})", R"({"password": ***, "user": "u"})"},
      {"git status --short", "git status --short"},
      {"python -c \"print('hello')\"", "python -c \"print('hello')\""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(redact_for_log(text), expected) << text;
  }
}

TEST(RedactForLog, ShortensLongTexts) {
  const std::string long_text(500, 'a');
  EXPECT_EQ(redact_for_log(long_text), std::string(300, 'a') + "…");
  const std::string wide(400, 'x');
  EXPECT_EQ(redact_for_log("é" + wide).size(), 2 + 299 + std::string("…").size());
}

}  // namespace
}  // namespace vorandel_tools::run_process
