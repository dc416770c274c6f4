/*
 * Wraps pugixml behind TXmlNode and IXmlDocument, so callers see none of its types. A node holds
 * nothing but pugixml's internal pointer, which is turned back into a pugixml handle for each
 * operation; the document object owns the tree those pointers refer to. Loads from a stream or
 * file end in LoadFromText, and saves to them start from SaveToText, so parsing and writing
 * options are decided in one place each. The decode and raw settings must be made before loading,
 * because they select the parser flags.
 */
#include "translation/xml_document.h"

#include <pugixml.hpp>

#include <sstream>

#include "rtl/work_meter.h"

namespace quillane {

namespace {

// A null pointer gives an empty pugixml handle, whose reads return empty values and whose edits do
// nothing. Many methods therefore need no null check of their own.
pugi::xml_node Node(void* p) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(p)); }

bool IsText(const pugi::xml_node& n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

}  // namespace

// ---- TXmlNode

std::string TXmlNode::NodeName() const { return Node(fNode).name(); }

std::string TXmlNode::Text() const {
  std::string text;
  for (pugi::xml_node c = Node(fNode).first_child(); c; c = c.next_sibling())
    if (IsText(c)) text += c.value();
  return text;
}

// Child elements stay, and the new text goes after them: setting "z" on <a>x<b/>y</a> gives
// <a><b/>z</a>. An empty text leaves no text node at all.
void TXmlNode::SetText(std::string_view aText) {
  pugi::xml_node n = Node(fNode);
  if (!n) return;
  for (pugi::xml_node c = n.first_child(); c;) {
    // The sibling is fetched first because remove_child destroys c, after which it can't be used
    // to move on.
    const pugi::xml_node next = c.next_sibling();
    if (IsText(c)) n.remove_child(c);
    c = next;
  }
  if (!aText.empty()) n.append_child(pugi::node_pcdata).set_value(std::string(aText).c_str());
}

// Unlike Text(), this keeps the borders between parts: x<![CDATA[y]]> gives "x" and "y" with CData
// set on the second, where Text() gives "xy".
std::vector<TXmlNode::TTextPart> TXmlNode::TextParts() const {
  std::vector<TTextPart> parts;
  for (pugi::xml_node c = Node(fNode).first_child(); c; c = c.next_sibling())
    if (IsText(c)) parts.push_back(TTextPart{c.value(), c.type() == pugi::node_cdata});
  return parts;
}

bool TXmlNode::HasAttribute(std::string_view aName) const {
  // pugixml expects a null-terminated name, which a string_view doesn't guarantee, hence the copy.
  return static_cast<bool>(Node(fNode).attribute(std::string(aName).c_str()));
}

std::string TXmlNode::Attribute(std::string_view aName) const {
  return Node(fNode).attribute(std::string(aName).c_str()).value();
}

void TXmlNode::SetAttribute(std::string_view aName, std::string_view aValue) {
  pugi::xml_node n = Node(fNode);
  if (!n) return;
  const std::string name(aName);
  pugi::xml_attribute a = n.attribute(name.c_str());
  // An existing attribute keeps its position; a new one goes last.
  if (!a) a = n.append_attribute(name.c_str());
  a.set_value(std::string(aValue).c_str());
}

bool TXmlNode::RemoveAttribute(std::string_view aName) {
  return Node(fNode).remove_attribute(std::string(aName).c_str());
}

std::vector<std::string> TXmlNode::AttributeNames() const {
  std::vector<std::string> names;
  for (pugi::xml_attribute a = Node(fNode).first_attribute(); a; a = a.next_attribute()) names.emplace_back(a.name());
  return names;
}

std::vector<TXmlNode> TXmlNode::ChildNodes() const {
  std::vector<TXmlNode> nodes;
  for (pugi::xml_node c = Node(fNode).first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) nodes.push_back(TXmlNode(c.internal_object()));
  return nodes;
}

// Outside raw mode the parser drops comments, so a loaded element that holds only a comment has no
// child nodes.
bool TXmlNode::HasChildNodes() const { return fNode != nullptr && Node(fNode).first_child(); }

// For <a><b>y</b>z</a> the result is "y", for <a>x<b/></a> it is "x".
std::string TXmlNode::FirstChildValue() const {
  if (fNode == nullptr) return {};
  const pugi::xml_node c = Node(fNode).first_child();
  if (!c) return {};
  if (c.type() == pugi::node_element) return TXmlNode(c.internal_object()).Text();
  return c.value();
}

TXmlNode TXmlNode::ChildNode(std::string_view aName) const {
  const pugi::xml_node c = Node(fNode).child(std::string(aName).c_str());
  return c ? TXmlNode(c.internal_object()) : TXmlNode();
}

TXmlNode TXmlNode::AddChild(std::string_view aName) {
  const pugi::xml_node c = Node(fNode).append_child(std::string(aName).c_str());
  return c ? TXmlNode(c.internal_object()) : TXmlNode();
}

// Gives false when aChild is not a direct child of this node. After a removal, handles to the
// child or anything below it are invalid.
bool TXmlNode::RemoveChild(const TXmlNode& aChild) {
  if (!aChild.fNode) return false;
  return Node(fNode).remove_child(Node(aChild.fNode));
}

// The root's parent in pugixml is the document itself, which is no element, so the root gets a
// null node.
TXmlNode TXmlNode::ParentNode() const {
  const pugi::xml_node p = Node(fNode).parent();
  return (p && p.type() == pugi::node_element) ? TXmlNode(p.internal_object()) : TXmlNode();
}

// ---- the document

class TXmlDocument final : public IXmlDocument {
 public:
  TXmlDocument() { SetVersion("1.0"); }

  std::string Version() const override { return Declaration().attribute("version").value(); }
  void SetVersion(std::string_view aVersion) override { SetDeclarationAttribute("version", aVersion); }
  std::string Encoding() const override { return Declaration().attribute("encoding").value(); }
  void SetEncoding(std::string_view aEncoding) override { SetDeclarationAttribute("encoding", aEncoding); }

  TXmlNode DocumentElement() const override {
    const pugi::xml_node e = fDoc.document_element();
    return e ? TXmlNode(e.internal_object()) : TXmlNode();
  }

  TXmlNode CreateDocumentElement(std::string_view aName) override {
    // Only the root element goes, with all handles into it; the declaration stays.
    if (pugi::xml_node old = fDoc.document_element()) fDoc.remove_child(old);
    return TXmlNode(fDoc.append_child(std::string(aName).c_str()).internal_object());
  }

  void SetDecodeEntities(bool aValue) override { fDecodeEntities = aValue; }
  void SetRawMode(bool aValue) override { fRawMode = aValue; }

  void LoadFromText(std::string_view aText, bool aPreserveWhiteSpace) override {
    unsigned flags = pugi::parse_default | pugi::parse_declaration;
    if (!fDecodeEntities) flags &= ~static_cast<unsigned>(pugi::parse_escapes);
    if (aPreserveWhiteSpace) flags |= pugi::parse_ws_pcdata;
    // Raw mode overrides both choices above. Without parse_eol, CR LF survives, and without
    // parse_wconv_attribute, line breaks and tabs in attribute values do.
    if (fRawMode)
      flags = (pugi::parse_full | pugi::parse_ws_pcdata) &
              ~static_cast<unsigned>(pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute);
    const pugi::xml_parse_result r = fDoc.load_buffer(aText.data(), aText.size(), flags, pugi::encoding_auto);
    if (!r) {
      // pugixml keeps what it parsed before the error, so the partial tree is dropped. Text
      // without a root element, empty text included, also ends here.
      fDoc.reset();
      throw EXmlParseError(std::string(r.description()) + " at offset " + std::to_string(r.offset));
    }
  }

  void LoadFromStream(TStream& aStream, bool aPreserveWhiteSpace) override {
    aStream.SetPosition(0);
    std::string bytes(static_cast<size_t>(std::max<int64_t>(aStream.Size(), 0)), '\0');
    if (!bytes.empty()) aStream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    LoadFromText(bytes, aPreserveWhiteSpace);
  }

  void LoadFromFile(const std::string& aFileName, bool aPreserveWhiteSpace) override {
    LoadFromText(LoadFileBytes(aFileName), aPreserveWhiteSpace);
  }

  std::string SaveToText(std::string_view aIndent) const override {
    std::ostringstream out;
    if (fRawMode) {
      // Changes the tree although the method is const. Saving again is harmless, since "&quot;"
      // contains no double quote to replace.
      QuoteRawAttributes(fDoc);
      // Entities were left undecoded at loading, so escaping here would turn "&amp;" into
      // "&amp;amp;".
      fDoc.save(out, "", pugi::format_raw | pugi::format_no_escapes | pugi::format_no_declaration,
                pugi::encoding_utf8);
      return out.str();
    }
    const std::string indent(aIndent);
    const unsigned flags = indent.empty() ? pugi::format_raw : pugi::format_indent;
    fDoc.save(out, indent.c_str(), flags, pugi::encoding_utf8);
    return out.str();
  }

  void SaveToStream(TStream& aStream, std::string_view aIndent) const override {
    aStream.WriteBuffer(SaveToText(aIndent));
  }

  void SaveToFile(const std::string& aFileName, std::string_view aIndent) const override {
    const std::string text = SaveToText(aIndent);
    SaveToFileAtomically(aFileName, text.data(), text.size());
  }

 private:
  pugi::xml_node Declaration() const {
    const pugi::xml_node first = fDoc.first_child();
    return (first && first.type() == pugi::node_declaration) ? first : pugi::xml_node();
  }

  void SetDeclarationAttribute(const char* aName, std::string_view aValue) {
    pugi::xml_node decl = Declaration();
    // Declaration() looks only at the first node, so a new one must go in front.
    if (!decl) decl = fDoc.prepend_child(pugi::node_declaration);
    pugi::xml_attribute a = decl.attribute(aName);
    if (!a) a = decl.append_attribute(aName);
    a.set_value(std::string(aValue).c_str());
  }

  // Attribute values are written unescaped between double quotes: a double
  // quote inside one (read from a value quoted with ') would end it early.
  static void QuoteRawAttributes(const pugi::xml_node& aRoot) {
    // Walked without recursion: documents may nest deeply.
    pugi::xml_node n = aRoot.first_child();
    while (n) {
      for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const std::string value = a.value();
        if (value.find('"') == std::string::npos) continue;
        std::string quoted;
        for (const char c : value) quoted += c == '"' ? std::string("&quot;") : std::string(1, c);
        a.set_value(quoted.c_str());
      }
      // Children come first, then the next sibling, climbing until an ancestor has one. Getting
      // back to aRoot ends the walk.
      if (n.first_child()) {
        n = n.first_child();
        continue;
      }
      while (n && n != aRoot && !n.next_sibling()) n = n.parent();
      if (!n || n == aRoot) break;
      n = n.next_sibling();
    }
  }

  pugi::xml_document fDoc;
  bool fDecodeEntities = true;
  // Read by both loading and saving, so it must not change between the two.
  bool fRawMode = false;
};

std::unique_ptr<IXmlDocument> CreateXmlDocument() {
  // pugixml's blocks (its nodes, and the text it keeps) count to the
  // operation that reads or writes the document, as operator new's do: the
  // functions are set for the process before the first document is made,
  // and every block pugixml frees is one they made.
  [[maybe_unused]] static const bool counted = [] {
    // The static's initializer runs once, even when several threads create their first documents
    // together.
    pugi::set_memory_management_functions(CountedMalloc, CountedFree);
    return true;
  }();
  return std::make_unique<TXmlDocument>();
}

}  // namespace quillane
