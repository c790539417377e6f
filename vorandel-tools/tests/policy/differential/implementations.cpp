#include "policy/differential/implementations.h"

#include <algorithm>

namespace vorandel_tools::policy::differential {

std::string_view file_of(Awk awk) {
  switch (awk) {
    case Awk::Mawk:
      return "/usr/bin/mawk";
    case Awk::Gawk:
      return "/usr/bin/gawk";
    case Awk::OneTrueAwk:
      return "/usr/bin/original-awk";
    case Awk::Busybox:
      return kBusybox;
  }
  return {};
}

std::string_view file_of(Sed sed) { return sed == Sed::Gnu ? "/usr/bin/sed" : kBusybox; }

std::string_view name_of(Awk awk) {
  switch (awk) {
    case Awk::Mawk:
      return "mawk";
    case Awk::Gawk:
      return "gawk";
    case Awk::OneTrueAwk:
      return "original-awk";
    case Awk::Busybox:
      return "busybox awk";
  }
  return {};
}

std::string_view name_of(Sed sed) { return sed == Sed::Gnu ? "GNU sed" : "busybox sed"; }

std::string name_of(const Implementations& implementations) {
  return std::string(name_of(implementations.awk)) + " and " +
         std::string(name_of(implementations.sed));
}

std::vector<Implementations> other_implementations(bool ran_awk, bool ran_sed) {
  const Implementations debian;
  std::vector<Awk> awks;
  std::vector<Sed> seds;
  if (ran_awk)
    std::copy_if(std::begin(kAwks), std::end(kAwks), std::back_inserter(awks),
                 [&](Awk awk) { return awk != debian.awk; });
  if (ran_sed)
    std::copy_if(std::begin(kSeds), std::end(kSeds), std::back_inserter(seds),
                 [&](Sed sed) { return sed != debian.sed; });
  std::vector<Implementations> runs;
  for (std::size_t i = 0; i < std::max(awks.size(), seds.size()); ++i) {
    runs.push_back(
        {i < awks.size() ? awks[i] : debian.awk, i < seds.size() ? seds[i] : debian.sed});
  }
  return runs;
}

std::string busybox_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return {};
  std::string_view name = argv.front();
  if (name.starts_with('-')) name.remove_prefix(1);
  for (std::size_t at = 0;;) {
    name = name.substr(name.find_last_of('/') + 1);
    if (!name.starts_with("busybox")) return std::string(name);
    // Busybox itself: its own options, or the program the next word names.
    if (++at == argv.size()) return {};
    const std::string_view next = argv[at];
    if (next.starts_with("--list") || next == "--install" || next == "--help") return {};
    name = next;
  }
}

}  // namespace vorandel_tools::policy::differential
