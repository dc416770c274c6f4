// The translator's exports: the repository's texts and translations written
// to, and read from, plain text files in a folder of the translator's
// choice. One language file per language set ("lang." + locale), a to-do file
// per language with the texts still to translate ("todo." + locale), the
// list of translations that do not fit their controls ("lang.nofit"), the
// completed translations read back ("done." + locale), and a list of keys to
// leave out. The repository's operations (Deploy and the others) are declared
// with it; the exporters they use are here.
//
// Every file is written through SaveUTF8: UTF-8 without byte-order mark,
// lines separated by CR LF, no line break after the last line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/string_list.h"
#include "translation/language_file.h"
#include "translation/translator_repository.h"

namespace quillane {

// Whether a text fits a control of w x h pixels at 96 dots per inch, word
// wrapped within the width when aWordWrap, on one line otherwise; "&" marks
// an access key and takes no room. Afterwards w and h hold the size the text
// needs. The widget layer installs the measurer; without one the no-fit
// export raises.
using TTextFits = std::function<bool(int32_t& w, int32_t& h, const std::string& aText, bool aWordWrap)>;
void SetTextFits(TTextFits aTextFits);
TTextFits GetTextFits();

// An entry of a written file: the full key, the text, and the elements it
// came from.
class TExportedTranslationItem : public TTranslationItem {
 public:
  TExportedTranslationItem(std::string aElement, std::string aText, const TTranslationElement* aSource)
      : TTranslationItem(std::move(aElement), std::move(aText)) {
    fSources.push_back(aSource);
  }
  const std::vector<const TTranslationElement*>& Sources() const { return fSources; }

 private:
  std::vector<const TTranslationElement*> fSources;
};

// The language file of one language set.
class TTranslationExporter {
 public:
  TTranslationExporter(std::string aApplication, std::string aAuthor, const TLanguageInfo& aLangSet)
      : fApplication(std::move(aApplication)), fAuthor(std::move(aAuthor)), fLangSet(&aLangSet) {}

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  const TExportedTranslationItem& Items(int32_t aIndex) const { return *fItems.at(static_cast<size_t>(aIndex)); }

  // The element's Used properties: the English text for the Default set,
  // otherwise the set's translation (none, no entry). Plural forms beyond the
  // set's rule are left out.
  void DeployItem(const TTranslationElement& aItem);
  // "Globals." keys first, then the others, each group in ordinal order.
  void SortByElement();
  // The header of the set and the sorted entries.
  void SaveToFile(const std::string& aFileName);

 private:
  std::string fApplication;
  std::string fAuthor;
  const TLanguageInfo* fLangSet = nullptr;
  std::vector<std::unique_ptr<TExportedTranslationItem>> fItems;
};

// The to-do file of one language set.
class TUntranslatedExporter {
 public:
  TUntranslatedExporter(std::string aApplication, std::string aAuthor, const TLanguageInfo& aLangSet)
      : fApplication(std::move(aApplication)), fAuthor(std::move(aAuthor)), fLangSet(&aLangSet) {}

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  const TTranslationItem& Items(int32_t aIndex) const { return *fItems.at(static_cast<size_t>(aIndex)); }

  // The element's Used properties without a translation for the set.
  void ProcessItem(const TTranslationElement& aItem);
  // Ordinal order of the keys.
  void SortByElement();
  // The header, the instructions for the translator and the entries.
  void SaveToFile(const std::string& aFileName);

 private:
  std::string fApplication;
  std::string fAuthor;
  const TLanguageInfo* fLangSet = nullptr;
  std::vector<std::unique_ptr<TTranslationItem>> fItems;
};

// One control whose text does not fit in some language: its element, its
// English text, its size, and one line per such language.
class TOverflowTranslationItem : public TTranslationItem {
 public:
  TOverflowTranslationItem(std::string aElement, std::string aText, int32_t aWidth, int32_t aHeight)
      : TTranslationItem(std::move(aElement), std::move(aText)), fWidth(aWidth), fHeight(aHeight) {}
  TStringList& NoFits() { return fNoFits; }
  const TStringList& NoFits() const { return fNoFits; }
  int32_t Width() const { return fWidth; }
  int32_t Height() const { return fHeight; }

 private:
  TStringList fNoFits;
  int32_t fWidth = 0;
  int32_t fHeight = 0;
};

// The no-fit list, "lang.nofit".
class TOverflowedTextExporter {
 public:
  // Raises when no text measurer is installed.
  explicit TOverflowedTextExporter(const TLanguages& aLangSets);

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  const TOverflowTranslationItem& Items(int32_t aIndex) const { return *fItems.at(static_cast<size_t>(aIndex)); }

  // The Used text of a Used element with a size, against every language set
  // that has a translation of it.
  void ProcessItem(const TTranslationElement& aItem, const TLanguages& aLangSets);
  // Ordinal order of the element names.
  void SortByElement();
  void SaveToFile(const std::string& aFileName);
  bool TextFits(int32_t& w, int32_t& h, const std::string& aText, bool aWordWrap) const;

 private:
  const TLanguages* fLanguageDefinitions = nullptr;
  TTextFits fTextFits;
  std::vector<std::unique_ptr<TOverflowTranslationItem>> fItems;
};

// The lines of a text joined with the two characters \ and n, everything
// else as it is: a comment line of the no-fit list stays one line.
std::string JoinLinesForComment(std::string_view aText);

}  // namespace quillane
