#include "rss/FeedDocument.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

#include "util/Text.h"

namespace rss {
namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Bytes 0x80..0x9F of Windows-1252; 0 marks the five it leaves undefined.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The HTML 4 entity set. Latin-1 (U+00A0..U+00FF) in code-point order,
// then the symbols, Greek letters and special characters.
constexpr const char* kLatin1Names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
    "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
    "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

struct NamedEntity {
  const char* name;
  char32_t code;
};
constexpr NamedEntity kOtherEntities[] = {
    // Special characters.
    {"quot", 34}, {"amp", 38}, {"lt", 60}, {"gt", 62}, {"OElig", 338}, {"oelig", 339}, {"Scaron", 352},
    {"scaron", 353}, {"Yuml", 376}, {"circ", 710}, {"tilde", 732}, {"ensp", 8194}, {"emsp", 8195},
    {"thinsp", 8201}, {"zwnj", 8204}, {"zwj", 8205}, {"lrm", 8206}, {"rlm", 8207}, {"ndash", 8211},
    {"mdash", 8212}, {"lsquo", 8216}, {"rsquo", 8217}, {"sbquo", 8218}, {"ldquo", 8220}, {"rdquo", 8221},
    {"bdquo", 8222}, {"dagger", 8224}, {"Dagger", 8225}, {"permil", 8240}, {"lsaquo", 8249},
    {"rsaquo", 8250}, {"euro", 8364},
    // Latin extended, Greek.
    {"fnof", 402}, {"Alpha", 913}, {"Beta", 914}, {"Gamma", 915}, {"Delta", 916}, {"Epsilon", 917},
    {"Zeta", 918}, {"Eta", 919}, {"Theta", 920}, {"Iota", 921}, {"Kappa", 922}, {"Lambda", 923}, {"Mu", 924},
    {"Nu", 925}, {"Xi", 926}, {"Omicron", 927}, {"Pi", 928}, {"Rho", 929}, {"Sigma", 931}, {"Tau", 932},
    {"Upsilon", 933}, {"Phi", 934}, {"Chi", 935}, {"Psi", 936}, {"Omega", 937}, {"alpha", 945},
    {"beta", 946}, {"gamma", 947}, {"delta", 948}, {"epsilon", 949}, {"zeta", 950}, {"eta", 951},
    {"theta", 952}, {"iota", 953}, {"kappa", 954}, {"lambda", 955}, {"mu", 956}, {"nu", 957}, {"xi", 958},
    {"omicron", 959}, {"pi", 960}, {"rho", 961}, {"sigmaf", 962}, {"sigma", 963}, {"tau", 964},
    {"upsilon", 965}, {"phi", 966}, {"chi", 967}, {"psi", 968}, {"omega", 969}, {"thetasym", 977},
    {"upsih", 978}, {"piv", 982},
    // Punctuation, letter-like symbols, arrows.
    {"bull", 8226}, {"hellip", 8230}, {"prime", 8242}, {"Prime", 8243}, {"oline", 8254}, {"frasl", 8260},
    {"weierp", 8472}, {"image", 8465}, {"real", 8476}, {"trade", 8482}, {"alefsym", 8501}, {"larr", 8592},
    {"uarr", 8593}, {"rarr", 8594}, {"darr", 8595}, {"harr", 8596}, {"crarr", 8629}, {"lArr", 8656},
    {"uArr", 8657}, {"rArr", 8658}, {"dArr", 8659}, {"hArr", 8660},
    // Mathematical operators, technical and other symbols.
    {"forall", 8704}, {"part", 8706}, {"exist", 8707}, {"empty", 8709}, {"nabla", 8711}, {"isin", 8712},
    {"notin", 8713}, {"ni", 8715}, {"prod", 8719}, {"sum", 8721}, {"minus", 8722}, {"lowast", 8727},
    {"radic", 8730}, {"prop", 8733}, {"infin", 8734}, {"ang", 8736}, {"and", 8743}, {"or", 8744},
    {"cap", 8745}, {"cup", 8746}, {"int", 8747}, {"there4", 8756}, {"sim", 8764}, {"cong", 8773},
    {"asymp", 8776}, {"ne", 8800}, {"equiv", 8801}, {"le", 8804}, {"ge", 8805}, {"sub", 8834},
    {"sup", 8835}, {"nsub", 8836}, {"sube", 8838}, {"supe", 8839}, {"oplus", 8853}, {"otimes", 8855},
    {"perp", 8869}, {"sdot", 8901}, {"lceil", 8968}, {"rceil", 8969}, {"lfloor", 8970}, {"rfloor", 8971},
    {"lang", 9001}, {"rang", 9002}, {"loz", 9674}, {"spades", 9824}, {"clubs", 9827}, {"hearts", 9829},
    {"diams", 9830}};

const std::unordered_map<std::string_view, char32_t>& EntityTable() {
  static const auto* table = [] {
    auto* t = new std::unordered_map<std::string_view, char32_t>;
    for (int i = 0; i < 96; ++i) t->emplace(kLatin1Names[i], char32_t(0xA0 + i));
    for (const NamedEntity& e : kOtherEntities) t->emplace(e.name, e.code);
    return t;
  }();
  return *table;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The value of pseudo-attribute `name` in an XML declaration, if present.
bool DeclarationValue(std::string_view decl, std::string_view name, std::string& value,
                      std::size_t* valueBegin = nullptr, std::size_t* valueEnd = nullptr) {
  for (std::size_t at = decl.find(name); at != std::string_view::npos; at = decl.find(name, at + 1)) {
    if (at == 0 || !IsXmlSpace(decl[at - 1])) continue;
    std::size_t i = at + name.size();
    while (i < decl.size() && IsXmlSpace(decl[i])) ++i;
    if (i >= decl.size() || decl[i] != '=') continue;
    ++i;
    while (i < decl.size() && IsXmlSpace(decl[i])) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) continue;
    const char quote = decl[i];
    const std::size_t end = decl.find(quote, i + 1);
    if (end == std::string_view::npos) return false;
    value = std::string(decl.substr(i + 1, end - i - 1));
    if (valueBegin) *valueBegin = i + 1;
    if (valueEnd) *valueEnd = end;
    return true;
  }
  return false;
}

// Charsets the core reads as Windows-1252 itself (its superset).
bool IsWindows1252Family(std::string_view charset) {
  for (std::string_view name : {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "latin1",
                                "iso_8859-1", "l1", "us-ascii", "ascii", "iso-ir-100", "csisolatin1"})
    if (charset == name) return true;
  return false;
}

bool IsUtf8Name(std::string_view charset) { return charset == "utf-8" || charset == "utf8"; }

// The end of the document type declaration starting at `at` ("<!DOCTYPE"):
// the index after its closing ">", past an internal subset in brackets.
std::size_t DoctypeEnd(std::string_view doc, std::size_t at) {
  char quote = 0;
  int bracket = 0;
  for (std::size_t i = at + 9; i < doc.size(); ++i) {
    const char c = doc[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++bracket;
    } else if (c == ']') {
      if (bracket > 0) --bracket;
    } else if (c == '<' && bracket > 0 && doc.substr(i, 4) == "<!--") {
      const std::size_t end = doc.find("-->", i + 4);
      if (end == std::string_view::npos) return doc.size();
      i = end + 2;
    } else if (c == '>' && bracket == 0) {
      return i + 1;
    }
  }
  return doc.size();
}

// Copies `doc` with the HTML entities outside markup that keeps its text
// as written turned into character references (which mean the same in any
// encoding, and leave the bytes of the document's own text as they were).
std::string ReplaceHtmlEntities(std::string_view doc) {
  if (doc.find('&') == std::string_view::npos && doc.find("<!DOCTYPE") == std::string_view::npos)
    return std::string(doc);
  const auto& table = EntityTable();
  std::string out;
  out.reserve(doc.size() + doc.size() / 64);
  std::size_t i = 0;
  // Copies doc[i, end) to the output and moves on.
  auto copyTo = [&](std::size_t end) {
    out.append(doc.substr(i, end - i));
    i = end;
  };
  while (i < doc.size()) {
    const std::size_t next = doc.find_first_of("<&", i);
    if (next == std::string_view::npos) {
      copyTo(doc.size());
      break;
    }
    copyTo(next);
    if (doc[i] == '<') {
      std::string_view closer;
      if (doc.compare(i, 9, "<![CDATA[") == 0) closer = "]]>";
      else if (doc.compare(i, 4, "<!--") == 0) closer = "-->";
      else if (doc.compare(i, 2, "<?") == 0) closer = "?>";
      if (!closer.empty()) {
        const std::size_t end = doc.find(closer, i + 2);
        copyTo(end == std::string_view::npos ? doc.size() : end + closer.size());
      } else if (doc.compare(i, 9, "<!DOCTYPE") == 0) {
        // The document type declaration goes: no reader loads or applies a
        // DTD (XmlLite refuses any document that has one), and the entities
        // feeds declare there are the HTML ones, replaced here.
        i = DoctypeEnd(doc, i);
      } else {
        copyTo(i + 1);  // a tag: its attribute values are read like text
      }
      continue;
    }
    // '&': a name of letters and digits, then ';'.
    std::size_t j = i + 1;
    while (j < doc.size() && j - i <= 10 && IsNameChar(doc[j])) ++j;
    if (j < doc.size() && doc[j] == ';' && j > i + 1) {
      const std::string_view name = doc.substr(i + 1, j - i - 1);
      const bool xmlOwn = name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
      const auto found = xmlOwn ? table.end() : table.find(name);
      if (found != table.end()) {
        out += "&#" + std::to_string(std::uint32_t(found->second)) + ";";
        i = j + 1;
        continue;
      }
    }
    copyTo(i + 1);
  }
  return out;
}

}  // namespace

std::string CharsetOfContentType(std::string_view contentType) {
  const std::string lower = util::LowerCase(contentType);
  for (std::size_t at = lower.find("charset"); at != std::string::npos; at = lower.find("charset", at + 1)) {
    if (at == 0 || (lower[at - 1] != ';' && !IsXmlSpace(lower[at - 1]))) continue;
    std::size_t i = at + 7;
    while (i < lower.size() && IsXmlSpace(lower[i])) ++i;
    if (i >= lower.size() || lower[i] != '=') continue;
    ++i;
    while (i < lower.size() && IsXmlSpace(lower[i])) ++i;
    std::size_t end;
    if (i < lower.size() && (lower[i] == '"' || lower[i] == '\'')) {
      end = lower.find(lower[i], i + 1);
      ++i;
      if (end == std::string::npos) end = lower.size();
    } else {
      end = lower.find_first_of("; \t", i);
      if (end == std::string::npos) end = lower.size();
    }
    return lower.substr(i, end - i);
  }
  return {};
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0xA0) {
      const char16_t u = kCp1252High[c - 0x80];
      AppendUtf8(out, u ? char32_t(u) : char32_t(c));
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

char32_t HtmlEntityCodePoint(std::string_view name) {
  const auto& table = EntityTable();
  const auto found = table.find(name);
  return found == table.end() ? 0 : found->second;
}

std::string PrepareFeedDocument(std::string_view bytes, std::string_view httpContentType) {
  // UTF-16 and UTF-32 documents (byte-order mark, or a NUL byte beside the
  // first "<") are the reader's to decode.
  if (bytes.size() >= 2) {
    const unsigned char b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF) || b0 == 0 || b1 == 0) return std::string(bytes);
  }
  std::string_view doc = bytes;
  bool utf8Mark = false;
  if (doc.substr(0, 3) == "\xEF\xBB\xBF") {
    doc.remove_prefix(3);
    utf8Mark = true;
  }
  std::size_t lead = 0;
  while (lead < doc.size() && IsXmlSpace(doc[lead])) ++lead;
  doc.remove_prefix(lead);

  // The XML declaration, and the encoding it names.
  std::string_view decl;
  std::string encoding;
  std::size_t encBegin = 0, encEnd = 0;
  bool declaresEncoding = false;
  if (doc.substr(0, 5) == "<?xml" && doc.size() > 5 && IsXmlSpace(doc[5])) {
    const std::size_t end = doc.find("?>");
    if (end != std::string_view::npos) {
      decl = doc.substr(0, end + 2);
      declaresEncoding = DeclarationValue(decl, "encoding", encoding, &encBegin, &encEnd);
    }
  }

  std::string text;
  if (utf8Mark) {
    // The mark says UTF-8; a declaration naming another encoding would make
    // a strict reader refuse the document, so it goes.
    if (declaresEncoding && !IsUtf8Name(util::LowerCase(encoding)))
      text = std::string(doc.substr(0, encBegin)) + "UTF-8" + std::string(doc.substr(encEnd));
    else
      text = std::string(doc);
  } else if (!declaresEncoding && !util::IsValidUtf8(doc)) {
    const std::string charset = CharsetOfContentType(httpContentType);
    if (charset.empty() || IsUtf8Name(charset) || IsWindows1252Family(charset)) {
      text = Windows1252ToUtf8(doc);  // read as UTF-8 from here on: no encoding is declared
    } else if (!decl.empty()) {
      // The server's charset goes into the declaration, for the reader.
      // (after the version, before a standalone declaration, as XML orders them).
      std::string version;
      std::size_t versionEnd = 0;
      const std::size_t at =
          DeclarationValue(decl, "version", version, nullptr, &versionEnd) ? versionEnd + 1 : 5;
      text = std::string(doc.substr(0, at)) + " encoding=\"" + charset + "\"" + std::string(doc.substr(at));
    } else {
      text = "<?xml version=\"1.0\" encoding=\"" + charset + "\"?>" + std::string(doc);
    }
  } else if (declaresEncoding && IsWindows1252Family(util::LowerCase(encoding))) {
    // Latin-1 and its kin are read here, as Windows-1252 (what servers that
    // name ISO-8859-1 mean), so that every reader gets UTF-8 alike.
    text = std::string(doc.substr(0, encBegin)) + "UTF-8" + std::string(doc.substr(encEnd, decl.size() - encEnd)) +
           Windows1252ToUtf8(doc.substr(decl.size()));
  } else {
    text = std::string(doc);
  }
  // Entities are replaced byte by byte, which ASCII-compatible encodings
  // allow; the UTF-16 and UTF-32 family is left as it is.
  const std::string lowerEncoding = util::LowerCase(encoding);
  if (declaresEncoding && !utf8Mark &&
      (lowerEncoding.rfind("utf-16", 0) == 0 || lowerEncoding.rfind("utf-32", 0) == 0 ||
       lowerEncoding.rfind("ucs", 0) == 0 || lowerEncoding.rfind("utf16", 0) == 0))
    return text;
  return ReplaceHtmlEntities(text);
}

}  // namespace rss
