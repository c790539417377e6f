#pragma once

// A stand-in for the OCR engine packages, so that no test needs the real ones:
//
//   write_fake_ocr_engine(site);   // site/rapidocr (3.8.1), site/onnxruntime (1.25.1)
//   // run the OCR runner with PYTHONPATH=site
//
// The engine reads the "image" as JSON: {"txts": [...], "scores": [...],
// "boxes": [[[x, y], ...], ...], "elapse": seconds} is what it recognised;
// "pid_file" names a file that gets its process id as one line (written aside and
// renamed into place, so that it is never seen half written), "sleep" a number of seconds
// to wait before answering. It prints a line to stdout while it loads and while
// it runs, as the real engine's logging may.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace vorandel_platform::testing {

inline constexpr const char* kFakeRapidOcrPackage = R"py(import json
import os
import time
from enum import Enum


class EngineType(Enum):
    ONNXRUNTIME = "onnxruntime"


class LangDet(Enum):
    CH = "ch"


class LangCls(Enum):
    CH = "ch"


class LangRec(Enum):
    CH = "ch"


class ModelType(Enum):
    MOBILE = "mobile"


class OCRVersion(Enum):
    PPOCRV5 = "PP-OCRv5"


class Output:
    def __init__(self, found):
        self.txts = found.get("txts")
        self.scores = found.get("scores")
        self.boxes = found.get("boxes")
        self.elapse = found.get("elapse")


class RapidOCR:
    def __init__(self, params=None):
        expected = {"engine_type": EngineType.ONNXRUNTIME, "model_type": ModelType.MOBILE,
                    "ocr_version": OCRVersion.PPOCRV5}
        for stage in ("Det", "Cls", "Rec"):
            for key, value in expected.items():
                if params.get(stage + "." + key) != value:
                    raise ValueError("unexpected engine setting " + stage + "." + key)
        print("fake engine loaded")

    def __call__(self, path, use_det=True, use_cls=True, use_rec=True):
        print("fake engine running")
        with open(path, encoding="utf-8") as image:
            found = json.load(image)
        if found.get("pid_file"):
            with open(found["pid_file"] + ".part", "w") as out:
                out.write(str(os.getpid()) + "\n")
            os.replace(found["pid_file"] + ".part", found["pid_file"])
        if found.get("sleep"):
            time.sleep(found["sleep"])
        return Output(found)
)py";

// Writes the two packages into `site`.
void write_fake_ocr_engine(const std::filesystem::path& site);

// An "image" the fake engine recognises as `found`.
void write_fake_ocr_image(const std::filesystem::path& path, const nlohmann::json& found);

}  // namespace vorandel_platform::testing
