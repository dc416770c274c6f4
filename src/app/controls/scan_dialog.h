// The scan dialog: the scanner's device list, the resolution, Scan and
// Cancel. Scanning reads one colour page through the scanner layer while
// the dialog keeps answering (Cancel stops the scan between blocks).
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/sane_scanner.h"
#include "translation/qt/base_forms.h"

namespace quillane {

class TScanDialog : public TOVBaseForm {
  Q_OBJECT

 public:
  explicit TScanDialog(QWidget* aOwner = nullptr);
  ~TScanDialog() override;

  // Shows the dialog; true with the scanned page in aImage, false when
  // cancelled. Scanner failures raise ESaneError.
  bool Execute(TBitmap32& aImage);

  // Further options set by name before every scan (after mode and
  // resolution).
  std::map<std::string, std::string> ExtraOptions;

  QComboBox* cbDevice = nullptr;
  QSpinBox* seResolution = nullptr;
  QLabel* lblStatus = nullptr;
  QPushButton* btnScan = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void DoCreate() override;

 private:
  void btnScanClick();
  void reject() override;

  std::unique_ptr<TSaneScanner> fScanner;
  TBitmap32* fTarget = nullptr;
  bool fScanning = false;
  bool fCancelRequested = false;
  std::exception_ptr fError;
};

// Where the dialog's scanners make their SANE calls: the installed library
// unless a test gives its own. An empty function restores the library.
void SetScanDialogSaneApi(std::function<std::shared_ptr<ISaneApi>()> aApi);

}  // namespace quillane
