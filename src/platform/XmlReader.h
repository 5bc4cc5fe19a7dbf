// A pull reader over an XML document held in memory, for the news feeds.
//
// The reader honours the encoding the document declares (or its byte-order
// mark) and hands out every name and text as UTF-8. It never loads a DTD or
// an external entity, never touches the network, and keeps entity expansion
// bounded; undefined or external entities are left out of the text.
// Malformed XML throws XmlError from Read.
//
// Backends: libxml2's reader on Linux (and headless there), XmlLite on
// Windows, loaded at run time.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class XmlNode {
  Element,     // a start tag (also an empty element, see IsEmptyElement)
  EndElement,  // an end tag (not reported for an empty element)
  Text,        // character data, CDATA sections and white space between tags
  Other,       // comments, processing instructions, declarations, ...
};

class XmlPullReader {
 public:
  virtual ~XmlPullReader() = default;
  // Moves to the next node; false at the end of the document. Throws
  // XmlError on malformed input.
  virtual bool Read() = 0;
  virtual XmlNode Kind() const = 0;
  // Of the current element: its name as written ("dc:date"), its local
  // name ("date") and its namespace URI ("" when none).
  virtual std::string QualifiedName() const = 0;
  virtual std::string LocalName() const = 0;
  virtual std::string NamespaceUri() const = 0;
  virtual bool IsEmptyElement() const = 0;
  // The text of a Text node.
  virtual std::string Value() const = 0;
  // An attribute of the current element by its name as written.
  virtual std::optional<std::string> Attribute(std::string_view name) const = 0;
};

class XmlReaders {
 public:
  virtual ~XmlReaders() = default;
  // The reader keeps a copy of the bytes. Throws XmlError when no reader
  // can be made (on Windows: XmlLite missing).
  virtual std::unique_ptr<XmlPullReader> Open(std::string_view document) = 0;
};

}  // namespace platform
