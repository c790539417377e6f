#pragma once

// Fresh identifiers and the forms in which outside ids become file names.

#include <string>
#include <string_view>

namespace vorandel_platform {

// A random UUID version 4, lower-case and hyphenated
// ("1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b"), from the system's CSPRNG.
std::string new_uuid_v4();
// The same kind of id written as 32 lower-case hexadecimal digits, no hyphens.
std::string new_uuid_v4_simple();

// File-name form of an id (session files, image directories, saved tool
// results): every ASCII letter, ASCII digit and "-" is kept; every other
// character, "_" included, becomes one "_" whatever its UTF-8 length
// ('a/b c' -> 'a_b_c', 'é1' -> '_1'). Not one-to-one; no length limit. An
// invalid UTF-8 sequence counts as one character.
std::string file_name_form(std::string_view id);

// Scratch form of an id (directories of sessions being deleted): ASCII
// letters, ASCII digits, "." and "_" are kept; every other character becomes
// one "-" ('a.b/c' -> 'a.b-c').
std::string scratch_form(std::string_view id);

}  // namespace vorandel_platform
