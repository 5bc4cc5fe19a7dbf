// The XML reader of Windows: XmlLite, loaded at run time (CreateXmlReader
// from xmllite.dll) so that no import library is needed. DTD processing is
// prohibited, so no entity beyond the predefined and character ones exists.
#include "platform/windows/Win32.h"

#include <objbase.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/windows/WindowsServices.h"
#include "platform/windows/WindowsText.h"

namespace platform::windows {
namespace {

// The id that tells CreateXmlReader which interface to hand back, written out here so that no
// library has to supply the symbol.
const IID kIXmlReader = {0x7279fc81, 0x709d, 0x4095, {0xb6, 0x3d, 0x69, 0xfe, 0x4b, 0x0d, 0x90, 0x30}};
using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// The lambda runs once, on the first call, and the static keeps its result. A missing DLL or
// export therefore stays null for the life of the process. The library is not freed, so the
// pointer stays usable.
CreateXmlReaderFn LoadCreateXmlReader() {
  static CreateXmlReaderFn fn = [] {
    HMODULE lib = LoadLibraryW(L"xmllite.dll");
    return lib ? reinterpret_cast<CreateXmlReaderFn>(reinterpret_cast<void*>(GetProcAddress(lib, "CreateXmlReader")))
               : nullptr;
  }();
  return fn;
}

// The code page of an 8-bit encoding named in an XML declaration; 0 for
// UTF-8, UTF-16 and names not known here (XmlLite reads those itself).
UINT CodePageOf(std::string name) {
  // The cast keeps bytes above 127 from reaching tolower as negative values, which is undefined.
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The number starts at offset 9: "iso-8859-2" gives 28590 + 2 = 28592. Part 12 is left out
  // because ISO 8859 has none.
  if (name.rfind("iso-8859-", 0) == 0) {
    int n = std::atoi(name.c_str() + 9);
    if (n >= 1 && n <= 16 && n != 12) return UINT(28590 + n);
  }
  // The length test wants exactly one digit after the prefix, so "windows-1252" gives 1250 + 2 =
  // 1252 and a longer name falls through to 0.
  if (name.rfind("windows-125", 0) == 0 && name.size() == 12 && std::isdigit(static_cast<unsigned char>(name[11])))
    return UINT(1250 + (name[11] - '0'));
  if (name == "us-ascii" || name == "ascii") return 20127;
  return 0;
}

// A document in an 8-bit encoding becomes UTF-16 with a byte-order mark and
// its declaration saying so: not every XmlLite knows every code page, but
// the system's conversion does.
std::string Transcoded(std::string_view document) {
  // Whatever does not fit the expected form goes back byte for byte, leaving the decision to
  // XmlLite. That includes a document that starts with a byte-order mark or is already UTF-16.
  if (document.substr(0, 5) != "<?xml") return std::string(document);
  std::size_t end = document.find("?>");
  std::size_t at = document.find("encoding", 0);
  // The word has to stand inside the declaration; a hit behind "?>" belongs to the content.
  if (end == std::string_view::npos || at == std::string_view::npos || at > end) return std::string(document);
  std::size_t quote = document.find_first_of("\"'", at);
  if (quote == std::string_view::npos || quote > end) return std::string(document);
  // The value ends at the same kind of quote that opened it, as XML allows either.
  std::size_t close = document.find(document[quote], quote + 1);
  if (close == std::string_view::npos || close > end) return std::string(document);
  UINT cp = CodePageOf(std::string(document.substr(quote + 1, close - quote - 1)));
  if (cp == 0) return std::string(document);
  // Only the name between the quotes changes, and it changes before the conversion, so the
  // declaration is converted along with the rest.
  std::string text = std::string(document.substr(0, quote + 1)) + "UTF-16" + std::string(document.substr(close));
  // This first call only counts. The length is passed explicitly, so n includes no terminator.
  int n = MultiByteToWideChar(cp, 0, text.data(), int(text.size()), nullptr, 0);
  if (n <= 0) return std::string(document);
  // One element more than the text needs, for the mark in slot 0: 10 characters become 11
  // elements, or 22 bytes.
  std::wstring wide(std::size_t(n) + 1, L'\0');
  wide[0] = 0xFEFF;
  MultiByteToWideChar(cp, 0, text.data(), int(text.size()), &wide[1], n);
  return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}

std::string Utf8(const WCHAR* s, UINT length) { return s ? Narrow(s, int(length)) : std::string(); }

// Each accessor asks the COM reader about the node it stands on, so the answers change with every
// Read. The object holds one reference each to the stream and the reader and releases them in its
// destructor.
class XmlLiteReader : public XmlPullReader {
 public:
  explicit XmlLiteReader(std::string_view document) {
    CreateXmlReaderFn create = LoadCreateXmlReader();
    if (!create) throw XmlError("XmlLite is not available");
    const std::string bytes = Transcoded(document);
    // The stream takes its own copy of the bytes, so the local string may go when the constructor
    // ends.
    stream_ = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), UINT(bytes.size()));
    if (!stream_) throw XmlError("out of memory");
    if (FAILED(create(kIXmlReader, reinterpret_cast<void**>(&reader_), nullptr)) || !reader_) {
      stream_->Release();
      throw XmlError("the XML reader could not be created");
    }
    reader_->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    if (FAILED(reader_->SetInput(stream_))) throw XmlError("the XML reader refused its input");
  }
  ~XmlLiteReader() override {
    if (reader_) reader_->Release();
    if (stream_) stream_->Release();
  }

  bool Read() override {
    XmlNodeType type;
    HRESULT hr = reader_->Read(&type);
    // S_FALSE means the end of the input and is a success code. FAILED would let it pass, and the
    // end would be taken for another node.
    if (hr == S_FALSE) return false;
    if (FAILED(hr)) {
      UINT line = 0, column = 0;
      reader_->GetLineNumber(&line);
      reader_->GetLinePosition(&column);
      throw XmlError("malformed XML (line " + std::to_string(line) + ", column " + std::to_string(column) + ")");
    }
    switch (type) {
      case XmlNodeType_Element: kind_ = XmlNode::Element; break;
      case XmlNodeType_EndElement: kind_ = XmlNode::EndElement; break;
      // Blank space between elements arrives as Text too, so callers must expect text nodes
      // holding nothing else.
      case XmlNodeType_Text:
      case XmlNodeType_CDATA:
      case XmlNodeType_Whitespace: kind_ = XmlNode::Text; break;
      default: kind_ = XmlNode::Other; break;
    }
    return true;
  }
  XmlNode Kind() const override { return kind_; }
  std::string QualifiedName() const override {
    const WCHAR* s = nullptr;
    UINT n = 0;
    reader_->GetQualifiedName(&s, &n);
    return Utf8(s, n);
  }
  std::string LocalName() const override {
    const WCHAR* s = nullptr;
    UINT n = 0;
    reader_->GetLocalName(&s, &n);
    return Utf8(s, n);
  }
  std::string NamespaceUri() const override {
    const WCHAR* s = nullptr;
    UINT n = 0;
    reader_->GetNamespaceUri(&s, &n);
    return Utf8(s, n);
  }
  // XmlLite reports no EndElement for <a/>, so a caller that tracks depth has to ask this at the
  // Element node.
  bool IsEmptyElement() const override { return reader_->IsEmptyElement() != FALSE; }
  std::string Value() const override {
    const WCHAR* s = nullptr;
    UINT n = 0;
    reader_->GetValue(&s, &n);
    return Utf8(s, n);
  }
  // Compares the name with its prefix, letter case counting. An absent attribute gives no value,
  // while an empty one gives an empty string.
  std::optional<std::string> Attribute(std::string_view name) const override {
    std::optional<std::string> found;
    std::string wanted(name);
    if (reader_->MoveToFirstAttribute() != S_OK) return found;
    do {
      const WCHAR* s = nullptr;
      UINT n = 0;
      reader_->GetQualifiedName(&s, &n);
      if (Utf8(s, n) == wanted) {
        reader_->GetValue(&s, &n);
        found = Utf8(s, n);
        break;
      }
    } while (reader_->MoveToNextAttribute() == S_OK);
    // The search moves the reader's own position. Without this step, Kind would still say Element
    // while the name and value calls answered for an attribute.
    reader_->MoveToElement();
    return found;
  }

 private:
  IStream* stream_ = nullptr;
  IXmlReader* reader_ = nullptr;
  XmlNode kind_ = XmlNode::Other;
};

class XmlLiteReaders : public XmlReaders {
 public:
  // The view is needed only during this call, as the reader works from a copy.
  std::unique_ptr<XmlPullReader> Open(std::string_view document) override {
    return std::make_unique<XmlLiteReader>(document);
  }
};

}  // namespace

std::unique_ptr<XmlReaders> MakeXmlReaders() { return std::make_unique<XmlLiteReaders>(); }

}  // namespace platform::windows
