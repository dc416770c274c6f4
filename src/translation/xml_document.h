// XML documents: a small document object model of our own over the system's
// XML parser. Nodes are handles into their document and stay valid while the
// node exists in it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/exception.h"
#include "rtl/streams.h"

namespace quillane {

// Malformed XML: "<reason> at offset <n>".
QUILLANE_EXCEPTION(EXmlParseError, Exception);

class TXmlNode {
 public:
  TXmlNode() = default;
  bool IsNull() const { return fNode == nullptr; }
  explicit operator bool() const { return fNode != nullptr; }
  bool operator==(const TXmlNode&) const = default;

  std::string NodeName() const;
  // The text of the element's own text and CDATA children, joined.
  std::string Text() const;
  // Replaces the element's text children by one text.
  void SetText(std::string_view aText);

  // The element's text and CDATA children one by one, in document order.
  struct TTextPart {
    std::string Text;
    bool CData = false;
  };
  std::vector<TTextPart> TextParts() const;

  bool HasAttribute(std::string_view aName) const;
  // The attribute's value; empty when the element has no such attribute.
  std::string Attribute(std::string_view aName) const;
  void SetAttribute(std::string_view aName, std::string_view aValue);
  bool RemoveAttribute(std::string_view aName);
  std::vector<std::string> AttributeNames() const;

  // Whether the element has any child node (element, text, CDATA, comment).
  bool HasChildNodes() const;
  // The value of the first child node: its text for a text or CDATA node,
  // its own text for an element; empty when there is none.
  std::string FirstChildValue() const;
  // Child elements (text, comments and the like are not listed).
  std::vector<TXmlNode> ChildNodes() const;
  // The first child element with the name (exact), or a null node.
  TXmlNode ChildNode(std::string_view aName) const;
  // Appends a new, empty child element.
  TXmlNode AddChild(std::string_view aName);
  bool RemoveChild(const TXmlNode& aChild);
  TXmlNode ParentNode() const;

 private:
  friend class TXmlDocument;
  explicit TXmlNode(void* aNode) : fNode(aNode) {}
  void* fNode = nullptr;
};

class IXmlDocument {
 public:
  virtual ~IXmlDocument() = default;

  // The version and encoding of the XML declaration (empty when absent).
  virtual std::string Version() const = 0;
  virtual void SetVersion(std::string_view aVersion) = 0;
  virtual std::string Encoding() const = 0;
  virtual void SetEncoding(std::string_view aEncoding) = 0;

  // The root element, or a null node for an empty document.
  virtual TXmlNode DocumentElement() const = 0;
  // Replaces the root element by a new, empty one.
  virtual TXmlNode CreateDocumentElement(std::string_view aName) = 0;

  // With false, parsing keeps entity and character references ("&amp;",
  // "&#65;", "&foo;") in the text as written, for callers that decode them
  // by rules of their own. True (decoded) by default.
  virtual void SetDecodeEntities(bool aValue) = 0;

  // Raw mode keeps a document as it was written: the DOCTYPE, comments,
  // processing instructions, white space and line ends inside the root
  // element, and entity references are read and written back unchanged, and
  // saving adds no declaration of its own and no indentation. White space
  // between the top-level nodes (declaration, DOCTYPE, root) is not kept.
  // Attribute values are written as read, between double quotes; a value
  // that holds a double quote (one that was quoted with ') gets "&quot;" for
  // it. Off by default; set it before loading.
  virtual void SetRawMode(bool aValue) = 0;

  // Parsing replaces the whole document (declaration included); white space
  // between elements is dropped unless aPreserveWhiteSpace. The encoding is
  // taken from a byte-order mark or the declaration. Malformed XML raises
  // EXmlParseError and leaves an empty document.
  virtual void LoadFromText(std::string_view aText, bool aPreserveWhiteSpace = false) = 0;
  // Reads the whole stream from position 0.
  virtual void LoadFromStream(TStream& aStream, bool aPreserveWhiteSpace = false) = 0;
  virtual void LoadFromFile(const std::string& aFileName, bool aPreserveWhiteSpace = false) = 0;

  // UTF-8 text with the declaration; each nested element on its own line,
  // indented by aIndent per level (an empty aIndent writes no line breaks
  // or indentation).
  virtual std::string SaveToText(std::string_view aIndent = "  ") const = 0;
  virtual void SaveToStream(TStream& aStream, std::string_view aIndent = "  ") const = 0;
  // Written to a temporary file beside the target and renamed into place.
  virtual void SaveToFile(const std::string& aFileName, std::string_view aIndent = "  ") const = 0;
};

// A new, empty document whose declaration carries the version "1.0".
std::unique_ptr<IXmlDocument> CreateXmlDocument();

}  // namespace quillane
