/*
 * Writes files that make a directory look to Python like one with rapidocr and onnxruntime
 * installed, and "images" whose bytes are just the JSON text of `found`.
 */
#include "vorandel_platform/testing/fake_ocr_engine.h"

#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_platform::testing {

void write_fake_ocr_engine(const std::filesystem::path& site) {
  std::filesystem::create_directories(site / "rapidocr");
  std::filesystem::create_directories(site / "rapidocr-3.8.1.dist-info");
  std::filesystem::create_directories(site / "onnxruntime");
  write_bytes(site / "rapidocr/__init__.py", kFakeRapidOcrPackage);
  // Python's importlib.metadata reads an installed package's version from here, not from the
  // package itself.
  write_bytes(site / "rapidocr-3.8.1.dist-info/METADATA",
              "Metadata-Version: 2.1\nName: rapidocr\nVersion: 3.8.1\n");
  write_bytes(site / "onnxruntime/__init__.py", "__version__ = \"1.25.1\"\n");
}

void write_fake_ocr_image(const std::filesystem::path& path, const nlohmann::json& found) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  write_bytes(path, found.dump());
}

}  // namespace vorandel_platform::testing
