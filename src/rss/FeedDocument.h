// What a downloaded feed's bytes need before an XML reader sees them, for
// the faults real feeds are served with. The XML reader stays strict (no
// DTD, no external entities, no network); these steps make well-meant but
// faulty feeds well-formed without loosening it:
//
// - white space (a blank line) or a UTF-8 byte-order mark before the first
//   tag is dropped;
// - a document that declares no encoding and is not valid UTF-8 is read in
//   the charset its server named (HTTP Content-Type), or as Windows-1252;
//   one that declares ISO-8859-1, Windows-1252 or US-ASCII is read as
//   Windows-1252 here (what servers naming Latin-1 mean), so that the
//   reader gets UTF-8 whatever platform it runs on;
// - the HTML 4 named entities ("&eacute;", "&nbsp;", "&mdash;", ...) that
//   XML does not declare become numeric character references, outside
//   CDATA sections, comments and processing instructions;
// - the document type declaration is left out: no reader here applies a
//   DTD (XmlLite refuses a document that has one, libxml2 reads past it),
//   so the RSS 0.91 feeds that name Netscape's DTD for the HTML entities
//   read the same everywhere, and an entity a document declares itself
//   stays undefined as before.
//
// Portable: the same bytes go to libxml2 on Linux and to XmlLite on
// Windows.
#pragma once

#include <string>
#include <string_view>

namespace rss {

// The charset parameter of a Content-Type header value ("" when none),
// without quotes, in lower case.
std::string CharsetOfContentType(std::string_view contentType);

// Decodes Windows-1252 bytes to UTF-8 (the five bytes the code page leaves
// undefined are taken as the C1 controls of the same value, as Windows
// does).
std::string Windows1252ToUtf8(std::string_view bytes);

// The code point of an HTML 4 named entity ("eacute" -> 0xE9), 0 when the
// name is none of them. Names are case-sensitive.
char32_t HtmlEntityCodePoint(std::string_view name);

// The document as the XML reader should get it (see above).
std::string PrepareFeedDocument(std::string_view bytes, std::string_view httpContentType = {});

}  // namespace rss
