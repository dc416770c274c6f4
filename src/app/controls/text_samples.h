// The preview text samples: titled texts the main window offers for
// previewing the generated font, the chosen one's index, and the text and
// title on show (which may be a custom text in no sample). The list is kept
// in the settings in the serializer's binary form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillane {

enum class TAppTarget : uint8_t { atWardrove, atQuillane };

class TTextSample {
 public:
  static constexpr size_t kMaxTextLength = 2048;

  void Assign(const TTextSample& aSource);
  const std::u16string& Title() const { return fTitle; }
  void SetTitle(const std::u16string& aTitle) { fTitle = aTitle; }
  const std::u16string& Text() const { return fText; }
  // Keeps the first 2048 UTF-16 units; a cut inside a surrogate pair drops
  // the lone half.
  void SetText(const std::u16string& aText);

 private:
  std::u16string fTitle;
  std::u16string fText;
};

class TSampleList {
 public:
  // Layout version of the binary form.
  static constexpr int32_t kVersion = 2;

  explicit TSampleList(TAppTarget aTarget) : fTarget(aTarget) {}

  // Copies the samples, ItemIndex and the current title and text; the
  // target stays.
  void Assign(const TSampleList& aSource);
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TTextSample& TextSample(int32_t aIndex) { return *fItems.at(static_cast<size_t>(aIndex)); }
  const TTextSample& TextSample(int32_t aIndex) const { return *fItems.at(static_cast<size_t>(aIndex)); }
  TTextSample& Add();
  // Frees the sample; ItemIndex and the current title and text stay.
  void Delete(int32_t aIndex);
  void Clear() { fItems.clear(); }

  int32_t ItemIndex() const { return fItemIndex; }
  // An index outside the list (below -1 included) makes -1 and leaves the
  // current title and text; a valid one copies its sample's title and text.
  void SetItemIndex(int32_t aIndex);
  const std::u16string& CurrentText() const { return fCurrentText; }
  void SetCurrentText(const std::u16string& aText) { fCurrentText = aText; }
  const std::u16string& CurrentTitle() const { return fCurrentTitle; }
  void SetCurrentTitle(const std::u16string& aTitle) { fCurrentTitle = aTitle; }

  // Moves a sample; the chosen one stays chosen at its new place.
  void MoveEx(int32_t aCurIndex, int32_t aNewIndex);
  // The target's default set, sample 0 chosen.
  void RestoreDefaults();

  // Version 2, 0, the count, each sample's title and text, ItemIndex, the
  // current text and the current title.
  std::string Serialize() const;
  std::vector<uint8_t> Serialize2() const;
  // Another version leaves the list empty; unreadable data gives the
  // defaults. Never a half list.
  void DeSerialize(const std::string& aData);
  void DeSerialize2(const std::vector<uint8_t>& aBytes);

 private:
  void Read(const uint8_t* aData, size_t aSize);

  std::vector<std::unique_ptr<TTextSample>> fItems;
  int32_t fItemIndex = -1;
  std::u16string fCurrentText;
  std::u16string fCurrentTitle;
  TAppTarget fTarget;
};

}  // namespace quillane
