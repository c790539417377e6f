// A whole session file, as a crash or a hand edit may leave it, loaded by the session store.
// When it loads, its messages are appended to a fresh session and loaded again: what the
// store writes it must read back unchanged. (Messages that point at stored images are left
// out of that check: their bytes live in the image store, which this does not fill.) The
// listing, which sums the file up piece by piece, must say what its lines read whole say.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "fuzz_check.h"
#include "vorandel_ai/types_json.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"
#include "vorandel_session/store.h"

namespace {

namespace fs = std::filesystem;
using vorandel_ai::types::Message;
using vorandel_session::store::SessionStore;

constexpr std::string_view kLoaded = "loaded";
constexpr std::string_view kCopy = "copy";

fs::path scratch_root() {
  const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  return base / ("vorandel-fuzz-session-" + std::to_string(getpid()));
}

const SessionStore& store() {
  static const fs::path root = [] {
    const fs::path path = scratch_root();
    std::error_code ignored;
    fs::remove_all(path, ignored);
    fs::create_directories(path / "sessions", ignored);
    std::atexit([] {
      std::error_code error;
      fs::remove_all(scratch_root(), error);
    });
    return path;
  }();
  static const SessionStore instance(root / "sessions", root / "images");
  return instance;
}

// The listing's item for the file: its count of lines that are not blank, and the time stamp
// of the first, read as a whole line is read; a file that is not UTF-8 fails the listing.
void check_listing(const SessionStore& sessions, std::string_view text) {
  using vorandel_fuzz::check;
  sessions.invalidate_cache();
  auto listed = sessions.list();
  if (!vorandel_platform::is_valid_utf8(text)) {
    check(!listed, "a file that is not UTF-8 fails the listing");
    return;
  }
  check(static_cast<bool>(listed), "a UTF-8 file lists");
  std::uint64_t count = 0;
  std::optional<std::string> ts;
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = vorandel_platform::trim(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.empty()) continue;
    if (count++ == 0) {
      if (auto header = vorandel_session::store::read_record_header(line)) ts = header->ts;
    }
  }
  for (const auto& meta : *listed) {
    if (meta.session_id != kLoaded) continue;
    check(meta.message_count == count, "the listing counts the lines that are not blank");
    check(meta.created_at == ts.value_or(meta.updated_at),
          "the listing reads the first line's time stamp as the whole line is read");
    return;
  }
  check(false, "the listing shows the file");
}

bool points_at_stored_images(const Message& message) {
  nlohmann::json value = vorandel_ai::types::serialize(message);
  const nlohmann::json before = value;
  vorandel_session::store::dehydrate_image_refs(value);
  return value != before;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vorandel_fuzz::check;
  const SessionStore& sessions = store();
  const std::string_view text = vorandel_fuzz::as_text(data, size);
  if (!vorandel_platform::atomic_write_file(sessions.file_path(kLoaded), text, 0600)) return 0;

  check_listing(sessions, text);

  auto loaded = sessions.load(kLoaded);
  if (!loaded) {
    (void)loaded.error().message();
    return 0;
  }
  for (const Message& message : *loaded) {
    if (points_at_stored_images(message)) return 0;
  }
  std::error_code ignored;
  fs::remove(sessions.file_path(kCopy), ignored);
  auto appended = sessions.append_all(kCopy, *loaded);
  check(static_cast<bool>(appended), "loaded messages can be appended");
  auto reloaded = sessions.load(kCopy);
  check(static_cast<bool>(reloaded), "appended messages load");
  check(*reloaded == *loaded, "appended messages load back unchanged");
  return 0;
}
