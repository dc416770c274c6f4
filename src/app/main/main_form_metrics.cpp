// The font step's metrics and kerning commands: Adjust Metrics recomputes
// the side bearings optically, Add Kerning adds an optically computed pair
// kerning lookup, Remove Kerning empties the layout model. The two
// computations run on workers under the progress dialog, inside one update
// bracket of the font opened and closed on the main thread.
#include <algorithm>
#include <memory>

#include "app/dialogs/adjust_metrics_form.h"
#include "app/dialogs/progress_form.h"
#include "app/main/application.h"
#include "app/controls/qt_text.h"
#include "app/main/main_form.h"
#include "font/container/font_container.h"
#include "font/layout/model/feature_set.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/kerning/optical_kerning_thread.h"
#include "font/primitives/opentype_registries.h"
#include "font/variation/font_masters.h"
#include "runtime/settings/application_settings.h"
#include "templates/font_finishing.h"
#include "templates/metrics/optical_metrics.h"
#include "templates/metrics/optical_side_bearings.h"
#include "translation/message_dialog.h"

namespace quillane {

namespace {

// Closes the font's update bracket, with change notification, on every
// path out of a command.
class TFontUpdateBracket {
 public:
  explicit TFontUpdateBracket(TFontContainer& aFont) : fFont(aFont) { fFont.BeginUpdate(); }
  ~TFontUpdateBracket() { fFont.EndUpdate(true); }
  // A copy would have its own destructor and call EndUpdate a second time for one BeginUpdate.
  TFontUpdateBracket(const TFontUpdateBracket&) = delete;
  TFontUpdateBracket& operator=(const TFontUpdateBracket&) = delete;

 private:
  TFontContainer& fFont;
};

}  // namespace

// True means refused, with the message already shown, so callers just return. The container is
// dereferenced without a null test; both button handlers test for null before they get here.
bool TMainFormQuillane::RefuseSymbolFont() {
  if (!fFontContainer->IsSymbol()) return false;
  TranslatedMessageDlg(kUnicodeOnly, mtError, {mbOK}, 0);
  return true;
}

void TMainFormQuillane::btnFontAdjustMetricsClick() {
  if (fFontContainer == nullptr || RefuseSymbolFont()) return;
  int result = mrCancel;
  {
    // The form lives in its own block, so it is destroyed before the progress dialog of
    // AdjustMetrics opens; the modal result is kept outside for the test below.
    std::unique_ptr<TAdjustMetricsForm> form(CreateForm<TAdjustMetricsForm>(
        nullptr, this, fFontContainer.get(), fFontContainer->FontMasters().DefaultMaster()));
    form->Initialize();
    result = form->ShowModal();
    // Finalize must come before AdjustMetrics, which takes no values from the form but reads them
    // from AppSettings().
    if (result == mrOk) form->Finalize();
  }
  if (result != mrOk) return;
  AdjustMetrics();
  RefreshFontPreview();
}

// The worker gets a list to fill, and the list is applied to the font back on the main thread
// after success. A run that did not succeed returns false before ApplyCharMetrics and FontChanged.
bool TMainFormQuillane::AdjustMetrics() {
  const TAppSettings& settings = AppSettings();
  TCharMetricsObjectList list;
  TOpticalMetrics engine(fFontContainer.get(), fFontContainer->FontMasters().DefaultMaster());
  // The setting is a percentage: 85 goes in here as 0.85, while SetFaultFactor1 below takes the
  // plain 85.
  engine.SetUpemPerc(settings.AutoMetricsOpticalFactor / 100.0);
  engine.SetFaultFactor1(settings.AutoMetricsOpticalFactor);
  engine.Figures = settings.AutoMetricsOpticalFigures;
  auto thread = CreateThreadEx<TOpticalMetricsThread>();
  // The thread holds bare pointers to two locals. Both are declared before it and so are destroyed
  // after it; keep that order.
  thread->OpticalMetrics = &engine;
  thread->vCharMetricsList = &list;
  TFontUpdateBracket bracket(*fFontContainer);
  if (!ShowProgressDialog(this, Progress(), thread.get(), kAdjustMetricsCaption).Succeeded()) return false;
  // Add Kerning starts from these settings, so after a successful adjustment it computes with the
  // same spacing factor. Digits are marked as excluded when the figures setting is 0.
  fKernAutoKernSettings.SpacingFactor = settings.AutoMetricsOpticalFactor;
  fKernAutoKernSettings.ExcludeDigits = settings.AutoMetricsOpticalFigures == 0;
  ApplyCharMetrics(list);
  FontChanged();
  return true;
}

void TMainFormQuillane::ApplyCharMetrics(const TCharMetricsObjectList& aList) {
  ApplyOpticalMetrics(*fFontContainer, aList);
}

// Runs with the settings kept in the window, whose spacing factor AdjustMetrics overwrites. The
// controls are updated whether or not kerning was added.
void TMainFormQuillane::btnFontAutoKernClick() {
  if (fFontContainer == nullptr) return;
  AddKerning(fKernAutoKernSettings);
  UpdateGUIAdvanced();
}

// Builds a detached pair lookup, lets the worker fill it, then swaps it in for the earlier one and
// hooks it to the kern feature. Returns false for a symbol font or an unsuccessful run, in both
// cases before the model's lookups are changed.
bool TMainFormQuillane::AddKerning(const TKernAutoKernSettings& aSettings) {
  if (RefuseSymbolFont()) return false;
  TOpticalMetrics engine(fFontContainer.get(), fFontContainer->FontMasters().DefaultMaster());
  engine.SetUpemPerc(aSettings.SpacingFactor / 100.0);
  engine.SetFaultFactor1(aSettings.SpacingFactor);
  engine.Figures = 0;
  engine.ExcludeLowerUpper = aSettings.ExcludeLowerUpper;
  engine.ExcludeLowerLower = aSettings.ExcludeLowerLower;
  engine.UseBaseGlyphMetrics = aSettings.UseBaseGlyphMetrics;
  engine.TrimValue = aSettings.TrimValue;
  TOpenTypeFeatureSet& set = fFontContainer->GetFeatureSet();
  // The new lookup joins the model only when the worker succeeded; until
  // then it is owned here and freed on every other path.
  std::unique_ptr<TAbstractFeatureSetLookup> lookup = set.LookupClassOfKind(kPairAdjustmentKind).Create(&set);
  // A non-owning view of the lookup, used by the worker and again after ownership has moved to the
  // set. The unchecked cast relies on the pair adjustment kind creating a TGPOSPairLookup.
  auto* pairs = static_cast<TGPOSPairLookup*>(lookup.get());
  pairs->AddSubTable();
  pairs->SetName(kKernLookupName);
  auto thread = CreateThreadEx<TOpticalKerningThread>();
  thread->OpticalMetrics = &engine;
  thread->Lookup = pairs;
  thread->PerformOnExistingLookup = false;
  TFontUpdateBracket bracket(*fFontContainer);
  if (!ShowProgressDialog(this, Progress(), thread.get(), kAutoKernCaption).Succeeded()) return false;
  // The new lookup bears this same name, so the old one has to go before the new one is added.
  // Running the command twice thus replaces the kerning instead of stacking a second lookup on it.
  set.DeleteLookup(std::string(kKernLookupName));
  set.Lookups().Add(std::move(lookup));
  // The local owner is empty after the move above, hence the bare pointer here and in the count
  // below.
  set.AddLookupToFeature(ScriptTag("latn"), FeatureTag("kern"), pairs, false);
  FontChanged();
  RefreshFontPreview();
  // The command asks nothing: the status bar says what it did.
  sb->showMessage(Q(FormatSnippet(MainTextKerningAdded, {std::max(pairs->FullItemCount(), 0)})), kStatusMessageTime);
  return true;
}

void TMainFormQuillane::btnFontRemoveKernClick() {
  if (fFontContainer == nullptr) return;
  TOpenTypeFeatureSet& set = fFontContainer->GetFeatureSet();
  // The counts are read before Clear empties the model; afterwards there would be no telling
  // whether anything was removed. A font without features and lookups is not marked as changed.
  if (set.Features().Count() > 0 || set.Lookups().Count() > 0) FontChanged();
  set.Clear(true);
  RefreshFontPreview();
  UpdateGUIAdvanced();
}

void TMainFormQuillane::ConnectMetricsHandlers() {
  auto guarded = [this](auto aHandler) {
    // The parameter pack swallows the bool that clicked passes. Exceptions are caught here because
    // they must not travel out of a slot through Qt's event loop.
    return [this, aHandler](auto&&...) {
      try {
        aHandler();
      } catch (const std::exception& e) {
        HandleApplicationException(e);
      }
    };
  };
  connect(btnFontAdjustMetrics, &QPushButton::clicked, this, guarded([this] { btnFontAdjustMetricsClick(); }));
  connect(btnFontAutoKern, &QPushButton::clicked, this, guarded([this] { btnFontAutoKernClick(); }));
  connect(btnFontRemoveKern, &QPushButton::clicked, this, guarded([this] { btnFontRemoveKernClick(); }));
}

}  // namespace quillane
