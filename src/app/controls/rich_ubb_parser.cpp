/*
 * Scans the markup once, splitting it at brackets, and writes styled pieces to the target as it
 * goes. Text outside elements is written when the next bracket opens; text inside one waits in
 * fBuffer until the closing tag tells its style. The stack keeps link targets between opening and
 * closing tag, and fNeedNewline carries a paragraph break forward to the next text.
 */
#include "app/controls/rich_ubb_parser.h"

#include "rtl/sysutils.h"

namespace quillane {

namespace {

// Whether aText starts with aPrefix, letters compared without case.
bool StartsWithText(const std::string& aText, const std::string& aPrefix) {
  if (aText.size() < aPrefix.size()) return false;
  for (size_t i = 0; i < aPrefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(aText[i])) != std::tolower(static_cast<unsigned char>(aPrefix[i])))
      return false;
  return true;
}

// The search resumes behind the inserted text, so a replacement is never scanned again. aFrom must
// not be empty.
std::string ReplaceAll(std::string aText, const std::string& aFrom, const std::string& aTo) {
  for (size_t pos = aText.find(aFrom); pos != std::string::npos; pos = aText.find(aFrom, pos + aTo.size()))
    aText.replace(pos, aFrom.size(), aTo);
  return aText;
}

}  // namespace

std::string TStringStack::Pop() {
  if (fItems.empty()) return std::string();
  std::string last = std::move(fItems.back());
  fItems.pop_back();
  return last;
}

// Empty text writes nothing and leaves a pending paragraph break pending.
void TRichUBBParser::AddText(const std::string& aText, int32_t aStyle) {
  if (!fNeedNewline) {
    if (!aText.empty()) fRichView->AddStyledText(aText, aStyle, false);
  } else if (!aText.empty()) {
    fNeedNewline = false;
    fRichView->AddStyledText(aText, aStyle, true);
  }
}

void TRichUBBParser::Parse() {
  fRichView->ClearContent();
  fStack.Clear();
  fBuffer.clear();
  fElemOpen = false;
  // The pairs go first; otherwise the second pass would leave each carriage return in the text.
  const std::string content = ReplaceAll(ReplaceAll(fContent, "\r\n", "[br]"), "\n", "[br]");
  fNeedNewline = true;
  size_t start = 0;
  for (size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '[') {
      fBuffer = content.substr(start, i - start);
      if (!fElemOpen) AddText(fBuffer, 0);
      start = i;
    } else if (content[i] == ']') {
      // The check keeps the length from wrapping below zero when a closing bracket stands right at
      // start.
      const std::string tag = start + 1 <= i ? content.substr(start + 1, i - start - 1) : std::string();
      if (!tag.empty() && tag[0] == '/')
        CloseElement(tag.substr(1));
      else
        OpenElement(tag);
      start = i + 1;
    }
  }
  fBuffer = start < content.size() ? content.substr(start) : std::string();
  // Text after an element that was never closed belongs to it: dropped.
  if (!fElemOpen && !Trim(fBuffer).empty()) AddText(fBuffer, 0);
}

// For links the target is pushed below the name, the order CloseLink pops them in. The "$" marks
// an action for whoever receives the target. An unknown tag opens an element too, and its text is
// dropped on closing.
void TRichUBBParser::OpenElement(const std::string& aTag) {
  if (StartsWithText(aTag, "a=")) {
    fStack.Push(aTag.substr(2));
    fStack.Push("a");
    fElemOpen = true;
  } else if (StartsWithText(aTag, "j=")) {
    fStack.Push("$" + aTag.substr(2));
    fStack.Push("j");
    fElemOpen = true;
  } else if (StartsWithText(aTag, "control=")) {
    if (!OnNeedControl) return;
    if (QWidget* control = OnNeedControl(*this, aTag.substr(8))) fRichView->AddControl(control);
  } else if (aTag == "br") {
    // A break while one is already pending writes a blank paragraph: "a[br][br]b" gives a, a space
    // and b as three paragraphs.
    if (fNeedNewline) fRichView->AddStyledText(" ", 0, true);
    fNeedNewline = true;
  } else if (aTag == "li") {
    fNeedNewline = false;
    fRichView->AddStyledText("\u2022 ", 0, true);
  } else if (aTag == "hr") {
    fRichView->AddRule();
    fNeedNewline = true;
  } else {
    fStack.Push(aTag);
    fElemOpen = true;
  }
}

void TRichUBBParser::CloseLink() {
  fStack.Pop();
  const std::string target = fStack.Pop();
  AddText(fBuffer, 4);
  // The text just written took this same number, so the counter may rise only after the target is
  // registered.
  const int32_t number = fRichView->LinkCounter();
  if (OnRegisterURL) OnRegisterURL(*this, number, target);
  fRichView->SetLinkCounter(number + 1);
}

void TRichUBBParser::CloseElement(const std::string& aName) {
  fElemOpen = false;
  if (aName == "a" || aName == "j") {
    CloseLink();
  } else if (aName == "h1") {
    AddText(fBuffer, 1);
    fStack.Pop();
  } else if (aName == "h2") {
    AddText(fBuffer, 2);
    fStack.Pop();
  }
}

}  // namespace quillane
