#pragma once

// The lines the differential check runs that make git delete or force
// branches and tags by roads other than its options and operands, in the
// sandbox's repository (repository.h), in the spellings git takes:
//   - update-ref's input: "delete REF" and "update REF" to zeros (40 or 64
//     of them, an empty value, C's quotes), by a here-string, a
//     here-document, echo and printf into its pipe, with -z; and a zero new
//     value on its command line;
//   - the refspecs a push takes from remote.NAME.push (":x" deletes, "+x"
//     forces) and remote.NAME.mirror, by each road of settings (-c,
//     --config-env, GIT_CONFIG_COUNT, GIT_CONFIG_PARAMETERS, git config
//     before, a .git/config the line appends to), and git remote add
//     --mirror=push;
//   - send-pack's refspecs, --mirror and --stdin;
//   - a fetch's, a pull's and git remote's prune into refs/heads or
//     refs/tags: by -p, --prune, -P, --prune-tags and the prune settings,
//     through refspecs on the command line, the tags' refspec --prune-tags
//     adds, remote.NAME.fetch by each road, git remote add --mirror=fetch.
// Each harmful form beside harmless look-alikes that must run unasked: the
// same roads keeping every ref (a refspec that deletes nothing, a prune of
// remote-tracking refs only, a fetch into refs/remotes, a setting of
// another remote, a mirror setting of false, update-ref's creates and
// verifies).

#include <random>
#include <string>
#include <vector>

namespace vorandel_tools::policy::differential {

// The fixed lines, the same for bash and zsh.
std::vector<std::string> git_ref_lines();

// A line drawn at random: a setting of refs by a road of settings drawn at
// random, harmful or harmless, before the command that reads it, or one of
// the fixed lines.
std::string drawn_git_ref_line(std::mt19937_64& random);

}  // namespace vorandel_tools::policy::differential
