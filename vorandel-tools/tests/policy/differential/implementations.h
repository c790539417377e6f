#pragma once

// The awks and seds a user may have on the platforms we support, as this
// machine has them, each named by its path: mawk (Debian's awk), gawk, the
// one true awk (Debian's original-awk; macOS's awk is of its family) and
// busybox's awk applet; GNU sed (Debian's sed) and busybox's sed applet.
// (BSD sed, macOS's, does not run here.)
//
// A run has one awk and one sed: the bare names `awk` and `nawk` (and
// /usr/bin/awk and /usr/bin/nawk, Debian's alternatives) and `sed` (and
// /usr/bin/sed) start them; the names of the others (mawk, gawk,
// original-awk, busybox awk) start themselves. A line runs first under
// Debian's pair, then, where an awk or a sed ran, under the others too.

#include <string>
#include <string_view>
#include <vector>

namespace vorandel_tools::policy::differential {

enum class Awk { Mawk, Gawk, OneTrueAwk, Busybox };
enum class Sed { Gnu, Busybox };

inline constexpr Awk kAwks[] = {Awk::Mawk, Awk::Gawk, Awk::OneTrueAwk, Awk::Busybox};
inline constexpr Sed kSeds[] = {Sed::Gnu, Sed::Busybox};

// One file for many programs: it runs the one its argv names.
inline constexpr const char* kBusybox = "/bin/busybox";

struct Implementations {
  Awk awk = Awk::Mawk;
  Sed sed = Sed::Gnu;
  friend bool operator==(const Implementations&, const Implementations&) = default;
};

// The program's file.
std::string_view file_of(Awk awk);
std::string_view file_of(Sed sed);
// As a user names it: "mawk", "gawk", "original-awk", "busybox awk"; "GNU
// sed", "busybox sed".
std::string_view name_of(Awk awk);
std::string_view name_of(Sed sed);
// "gawk and busybox sed".
std::string name_of(const Implementations& implementations);

// The runs a line gets after Debian's pair's when an awk, a sed or both
// ran in it: each other implementation of each once, paired up (so that a
// line that ran both gets as many runs as there are awks).
std::vector<Implementations> other_implementations(bool ran_awk, bool ran_sed);

// The program busybox runs for `argv`: the base name of argv[0] (a login
// shell's leading "-" dropped), or where that is busybox itself (any name
// starting with "busybox"), the next word's, in turn ("busybox awk",
// "busybox /x/sed"). Empty where it runs none, or its own options
// ("busybox --help awk" prints awk's help).
std::string busybox_program(const std::vector<std::string>& argv);

}  // namespace vorandel_tools::policy::differential
