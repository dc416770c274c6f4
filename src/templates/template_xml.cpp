// The template document: one template as XML, the unit the template editor
// imports and exports and the record the collection file stores.
//
// The writer builds its lines itself (byte-order mark, CR LF, fixed
// indentation) so that the bytes do not depend on a DOM writer. The reader
// keeps entity references as written and decodes each text node in one pass,
// so that an undeclared "&foo;" reads as its name and "&amp;quot;" stays
// "&quot;".
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "font/primitives/text_helpers.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"
#include "rtl/work_meter.h"
#include "templates/font_template.h"
#include "translation/xml_document.h"

namespace quillane {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
constexpr const char* kTemplateElement = "Template";
// The document version the writer produces.
constexpr int32_t kTemplateDocumentVersion = 2;
// The code points of Unicode: what one template's characters hold at most,
// each once.
constexpr int64_t kCodePoints = 0x110000;

const char* BoolText(bool aValue) { return aValue ? "TRUE" : "FALSE"; }

// The character of a numeric reference ("#65", "#x41"); false when the
// reference names no character.
bool NumericReference(std::string_view aName, uint32_t& aCodePoint) {
  if (aName.size() < 2 || aName[0] != '#') return false;
  const bool hex = aName[1] == 'x' || aName[1] == 'X';
  const std::string_view digits = aName.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return false;
  uint32_t value = 0;
  for (const char c : digits) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else
      return false;
    value = value * (hex ? 16 : 10) + digit;
  }
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  aCodePoint = value;
  return true;
}

// One pass over a text node read without entity decoding: the five
// predefined entities and numeric references give their character, any
// other "&name;" gives the name; an "&" that starts no reference stays.
std::string DecodeEntities(std::string_view aText) {
  std::string result;
  size_t i = 0;
  while (i < aText.size()) {
    const char c = aText[i];
    if (c != '&') {
      result += c;
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < aText.size() && aText[end] != ';' && aText[end] != '&' && static_cast<unsigned char>(aText[end]) > ' ' &&
           aText[end] != '<')
      ++end;
    if (end >= aText.size() || aText[end] != ';' || end == i + 1) {
      result += c;
      ++i;
      continue;
    }
    const std::string_view name = aText.substr(i + 1, end - i - 1);
    uint32_t codePoint = 0;
    if (name == "lt")
      result += '<';
    else if (name == "gt")
      result += '>';
    else if (name == "amp")
      result += '&';
    else if (name == "apos")
      result += '\'';
    else if (name == "quot")
      result += '"';
    else if (NumericReference(name, codePoint))
      AppendUtf8(result, codePoint);
    else
      result += name;
    i = end + 1;
  }
  return result;
}

// The field's text: its text nodes decoded, CDATA as it is, line feeds as
// CR LF.
std::string FieldText(const TXmlNode& aNode) {
  std::string text;
  for (const TXmlNode::TTextPart& part : aNode.TextParts()) text += part.CData ? part.Text : DecodeEntities(part.Text);
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

bool BoolValue(const std::string& aText) { return SameText(aText, "TRUE"); }

uint32_t LowBits(const std::string& aText) { return static_cast<uint32_t>(static_cast<uint64_t>(StrToInt64(aText))); }

// A few bytes of text name up to a million characters by design ("$0-
// $10FFFF" is every one): the template keeps the runs and makes their
// characters when it is used, so a document (or a templates file of many)
// costs what its text does. Beyond one a code point in all the document's
// characters fields, what they name pays from the document's own budget, an
// index entry each: every character named again and again is no legal
// template's.
void NameCharacters(TFontTemplate& aTemplate, const std::string& aText, int64_t& aNamedCharacters) {
  aTemplate.NameCharactersEx(aText);
  const int64_t before = aNamedCharacters;
  aNamedCharacters += aTemplate.CharacterCount();
  const int64_t beyond = aNamedCharacters - std::max(before, kCodePoints);
  if (beyond > 0) TWorkMeter::Charge(wkIndexEntry, beyond, TWorkStep::CharacterRanges);
}

// Stores one field element; false for a name the document does not know.
// aNamedCharacters: what the document's characters fields named so far.
bool ReadField(TFontTemplate& aTemplate, const std::string& aName, const std::string& aText,
               int64_t& aNamedCharacters) {
  const auto is = [&aName](std::string_view aField) { return SameText(aName, aField); };
  TFontTemplate& t = aTemplate;
  if (is("Version"))
    t.Version = StrToInt(aText);
  else if (is("Name"))
    t.SetName(aText);
  else if (is("Columns"))
    t.TableColumns = StrToInt(aText);
  else if (is("Rows"))
    t.TableRows = StrToInt(aText);
  else if (is("Characters"))
    NameCharacters(t, aText, aNamedCharacters);
  else if (is("SignatureCodepoint"))
    t.SignatureCodepoint = StrToInt(aText);
  else if (is("SignatureOnFirstPage"))
    t.SignatureOnFirstPage = BoolValue(aText);
  else if (is("SignatureColSpan"))
    t.SetSignatureColSpan(StrToInt(aText));
  else if (is("IsSymbol"))
    t.IsSymbol = BoolValue(aText);
  else if (is("AutoCalcUnicodeRanges"))
    t.AutoCalcUnicodeRanges = BoolValue(aText);
  else if (is("UnicodeRange1"))
    t.ulUnicodeRange1 = LowBits(aText);
  else if (is("UnicodeRange2"))
    t.ulUnicodeRange2 = LowBits(aText);
  else if (is("UnicodeRange3"))
    t.ulUnicodeRange3 = LowBits(aText);
  else if (is("UnicodeRange4"))
    t.ulUnicodeRange4 = LowBits(aText);
  else if (is("AutoCalcCodePageRanges"))
    t.AutoCalcCodePageRanges = BoolValue(aText);
  else if (is("CodePageRange1"))
    t.ulCodePageRange1 = LowBits(aText);
  else if (is("CodePageRange2"))
    t.ulCodePageRange2 = LowBits(aText);
  else if (is("PageRatioTopHeader"))
    t.PageRatioTopHeader = StrToInt(aText);
  else if (is("PageRatioHeaderBottom"))
    t.PageRatioHeaderBottom = StrToInt(aText);
  else if (is("CellCaptionPosition"))
    t.CellCaptionPosition = StrToInt(aText);
  else if (is("CellRatioCaption"))
    t.CellRatioCaption = StrToFloat(aText);
  else if (is("CellRatioHeaderAscender"))
    t.CellRatioHeaderAscender = StrToInt(aText);
  else if (is("CellRatioAscenderxHeight"))
    t.CellRatioAscenderxHeight = StrToInt(aText);
  else if (is("CellRatioxHeightBaseline"))
    t.CellRatioxHeightBaseline = StrToInt(aText);
  else if (is("CellRatioBaselineDescender"))
    t.CellRatioBaselineDescender = StrToInt(aText);
  else if (is("CellRatioDescenderBottom"))
    t.CellRatioDescenderBottom = StrToInt(aText);
  else if (is("CellRatioTopHeader"))
    t.CellRatioTopHeader_Old = StrToInt(aText);
  else if (is("PageHeader") || is("CellHeader")) {
    // Older documents carry them; nothing reads them any more.
  } else
    return false;
  return true;
}

// A version-1 document gave the caption band as a share of the cell ratios.
void ConvertVersion1(TFontTemplate& aTemplate) {
  const int64_t old = aTemplate.CellRatioTopHeader_Old;
  const int64_t total = int64_t{aTemplate.CellRatioTotal()} + old;
  if (total == 0) {
    if (old == 0) throw EInvalidOp("Invalid floating point operation");
    throw EZeroDivide("Floating point division by zero");
  }
  aTemplate.CellRatioCaption = static_cast<double>(old) / static_cast<double>(total) * 100.0;
}

}  // namespace

void TFontTemplate::SaveToStream(TStream& aStream) {
  std::string text(kUtf8Bom);
  const auto line = [&text](const std::string& aLine) {
    text += aLine;
    text += kLineEnd;
  };
  line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  line("<DATA>");
  line(Format("  <%s>", {kTemplateElement}));
  line(Format("      <Version>%d</Version>", {kTemplateDocumentVersion}));
  line(Format("      <Name>%s</Name>", {EscapeXmlText(FName)}));
  line(Format("      <Columns>%d</Columns>", {TableColumns}));
  line(Format("      <Rows>%d</Rows>", {TableRows}));
  line(Format("      <Characters>%s</Characters>", {CharactersText()}));
  if (Signature()) {
    const char* format = SignatureCodepoint <= 255 ? "      <SignatureCodepoint>$%.2x</SignatureCodepoint>"
                                                   : "      <SignatureCodepoint>$%.4x</SignatureCodepoint>";
    line(Format(format, {SignatureCodepoint}));
    line(Format("      <SignatureOnFirstPage>%s</SignatureOnFirstPage>", {BoolText(SignatureOnFirstPage)}));
    line(Format("      <SignatureColSpan>%d</SignatureColSpan>", {SignatureColSpan()}));
  }
  if (IsSymbol) line(Format("      <IsSymbol>%s</IsSymbol>", {BoolText(true)}));
  if (!AutoCalcUnicodeRanges) {
    line(Format("      <AutoCalcUnicodeRanges>%s</AutoCalcUnicodeRanges>", {BoolText(false)}));
    line(Format("      <UnicodeRange1>$%.8x</UnicodeRange1>", {ulUnicodeRange1}));
    line(Format("      <UnicodeRange2>$%.8x</UnicodeRange2>", {ulUnicodeRange2}));
    line(Format("      <UnicodeRange3>$%.8x</UnicodeRange3>", {ulUnicodeRange3}));
    line(Format("      <UnicodeRange4>$%.8x</UnicodeRange4>", {ulUnicodeRange4}));
  }
  if (!AutoCalcCodePageRanges) {
    line(Format("      <AutoCalcCodePageRanges>%s</AutoCalcCodePageRanges>", {BoolText(false)}));
    line(Format("      <CodePageRange1>$%.8x</CodePageRange1>", {ulCodePageRange1}));
    line(Format("      <CodePageRange2>$%.8x</CodePageRange2>", {ulCodePageRange2}));
  }
  line(Format("      <PageRatioTopHeader>%d</PageRatioTopHeader>", {PageRatioTopHeader}));
  line(Format("      <PageRatioHeaderBottom>%d</PageRatioHeaderBottom>", {PageRatioHeaderBottom}));
  line(Format("      <CellCaptionPosition>%d</CellCaptionPosition>", {CellCaptionPosition}));
  line(Format("      <CellRatioCaption>%.5f</CellRatioCaption>", {CellRatioCaption}));
  line(Format("      <CellRatioHeaderAscender>%d</CellRatioHeaderAscender>", {CellRatioHeaderAscender}));
  line(Format("      <CellRatioAscenderxHeight>%d</CellRatioAscenderxHeight>", {CellRatioAscenderxHeight}));
  line(Format("      <CellRatioxHeightBaseline>%d</CellRatioxHeightBaseline>", {CellRatioxHeightBaseline}));
  line(Format("      <CellRatioBaselineDescender>%d</CellRatioBaselineDescender>", {CellRatioBaselineDescender}));
  line(Format("      <CellRatioDescenderBottom>%d</CellRatioDescenderBottom>", {CellRatioDescenderBottom}));
  line(Format("  </%s>", {kTemplateElement}));
  line("</DATA>");
  aStream.WriteBuffer(text);
  Version = kTemplateDocumentVersion;
}

void TFontTemplate::LoadFromStream(TStream& aStream) {
  const int64_t left = aStream.Size() - aStream.Position();
  // Inside the templates file's load this charges that one.
  const TWorkMeter work("template document", std::max<int64_t>(0, left));
  Clear();
  std::string bytes(static_cast<size_t>(left > 0 ? left : 0), '\0');
  if (!bytes.empty()) aStream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));

  const std::unique_ptr<IXmlDocument> document = CreateXmlDocument();
  document->SetDecodeEntities(false);
  document->LoadFromText(bytes);
  const TXmlNode root = document->DocumentElement();
  int64_t namedCharacters = 0;
  if (root && SameText(root.NodeName(), "Data")) {
    for (const TXmlNode& templateNode : root.ChildNodes()) {
      if (!SameText(templateNode.NodeName(), kTemplateElement)) continue;
      for (const TXmlNode& field : templateNode.ChildNodes()) {
        const std::string name = field.NodeName();
        if (!ReadField(*this, name, FieldText(field), namedCharacters)) throw Exception(Format("Unknown attribute <%s>.", {name}));
      }
    }
  }
  if (Version == 1) ConvertVersion1(*this);
  TWorkMeter::Check(TWorkStep::TemplateDocumentRead);
}

void TFontTemplate::LoadFromFile(const std::string& aFileName) {
  TFileStream file(aFileName, fmOpenRead | fmShareDenyWrite);
  const int32_t columns = TableColumns;
  const int32_t rows = TableRows;
  // A grid the editor cannot make is not kept, whatever else failed.
  const auto keepGrid = [&] {
    if (GridFits()) return;
    TableColumns = columns;
    TableRows = rows;
  };
  try {
    LoadFromStream(file);
  } catch (...) {
    keepGrid();
    throw;
  }
  if (GridFits()) return;
  const std::string reason = GridOutsideText();
  keepGrid();
  throw Exception("The template \"" + Name() + "\" cannot be imported: " + reason + ".");
}

void TFontTemplate::SaveToFile(const std::string& aFileName) {
  TMemoryStream document;
  SaveToStream(document);
  SaveToFileAtomically(aFileName, document.Memory(), static_cast<size_t>(document.Size()));
}

void TFontTemplate::Assign(TFontTemplate& aSource) {
  TMemoryStream document;
  aSource.SaveToStream(document);
  document.SetPosition(0);
  LoadFromStream(document);
}

}  // namespace quillane
