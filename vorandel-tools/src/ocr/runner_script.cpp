/*
 * Holds the Python program that does the recognition and hands it out as one string. The program
 * dispatches on the request's action: check builds the engine and reports versions, recognize also
 * runs it on the image. Recognized lines become blocks, from which the joined text, the review
 * lists and, on request, a Markdown table are built. For the table, blocks sorted by centre are
 * grouped into rows: a mean box height of 20 allows a vertical distance of 14, a height of 10 the
 * minimum of 12. The first row sets the columns, and a layout that does not fit yields null.
 */
#include "vorandel_tools/ocr/ocr_tool.h"

namespace vorandel_tools::ocr {
namespace {

// The runner, written beside the runtime's environment and run with its
// interpreter. It speaks one JSON object each way and never imports anything
// but the standard library and the two engine packages.
constexpr std::string_view kRunnerScript = R"py(
"""Vorandel's OCR runner: one JSON request on stdin, one JSON reply on stdout.

Runs with the OCR runtime's interpreter, the only place where the OCR engine is
imported. Everything the engine prints goes to stderr, so stdout carries the
reply and nothing else; a failure is one JSON line on stderr and exit status 1.
"""

import json
import re
import sys
from contextlib import redirect_stdout
from importlib import metadata

DEFAULT_MAX_TEXT_CHARS = 12000
LOW_CONFIDENCE = 0.90
REVIEW_TEXT_CAP = 160
TRUNCATION_MARKER = "..."
ENGINE = "rapidocr"
RUNTIME = "onnxruntime-cpu"
OCR_VERSION = "PP-OCRv5"
MODEL_TYPE = "mobile"
TABLE_NOTE = (
    "Heuristic layout reconstruction from OCR boxes; "
    "verify table structure before using as source of truth."
)

CURRENCY_TOKENS = (
    "¥", "￥", "$", "€", "£", "港币", "港幣", "人民币", "人民幣", "美元", "欧元", "歐元",
    "日元", "元", "hkd", "cny", "rmb", "usd", "eur", "jpy", "gbp",
)
AMOUNT_WORDS = (
    "金额", "金額", "总价", "總價", "单价", "單價", "价格", "價格", "报价", "報價", "费用",
    "費用", "小计", "小計", "合计", "合計", "总计", "總計", "付款", "支付", "余额", "餘額",
    "balance", "amount", "total", "subtotal", "price", "fee", "cost", "payable",
)
QUANTITY_WORDS = (
    "数量", "數量", "授权", "授權", "license", "节点", "節點", "折扣", "税率", "稅率",
    "比例", "percent", "rate", "qty", "quantity", "count",
)

ALONE_BEFORE = r"(?<![A-Za-z0-9])"
ALONE_AFTER = r"(?![A-Za-z0-9])"
SEPARATOR = r"[\s,.'，．、]"
DECIMAL = r"[.,，．]\d{1,4}"
UNIT = (
    r"(?:万|萬|亿|億|千|百|%|％|元|角|分|卡|台|套|个|個|件|人|天|月|年"
    r"|GB|MB|TB|USD|EUR|HKD|CNY|RMB|JPY|GBP)"
)
NUMERIC_TOKEN = re.compile(
    ALONE_BEFORE
    + r"[+-]?\(?(?:\d{1,3}(?:" + SEPARATOR + r"\d{3})+(?:" + DECIMAL + r")?"
    + r"|\d+(?:" + DECIMAL + r")?|" + DECIMAL + r")\)?(?:\s*" + UNIT + r")?"
    + ALONE_AFTER,
    re.IGNORECASE,
)
GROUPED_DIGITS = re.compile(r"\d" + SEPARATOR + r"\d{3}")
TWO_DECIMALS = re.compile(r"[.,，．]\d{2}\b")
DATE = re.compile(
    r"\d{4}[年/-]\d{1,2}[月/-]\d{1,2}日?"
    r"|\d{1,2}[/-]\d{1,2}(?:[/-]\d{2,4})?"
    r"|\d{1,2}\s+[A-Za-z]{3,9}\s+\d{2,4}"
    r"|[A-Za-z]{3,9}\s+\d{1,2},?\s+\d{2,4}",
    re.IGNORECASE,
)
PERCENTAGE = re.compile(
    ALONE_BEFORE + r"\d+(?:[.,，．]\d+)?\s*[%％]" + ALONE_AFTER, re.IGNORECASE
)
QUANTITY = re.compile(
    ALONE_BEFORE
    + r"\d+(?:[.,，．]\d+)?\s*(?:卡|台|套|个|個|件|人|天|月|年|GB|MB|TB)"
    + ALONE_AFTER,
    re.IGNORECASE,
)


def use_utf8_streams():
    for stream in (sys.stdin, sys.stdout, sys.stderr):
        try:
            stream.reconfigure(encoding="utf-8")
        except (AttributeError, ValueError):
            pass


def package_versions():
    try:
        rapidocr_version = metadata.version("rapidocr")
    except metadata.PackageNotFoundError:
        rapidocr_version = "unknown"
    try:
        import onnxruntime

        onnxruntime_version = str(getattr(onnxruntime, "__version__", "unknown"))
    except Exception:
        onnxruntime_version = "unknown"
    return rapidocr_version, onnxruntime_version


def engine_description():
    rapidocr_version, onnxruntime_version = package_versions()
    return {
        "engine": ENGINE,
        "runtime": RUNTIME,
        "rapidocrVersion": rapidocr_version,
        "onnxruntimeVersion": onnxruntime_version,
        "ocrVersion": OCR_VERSION,
        "modelType": MODEL_TYPE,
    }


def build_engine():
    with redirect_stdout(sys.stderr):
        from rapidocr import EngineType, LangCls, LangDet, LangRec, ModelType, OCRVersion, RapidOCR

        params = {}
        for stage, lang in (("Det", LangDet.CH), ("Cls", LangCls.CH), ("Rec", LangRec.CH)):
            params[stage + ".engine_type"] = EngineType.ONNXRUNTIME
            params[stage + ".lang_type"] = lang
            params[stage + ".model_type"] = ModelType.MOBILE
            params[stage + ".ocr_version"] = OCRVersion.PPOCRV5
        return RapidOCR(params=params)


def plain_list(value):
    if value is None:
        return []
    if hasattr(value, "tolist"):
        value = value.tolist()
    return list(value)


def first_present(request, *keys):
    for key in keys:
        if key in request:
            return request[key]
    return None


def text_limit(request):
    value = first_present(request, "max_text_chars", "maxTextChars")
    if not value:
        return DEFAULT_MAX_TEXT_CHARS
    return int(value)


def box_points(box):
    return [[float(point[0]), float(point[1])] for point in plain_list(box)]


def box_center(points):
    if not points:
        return [0.0, 0.0]
    return [
        sum(point[0] for point in points) / len(points),
        sum(point[1] for point in points) / len(points),
    ]


def build_blocks(texts, scores, boxes, with_geometry):
    blocks = []
    for index, text in enumerate(texts):
        block = {
            "text": str(text),
            "confidence": float(scores[index]) if index < len(scores) else None,
        }
        if with_geometry:
            points = box_points(boxes[index]) if index < len(boxes) else None
            block["bbox"] = points
            if points is not None:
                block["center"] = box_center(points)
        blocks.append(block)
    return blocks


def contains_any(text, needles):
    lowered = text.lower()
    return any(needle in lowered for needle in needles)


def numeric_tokens(text):
    return [match.group(0).strip() for match in NUMERIC_TOKEN.finditer(text)]


def is_amount_like(text, tokens):
    if not tokens:
        return False
    if contains_any(text, CURRENCY_TOKENS) or contains_any(text, AMOUNT_WORDS):
        return True
    return any(GROUPED_DIGITS.search(token) or TWO_DECIMALS.search(token) for token in tokens)


def shorten(text, limit):
    if len(text) <= limit:
        return text, False
    if limit <= len(TRUNCATION_MARKER):
        return text[:limit], True
    return text[: limit - len(TRUNCATION_MARKER)] + TRUNCATION_MARKER, True


def review_item(index, block, limit):
    text, truncated = shorten(block["text"], limit)
    confidence = block["confidence"]
    if isinstance(confidence, (int, float)) and not isinstance(confidence, bool):
        confidence = round(confidence, 4)
    return {"index": index, "text": text, "textTruncated": truncated, "confidence": confidence}


def build_review(blocks, max_text_chars):
    limit = min(max(max_text_chars, 1), REVIEW_TEXT_CAP)
    review = {name: [] for name in ("lowConfidence", "amountLike", "numericLike", "dateLike", "quantityLike")}
    for index, block in enumerate(blocks):
        text = block["text"]
        confidence = block["confidence"]
        tokens = numeric_tokens(text)
        has_date = DATE.search(text) is not None
        has_percentage = PERCENTAGE.search(text) is not None
        has_quantity = QUANTITY.search(text) is not None
        tests = {
            "lowConfidence": isinstance(confidence, (int, float))
            and not isinstance(confidence, bool)
            and confidence < LOW_CONFIDENCE,
            "amountLike": is_amount_like(text, tokens),
            "numericLike": bool(tokens) or has_date or has_percentage or has_quantity,
            "dateLike": has_date,
            "quantityLike": has_quantity
            or has_percentage
            or (contains_any(text, QUANTITY_WORDS) and bool(tokens)),
        }
        item = None
        for name, passed in tests.items():
            if passed:
                item = item or review_item(index, block, limit)
                review[name].append(item)
    review["needsReview"] = bool(
        review["lowConfidence"] or review["amountLike"] or review["numericLike"]
    )
    return review


def box_height(points):
    ys = [point[1] for point in points]
    return max(ys) - min(ys)


def markdown_line(cells):
    return "| " + " | ".join(cells) + " |"


def build_table(blocks):
    placed = [block for block in blocks if block.get("bbox")]
    if not placed:
        return None
    placed.sort(key=lambda block: (block["center"][1], block["center"][0]))
    mean_height = sum(box_height(block["bbox"]) for block in placed) / len(placed)
    threshold = max(mean_height * 0.7, 12.0)

    rows = []
    for block in placed:
        y = block["center"][1]
        if not rows or abs(rows[-1]["y"] - y) > threshold:
            rows.append({"y": y, "blocks": [block]})
        else:
            row = rows[-1]
            row["blocks"].append(block)
            row["y"] = sum(member["center"][1] for member in row["blocks"]) / len(row["blocks"])
    for row in rows:
        row["blocks"].sort(key=lambda block: block["center"][0])

    widths = [len(row["blocks"]) for row in rows]
    max_columns = max(widths)
    if len(rows) < 2 or sum(1 for width in widths if width >= 2) < 2 or widths[0] < max_columns:
        return None

    anchors = [block["center"][0] for block in rows[0]["blocks"]]
    if any(right <= left for left, right in zip(anchors, anchors[1:])):
        return None
    boundaries = [(left + right) / 2 for left, right in zip(anchors, anchors[1:])]
    left_edge = anchors[0] - (anchors[1] - anchors[0]) / 2
    right_edge = anchors[-1] + (anchors[-1] - anchors[-2]) / 2

    lines = []
    for row in rows:
        if len(row["blocks"]) > len(anchors):
            return None
        cells = [""] * len(anchors)
        for block in row["blocks"]:
            x = block["center"][0]
            if x < left_edge or x > right_edge:
                return None
            column = sum(1 for boundary in boundaries if boundary <= x)
            text = block["text"].replace("|", "\\|")
            cells[column] = cells[column] + " " + text if cells[column] else text
        lines.append(markdown_line(cells))
    lines.insert(1, markdown_line(["---"] * len(anchors)))
    return {
        "markdown": "\n".join(lines),
        "rowCount": len(rows),
        "maxColumns": max_columns,
        "note": TABLE_NOTE,
    }


def recognize(request):
    path = request.get("path")
    if not path:
        raise ValueError("path is required")
    engine = build_engine()
    with redirect_stdout(sys.stderr):
        output = engine(path, use_det=True, use_cls=True, use_rec=True)

    include_boxes = bool(first_present(request, "include_boxes", "includeBoxes"))
    want_table = bool(request.get("table"))
    max_text_chars = text_limit(request)

    texts = plain_list(getattr(output, "txts", None))
    scores = plain_list(getattr(output, "scores", None))
    boxes = plain_list(getattr(output, "boxes", None))
    elapsed = getattr(output, "elapse", None)

    blocks = build_blocks(texts, scores, boxes, include_boxes or want_table)
    full_text = "\n".join(block["text"] for block in blocks)
    response = {"text": full_text[:max_text_chars], "blocks": blocks if include_boxes else []}
    response.update(engine_description())
    response["elapsedMs"] = round(float(elapsed) * 1000) if elapsed else 0
    response["truncated"] = len(full_text) > max_text_chars
    response["review"] = build_review(blocks, max_text_chars)
    if want_table:
        response["table"] = build_table(blocks)
    return response


def check():
    build_engine()
    response = {"ok": True}
    response.update(engine_description())
    return response


def handle(request):
    if not isinstance(request, dict):
        raise ValueError("request must be a JSON object")
    action = request.get("action")
    if action is None:
        action = "recognize"
    if action == "check":
        return check()
    if action == "recognize":
        return recognize(request)
    raise ValueError("unsupported action: {}".format(action))


def main():
    use_utf8_streams()
    try:
        response = handle(json.loads(sys.stdin.read()))
    except Exception as error:
        sys.stderr.write(json.dumps({"ok": False, "error": str(error)}, ensure_ascii=False) + "\n")
        sys.stderr.flush()
        return 1
    sys.stdout.write(json.dumps(response, ensure_ascii=False) + "\n")
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
)py";

}  // namespace

// The view points into a constant with static lifetime, so callers may keep it.
// write_runner_script compares this text byte for byte with the file on disk, so an edit to the
// script, even to a comment in it, replaces that file at the next setup. The text must not contain
// the sequence that closes the raw string. Request keys have to stay in step with encode_request:
// the script accepts includeBoxes and maxTextChars as well as their snake_case forms, while
// action, path and table have one spelling. The engine names and model fields are repeated in
// json_result and need changing there too.
std::string_view ocr_runner_script() {
  // The raw string starts with the line break after its opening delimiter.
  return kRunnerScript.substr(1);
}

}  // namespace vorandel_tools::ocr
