/*
 * Keeps the list of preview samples together with the text on show, and turns both into bytes and
 * back. The current title and text are copies, not references into the list: SetItemIndex fills
 * them from a sample, and deleting or clearing samples leaves them alone. Serialize and Serialize2
 * give the same bytes in two containers, and both reading methods end in Read, which must take the
 * fields in exactly the order Serialize2 writes them. RestoreDefaults serves also as the way out
 * when reading fails.
 */
#include "app/controls/text_samples.h"

#include "runtime/streams/binary_serializer.h"

namespace quillane {

namespace {

struct TDefaultSample {
  const char16_t* Title;
  const char16_t* Text;
};

const TDefaultSample kQuillaneDefaults[] = {
    {u"Default",
     u"ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\nabcdefghijklmnopqrstuvwxyz\r\n0123456789\r\n"
     u"!\"%&':;.,?+-~=\u00B1#\r\n$\u20AC\u00A3\u00A2[](){}<>\\*/\r\n"
     u"\u2122@\u00A9\u00AE_|\u2022\u00A4\u00A7\u00B0\u00B6\u2020\u2021^"},
    {u"Lorem Ipsum",
     u"Lorem ipsum dolor sit amet, consectetur adipisicing elit, sed do eiusmod tempor incididunt ut labore et "
     u"dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex "
     u"ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu fugiat "
     u"nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt mollit "
     u"anim id est laborum."},
    {u"Snow White",
     u"Once upon a time there lived a lovely little princess named Snow White. Her skin was as white as snow, her "
     u"lips as red as blood, and her hair as black as ebony. Her jealous stepmother, the queen, asked her magic "
     u"mirror every day who was the fairest in the land."},
    {u"Template Character Set", u"<TemplateCharacterSet>"},
};

}  // namespace

void TTextSample::Assign(const TTextSample& aSource) {
  fTitle = aSource.fTitle;
  SetText(aSource.fText);
}

// A text of 3000 units whose units 2047 and 2048, counted from 0, form a surrogate pair is cut
// after unit 2047. That unit is then a high surrogate without its partner and is dropped, which
// leaves 2047 units.
void TTextSample::SetText(const std::u16string& aText) {
  fText = aText.substr(0, kMaxTextLength);
  if (fText.size() == kMaxTextLength && fText.back() >= 0xD800 && fText.back() <= 0xDBFF) fText.pop_back();
}

void TSampleList::Assign(const TSampleList& aSource) {
  Clear();
  fItemIndex = aSource.fItemIndex;
  fCurrentTitle = aSource.fCurrentTitle;
  fCurrentText = aSource.fCurrentText;
  for (const auto& item : aSource.fItems) Add().Assign(*item);
}

// Each sample is allocated on its own, so the returned reference stays valid when the vector grows
// or samples are moved; it ends when the sample is deleted or the list cleared.
TTextSample& TSampleList::Add() {
  fItems.push_back(std::make_unique<TTextSample>());
  return *fItems.back();
}

void TSampleList::Delete(int32_t aIndex) {
  if (aIndex < 0 || aIndex >= Count()) return;
  fItems.erase(fItems.begin() + aIndex);
}

void TSampleList::SetItemIndex(int32_t aIndex) {
  if (aIndex < 0 || aIndex >= Count()) {
    fItemIndex = -1;
    return;
  }
  fItemIndex = aIndex;
  fCurrentTitle = fItems[static_cast<size_t>(aIndex)]->Title();
  fCurrentText = fItems[static_cast<size_t>(aIndex)]->Text();
}

void TSampleList::MoveEx(int32_t aCurIndex, int32_t aNewIndex) {
  if (aCurIndex == aNewIndex) return;
  auto item = std::move(fItems.at(static_cast<size_t>(aCurIndex)));
  fItems.erase(fItems.begin() + aCurIndex);
  // The position counts in the list already shortened by the erase, so the sample ends at exactly
  // aNewIndex: moving 0 to 2 in A, B, C gives B, C, A. aNewIndex must lie between 0 and Count() -
  // 1.
  fItems.insert(fItems.begin() + aNewIndex, std::move(item));
  if (fItemIndex == aCurIndex) SetItemIndex(aNewIndex);
}

void TSampleList::RestoreDefaults() {
  Clear();
  // Only this application's target has a default set.
  if (fTarget == TAppTarget::atQuillane) {
    for (const auto& sample : kQuillaneDefaults) {
      TTextSample& item = Add();
      item.SetTitle(sample.Title);
      item.SetText(sample.Text);
    }
  }
  // For a target without defaults the list is empty here, so this makes the index -1 and the
  // current title and text stay as they were.
  SetItemIndex(0);
}

std::vector<uint8_t> TSampleList::Serialize2() const {
  TBinarySerializer writer;
  writer.WriteInteger(kVersion);
  writer.WriteInteger(0);
  writer.WriteInteger(Count());
  for (const auto& item : fItems) {
    writer.WriteString(item->Title());
    writer.WriteString(item->Text());
  }
  writer.WriteInteger(fItemIndex);
  // The current text goes before the current title, the reverse of the order within a sample.
  writer.WriteString(fCurrentText);
  writer.WriteString(fCurrentTitle);
  return writer.GetBytes();
}

std::string TSampleList::Serialize() const {
  const std::vector<uint8_t> bytes = Serialize2();
  return {bytes.begin(), bytes.end()};
}

void TSampleList::DeSerialize(const std::string& aData) {
  Read(reinterpret_cast<const uint8_t*>(aData.data()), aData.size());
}

void TSampleList::DeSerialize2(const std::vector<uint8_t>& aBytes) { Read(aBytes.data(), aBytes.size()); }

void TSampleList::Read(const uint8_t* aData, size_t aSize) {
  Clear();
  try {
    TBinaryDeSerializer reader(aData, static_cast<int64_t>(aSize));
    if (reader.ReadInteger() != kVersion) return;
    // The second number, written as 0, is read only to step over it.
    reader.ReadInteger();
    const int32_t count = reader.ReadInteger();
    for (int32_t i = 0; i < count; ++i) {
      TTextSample& item = Add();
      item.SetTitle(reader.ReadString());
      item.SetText(reader.ReadString());
    }
    fItemIndex = reader.ReadInteger();
    fCurrentText = reader.ReadString();
    fCurrentTitle = reader.ReadString();
    // An index outside the list (damaged data) chooses nothing.
    if (fItemIndex >= Count() || fItemIndex < -1) SetItemIndex(-1);
  } catch (const Exception&) {
    // Samples read before the failure are dropped too, since RestoreDefaults clears the list
    // first.
    RestoreDefaults();
  }
}

}  // namespace quillane
