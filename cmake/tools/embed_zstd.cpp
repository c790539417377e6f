// Build helper: compresses a file with zstd and writes a C++ source that holds the
// compressed bytes, so that the program carries the data instead of reading it from
// disk at run time. An input whose name ends in ".zst" is taken as it is, compressed
// already: one zstd frame that records the original size.
//
//   embed_zstd <input> <output.cpp> <namespace> <name>
//
// The source defines, in <namespace>, `const char <name>[]` (the compressed bytes, one
// zstd frame that records the original size) and `const std::size_t <name>Size`.

#include <zstd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>

namespace {

constexpr int kCompressionLevel = 19;
constexpr std::size_t kBytesPerLine = 64;

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One frame, the whole input, that says how large the original is: what the program's
// reader expects.
bool is_single_sized_frame(const std::string& bytes) {
  const unsigned long long size = ZSTD_getFrameContentSize(bytes.data(), bytes.size());
  return size != ZSTD_CONTENTSIZE_UNKNOWN && size != ZSTD_CONTENTSIZE_ERROR &&
         ZSTD_findFrameCompressedSize(bytes.data(), bytes.size()) == bytes.size();
}

bool read_file(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Printable ASCII stays as it is; every other byte, and the characters that mean something
// inside a literal, become three-digit octal escapes, which never run into the next byte.
void append_literal_byte(std::string& out, unsigned char byte) {
  if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\' && byte != '?') {
    out.push_back(static_cast<char>(byte));
    return;
  }
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\%03o", byte);
  out += escape;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: embed_zstd <input> <output.cpp> <namespace> <name>\n";
    return 2;
  }
  const std::string name = argv[4];
  std::string input;
  if (!read_file(argv[1], input)) {
    std::cerr << "embed_zstd: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string compressed;
  if (ends_with(argv[1], ".zst")) {
    if (!is_single_sized_frame(input)) {
      std::cerr << "embed_zstd: " << argv[1] << " is not one zstd frame that records its size\n";
      return 1;
    }
    compressed = std::move(input);
  } else {
    compressed.assign(ZSTD_compressBound(input.size()), '\0');
    const std::size_t size = ZSTD_compress(compressed.data(), compressed.size(), input.data(),
                                           input.size(), kCompressionLevel);
    if (ZSTD_isError(size)) {
      std::cerr << "embed_zstd: " << ZSTD_getErrorName(size) << "\n";
      return 1;
    }
    compressed.resize(size);
  }

  std::string source;
  source += "// Generated at build time by embed_zstd; do not edit.\n";
  source += "#include <cstddef>\n\nnamespace " + std::string(argv[3]) + " {\n\n";
  source += "extern const char " + name + "[];\n";
  source += "extern const std::size_t " + name + "Size;\n\n";
  source += "const char " + name + "[] =\n";
  for (std::size_t line = 0; line < compressed.size(); line += kBytesPerLine) {
    source += "    \"";
    for (std::size_t i = line; i < compressed.size() && i < line + kBytesPerLine; ++i) {
      append_literal_byte(source, static_cast<unsigned char>(compressed[i]));
    }
    source += "\"\n";
  }
  if (compressed.empty()) source += "    \"\"\n";
  source += "    ;\n";
  source += "const std::size_t " + name + "Size = sizeof(" + name + ") - 1;\n\n";
  source += "}  // namespace " + std::string(argv[3]) + "\n";

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << source;
  out.close();
  if (!out) {
    std::cerr << "embed_zstd: cannot write " << argv[2] << "\n";
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
