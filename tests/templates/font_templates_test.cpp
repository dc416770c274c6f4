// The template document and the collection file templates.dat.
#include "templates/font_templates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "font/glyph/warning_collector.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "rtl/work_meter.h"
#include "font/glyph/warning_collector.h"
#include "runtime/services/system_utils.h"
#include "support/test_support.h"
#include "templates/built_in_templates.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

std::string DocumentOf(TFontTemplate& aTemplate) {
  TMemoryStream stream;
  aTemplate.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

void ReadDocument(TFontTemplate& aTemplate, const std::string& aDocument) {
  TMemoryStream stream;
  stream.WriteBuffer(aDocument);
  stream.SetPosition(0);
  aTemplate.LoadFromStream(stream);
}

// A document holding these field lines.
std::string Document(const std::string& aFields) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATA>\r\n  <Template>\r\n" + aFields +
         "  </Template>\r\n</DATA>\r\n";
}

std::string CollectionOf(TFontTemplates& aTemplates) {
  TMemoryStream stream;
  aTemplates.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

std::string FileBytes(const std::string& aFileName) { return fs::exists(aFileName) ? LoadFileBytes(aFileName) : ""; }

void WriteFile(const std::string& aFileName, const std::string& aBytes) {
  fs::create_directories(fs::path(aFileName).parent_path());
  std::ofstream(aFileName, std::ios::binary) << aBytes;
}

// A templates.dat of the given version holding the documents.
std::string CollectionFile(uint32_t aVersion, const std::vector<std::string>& aDocuments) {
  TMemoryStream stream;
  WriteUInt32BE(stream, aVersion);
  WriteInt32BE(stream, static_cast<int64_t>(aDocuments.size()));
  for (const std::string& document : aDocuments) {
    WriteInt32BE(stream, static_cast<int64_t>(document.size()));
    stream.WriteBuffer(document);
  }
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

TEST(TemplateDocument, CopyOfTheFirstBuiltInTemplate) {
  TFontTemplates templates;
  templates.AddBuiltInTemplates();
  EXPECT_EQ(CollectionOf(templates), std::string("\x00\x01\x00\x00\x00\x00\x00\x00", 8));

  auto copy = std::make_unique<TFontTemplate>();
  TFontTemplate& source = templates.GetItem(0);
  copy->Assign(source);
  EXPECT_FALSE(copy->ReadOnly);
  EXPECT_TRUE(source.ReadOnly);
  EXPECT_EQ(source.Version, 2);
  EXPECT_EQ(copy->Version, 2);
  EXPECT_EQ(copy->ulUnicodeRange1, 0u);  // the built-in ranges are not written
  EXPECT_EQ(copy->ulCodePageRange1, 1u);

  const std::string document = DocumentOf(*copy);
  EXPECT_EQ(document.size(), 1176u);
  EXPECT_EQ(document.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(document.find("\r\n      <Characters>$41-$5A, $3F, $21, $25-$26, "), std::string::npos);
  EXPECT_NE(document.find("\r\n      <SignatureCodepoint>$5E</SignatureCodepoint>\r\n"), std::string::npos);
  EXPECT_NE(document.find("\r\n      <CellRatioCaption>20.00000</CellRatioCaption>\r\n"), std::string::npos);
  EXPECT_EQ(document.find("Range"), std::string::npos);
  EXPECT_EQ(document.find("\n\n"), std::string::npos);
  EXPECT_EQ(document.find('\n'), document.find("\r\n") + 1);

  // The decimal separator of the user's locale plays no part.
  const TFormatSettings saved = UserFormatSettings();
  TFormatSettings comma = saved;
  comma.DecimalSeparator = ',';
  SetUserFormatSettings(comma);
  EXPECT_EQ(DocumentOf(*copy), document);
  SetUserFormatSettings(saved);

  templates.Add(std::move(copy));
  const std::string collection = CollectionOf(templates);
  EXPECT_EQ(collection.size(), 1188u);
  TMemoryStream stream;
  stream.WriteBuffer(collection);
  stream.SetPosition(0);
  TFontTemplates read;
  read.LoadFromStream(stream);
  ASSERT_EQ(read.Count(), 4);
  EXPECT_EQ(read.GetItem(3).Characters().Count(), 106);
  EXPECT_EQ(read.GetItem(3).Name(), "Basic Character Set");
  EXPECT_TRUE(read.GetItem(0).ReadOnly);
  EXPECT_FALSE(read.GetItem(3).ReadOnly);

  TFontTemplates assigned;
  assigned.Assign(templates);
  ASSERT_EQ(assigned.Count(), 4);
  EXPECT_FALSE(assigned.GetItem(3).ReadOnly);
}

TEST(TemplateDocument, SignatureElements) {
  const struct {
    int64_t Codepoint;
    const char* Written;
  } cases[] = {{94, "$5E"}, {0x263A, "$263A"}, {0x1F600, "$1F600"}};
  for (const auto& c : cases) {
    TFontTemplate t;
    t.Characters().AssignCharactersEx("65-70");
    t.SignatureCodepoint = c.Codepoint;
    t.SignatureOnFirstPage = false;
    t.SetSignatureColSpan(25);
    const std::string document = DocumentOf(t);
    EXPECT_NE(document.find(std::string("<SignatureCodepoint>") + c.Written + "</SignatureCodepoint>"),
              std::string::npos)
        << c.Written;
    EXPECT_NE(document.find("<SignatureColSpan>10</SignatureColSpan>"), std::string::npos);
    TFontTemplate read;
    ReadDocument(read, document);
    EXPECT_EQ(read.SignatureCodepoint, c.Codepoint);
    EXPECT_FALSE(read.SignatureOnFirstPage);
  }

  // A signature that is one of the characters is no signature.
  TFontTemplate t;
  t.Characters().AssignCharactersEx("65-70");
  t.SignatureCodepoint = 66;
  const std::string document = DocumentOf(t);
  EXPECT_EQ(document.find("Signature"), std::string::npos);
  TFontTemplate read;
  ReadDocument(read, document);
  EXPECT_EQ(read.SignatureCodepoint, 0);
}

TEST(TemplateDocument, NamesAndEntities) {
  TFontTemplate t;
  t.SetName("a\"b&c<d>e'f");
  const std::string document = DocumentOf(t);
  EXPECT_NE(document.find("<Name>a&quot;b&amp;c&lt;d&gt;e&apos;f</Name>"), std::string::npos);
  TFontTemplate read;
  ReadDocument(read, document);
  EXPECT_EQ(read.Name(), "a\"b&c<d>e'f");

  // Entities are decoded once: an undeclared one gives its name, a decoded
  // "&amp;" is not decoded again, character references and CDATA are kept.
  ReadDocument(read, Document("      <Name>x&foo;y</Name>\r\n"));
  EXPECT_EQ(read.Name(), "xfooy");
  ReadDocument(read, Document("      <Name>&amp;quot;&#65;&#x42;<![CDATA[&lt;]]></Name>\r\n"));
  EXPECT_EQ(read.Name(), "&quot;AB&lt;");

  // Element names are matched without case; an unknown one fails the read.
  ReadDocument(read, Document("      <columns>7</columns>\r\n      <ROWS>$10</ROWS>\r\n"));
  EXPECT_EQ(read.TableColumns, 7);
  EXPECT_EQ(read.TableRows, 16);
  try {
    ReadDocument(read, Document("      <Version>2</Version>\r\n      <Foo>1</Foo>\r\n"));
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unknown attribute <Foo>.");
  }
  EXPECT_THROW(ReadDocument(read, Document("      <Columns>x</Columns>\r\n")), EConvertError);
  EXPECT_THROW(ReadDocument(read, "<DATA><Template>"), Exception);
}

TEST(TemplateDocument, VersionOneCaptionRatio) {
  TFontTemplate t;
  ReadDocument(t, Document("      <CellRatioTopHeader>20</CellRatioTopHeader>\r\n"));
  EXPECT_DOUBLE_EQ(t.CellRatioCaption, 20.0);  // 20 / (80 + 20) * 100
  EXPECT_EQ(t.Version, 1);

  TFontTemplate fresh;
  ReadDocument(fresh, Document("      <CellRatioCaption>35</CellRatioCaption>\r\n"));
  EXPECT_EQ(fresh.CellRatioCaption, 0.0);

  ReadDocument(fresh, Document("      <Version>2</Version>\r\n      <CellRatioCaption>35.5</CellRatioCaption>\r\n"));
  EXPECT_EQ(fresh.CellRatioCaption, 35.5);

  // A ratio sum of 0 is a division error, never an infinite caption band.
  TFontTemplate zero;
  EXPECT_THROW(ReadDocument(zero, Document("      <CellRatioTopHeader>-1</CellRatioTopHeader>\r\n"
                                           "      <CellRatioHeaderAscender>1</CellRatioHeaderAscender>\r\n"
                                           "      <CellRatioAscenderxHeight>0</CellRatioAscenderxHeight>\r\n"
                                           "      <CellRatioxHeightBaseline>0</CellRatioxHeightBaseline>\r\n"
                                           "      <CellRatioBaselineDescender>0</CellRatioBaselineDescender>\r\n"
                                           "      <CellRatioDescenderBottom>0</CellRatioDescenderBottom>\r\n")),
               EMathError);
  EXPECT_EQ(zero.CellRatioCaption, 20.0);
}

// The document the editor imports: a grid it cannot make is refused
// before any page walks its cells, and character ranges that make far more
// than the document's size spend its budget (the memory of the characters
// made runs out first); either way the template
// keeps the grid it had. The meter sees every character a range makes.
TEST(TemplateDocument, ImportRefusesWhatItsSizeCannotMake) {
  const fs::path dir = fs::path(::testing::TempDir()) / "template_import";
  fs::create_directories(dir);
  const auto grid = [](int32_t aColumns, int32_t aRows) {
    return Document(Format("      <Name>Grid</Name>\r\n      <Columns>%d</Columns>\r\n      <Rows>%d</Rows>\r\n"
                           "      <Characters>65-90</Characters>\r\n",
                           {aColumns, aRows}));
  };
  std::string ranges;
  for (int32_t i = 0; i < 8; ++i) ranges += "0-1114111, ";
  ranges += "65";
  const struct {
    const char* Name;
    std::string Document;
    std::string Error;  // empty: imported
  } cases[] = {
      {"46,341 x 46,341", grid(46341, 46341),
       "The template \"Grid\" cannot be imported: its grid of 46341 x 46341 cells lies outside 2 to 25 columns and "
       "rows."},
      {"1,600 x 1,600", grid(1600, 1600),
       "The template \"Grid\" cannot be imported: its grid of 1600 x 1600 cells lies outside 2 to 25 columns and "
       "rows."},
      {"1 x 5", grid(1, 5),
       "The template \"Grid\" cannot be imported: its grid of 1 x 5 cells lies outside 2 to 25 columns and rows."},
      {"ranges", Document("      <Characters>" + ranges + "</Characters>\r\n"),
       "The template document needs more work than its size allows (character ranges)"},
      {"ranges after a hostile grid",
       Document("      <Columns>1600</Columns>\r\n      <Characters>" + ranges + "</Characters>\r\n"),
       "The template document needs more work than its size allows (character ranges)"},
      {"25 x 2", grid(25, 2), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = (dir / "import.xml").string();
    WriteFile(file, c.Document);
    TFontTemplate t;
    std::string error;
    try {
      t.LoadFromFile(file);
    } catch (const Exception& e) {
      error = e.Message();
    }
    // The ranges' characters spend the work or the memory first, as the
    // build's allocator weighs them: either refusal names the ranges.
    if (const size_t memory = error.find("more memory than"); memory != std::string::npos)
      error.replace(memory, std::string_view("more memory than").size(), "more work than");
    EXPECT_EQ(error, c.Error);
    if (error.empty()) {
      EXPECT_EQ(t.TableColumns, 25);
      EXPECT_EQ(t.Characters().Count(), 26);
    } else {
      EXPECT_EQ(t.TableColumns, 10);
      EXPECT_EQ(t.TableRows, 11);
    }
  }

  TFontTemplate t;
  const TWorkMeter meter(TWorkMeter::Unbounded());
  ReadDocument(t, Document("      <Characters>$20-$7E, $A0-$17F</Characters>\r\n"));
  // The read keeps the ranges; each character weighs an index entry as the
  // template's use makes it.
  EXPECT_EQ(meter.Count(wkIndexEntry), 0);
  EXPECT_EQ(t.Characters().Count(), 0x5F + 0xE0);
  EXPECT_EQ(meter.Count(wkIndexEntry), t.Characters().Count());
}

// A range of every character ("$0-$10FFFF", a document of 189 bytes) is a
// legal template's: the document keeps the range, loads within the bounds
// of its size, and the characters are made as the template is used. Ranges
// over them all again name each character again, past the domain of one
// selection, and pay from the document's budget.
TEST(TemplateDocument, ARangeOfEveryCharacterLoads) {
  const std::string document = Document(
      "      <Version>2</Version>\r\n      <Name>All of them</Name>\r\n      <Characters>$0-$10FFFF</Characters>\r\n");
  ASSERT_EQ(document.size(), 189u);
  TFontTemplate t;
  const TWorkMeter meter(TWorkMeter::Unbounded());
  ReadDocument(t, document);
  EXPECT_EQ(meter.Count(wkIndexEntry), 0);
  EXPECT_LE(4 * meter.Units(), TWorkMeter::BudgetFor(static_cast<int64_t>(document.size())));
  // Every code point but the surrogates, counted before and after they are made.
  EXPECT_EQ(t.CharacterCount(), 0x110000 - 0x800);
  EXPECT_EQ(t.Characters().Count(), 0x110000 - 0x800);
  EXPECT_EQ(t.Characters().Items().back(), 0x10FFFF);

  TFontTemplate twice;
  try {
    ReadDocument(twice, Document("      <Characters>$0-$10FFFF, $0-$10FFFF, $0-$10FFFF</Characters>\r\n"));
    ADD_FAILURE() << "not refused";
  } catch (const EWorkBudgetSpent& e) {
    EXPECT_STREQ(e.what(), "The template document needs more work than its size allows (character ranges)");
  }

  // A document that names every character again in field after field, or
  // in template after template, keeps the last list, and its characters are
  // paid for once: the others pay from its budget.
  const std::string every = "      <Characters>$0-$10FFFF</Characters>\r\n";
  std::string fields;
  for (int i = 0; i < 16; ++i) fields += every;
  std::string templates = Document(every);
  for (int i = 1; i < 16; ++i) templates.insert(templates.find("  <Template>"), "  <Template>\r\n" + every + "  </Template>\r\n");
  for (const std::string& again : {Document(fields), templates}) {
    TFontTemplate t;
    try {
      ReadDocument(t, again);
      ADD_FAILURE() << "not refused";
    } catch (const EWorkBudgetSpent& e) {
      EXPECT_STREQ(e.what(), "The template document needs more work than its size allows (character ranges)");
    }
  }
}

// A templates file of aRecords records, each the smallest document of a
// template of every character (69 bytes, 73 with its length); other
// characters of the same length give the same structure.
std::string EveryCharacterRecords(int32_t aRecords, const std::string& aCharacters = "$0-$10FFFF") {
  const std::string document = "<DATA><Template><Characters>" + aCharacters + "</Characters></Template></DATA>";
  return CollectionFile(0x00010000, std::vector<std::string>(static_cast<size_t>(aRecords), document));
}

TFontTemplates& ReadCollection(TFontTemplates& aTemplates, const std::string& aFile) {
  TMemoryStream stream;
  stream.WriteBuffer(aFile);
  stream.SetPosition(0);
  aTemplates.LoadFromStream(stream);
  return aTemplates;
}

// Every code point but the surrogates.
constexpr int64_t kEveryCharacter = 0x110000 - 0x800;

// 1,000 records of every character, a file of 73 KB, were once 1,000 lists
// of 1.1 million characters (4.4 GB, 6 s). The records keep their ranges:
// the file costs the work and memory of the same structure naming one
// character a record; each template is counted, titled and written without
// making its characters, and the one used makes its own.
TEST(TemplatesFileRead, RecordsOfEveryCharacterCostWhatTheirTextDoes) {
  const std::string file = EveryCharacterRecords(1000);
  ASSERT_EQ(file.size(), 8u + 1000u * 73u);
  // The fuzzing's replay keeps it, after the byte that picks the templates file.
  EXPECT_EQ(FileBytes(std::string(QUILLANE_SOURCE_DIR) +
                      "/fuzz/findings_fixed/templates/every-character-in-1000-records.dat"),
            "\x01" + file);

  const auto cost = [](const std::string& aFile) {
    TFontTemplates templates;
    const TWorkMeter meter(TWorkMeter::Unbounded());
    ReadCollection(templates, aFile);
    EXPECT_EQ(templates.Count(), kBuiltInTemplateCount + 1000);
    return std::pair{meter.Units(), meter.Memory()};
  };
  const auto [structureUnits, structureMemory] = cost(EveryCharacterRecords(1000, "$041-$0041"));
  const auto [units, memory] = cost(file);
  EXPECT_EQ(units, structureUnits);
  EXPECT_LE(memory, structureMemory + 64 * 1024);

  TFontTemplates templates;
  ReadCollection(templates, file);
  const TWorkMeter meter(TWorkMeter::Unbounded());
  for (int32_t i = kBuiltInTemplateCount; i < templates.Count(); ++i) {
    const TFontTemplate& t = templates.GetItem(i);
    ASSERT_EQ(t.CharacterCount(), kEveryCharacter);
    ASSERT_EQ(t.NumPages(), 10110);  // 110 cells a page
  }
  EXPECT_LT(meter.Memory(), 64 * 1024);
  // Written again (a megabyte of documents) without making a character.
  CollectionOf(templates);
  EXPECT_LT(meter.Memory(), 8 * 1024 * 1024);
  // The template used makes its characters, and no other does.
  const TFontTemplate& used = templates.GetItem(kBuiltInTemplateCount + 500);
  EXPECT_EQ(TemplateCellCodepoint(used, 2, 0, 0), 110);
  EXPECT_EQ(used.Characters().Count(), kEveryCharacter);
  EXPECT_GE(meter.Memory(), 4 * kEveryCharacter);
  EXPECT_LT(meter.Memory(), 4 * kEveryCharacter + 8 * 1024 * 1024);
}

// Two legal templates of every character read from the file work as they
// did when the read made their characters: the same characters, pages and
// signature, and the same bytes written before and after they are made.
TEST(TemplatesFileRead, TemplatesOfEveryCharacterWorkAsTheirLists) {
  TFontTemplates made;
  for (const char* characters : {"$0-$10FFFF", "$41-$5A, $5B-$7A, $0-$10FFFF, 65, $D000-$E100"}) {
    auto t = std::make_unique<TFontTemplate>();
    t->SetName("Every character");
    t->SignatureCodepoint = 0x263A;  // among the characters: no signature cells
    t->Characters().AssignCharactersEx(characters);
    made.Add(std::move(t));
  }
  const std::string file = CollectionOf(made);
  TFontTemplates read;
  ReadCollection(read, file);
  ASSERT_EQ(read.Count(), kBuiltInTemplateCount + 2);
  EXPECT_EQ(CollectionOf(read), file);
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TFontTemplate& t = read.GetItem(kBuiltInTemplateCount + i);
    const TFontTemplate& m = made.GetItem(i);
    EXPECT_FALSE(t.Signature());
    EXPECT_EQ(t.Title(), m.Title());
    EXPECT_EQ(TemplateCellCodepoint(t, 3, 4, 5), TemplateCellCodepoint(m, 3, 4, 5));
    EXPECT_EQ(t.Characters().Items(), m.Characters().Items());
    EXPECT_FALSE(t.Signature());
  }
  EXPECT_EQ(CollectionOf(read), file);
}

// ---- templates.dat

class TemplatesFile : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ec;
    const std::string fileName = TFontTemplates::TemplatesFileName();
    fs::remove(fileName, ec);
    for (const char* suffix : {".bak", ".bak2", ".bak3", ".bak4", ".bak5"}) fs::remove(fileName + suffix, ec);
    fs::remove(TFontTemplates::OldTemplatesFileName(), ec);
  }

  static std::string UserDocument(const std::string& aName) {
    TFontTemplate t;
    t.SetName(aName);
    t.Characters().AssignCharactersEx("65-67");
    return DocumentOf(t);
  }
};

// LoadFromFile, and the warnings it gave.
std::vector<std::string> LoadedWithWarnings(TFontTemplates& aTemplates) {
  TWarningList warnings;
  const TWarningScope scope(warnings);
  aTemplates.LoadFromFile();
  return warnings.Lines();
}

TEST_F(TemplatesFile, VersionsAndOlderLocation) {
  const std::string fileName = TFontTemplates::TemplatesFileName();
  WriteFile(fileName, CollectionFile(0x00010005, {UserDocument("Mine")}));
  TFontTemplates templates;
  templates.LoadFromFile();
  ASSERT_EQ(templates.Count(), 4);
  EXPECT_EQ(templates.GetItem(3).Name(), "Mine");

  fs::remove(fileName);
  WriteFile(TFontTemplates::OldTemplatesFileName(), CollectionFile(0x00010000, {UserDocument("Old")}));
  templates.LoadFromFile();
  ASSERT_EQ(templates.Count(), 4);
  EXPECT_EQ(templates.GetItem(3).Name(), "Old");
  EXPECT_FALSE(fs::exists(fileName));

  // Without any file the built-ins are written at once.
  fs::remove(TFontTemplates::OldTemplatesFileName());
  TFontTemplates fresh;
  fresh.LoadFromFile();
  EXPECT_EQ(fresh.Count(), kBuiltInTemplateCount);
  EXPECT_EQ(FileBytes(fileName).size(), 8u);

  const TFontTemplate* second = &fresh.GetItem(1);
  fresh.Remove(second);
  EXPECT_EQ(fresh.Count(), 2);
  EXPECT_EQ(fresh.GetItem(1).Name(), "Signatures");
}

TEST_F(TemplatesFile, DamagedFileIsKeptBesideTheBuiltIns) {
  const std::string fileName = TFontTemplates::TemplatesFileName();
  std::string unknownElement = UserDocument("Bad");
  unknownElement.insert(unknownElement.find("      <Rows>"), "      <Foo>1</Foo>\r\n");
  std::string pastTheEnd = CollectionFile(0x00010000, {UserDocument("Cut")});
  pastTheEnd.resize(pastTheEnd.size() - 10);
  std::string negative = CollectionFile(0x00010000, {UserDocument("A")});
  negative[8] = '\xFF';

  for (const std::string& damaged :
       {CollectionFile(0x00010000, {UserDocument("Good"), unknownElement}), pastTheEnd, negative}) {
    WriteFile(fileName, damaged);
    TFontTemplates templates;
    const std::vector<std::string> warnings = LoadedWithWarnings(templates);
    EXPECT_EQ(templates.Count(), kBuiltInTemplateCount);
    EXPECT_EQ(FileBytes(fileName).size(), 8u);
    EXPECT_EQ(FileBytes(fileName + ".bak"), damaged);
    // The person is told, and where the copy is.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("Your templates file " + fileName + " could not be read ("))
        << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with(
        "). The built-in templates are used instead; the damaged file was kept as " + fileName + ".bak."))
        << warnings[0];
    fs::remove(fileName + ".bak");
  }

  // A damaged file in the older location stays where it is: no copy to name.
  fs::remove(fileName);
  fs::remove(fileName + ".bak");
  WriteFile(TFontTemplates::OldTemplatesFileName(), pastTheEnd);
  {
    TFontTemplates templates;
    const std::vector<std::string> warnings = LoadedWithWarnings(templates);
    EXPECT_EQ(FileBytes(TFontTemplates::OldTemplatesFileName()), pastTheEnd);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("Your templates file " + TFontTemplates::OldTemplatesFileName()))
        << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with("). The built-in templates are used instead.")) << warnings[0];
  }

  // The file the built-ins were written to is good: no warning.
  TFontTemplates good;
  EXPECT_TRUE(LoadedWithWarnings(good).empty());

  // Reading the stream directly: the failing record is there, then the failure.
  TMemoryStream stream;
  stream.WriteBuffer(CollectionFile(0x00010000, {UserDocument("Good"), unknownElement}));
  stream.SetPosition(0);
  TFontTemplates templates;
  EXPECT_THROW(templates.LoadFromStream(stream), Exception);
  ASSERT_EQ(templates.Count(), 5);
  EXPECT_EQ(templates.GetItem(4).Name(), "Bad");

  TMemoryStream cut;
  cut.WriteBuffer(pastTheEnd);
  cut.SetPosition(0);
  EXPECT_THROW(templates.LoadFromStream(cut), EReadError);
  EXPECT_EQ(templates.Count(), kBuiltInTemplateCount);
}

// Whatever part of the file cannot be read, and a file a later release
// wrote, the person's templates are kept under a name of their own: a later
// failure never takes the copy of an earlier one, and the warning names the
// copy made this time. The same bytes met again keep their first copy.
TEST_F(TemplatesFile, EveryFileThatCannotBeReadKeepsItsOwnCopy) {
  const std::string fileName = TFontTemplates::TemplatesFileName();
  std::string pastTheEnd = CollectionFile(0x00010000, {UserDocument("Cut")});
  pastTheEnd.resize(pastTheEnd.size() - 10);
  std::string negativeCount = CollectionFile(0x00010000, {UserDocument("Negative")});
  negativeCount[4] = '\xFF';
  const std::string damagedEnding = "). The built-in templates are used instead; the damaged file was kept as ";
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Copy;
    std::string Reason;  // the start of the text in parentheses
    std::string Ending;
  } cases[] = {
      {"a later version", CollectionFile(0x00020000, {UserDocument("Later")}), ".bak",
       "its format version is 2.0, which this release does not read",
       "). The built-in templates are used instead; the file was kept as "},
      {"a header whose count is below 0", negativeCount, ".bak2", "", damagedEnding},
      {"a header cut short", std::string("\0\1\0", 3), ".bak3", "", damagedEnding},
      {"a body cut short", pastTheEnd, ".bak4", "", damagedEnding},
      {"the same body again", pastTheEnd, ".bak4", "", damagedEnding},
  };
  std::vector<std::pair<std::string, std::string>> copies;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(fileName, c.Bytes);
    TFontTemplates templates;
    const std::vector<std::string> warnings = LoadedWithWarnings(templates);
    EXPECT_EQ(templates.Count(), kBuiltInTemplateCount);
    EXPECT_EQ(FileBytes(fileName).size(), 8u);
    const std::string copy = fileName + c.Copy;
    copies.emplace_back(copy, c.Bytes);
    for (const auto& [name, bytes] : copies) EXPECT_EQ(FileBytes(name), bytes) << name;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("Your templates file " + fileName + " could not be read (" + c.Reason))
        << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with(c.Ending + copy + ".")) << warnings[0];
  }
  EXPECT_FALSE(fs::exists(fileName + ".bak5"));
}

// A grid the editor cannot make (2 to 25 columns and rows) would cost its
// square in every page drawn or cut: such a record is left out with a
// warning that names it, and the records around it are kept.
TEST_F(TemplatesFile, AGridOutsideTheEditorsRangeIsLeftOut) {
  const struct {
    int32_t Columns;
    int32_t Rows;
    bool Kept;
  } cases[] = {
      {1, 1, false},        {2, 2, true},         {25, 25, true},       {26, 26, false}, {1600, 1600, false},
      {46341, 46341, false}, {-5, -5, false},     {0, 11, false},       {10, 26, false}, {26, 10, false},
      {2, 25, true},
  };
  std::vector<std::string> documents{UserDocument("Before")};
  std::vector<std::string> kept{"Before"};
  std::vector<std::string> expectedWarnings;
  std::string leftOut;
  for (const auto& c : cases) {
    const std::string name = Format("Grid %d x %d", {c.Columns, c.Rows});
    TFontTemplate t;
    t.SetName(name);
    t.TableColumns = c.Columns;
    t.TableRows = c.Rows;
    t.Characters().AssignCharactersEx("65-90");
    documents.push_back(DocumentOf(t));
    if (c.Kept) {
      kept.push_back(name);
    } else {
      expectedWarnings.push_back(Format(
          "The template \"%s\" is left out: its grid of %d x %d cells lies outside 2 to 25 columns and rows",
          {name, c.Columns, c.Rows}));
      leftOut += (leftOut.empty() ? "\"" : ", \"") + name + "\"";
    }
  }
  documents.push_back(UserDocument("After"));
  kept.push_back("After");

  // At start-up: no failure, so the file is neither replaced nor copied aside.
  const std::string fileName = TFontTemplates::TemplatesFileName();
  const std::string file = CollectionFile(0x00010000, documents);
  WriteFile(fileName, file);
  std::vector<std::string> warnings;
  TWarningCollector::Clear();
  TWarningCollector::SetTestHook([&](const std::string& aMessage) { warnings.push_back(aMessage); });
  TFontTemplates templates;
  // The person is shown one line naming them.
  EXPECT_EQ(LoadedWithWarnings(templates),
            std::vector<std::string>{
                Format("%d templates are left out, as their grids lie outside 2 to 25 columns and rows: %s",
                       {static_cast<int32_t>(expectedWarnings.size()), leftOut})});
  TWarningCollector::SetTestHook(nullptr);

  EXPECT_EQ(warnings, expectedWarnings);
  std::vector<std::string> names;
  for (int32_t i = kBuiltInTemplateCount; i < templates.Count(); ++i) names.push_back(templates.GetItem(i).Name());
  EXPECT_EQ(names, kept);
  for (int32_t i = 0; i < templates.Count(); ++i) EXPECT_TRUE(templates.GetItem(i).GridFits()) << i;
  EXPECT_EQ(templates.GetItem(kBuiltInTemplateCount + 2).TableColumns, 25);
  EXPECT_EQ(FileBytes(fileName), file);
  EXPECT_FALSE(fs::exists(fileName + ".bak"));
}

// The document and the file as other XML tools read and write them.
TEST_F(TemplatesFile, OutsideTools) {
  const fs::path dir = fs::path(::testing::TempDir()) / "template_xml";
  fs::create_directories(dir);
  TFontTemplates templates;
  templates.AddBuiltInTemplates();
  TFontTemplate t;
  t.Assign(templates.GetItem(1));
  t.SetName("Tom & \"Jerry\"");
  const std::string xmlFile = (dir / "template.xml").string();
  t.SaveToFile(xmlFile);

  EXPECT_EQ(testing_support::RunCommand("xmllint --noout " + xmlFile + " 2>&1"), "");
  const std::string readBack = testing_support::RunCommand(
      "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; t = E.parse(sys.argv[1]).getroot().find('Template'); "
      "print(t.find('Name').text); print(t.find('Columns').text); print(t.find('Characters').text[:20])\" " +
      xmlFile);
  EXPECT_EQ(readBack, "Tom & \"Jerry\"\n10\n$41-$5A, $3F, $21, $\n");

  // Two documents made by Python (no byte-order mark, LF line ends), packed
  // with struct.
  const std::string datFile = (dir / "templates.dat").string();
  const std::string packed = testing_support::RunCommand(
      "/usr/bin/python3 - " + datFile + " <<'EOF'\n"
      "import struct, sys, xml.etree.ElementTree as E\n"
      "docs = []\n"
      "for name, chars in (('First', '$41-$43'), ('Second', '97, 98')):\n"
      "    data = E.Element('DATA'); t = E.SubElement(data, 'Template')\n"
      "    for tag, text in (('Version', '2'), ('Name', name), ('Columns', '5'), ('Characters', chars)):\n"
      "        E.SubElement(t, tag).text = text\n"
      "    docs.append(E.tostring(data, encoding='utf-8', xml_declaration=True))\n"
      "out = struct.pack('>Ii', 0x00010000, len(docs)) + b''.join(struct.pack('>i', len(d)) + d for d in docs)\n"
      "open(sys.argv[1], 'wb').write(out)\n"
      "EOF");
  EXPECT_EQ(packed, "");
  TFileStream file(datFile, fmOpenRead);
  TFontTemplates read;
  read.LoadFromStream(file);
  ASSERT_EQ(read.Count(), 5);
  EXPECT_EQ(read.GetItem(3).Name(), "First");
  EXPECT_EQ(read.GetItem(3).Characters().Count(), 3);
  EXPECT_EQ(read.GetItem(4).Name(), "Second");
  EXPECT_EQ(read.GetItem(4).TableColumns, 5);
  EXPECT_EQ(read.GetItem(4).Characters().Count(), 2);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
