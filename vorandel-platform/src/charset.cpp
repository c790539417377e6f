/*
 * Turns bytes in a named character encoding into UTF-8 text, and picks that encoding for an HTTP
 * body. A byte order mark decides first, then the charset parameter of the content type, then
 * UTF-8. Labels are looked up in one static table, whose entry sends the bytes to ICU, to a small
 * hand-written decoder or to utf8_lossy. Unknown labels and ICU failures end in utf8_lossy too, so
 * callers get text rather than an error.
 */
#include "vorandel_platform/charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>

#include "vorandel_platform/text.h"

namespace vorandel_platform {
namespace {

// One encoding with the labels that select it. An entry with an empty icu_name needs its own
// branch in decode_entry, which would otherwise pass the empty name to ICU.
struct EncodingEntry {
  std::string_view name;      // WHATWG name
  std::string_view icu_name;  // ICU converter; empty when decoded by hand
  // The list does not own its elements. The braces inside the static table give them static
  // lifetime; an entry filled from a temporary list elsewhere would be left dangling.
  std::initializer_list<std::string_view> labels;
};

// These names are constants because decode_entry compares against them; table and branches must
// agree.
constexpr std::string_view kUtf8 = "UTF-8";
constexpr std::string_view kReplacement = "replacement";
constexpr std::string_view kUserDefined = "x-user-defined";
constexpr std::string_view kLatin10 = "ISO-8859-16";

// The label table of the WHATWG Encoding Standard. GBK is decoded with ICU's
// GB18030 converter: ICU's own "GBK" turns undecodable bytes into private-use
// characters instead of U+FFFD, and the standard's GBK decoder is the GB18030
// one anyway. Big5 is the HKSCS extension, EUC-KR is windows-949 and Shift_JIS
// is windows-31j, as the standard defines them. ISO-8859-16 is missing from
// the ICU data that Debian ships and is decoded by hand.
const std::array<EncodingEntry, 40>& encoding_table() {
  // The array size is fixed at 40, so adding an encoding means raising it here and in the return
  // type. Leaving it too large would add silent empty entries.
  static const std::array<EncodingEntry, 40> table{{
      {kUtf8, "", {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8",
                   "x-unicode20utf8"}},
      {"IBM866", "ibm-866", {"866", "cp866", "csibm866", "ibm866"}},
      {"ISO-8859-2", "ISO-8859-2", {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2",
                                    "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2", "latin2"}},
      {"ISO-8859-3", "ISO-8859-3", {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3",
                                    "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3", "latin3"}},
      {"ISO-8859-4", "ISO-8859-4", {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4",
                                    "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4", "latin4"}},
      {"ISO-8859-5", "ISO-8859-5", {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144",
                                    "iso8859-5", "iso88595", "iso_8859-5", "iso_8859-5:1988"}},
      {"ISO-8859-6", "ISO-8859-6", {"arabic", "asmo-708", "csiso88596e", "csiso88596i",
                                    "csisolatinarabic", "ecma-114", "iso-8859-6", "iso-8859-6-e",
                                    "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596",
                                    "iso_8859-6", "iso_8859-6:1987"}},
      {"ISO-8859-7", "ISO-8859-7", {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8",
                                    "iso-8859-7", "iso-ir-126", "iso8859-7", "iso88597",
                                    "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
      {"ISO-8859-8", "ISO-8859-8", {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8",
                                    "iso-8859-8-e", "iso-ir-138", "iso8859-8", "iso88598",
                                    "iso_8859-8", "iso_8859-8:1988", "visual"}},
      {"ISO-8859-8-I", "ISO-8859-8", {"csiso88598i", "iso-8859-8-i", "logical"}},
      {"ISO-8859-10", "ISO-8859-10", {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10",
                                      "iso885910", "l6", "latin6"}},
      {"ISO-8859-13", "ISO-8859-13", {"iso-8859-13", "iso8859-13", "iso885913"}},
      {"ISO-8859-14", "ISO-8859-14", {"iso-8859-14", "iso8859-14", "iso885914"}},
      {"ISO-8859-15", "ISO-8859-15", {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915",
                                      "iso_8859-15", "l9"}},
      {kLatin10, "", {"iso-8859-16"}},
      {"KOI8-R", "KOI8-R", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
      {"KOI8-U", "KOI8-U", {"koi8-ru", "koi8-u"}},
      {"macintosh", "macintosh", {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
      {"windows-874", "windows-874", {"dos-874", "iso-8859-11", "iso8859-11", "iso885911",
                                      "tis-620", "windows-874"}},
      {"windows-1250", "windows-1250", {"cp1250", "windows-1250", "x-cp1250"}},
      {"windows-1251", "windows-1251", {"cp1251", "windows-1251", "x-cp1251"}},
      {"windows-1252", "windows-1252", {"ansi_x3.4-1968", "ascii", "cp1252", "cp819",
                                        "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
                                        "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987",
                                        "l1", "latin1", "us-ascii", "windows-1252", "x-cp1252"}},
      {"windows-1253", "windows-1253", {"cp1253", "windows-1253", "x-cp1253"}},
      {"windows-1254", "windows-1254", {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148",
                                        "iso8859-9", "iso88599", "iso_8859-9", "iso_8859-9:1989",
                                        "l5", "latin5", "windows-1254", "x-cp1254"}},
      {"windows-1255", "windows-1255", {"cp1255", "windows-1255", "x-cp1255"}},
      {"windows-1256", "windows-1256", {"cp1256", "windows-1256", "x-cp1256"}},
      {"windows-1257", "windows-1257", {"cp1257", "windows-1257", "x-cp1257"}},
      {"windows-1258", "windows-1258", {"cp1258", "windows-1258", "x-cp1258"}},
      {"x-mac-cyrillic", "x-mac-cyrillic", {"x-mac-cyrillic", "x-mac-ukrainian"}},
      {"GBK", "GB18030", {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312",
                          "gb_2312-80", "gbk", "iso-ir-58", "x-gbk"}},
      {"gb18030", "GB18030", {"gb18030"}},
      {"Big5", "Big5-HKSCS", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
      {"EUC-JP", "EUC-JP", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
      {"ISO-2022-JP", "ISO-2022-JP", {"csiso2022jp", "iso-2022-jp"}},
      {"Shift_JIS", "windows-31j", {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis",
                                    "sjis", "windows-31j", "x-sjis"}},
      {"EUC-KR", "windows-949", {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean",
                                 "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601", "ksc_5601",
                                 "windows-949"}},
      {kReplacement, "", {"csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext",
                          "iso-2022-kr", "replacement"}},
      {"UTF-16BE", "UTF-16BE", {"unicodefffe", "utf-16be"}},
      {"UTF-16LE", "UTF-16LE", {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff",
                                "utf-16", "utf-16le"}},
      {kUserDefined, "", {"x-user-defined"}},
  }};
  return table;
}

// Looks a label up after trimming ASCII whitespace and changing its case, so " UTF8 " finds UTF-8.
// Returns null for an unknown or empty label; otherwise the pointer goes into the static table and
// stays valid without being owned.
const EncodingEntry* find_encoding(std::string_view label) {
  const auto is_ascii_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
  };
  while (!label.empty() && is_ascii_space(label.front())) label.remove_prefix(1);
  while (!label.empty() && is_ascii_space(label.back())) label.remove_suffix(1);
  // The labels in the table have to be written in lower case, since they are compared exactly with
  // this key.
  const std::string key = to_lower_ascii(label);
  for (const auto& entry : encoding_table()) {
    if (std::find(entry.labels.begin(), entry.labels.end(), key) != entry.labels.end()) {
      return &entry;
    }
  }
  return nullptr;
}

// Every undecodable sequence becomes U+FFFD. ICU's default substitutes U+001A
// for some single-byte tables, which would hide the fault in the text.
void substitute_replacement_char(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                 UConverterCallbackReason reason, UErrorCode* error) {
  // The comparison relies on the order of ICU's enum, where unassigned, illegal and irregular come
  // before the reasons that carry no input.
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  *error = U_ZERO_ERROR;
  // ICU calls in with the error already set. It has been cleared above because ICU functions do
  // nothing on a failed status, and a status left failed would stop the conversion at the first
  // bad sequence.
  static const UChar replacement = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

// Lets unique_ptr close the converter on each way out of decode_with_icu.
struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Decodes through UTF-16: ICU converts the bytes to a UnicodeString, which is then written out as
// UTF-8. A converter is opened for each call, so calls share no conversion state.
std::string decode_with_icu(std::string_view bytes, const char* icu_name) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(icu_name, &status));
  if (U_FAILURE(status)) return utf8_lossy(bytes);  // converter data missing: best effort
  ucnv_setToUCallBack(converter.get(), substitute_replacement_char, nullptr, nullptr, nullptr,
                      &status);
  // A failure to set the callback is still in status here; ICU then skips the conversion, and the
  // one check below covers both steps.
  icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(),
                          status);
  if (U_FAILURE(status)) return utf8_lossy(bytes);
  std::string out;
  text.toUTF8String(out);
  return out;
}

// x-user-defined: ASCII as it is, the upper half onto U+F780..U+F7FF.
std::string decode_user_defined(std::string_view bytes) {
  std::string out;
  for (char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    // For example, 0xA0 becomes 0xF780 + 0x20 = U+F7A0.
    append_utf8(out, value < 0x80 ? value : 0xF780 + (value - 0x80));
  }
  return out;
}

// ISO-8859-16: Latin-1 except for these upper-half bytes.
std::string decode_latin10(std::string_view bytes) {
  static constexpr std::pair<unsigned char, char32_t> kDifferences[] = {
      {0xA1, 0x0104}, {0xA2, 0x0105}, {0xA3, 0x0141}, {0xA4, 0x20AC}, {0xA5, 0x201E},
      {0xA6, 0x0160}, {0xA8, 0x0161}, {0xAA, 0x0218}, {0xAC, 0x0179}, {0xAE, 0x017A},
      {0xAF, 0x017B}, {0xB2, 0x010C}, {0xB3, 0x0142}, {0xB4, 0x017D}, {0xB5, 0x201D},
      {0xB8, 0x017E}, {0xB9, 0x010D}, {0xBA, 0x0219}, {0xBC, 0x0152}, {0xBD, 0x0153},
      {0xBE, 0x0178}, {0xBF, 0x017C}, {0xC3, 0x0102}, {0xC5, 0x0106}, {0xD0, 0x0110},
      {0xD1, 0x0143}, {0xD5, 0x0150}, {0xD7, 0x015A}, {0xD8, 0x0170}, {0xDD, 0x0118},
      {0xDE, 0x021A}, {0xE3, 0x0103}, {0xE5, 0x0107}, {0xF0, 0x0111}, {0xF1, 0x0144},
      {0xF5, 0x0151}, {0xF7, 0x015B}, {0xF8, 0x0171}, {0xFD, 0x0119}, {0xFE, 0x021B},
  };
  std::string out;
  for (char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    char32_t c = value;
    // The test uses the original byte, not c, so a mapped character is not mapped again. 0xA4
    // becomes U+20AC, while 0xA9 is in no pair and stays U+00A9.
    for (const auto& [from, to] : kDifferences) {
      if (from == value) c = to;
    }
    append_utf8(out, c);
  }
  return out;
}

// Chooses the decoder by the entry's name. The entries with no ICU converter must be dealt with
// before the last line.
std::string decode_entry(std::string_view bytes, const EncodingEntry& entry) {
  if (entry.name == kUtf8) return utf8_lossy(bytes);
  if (entry.name == kUserDefined) return decode_user_defined(bytes);
  if (entry.name == kLatin10) return decode_latin10(bytes);
  if (entry.name == kReplacement) {
    // These encodings are unsafe to decode; the whole body becomes one U+FFFD.
    std::string out;
    // An empty body stays empty, so the mark appears only where there was something to decode.
    if (!bytes.empty()) append_utf8(out, kReplacementChar);
    return out;
  }
  // A string_view promises no terminating zero, which ICU needs; the temporary string lives until
  // the call returns.
  return decode_with_icu(bytes, std::string(entry.icu_name).c_str());
}

}  // namespace

// Walks the parameters from one semicolon to the next and returns the value of the first one named
// charset, even when that value is empty or names no known encoding. In `text/html;
// charset="utf-8"` the name stops at '=', the quoted branch collects utf-8, and that is returned
// without its quotes.
std::optional<std::string> charset_from_content_type(std::string_view content_type) {
  // The parameters follow the media type: "; name=value" pairs whose value may
  // be a quoted string (which may hold ";" and backslash escapes).
  std::size_t semicolon = content_type.find(';');
  while (semicolon != std::string_view::npos) {
    std::string_view rest = content_type.substr(semicolon + 1);
    const std::size_t stop = rest.find_first_of("=;");
    // Only a bare name, or nothing, is left, so no charset can follow.
    if (stop == std::string_view::npos) return std::nullopt;
    if (rest[stop] == ';') {  // a parameter without a value
      // stop counts from the character after the old semicolon, hence the 1: in "a;b;c=d" the
      // position moves from 1 to 1 + 1 + 1 = 3.
      semicolon += 1 + stop;
      continue;
    }
    const std::string name = to_lower_ascii(trim(rest.substr(0, stop)));
    std::string_view value_text = trim_start(rest.substr(stop + 1));
    std::string value;
    std::size_t end = 0;  // where the value ends in value_text
    if (!value_text.empty() && value_text.front() == '"') {
      end = 1;
      // Ends on the closing quote, or at the end of the text when there is none; in that case
      // everything collected so far is the value.
      for (; end < value_text.size() && value_text[end] != '"'; ++end) {
        // Steps over the backslash so that the next character is taken literally, even a quote. A
        // backslash that is the very last character is kept as it is.
        if (value_text[end] == '\\' && end + 1 < value_text.size()) ++end;
        value += value_text[end];
      }
    } else {
      // With no further semicolon find gives npos, and min turns that into the end of the text.
      // end is taken before trimming, so it still points at the semicolon.
      end = std::min(value_text.find(';'), value_text.size());
      value = std::string(trim_end(value_text.substr(0, end)));
    }
    if (name == "charset") return value;
    // Searching from end skips semicolons inside quotes: in `a/b; x="1;2"; charset=koi8-r` the
    // next parameter is charset, not 2. Text between a closing quote and the next semicolon is
    // ignored.
    const std::size_t next = value_text.find(';', end);
    if (next == std::string_view::npos) return std::nullopt;
    // Turns a position in value_text back into one in content_type. This needs value_text to be a
    // view into the same characters, so trimming must not copy. In "a/b; x=1; charset=koi8-r"
    // value_text starts at 7 and next is 1, giving 8.
    semicolon = static_cast<std::size_t>(value_text.data() - content_type.data()) + next;
  }
  return std::nullopt;
}

// Gives the table's own name for a label, so "latin1" yields "windows-1252" and "utf-16" yields
// "UTF-16LE"; nullopt means the label is unknown.
std::optional<std::string> encoding_for_label(std::string_view label) {
  const EncodingEntry* entry = find_encoding(label);
  if (entry == nullptr) return std::nullopt;
  return std::string(entry->name);
}

// An unknown label is treated as UTF-8, so a caller who must tell the two apart has to ask
// encoding_for_label first.
std::string decode_with_label(std::string_view bytes, std::string_view label) {
  const EncodingEntry* entry = find_encoding(label);
  return entry == nullptr ? utf8_lossy(bytes) : decode_entry(bytes, *entry);
}

std::string decode_http_body(std::string_view bytes, std::string_view content_type) {
  // The marks come before the header, so a body starting with EF BB BF is read as UTF-8 even under
  // charset=iso-8859-1. Each mark is cut off and does not reach the text. substr clamps its
  // length, so bodies shorter than a mark simply fail to match.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return utf8_lossy(bytes.substr(3));
  if (bytes.substr(0, 2) == "\xFF\xFE") return decode_with_label(bytes.substr(2), "utf-16le");
  if (bytes.substr(0, 2) == "\xFE\xFF") return decode_with_label(bytes.substr(2), "utf-16be");
  const std::optional<std::string> charset = charset_from_content_type(content_type);
  return charset ? decode_with_label(bytes, *charset) : utf8_lossy(bytes);
}

}  // namespace vorandel_platform
