/*
 * Checks that a path names an existing media file and answers with a small JSON description of it:
 * name, kind, MIME type, path and size. The contents are not opened or read; the kind comes from
 * the extension alone. Each failed check ends the call with an error text, in a fixed order:
 * missing argument, file not found, not a regular file, unsupported extension.
 */
#include "vorandel_tools/discovery/preview_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/args.h"

namespace vorandel_tools::preview_file {
namespace {

constexpr std::string_view kDescription =
    "Preview media files (images, audio, video) inline in the chat. This tool ONLY works with "
    "media files. For text-based files (.md, .txt, .json, .csv, etc.), use the read tool "
    "instead. It does not extract text, perform OCR, or inspect image contents.";
constexpr std::string_view kPromptSnippet =
    "Use preview_media to show images, play audio, or play video from the local filesystem "
    "inline in the chat. Do NOT use it to inspect image contents or extract text; use "
    "tool_search to find ocr for image text.";
constexpr std::string_view kGuidelines[] = {
    "Use preview_media ONLY when the user asks to see/view an image, listen to audio, or watch "
    "a video",
    "Do NOT use preview_media to answer questions about image text, screenshots, QR labels, "
    "document scans, or visual contents; use tool_search to find ocr when image text matters",
    "Always provide an absolute file path",
    "Supported formats: images (jpg, png, gif, webp, bmp, svg), audio (mp3, wav, ogg, m4a, "
    "flac, aac), video (mp4, webm, mov, avi, mkv)",
    "NEVER use this tool for text-based files such as .md, .txt, .json, .csv, .log, .html "
    "\u2014 use the read tool instead",
};
constexpr std::string_view kPathDescription = "The absolute path to the media file to preview.";

constexpr std::string_view kPathRequired = "Error: path is required";
// The first slot takes the path, the second the reason, either the system's message or kNulInPath.
constexpr std::string_view kFileNotFound = "Error: file not found: {} ({})";
constexpr std::string_view kNotAFile = "Error: not a file: {}";
constexpr std::string_view kUnsupportedType = "Error: unsupported file type: .{}";
// What the system would say if it could be asked about such a name.
constexpr std::string_view kNulInPath = "file name contained an unexpected NUL byte";

struct MediaTableRow {
  std::string_view extension;
  MediaKind kind;
};

// Extensions are written in lower case because media_kind lowers its input before comparing. The
// supported formats are also listed in kGuidelines, so a new row needs a matching change there.
constexpr MediaTableRow kMediaTable[] = {
    {"jpg", {"image/jpeg", "image"}},      {"jpeg", {"image/jpeg", "image"}},
    {"png", {"image/png", "image"}},       {"gif", {"image/gif", "image"}},
    {"webp", {"image/webp", "image"}},     {"bmp", {"image/bmp", "image"}},
    {"svg", {"image/svg+xml", "image"}},   {"mp3", {"audio/mpeg", "audio"}},
    {"wav", {"audio/wav", "audio"}},       {"ogg", {"audio/ogg", "audio"}},
    {"m4a", {"audio/mp4", "audio"}},       {"flac", {"audio/flac", "audio"}},
    {"aac", {"audio/aac", "audio"}},       {"mp4", {"video/mp4", "video"}},
    {"webm", {"video/webm", "video"}},     {"mov", {"video/quicktime", "video"}},
    {"avi", {"video/x-msvideo", "video"}}, {"mkv", {"video/x-matroska", "video"}},
};

// The text after the last "." of the file name; empty without one, or when the name is
// not UTF-8.
std::string extension_of(const std::string& file_name) {
  // "clip.final.MP4" gives "MP4", with case kept, and "clip." gives an empty text. A leading dot
  // counts as well: ".png" gives "png".
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string::npos || !vorandel_platform::is_valid_utf8(file_name)) return "";
  return file_name.substr(dot + 1);
}

}  // namespace

// Accepts either case, so "JPG" finds the "jpg" row. The extension comes without its dot; an empty
// one matches no row and gives nothing.
std::optional<MediaKind> media_kind(std::string_view extension) {
  const std::string lower = vorandel_platform::to_lower(extension);
  for (const MediaTableRow& row : kMediaTable) {
    if (row.extension == lower) return row.kind;
  }
  return std::nullopt;
}

std::string_view PreviewMediaTool::name() const { return kToolName; }
std::string_view PreviewMediaTool::description() const { return kDescription; }
std::optional<std::string_view> PreviewMediaTool::prompt_snippet() const {
  return kPromptSnippet;
}

std::optional<std::vector<std::string_view>> PreviewMediaTool::prompt_guidelines() const {
  // Copies only the views. The texts are literals that last as long as the program, so the views
  // stay valid after the return.
  return std::vector<std::string_view>(std::begin(kGuidelines), std::end(kGuidelines));
}

nlohmann::json PreviewMediaTool::parameters() const {
  return {{"type", "object"},
          {"required", {"path"}},
          {"properties", {{"path", {{"type", "string"}, {"description", kPathDescription}}}}}};
}

types::ToolResult PreviewMediaTool::execute(
    nlohmann::json arguments, const vorandel_platform::CancellationToken& /*cancel*/,
    const types::ToolUpdate* /*on_update*/) const {
  auto argument = util::args::optional_string(arguments, "path");
  if (!argument) return types::ToolResult::error(std::string(kPathRequired));
  // Taken as given: the host shows the user the file the model names, wherever it is.
  const std::filesystem::path path = std::filesystem::path(*argument).is_absolute()
                                         ? std::filesystem::path(*argument)
                                         : std::filesystem::path(cwd_) / *argument;
  // For messages and the descriptor only. Bytes that are not valid UTF-8 are replaced here, so the
  // file system calls below must keep using the path itself.
  const std::string shown = vorandel_platform::utf8_lossy(path.native());

  // A NUL would end the name early and make the check about another file.
  if (path.native().find('\0') != std::string::npos) {
    return types::ToolResult::error(fmt::format(kFileNotFound, shown, kNulInPath));
  }
  struct stat status {};
  // Follows links, so a link to a media file is accepted and the size reported is that of its
  // target.
  if (::stat(path.c_str(), &status) != 0) {
    // Saved at once, because later library calls may overwrite errno while the message is put
    // together.
    const int error = errno;
    return types::ToolResult::error(
        fmt::format(kFileNotFound, shown, vorandel_platform::io_error_from_errno(error).message()));
  }
  // Turns away folders, devices and pipes, even when their name ends in a media extension.
  if (!S_ISREG(status.st_mode)) return types::ToolResult::error(fmt::format(kNotAFile, shown));

  const std::string file_name = path.filename().native();
  const std::string extension = extension_of(file_name);
  const auto kind = media_kind(extension);
  if (!kind) {
    // Shows the extension as written: "notes.MD" is reported as ".MD", and a name without an
    // extension leaves just the dot.
    return types::ToolResult::error(fmt::format(kUnsupportedType, extension));
  }
  const bool named = !file_name.empty() && vorandel_platform::is_valid_utf8(file_name);
  // The size comes from the stat call above, so it is the size at the time of the check.
  const nlohmann::json descriptor = {{"fileName", named ? file_name : std::string("unknown")},
                                     {"mediaType", kind->media_type},
                                     {"mimeType", kind->mime_type},
                                     {"path", shown},
                                     {"size", static_cast<std::uint64_t>(status.st_size)}};
  // Written on one line, with non-ASCII characters left as they are. With the replace handler,
  // invalid UTF-8 becomes a replacement character; the default handler would throw.
  return types::ToolResult::text(
      descriptor.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace vorandel_tools::preview_file
