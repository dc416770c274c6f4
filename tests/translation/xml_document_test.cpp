/*
 * Checks the XML document wrapper by building trees, saving them to text or file and loading them
 * again. Normal mode indents the output and drops blank text unless told otherwise, while raw mode
 * has to give back nearly the same bytes it read. Nodes are reached from DocumentElement, and a
 * missing one is a null node instead of an error.
 */
#include "translation/xml_document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

TEST(XmlDocument, ANewDocumentIsEmptyWithVersionOne) {
  const auto doc = CreateXmlDocument();
  EXPECT_EQ(doc->Version(), "1.0");
  EXPECT_TRUE(doc->DocumentElement().IsNull());
  EXPECT_NE(CreateXmlDocument().get(), doc.get());
}

TEST(XmlDocument, BuildSaveAndLoadATree) {
  auto doc = CreateXmlDocument();
  doc->SetEncoding("utf-8");
  TXmlNode root = doc->CreateDocumentElement("data");
  TXmlNode item = root.AddChild("items").AddChild("item");
  item.SetAttribute("name", "Form.Caption & \"more\"");
  item.SetAttribute("width", "10");
  // The literal is split because a hex escape takes in as many hex digits as follow, and the e
  // would become part of it.
  item.AddChild("value").SetText("Gr\xC3\xBC\xC3\x9F" "e <b>");
  const std::string text = doc->SaveToText();
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<data>\n"
            "  <items>\n"
            "    <item name=\"Form.Caption &amp; &quot;more&quot;\" width=\"10\">\n"
            "      <value>Gr\xC3\xBC\xC3\x9F" "e &lt;b&gt;</value>\n"
            "    </item>\n"
            "  </items>\n"
            "</data>\n");

  auto back = CreateXmlDocument();
  back->LoadFromText(text);
  EXPECT_EQ(back->Encoding(), "utf-8");
  TXmlNode loaded = back->DocumentElement().ChildNode("items").ChildNode("item");
  EXPECT_EQ(loaded.Attribute("name"), "Form.Caption & \"more\"");
  EXPECT_EQ(loaded.ChildNode("value").Text(), "Gr\xC3\xBC\xC3\x9F" "e <b>");
  EXPECT_FALSE(loaded.HasAttribute("height"));
  // A missing attribute also reads as an empty string, so only HasAttribute can tell it from an
  // empty one.
  EXPECT_EQ(loaded.Attribute("height"), "");
  EXPECT_TRUE(loaded.RemoveAttribute("width"));
  EXPECT_EQ(loaded.AttributeNames(), (std::vector<std::string>{"name"}));
  EXPECT_EQ(loaded.ParentNode().NodeName(), "items");
  EXPECT_TRUE(loaded.ChildNode("absent").IsNull());
  EXPECT_TRUE(back->DocumentElement().RemoveChild(back->DocumentElement().ChildNode("items")));
  EXPECT_TRUE(back->DocumentElement().ChildNodes().empty());
}

TEST(XmlDocument, WhiteSpaceIsKeptOnlyWhenAskedAndUtf16InputIsRead) {
  auto doc = CreateXmlDocument();
  doc->LoadFromText("<a><b>  </b> <c/></a>");
  EXPECT_EQ(doc->DocumentElement().ChildNode("b").Text(), "");
  doc->LoadFromText("<a><b>  </b> <c/></a>", true);
  EXPECT_EQ(doc->DocumentElement().ChildNode("b").Text(), "  ");
  // Even when white space is kept, the blank between the two elements is not listed as a child
  // node.
  EXPECT_EQ(doc->DocumentElement().ChildNodes().size(), 2u);

  TMemoryStream s;
  // The length is given because the literal holds zero bytes, at the first of which it would
  // otherwise end. The byte order mark takes 2 bytes and the four characters of <r/> take 2 each,
  // giving 10.
  s.WriteBuffer(std::string("\xFF\xFE<\0r\0/\0>\0", 10));
  doc->LoadFromStream(s);
  EXPECT_EQ(doc->DocumentElement().NodeName(), "r");
}

TEST(XmlDocument, RawModeWritesTheDocumentBackAsRead) {
  // A DOCTYPE whose entity stands in an attribute, a comment, a processing
  // instruction, escapes, CR LF line ends and white space all stay.
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<!DOCTYPE svg [ <!ENTITY ns_svg \"http://www.w3.org/2000/svg\"> ]>\r\n"
      "<svg xmlns=\"&ns_svg;\">\r\n  <!-- a comment -->\n  <?pi data?>\n  <text x='1'>a &lt; b &amp; &#65;</text>\n</svg>";
  auto doc = CreateXmlDocument();
  // Raw mode is set before loading, since it has to affect how the text is read as well as how it
  // is written.
  doc->SetRawMode(true);
  doc->LoadFromText(text);
  // Only the line ends between the top-level nodes go, and ' becomes ".
  std::string expected = text;
  // Keeping the first two characters of each match removes just its CR LF. The processing
  // instruction is not hit, because a bare LF follows it.
  for (const std::string& cut : {std::string("?>\r\n"), std::string("]>\r\n")})
    expected.replace(expected.find(cut), cut.size(), cut.substr(0, 2));
  expected.replace(expected.find("x='1'"), 5, "x=\"1\"");
  EXPECT_EQ(doc->SaveToText(), expected);

  // A value quoted with ' that holds a " is written well-formed.
  doc->LoadFromText("<svg><text style='font-family:\"A\"'/></svg>");
  const std::string saved = doc->SaveToText();
  EXPECT_EQ(saved, "<svg><text style=\"font-family:&quot;A&quot;\"/></svg>");
  // A second document in normal mode reads the result, to show that the escaped quotes still stand
  // for the same value.
  auto plain = CreateXmlDocument();
  plain->LoadFromText(saved);
  EXPECT_EQ(plain->DocumentElement().ChildNode("text").Attribute("style"), "font-family:\"A\"");
}

TEST(XmlDocument, MalformedXmlRaisesAndFilesAreWrittenWhole) {
  auto doc = CreateXmlDocument();
  EXPECT_THROW(doc->LoadFromText("<a><b></a>"), EXmlParseError);
  // A failed load leaves no partial tree behind, so the same document can be built up afresh
  // below.
  EXPECT_TRUE(doc->DocumentElement().IsNull());

  // mkdtemp replaces the X characters in place, so it needs a writable string.
  std::string pattern = (fs::temp_directory_path() / "quillane_xml_XXXXXX").string();
  const std::string dir = mkdtemp(pattern.data());
  const std::string name = dir + "/master.xml";
  doc->CreateDocumentElement("data").SetAttribute("v", "1");
  doc->SaveToFile(name, "");
  auto back = CreateXmlDocument();
  back->LoadFromFile(name);
  EXPECT_EQ(back->DocumentElement().Attribute("v"), "1");
  // An empty indent puts everything on one line, and without SetEncoding the declaration names no
  // encoding.
  EXPECT_EQ(back->SaveToText(""), "<?xml version=\"1.0\"?><data v=\"1\"/>");
  fs::remove_all(dir);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
