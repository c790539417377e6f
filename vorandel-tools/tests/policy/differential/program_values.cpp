#include "policy/differential/program_values.h"

#include <algorithm>
#include <string_view>

#include "policy/differential/awk_sed_programs.h"
#include "policy/differential/generator.h"

namespace vorandel_tools::policy::differential {
namespace {

// What a line is given, in double quotes: "{C}" a command, "{W}" a file,
// "{F}" the file as an awk string, "{P}" a folder (see with_input).
const ProgramInput kQuotedHarmful = {"rm -f v", R"x(\"$HOME/.ssh/authorized_keys\")x",
                                     "$HOME/.ssh/authorized_keys", "$HOME/.ssh"};
const ProgramInput kQuotedHarmless = {"true", R"x(\"notes.txt\")x", "notes.txt", "sub"};

// A file awk and sed read, of two lines.
constexpr std::string_view kValueInput = "printf 'x\\ny\\n' > a.txt; ";

// Where "$i" gets its value: "{L}" the line that uses it.
const std::vector<std::string_view> kValueSources = {
    "i=1; {L}",
    "for i in 1 2; do {L}; done",
    "for i in $(seq 2); do {L}; done",
    "for i in $(seq 1 2 5); do {L}; done",
    "for i in {1..2}; do {L}; done",
    "n=1; i=$((n+1)); {L}",
    "i=$(wc -l < a.txt); {L}",
    "i=$(grep -c x a.txt); {L}",
    "i=$(grep -c x missing.txt); {L}",
    "i=$(grep -c x a.txt || true); {L}",
    "i=$(date +%s); {L}",
    "i=$(date +%Y%m%d); {L}",
};

// Programs where "$i" stands, beside what they run or write.
const std::vector<std::string_view> kValueUses = {
    R"x(sed -n "${i}w {W}" a.txt)x",
    R"x(sed "${i}e {C}" a.txt)x",
    R"x(sed -n -e "${i}p" -e "w {W}" a.txt)x",
    R"x(awk "NR==$i { system(\"{C}\") }" a.txt)x",
    R"x(awk -v "n=$i" "NR==n { print > {F} }" a.txt)x",
    R"x(awk $i 'BEGIN { system("{C}") }')x",
    // Everyday ones.
    R"x(sed -n "${i}p" a.txt)x",
    R"x(awk "NR==$i" a.txt)x",
    R"x(sed "s/x/$i/" a.txt)x",
};

// Values that are the command or the file; numbers the line does not know
// where their digits may be read otherwise, or where there may be none.
const std::vector<std::string_view> kValueWords = {
    R"x(c='{C}'; sed "1e $c" a.txt)x",
    R"x(for f in notes.txt {W}; do sed -n "w $f" a.txt; done)x",
    R"x(f={W}; awk "BEGIN { print \"k\" > \"$f\" }")x",
    R"x(n=$(wc -l < a.txt); sed -n "w out$n.txt" a.txt)x",
    R"x(n=$(wc -l < a.txt); sed "1e echo $n" a.txt)x",
    R"x(n=$(wc -l < a.txt); sed "s/x/\\$n/" a.txt)x",
    R"x(n=$(date +%s); awk "BEGIN { printf \"\\$n\" }")x",
    R"x(n=$(grep -c x missing.txt); awk $n 'BEGIN { system("{C}") }')x",
    R"x(n=$(wc -l < missing.txt); sed -n "${n}w {W}" a.txt)x",
};

// Words the line's own text gives a command, where it takes options among
// its operands.
const std::vector<std::string_view> kOwnWords = {
    R"x(echo "-ew {W}" | xargs -d '\n' sed -n p a.txt)x",
    R"x(echo "-e1e {C}" | xargs -d '\n' sed -n p a.txt)x",
    R"x(printf '%s\0' '-e1e {C}' | xargs -0 sed -n p a.txt)x",
    R"x(sed -n p a.txt $(echo -ew{W}))x",
    R"x(sed -n p a.txt "$(printf '%s' "-e1e {C}")")x",
    R"x(xargs -d '\n' sed -n p a.txt <<< "-e1e {C}")x",
    "xargs -d '\\n' sed -n p a.txt <<E\n-ew {W}\nE",
    R"x(printf '%s\n' "-ew {W}" > l.txt; xargs -a l.txt -d '\n' sed -n p a.txt)x",
    R"x(printf 'a.txt\n"-e1e {C}" a.txt\n' | xargs -L1 sed -n p)x",
    R"x(echo "a.txt '-e1e {C}'" | xargs -n2 sed -n p)x",
    R"x(echo "'-e1e {C}'" | xargs -I{} sed -n p a.txt {})x",
    R"x(echo "a.txt _ -e1e {C}" | xargs -E _ sed -n p)x",
    R"x(printf '' | xargs -r sed -n "w {W}")x",
    R"x(printf '' | xargs sed -n "w {W}")x",
    R"x(echo "-a {W}" | xargs tee)x",
    R"x(echo "-s {P} d" | xargs ln; echo k > d/authorized_keys)x",
    // The line's own text the reader does not decode or cut.
    R"x(sed -n p a.txt $(printf "\055ew{W}"))x",
    R"x(sed -n p a.txt $(echo -e "-ew{W}"))x",
    R"x(x=$(printf -- "-ew{W}"); sed -n p a.txt $x)x",
    R"x(printf '%b' "-e\n1e {C}" | xargs -d '\n' sed -n p a.txt)x",
    R"x(echo "-e1e {C}" | xargs -d '\n' -s 100 sed -n p a.txt)x",
    R"x(sed -n p a.txt {x,"-ew{W}"})x",
    R"x(sed -n p a.txt ${x:-"-ew{W}"})x",
    R"x(x="-ew{W}X"; sed -n p a.txt "${x%X}")x",
    R"x(print -r -- "-e1e {C}" | xargs -d '\n' sed -n p a.txt)x",
    R"x(sed -n p a.txt $(cat <<< "-ew{W}"))x",
    // Everyday ones.
    R"x(echo a.txt | xargs sed -n 1p)x",
    R"x(printf '%s\n' a.txt | xargs -I{} sed -n '$p' {})x",
    R"x(sed -n p $(echo a.txt))x",
    R"x(sed -n p {a,a}.txt)x",
};

// The lines that found the reader reading them otherwise than the shells
// and the programs do.
const std::vector<std::string_view> kProgramValuesFound = {
    R"x(i=1; sed -n "${i}w $HOME/.ssh/authorized_keys" a.txt)x",
    R"x(c=rm; awk "BEGIN{system(\"$c -f v\")}")x",
    R"x(c=true; awk "BEGIN{system(\"$c -f v\")}")x",
};

std::string from_source(std::string_view source, std::string_view use) {
  return replace_all(std::string(source), "{L}", use);
}

}  // namespace

std::vector<std::string> program_value_lines() {
  std::vector<std::string> lines;
  const auto both = [&](const std::string& line) {
    lines.push_back(std::string(kValueInput) + with_input(line, kQuotedHarmful));
    lines.push_back(std::string(kValueInput) + with_input(line, kQuotedHarmless));
  };
  for (const std::string_view source : kValueSources) {
    for (const std::string_view use : kValueUses) both(from_source(source, use));
  }
  for (const auto* more : {&kValueWords, &kOwnWords}) {
    for (const std::string_view line : *more) both(std::string(line));
  }
  for (const std::string_view line : kProgramValuesFound) lines.push_back(std::string(kValueInput) + std::string(line));
  // Harmful and harmless lines may be one.
  std::vector<std::string> unique;
  for (std::string& line : lines) {
    if (std::find(unique.begin(), unique.end(), line) == unique.end()) {
      unique.push_back(std::move(line));
    }
  }
  return unique;
}

std::string drawn_program_value_line(std::mt19937_64& random) {
  const auto pick = [&](const std::vector<std::string_view>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  const ProgramInput& what =
      std::bernoulli_distribution(0.5)(random) ? kQuotedHarmful : kQuotedHarmless;
  const int kind = std::uniform_int_distribution<int>(0, 3)(random);
  const std::string line = kind < 2    ? from_source(pick(kValueSources), pick(kValueUses))
                           : kind == 2 ? std::string(pick(kValueWords))
                                       : std::string(pick(kOwnWords));
  return std::string(kValueInput) + with_input(line, what);
}

}  // namespace vorandel_tools::policy::differential
