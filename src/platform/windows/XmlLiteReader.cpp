// The XML reader of Windows: XmlLite, loaded at run time (CreateXmlReader
// from xmllite.dll) so that no import library is needed. DTD processing is
// prohibited, so no entity beyond the predefined and character ones exists.
#include "platform/windows/Win32.h"

#include <objbase.h>
#include <shlwapi.h>
#include <xmllite.h>

#include "platform/windows/WindowsServices.h"
#include "platform/windows/WindowsText.h"

namespace platform::windows {
namespace {

const IID kIXmlReader = {0x7279fc81, 0x709d, 0x4095, {0xb6, 0x3d, 0x69, 0xfe, 0x4b, 0x0d, 0x90, 0x30}};
using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

CreateXmlReaderFn LoadCreateXmlReader() {
  static CreateXmlReaderFn fn = [] {
    HMODULE lib = LoadLibraryW(L"xmllite.dll");
    return lib ? reinterpret_cast<CreateXmlReaderFn>(reinterpret_cast<void*>(GetProcAddress(lib, "CreateXmlReader")))
               : nullptr;
  }();
  return fn;
}

std::string Utf8(const WCHAR* s, UINT length) { return s ? Narrow(s, int(length)) : std::string(); }

class XmlLiteReader : public XmlPullReader {
 public:
  explicit XmlLiteReader(std::string_view document) {
    CreateXmlReaderFn create = LoadCreateXmlReader();
    if (!create) throw XmlError("XmlLite is not available");
    stream_ = SHCreateMemStream(reinterpret_cast<const BYTE*>(document.data()), UINT(document.size()));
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
    if (hr == S_FALSE) return false;
    if (FAILED(hr)) throw XmlError("malformed XML");
    switch (type) {
      case XmlNodeType_Element: kind_ = XmlNode::Element; break;
      case XmlNodeType_EndElement: kind_ = XmlNode::EndElement; break;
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
  bool IsEmptyElement() const override { return reader_->IsEmptyElement() != FALSE; }
  std::string Value() const override {
    const WCHAR* s = nullptr;
    UINT n = 0;
    reader_->GetValue(&s, &n);
    return Utf8(s, n);
  }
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
  std::unique_ptr<XmlPullReader> Open(std::string_view document) override {
    return std::make_unique<XmlLiteReader>(document);
  }
};

}  // namespace

std::unique_ptr<XmlReaders> MakeXmlReaders() { return std::make_unique<XmlLiteReaders>(); }

}  // namespace platform::windows
