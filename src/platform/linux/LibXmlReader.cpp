// The XML reader of Linux: libxml2's xmlTextReader over a memory buffer.
// No DTD is loaded, no entity substituted beyond the predefined and
// character ones, no network used; an external entity loader that refuses
// everything backs that up.
#include "platform/linux/LinuxXml.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <mutex>
#include <string>

namespace platform::linuxos {
namespace {

// Installed by LibXmlReaders for the whole process; a null input makes libxml2 treat the external
// entity as one that could not be loaded.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// Drops libxml2's messages; a parse failure still reaches the caller, as the XmlError that Read
// throws on a negative result.
void Silence(void*, const char*, xmlParserSeverities, xmlTextReaderLocatorPtr) {}

std::string Text(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

// For strings libxml2 allocates for the caller: copies, then frees. Strings that still belong to
// the reader go through Text, which must not free them.
std::string Owned(xmlChar* s) {
  std::string out = Text(s);
  if (s) xmlFree(s);
  return out;
}

class LibXmlReader : public XmlPullReader {
 public:
  // The parser reads straight from bytes_, so the copy must stay unchanged until the destructor
  // has freed the reader; the caller's document may go away earlier.
  explicit LibXmlReader(std::string_view document) : bytes_(document) {
    // XML_PARSE_NONET: no network; no XML_PARSE_NOENT / DTDLOAD / DTDATTR:
    // entities stay references and no DTD is fetched.
    reader_ = xmlReaderForMemory(bytes_.data(), int(bytes_.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    if (!reader_) throw XmlError("the XML reader could not be created");
    xmlTextReaderSetErrorHandler(reader_, &Silence, nullptr);
  }
  ~LibXmlReader() override { xmlFreeTextReader(reader_); }

  bool Read() override {
    for (;;) {
      int r = xmlTextReaderRead(reader_);
      if (r < 0) throw XmlError("malformed XML");
      if (r == 0) {
        // Zero means no more nodes, which is a normal end only when the reader is not in its error
        // state.
        if (xmlTextReaderReadState(reader_) == XML_TEXTREADER_MODE_ERROR) throw XmlError("malformed XML");
        return false;
      }
      int type = xmlTextReaderNodeType(reader_);
      switch (type) {
        case XML_READER_TYPE_ELEMENT: kind_ = XmlNode::Element; return true;
        case XML_READER_TYPE_END_ELEMENT: kind_ = XmlNode::EndElement; return true;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE: kind_ = XmlNode::Text; return true;
        // With foo declared in the document's own DTD, x&foo;y comes out as two Text nodes, "x"
        // and "y", with nothing for the reference.
        case XML_READER_TYPE_ENTITY_REFERENCE: continue;  // never expanded
        default: kind_ = XmlNode::Other; return true;
      }
    }
  }
  XmlNode Kind() const override { return kind_; }
  std::string QualifiedName() const override { return Text(xmlTextReaderConstName(reader_)); }
  std::string LocalName() const override { return Text(xmlTextReaderConstLocalName(reader_)); }
  std::string NamespaceUri() const override { return Text(xmlTextReaderConstNamespaceUri(reader_)); }
  // <a/> gives an Element with no EndElement after it, so a caller counting depth has to ask here.
  // An error (-1) counts as false.
  bool IsEmptyElement() const override { return xmlTextReaderIsEmptyElement(reader_) == 1; }
  std::string Value() const override { return Text(xmlTextReaderConstValue(reader_)); }
  // A missing attribute gives nullopt, while one written as a="" gives an empty string.
  std::optional<std::string> Attribute(std::string_view name) const override {
    std::string n(name);
    xmlChar* v = xmlTextReaderGetAttribute(reader_, reinterpret_cast<const xmlChar*>(n.c_str()));
    if (!v) return std::nullopt;
    return Owned(v);
  }

 private:
  std::string bytes_;
  xmlTextReaderPtr reader_ = nullptr;
  XmlNode kind_ = XmlNode::Other;
};

class LibXmlReaders : public XmlReaders {
 public:
  LibXmlReaders() {
    // Shared by all instances, since the entity loader is one global setting of libxml2.
    static std::once_flag once;
    std::call_once(once, [] {
      xmlInitParser();
      xmlSetExternalEntityLoader(&RefuseExternalEntity);
    });
  }
  std::unique_ptr<XmlPullReader> Open(std::string_view document) override {
    return std::make_unique<LibXmlReader>(document);
  }
};

}  // namespace

std::unique_ptr<XmlReaders> MakeXmlReaders() { return std::make_unique<LibXmlReaders>(); }

}  // namespace platform::linuxos
