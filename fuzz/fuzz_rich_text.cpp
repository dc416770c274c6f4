// The bracket markup of the rich-text messages, parsed into a view that
// records what it is given; an embedded control is asked for and refused.
#include <string>

#include "app/controls/rich_ubb_parser.h"
#include "fuzz_support.h"

namespace {

using namespace quillane;

class TFuzzRichTarget : public IRichTextTarget {
 public:
  void ClearContent() override { fText.clear(); }
  void AddStyledText(const std::string& aText, int32_t aStyle, bool aNewParagraph) override {
    if (aNewParagraph) fText += '\n';
    fText += std::to_string(aStyle) + aText;
  }
  void AddRule() override { fText += "\n-"; }
  void AddControl(QWidget* /*aControl*/) override {}
  int32_t LinkCounter() const override { return fCounter; }
  void SetLinkCounter(int32_t aValue) override { fCounter = aValue; }

 private:
  std::string fText;
  int32_t fCounter = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  TFuzzRichTarget target;
  TRichUBBParser parser(&target);
  parser.OnNeedControl = [](TRichUBBParser&, const std::string&) -> QWidget* { return nullptr; };
  parser.OnRegisterURL = [](TRichUBBParser&, int32_t, const std::string&) {};
  parser.LoadFromString(std::string(reinterpret_cast<const char*>(aData), aSize));
  try {
    parser.Parse();
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
