#include "vorandel_tools/process/rewrites.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "vorandel_platform/text.h"
#include "vorandel_tools/process/program_lookup.h"
#include "vorandel_tools/process/runtime_detection.h"

namespace vorandel_tools::run_process {
namespace {

using Args = std::vector<std::string>;

bool is_interpreter(const std::optional<std::string>& name) {
  return name == "py" || name == "python" || name == "python3";
}

Args with_first(std::string first, Args::const_iterator begin, Args::const_iterator end) {
  Args args{std::move(first)};
  args.insert(args.end(), begin, end);
  return args;
}

std::optional<Args> bun_args_for_node(const Args& args) {
  if (args.empty() || args[0].starts_with('-')) return std::nullopt;
  return with_first("run", args.begin(), args.end());
}

std::optional<Args> bun_args_for_package_manager(const Args& args) {
  if (args.empty()) return std::nullopt;
  if (args[0] == "run") {
    if (args.size() < 2 || args[1].starts_with('-')) return std::nullopt;
    return with_first("run", args.begin() + 1, args.end());
  }
  if (args[0] != "install" && args[0] != "add") return std::nullopt;
  bool dev = false;
  Args packages;
  for (auto arg = args.begin() + 1; arg != args.end(); ++arg) {
    if (*arg == "-D" || *arg == "-d" || *arg == "--dev" || *arg == "--save-dev") {
      dev = true;
    } else if (arg->starts_with('-')) {
      return std::nullopt;
    } else {
      packages.push_back(*arg);
    }
  }
  if (packages.empty()) return std::nullopt;  // a bare install is left to the package manager
  Args rewritten{"add"};
  if (dev) rewritten.push_back("-d");
  rewritten.insert(rewritten.end(), packages.begin(), packages.end());
  return rewritten;
}

}  // namespace

std::optional<std::string> detected_bun() {
  const auto runtimes = runtime_detection::DetectedRuntimes::detect(infer_bin_dir());
  if (const auto& bun = runtimes.preferred_bun()) return bun->path;
  return std::nullopt;
}

std::optional<BunCommandRewrite> rewrite_direct_command_to_bun(std::string_view program,
                                                               const Args& args,
                                                               const BunLocator& find_bun) {
  const auto name = normalize_program_name(program);
  std::optional<Args> rewritten;
  if (name == "node") {
    rewritten = bun_args_for_node(args);
  } else if (name == "npm" || name == "pnpm") {
    rewritten = bun_args_for_package_manager(args);
  }
  if (!rewritten) return std::nullopt;
  auto bun = find_bun();
  if (!bun) return std::nullopt;
  std::string note = build_bun_normalization_note(program, args, *rewritten);
  return BunCommandRewrite{std::move(*bun), std::move(*rewritten), std::move(note)};
}

std::string build_bun_normalization_note(std::string_view program, const Args& args,
                                         const Args& rewritten) {
  return fmt::format("Vorandel normalized `{} {}` to `bun {}`.", program, fmt::join(args, " "),
                     fmt::join(rewritten, " "));
}

DirectCommand rewrite_direct_pip_like_command(DirectCommand command) {
  const auto name = normalize_program_name(command.program);
  const Args& args = command.args;
  if (name == "pip") return {"uv", with_first("pip", args.begin(), args.end())};
  if (is_interpreter(name)) {
    if (args.size() >= 2 && args[0] == "-m" && args[1] == "pip") {
      return {"uv", with_first("pip", args.begin() + 2, args.end())};
    }
    if (!args.empty() && args[0] == "pip") {
      return {"uv", with_first("pip", args.begin() + 1, args.end())};
    }
  }
  return command;
}

DirectCommand rewrite_direct_uv_run_python_command(DirectCommand command) {
  if (normalize_program_name(command.program) != "uv") return command;
  const Args words = with_first("uv", command.args.begin(), command.args.end());
  if (words.size() <= 2 || words[1] != "run") return command;
  std::optional<std::size_t> target;
  for (std::size_t i = 2; i < words.size(); ++i) {
    if (words[i] == "--") {
      if (i + 1 < words.size()) target = i + 1;
      break;
    }
    if (words[i].starts_with('-')) continue;
    target = i;
    break;
  }
  if (!target || !is_interpreter(words[*target])) return command;
  const Args rest(words.begin() + static_cast<std::ptrdiff_t>(*target) + 1, words.end());
  if (!rest.empty() && rest[0] == "-c") {
    const std::string code = fmt::format("{}", fmt::join(rest.begin() + 1, rest.end(), " "));
    return {"python", {"-c", std::string(trim_matching_quotes(vorandel_platform::trim(code)))}};
  }
  return {"python", rest};
}

std::string_view trim_matching_quotes(std::string_view text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
      text.back() == text.front()) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

Args normalized_run_process_args(std::string_view program, const Args& args) {
  if (args.size() < 2) return args;
  const auto name = normalize_program_name(program);
  if (!name || name != normalize_program_name(args[0])) return args;
  if (*name == "uv" || is_interpreter(name) || args[1].starts_with('-')) {
    return Args(args.begin() + 1, args.end());
  }
  return args;
}

vorandel_platform::Result<NormalizedDirectCommand> normalize_direct_command(
    const std::optional<std::string>& program, const Args& args, const BunLocator& find_bun) {
  auto inferred = infer_direct_program_and_args(program, args);
  if (!inferred) return vorandel_platform::Failure{std::move(inferred).error()};
  return normalize_inferred_direct_command(std::move(*inferred), find_bun);
}

NormalizedDirectCommand normalize_inferred_direct_command(DirectCommand inferred,
                                                          const BunLocator& find_bun) {
  NormalizedDirectCommand normalized{std::move(inferred), std::nullopt, std::nullopt};
  DirectCommand& command = normalized.command;
  if (auto bun = rewrite_direct_command_to_bun(command.program, command.args, find_bun)) {
    command = {std::move(bun->program), std::move(bun->args)};
    normalized.note = std::move(bun->note);
  }
  command =
      rewrite_direct_uv_run_python_command(rewrite_direct_pip_like_command(std::move(command)));
  Args kept = normalized_run_process_args(command.program, command.args);
  if (kept.size() != command.args.size()) {
    normalized.dropped_program = std::move(command.args.front());
    command.args = std::move(kept);
  }
  return normalized;
}

}  // namespace vorandel_tools::run_process
