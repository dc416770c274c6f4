/*
 * Checks a list of titled sample texts together with its selection and its current text and title.
 * Most tests start from the default list, write it to bytes or build such bytes by hand, and read
 * them into another list. The byte layout is version, a zero, the sample count, a title and text
 * for each sample, then the selected index, the current text and its title. Reading has to cope
 * with foreign versions, truncated data, bad indices and overlong texts.
 */
#include "app/controls/text_samples.h"

#include <gtest/gtest.h>

#include "runtime/streams/binary_serializer.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TSampleList Defaults() {
  TSampleList list(TAppTarget::atQuillane);
  list.RestoreDefaults();
  return list;
}

TEST(TextSamples, DefaultsSerialiseToTheDocumentedTokensAndReadBackEqual) {
  const TSampleList list = Defaults();
  const std::vector<uint8_t> bytes = list.Serialize2();
  // An integer takes 6 bytes, a string 6 plus 2 per UTF-16 unit. Three integers (18), the four
  // samples (1840), the index (6), the current text (6 + 234) and its title (6 + 14) make 2124.
  EXPECT_EQ(bytes.size(), 2124u);
  EXPECT_EQ(list.Serialize(), std::string(bytes.begin(), bytes.end()));
  TBinaryDeSerializer reader(bytes);
  EXPECT_EQ(reader.ReadInteger(), 2);
  EXPECT_EQ(reader.ReadInteger(), 0);
  EXPECT_EQ(reader.ReadInteger(), 4);
  std::vector<std::u16string> texts;
  for (int i = 0; i < 8; ++i) texts.push_back(reader.ReadString());
  EXPECT_EQ(texts[0], u"Default");
  EXPECT_EQ(texts[6], u"Template Character Set");
  EXPECT_EQ(texts[7], u"<TemplateCharacterSet>");
  EXPECT_EQ(texts[5].size(), 261u);
  EXPECT_EQ(texts[3].size(), 446u);
  EXPECT_EQ(reader.ReadInteger(), 0);
  EXPECT_EQ(reader.ReadString(), texts[1]);
  EXPECT_EQ(reader.ReadString(), u"Default");
  // Nothing may follow the current title.
  EXPECT_EQ(reader.Position(), reader.Size());

  TSampleList back(TAppTarget::atQuillane);
  back.DeSerialize2(bytes);
  EXPECT_EQ(back.Serialize2(), bytes);
}

TEST(TextSamples, DefaultTextEndsWithTheBasicSymbolsAndCaret) {
  const std::u16string text = Defaults().TextSample(0).Text();
  EXPECT_EQ(text.size(), 117u);
  const std::u16string basicSymbols = u"!\"%&':;.,?+-~=\u00B1#$\u20AC\u00A3\u00A2[](){}<>\\*/\u2122@\u00A9\u00AE_|\u2022\u00A4\u00A7\u00B0\u00B6\u2020\u2021";
  EXPECT_EQ(basicSymbols.size(), 44u);
  // Skips the ten digits and the two units after them. The line breaks left in the remainder are
  // erased, so the comparison does not depend on where the lines are broken.
  std::u16string lastLines = text.substr(text.find(u"0123456789") + 12);
  std::erase(lastLines, u'\r');
  std::erase(lastLines, u'\n');
  EXPECT_EQ(lastLines, basicSymbols + u"^");
}

TEST(TextSamples, OtherVersionsAndDamagedDataNeverLeaveAHalfList) {
  TSampleList list(TAppTarget::atQuillane);
  TBinarySerializer version3;
  version3.WriteInteger(3);
  list.DeSerialize2(version3.GetBytes());
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.ItemIndex(), -1);

  std::vector<uint8_t> bytes = Defaults().Serialize2();
  // 18 header bytes, then the first two samples; cut inside the third.
  const size_t third = 18 + (6 + 14) + (6 + 234) + (6 + 22) + (6 + 892);
  // The third sample starts at byte 1204 and its title alone takes 26 bytes, so the cut falls
  // inside that title. Reading must then end with the four defaults, not with the two complete
  // samples.
  bytes.resize(third + 10);
  list.SetCurrentText(u"custom");
  list.DeSerialize2(bytes);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.ItemIndex(), 0);
  EXPECT_EQ(list.CurrentTitle(), u"Default");
}

TEST(TextSamples, StoredIndexOutsideTheListChoosesNothing) {
  // The list holds one sample, so 0 is the only valid index. An index on either side of the range
  // becomes -1, but the stored current text is still taken over.
  for (const int32_t stored : {7, -5}) {
    TBinarySerializer w;
    w.WriteInteger(2);
    w.WriteInteger(0);
    w.WriteInteger(1);
    w.WriteString(u"T");
    w.WriteString(u"text");
    w.WriteInteger(stored);
    w.WriteString(u"current");
    w.WriteString(u"title");
    TSampleList list(TAppTarget::atQuillane);
    list.DeSerialize2(w.GetBytes());
    EXPECT_EQ(list.ItemIndex(), -1) << stored;
    EXPECT_EQ(list.CurrentText(), u"current");
  }
}

TEST(TextSamples, TextsAreCutTo2048UnitsWithoutALoneSurrogate) {
  TTextSample sample;
  sample.SetText(std::u16string(3000, u'x'));
  EXPECT_EQ(sample.Text().size(), 2048u);
  TSampleList list = Defaults();
  list.TextSample(1).SetText(std::u16string(3000, u'y'));
  // Written by hand so that the overlong text reaches the reader without passing through SetText,
  // showing that reading cuts it as well.
  TBinarySerializer w;
  w.WriteInteger(2);
  w.WriteInteger(0);
  w.WriteInteger(1);
  w.WriteString(u"Long");
  w.WriteString(std::u16string(3000, u'z'));
  w.WriteInteger(0);
  w.WriteString(u"");
  w.WriteString(u"");
  TSampleList back(TAppTarget::atQuillane);
  back.DeSerialize2(w.GetBytes());
  EXPECT_EQ(back.TextSample(0).Text().size(), 2048u);

  // The emoji is a surrogate pair in units 2047 and 2048, so a plain cut at 2048 would keep only
  // its first half. The whole pair is dropped, leaving 2047 units.
  std::u16string pairAtTheCut(2047, u'a');
  pairAtTheCut += u"\U0001F600";
  sample.SetText(pairAtTheCut);
  EXPECT_EQ(sample.Text(), std::u16string(2047, u'a'));
}

TEST(TextSamples, ChoosingAndMoving) {
  TSampleList list = Defaults();
  list.SetItemIndex(2);
  EXPECT_EQ(list.CurrentTitle(), u"Snow White");
  // An index outside the list clears the selection but keeps the current title.
  list.SetItemIndex(7);
  EXPECT_EQ(list.ItemIndex(), -1);
  EXPECT_EQ(list.CurrentTitle(), u"Snow White");
  list.SetItemIndex(0);
  list.MoveEx(0, 2);
  // The selection follows the moved sample: Default goes from 0 to 2 and stays selected.
  EXPECT_EQ(list.ItemIndex(), 2);
  EXPECT_EQ(list.TextSample(2).Title(), u"Default");

  // The copy starts with a different target, yet Assign makes it serialise identically.
  TSampleList copy(TAppTarget::atWardrove);
  copy.Assign(list);
  EXPECT_EQ(copy.Serialize2(), list.Serialize2());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
