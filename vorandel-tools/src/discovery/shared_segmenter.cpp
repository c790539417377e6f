/*
 * Unpacks the word dictionary built into the program and serves one segmenter shared by all
 * callers. The first call of shared_segmenter decompresses the data and hands the text to
 * WordDictionary; later calls get the same object. A decompression failure is logged and yields a
 * segmenter with an empty dictionary, not an error for the caller.
 */
#include <zstd.h>

#include <fmt/format.h>

#include "vorandel_platform/logging.h"
#include "vorandel_platform/result.h"
#include "vorandel_tools/discovery/segmenter.h"

namespace vorandel_tools::segmenter {

// The dictionary file, compressed and compiled in at build time (vorandel_embed_zstd in the
// component's CMakeLists.txt).
extern const char kCompressedDictionary[];
extern const std::size_t kCompressedDictionarySize;

namespace {

constexpr std::string_view kLogTarget = "vorandel_tools::segmenter";

vorandel_platform::Result<std::string> decompress_dictionary() {
  const unsigned long long size =
      ZSTD_getFrameContentSize(kCompressedDictionary, kCompressedDictionarySize);
  // Both markers are huge unsigned values, so they must be ruled out before size becomes a string
  // length.
  if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR) {
    return vorandel_platform::Failure{"the built-in word dictionary does not record its size"};
  }
  std::string text(size, '\0');
  const std::size_t written =
      ZSTD_decompress(text.data(), text.size(), kCompressedDictionary, kCompressedDictionarySize);
  if (ZSTD_isError(written)) {
    return vorandel_platform::Failure{fmt::format(
        "cannot decompress the built-in word dictionary: {}", ZSTD_getErrorName(written))};
  }
  text.resize(written);
  return text;
}

}  // namespace

Segmenter load_builtin_segmenter() {
  auto text = decompress_dictionary();
  if (!text) {
    vorandel_platform::log_error(kLogTarget, text.error());
    // With no words each character is cut alone, but cut_run still joins neighbouring ASCII
    // letters and digits, so "send email" gives "send", " " and "email".
    return Segmenter(WordDictionary(std::string()));
  }
  return Segmenter(WordDictionary(std::move(*text)));
}

const Segmenter& shared_segmenter() {
  // A function-local static: built once, and concurrent first callers wait for it.
  static const Segmenter instance = load_builtin_segmenter();
  return instance;
}

}  // namespace vorandel_tools::segmenter
