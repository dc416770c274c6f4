// The bracket markup of the program's rich-text messages: headings ("h1",
// "h2"), line breaks ("br"), bullets ("li"), rules ("hr"), web links
// ("a=target"), action links ("j=action") and embedded controls
// ("control=name"). The parser decides only which text goes with which of
// the view's text styles (0 normal, 1 heading, 2 sub-heading, 4 link),
// where paragraphs start and which links exist.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace quillane {

// What the parser writes into.
class IRichTextTarget {
 public:
  virtual ~IRichTextTarget() = default;
  virtual void ClearContent() = 0;
  // aText in style aStyle, as the start of a new paragraph or appended to
  // the current one; a link (style 4) gets the link counter's value.
  virtual void AddStyledText(const std::string& aText, int32_t aStyle, bool aNewParagraph) = 0;
  virtual void AddRule() = 0;
  // The control becomes the view's, at the current place of the text.
  virtual void AddControl(QWidget* aControl) = 0;
  // The number the next link gets.
  virtual int32_t LinkCounter() const = 0;
  virtual void SetLinkCounter(int32_t aValue) = 0;
};

class TStringStack {
 public:
  void Push(const std::string& aText) { fItems.push_back(aText); }
  // The last entry, removed; empty when there is none.
  std::string Pop();
  std::string Peek() const { return fItems.empty() ? std::string() : fItems.back(); }
  bool Empty() const { return fItems.empty(); }
  void Clear() { fItems.clear(); }

 private:
  std::vector<std::string> fItems;
};

class TRichUBBParser {
 public:
  using TOnNeedControl = std::function<QWidget*(TRichUBBParser& aSender, const std::string& aName)>;
  using TOnRegisterURL = std::function<void(TRichUBBParser& aSender, int32_t aURLID, const std::string& aURL)>;

  explicit TRichUBBParser(IRichTextTarget* aRichView) : fRichView(aRichView) {}

  void LoadFromString(const std::string& aContent) { fContent = aContent; }
  // Clears the view and fills it from the markup; malformed markup raises
  // nothing.
  void Parse();

  TOnNeedControl OnNeedControl;
  TOnRegisterURL OnRegisterURL;

 private:
  void AddText(const std::string& aText, int32_t aStyle);
  void OpenElement(const std::string& aTag);
  void CloseElement(const std::string& aName);
  void CloseLink();

  IRichTextTarget* fRichView = nullptr;
  std::string fContent;
  TStringStack fStack;
  std::string fBuffer;
  bool fElemOpen = false;
  bool fNeedNewline = true;
};

}  // namespace quillane
