/*
 * Lets the user pick a scanner and a resolution, and reads one page into an image of the caller's.
 * Execute lists the devices, lends the image to the dialog through fTarget and runs it modally;
 * btnScanClick scans inside that modal run and closes the dialog with the outcome. The click
 * handler does not return until the scan ends, so the scan's callback handles pending events, and
 * reject turns a cancel into a flag which that callback reads. A failure waits in fError until the
 * dialog has closed.
 */
#include "app/controls/scan_dialog.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/controls/form_helpers.h"
#include "translation/message_dialog.h"

namespace quillane {

TScanDialog::TScanDialog(QWidget* aOwner) : TOVBaseForm(aOwner) {
  setObjectName("ScanDialog");
  setWindowTitle("Scan Template Page");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  cbDevice = Named(new QComboBox(this), "cbDevice", this);
  cbDevice->setMinimumWidth(280);
  form->addRow("&Scanner:", cbDevice);
  seResolution = Named(new QSpinBox(this), "seResolution", this);
  seResolution->setRange(75, 1200);
  seResolution->setSingleStep(25);
  seResolution->setValue(300);
  seResolution->setSuffix(" dpi");
  form->addRow("&Resolution:", seResolution);
  layout->addLayout(form);
  lblStatus = Named(new QLabel(this), "lblStatus", this);
  layout->addWidget(lblStatus);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnScan = Named(new QPushButton("S&can", this), "btnScan", this);
  btnScan->setDefault(true);
  btnCancel = Named(new QPushButton("Cancel", this), "btnCancel", this);
  buttons->addWidget(btnScan);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  connect(btnScan, &QPushButton::clicked, this, [this] { btnScanClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

namespace {

// The static is made on first use and handed out by reference, so SetScanDialogSaneApi can assign
// through it.
std::function<std::shared_ptr<ISaneApi>()>& ScanDialogSaneApi() {
  static std::function<std::shared_ptr<ISaneApi>()> api;
  return api;
}

}  // namespace

void SetScanDialogSaneApi(std::function<std::shared_ptr<ISaneApi>()> aApi) { ScanDialogSaneApi() = std::move(aApi); }

TScanDialog::~TScanDialog() = default;

void TScanDialog::DoCreate() { ApplyMessageFont(this, 0); }

bool TScanDialog::Execute(TBitmap32& aImage) {
  fScanner = std::make_unique<TSaneScanner>(ScanDialogSaneApi() ? ScanDialogSaneApi()() : SystemSaneApi());
  cbDevice->clear();
  // The user sees vendor, model and name, but the item's data holds the name alone, which
  // btnScanClick passes to Open.
  for (const TSaneDevice& device : fScanner->Devices())
    cbDevice->addItem(QString::fromStdString(device.Vendor + " " + device.Model + " (" + device.Name + ")"),
                      QString::fromStdString(device.Name));
  btnScan->setEnabled(cbDevice->count() > 0);
  lblStatus->setText(cbDevice->count() > 0 ? QString() : QString("No scanner was found."));
  fTarget = &aImage;
  fError = nullptr;
  const int result = ShowModal();
  fTarget = nullptr;
  // The scanner goes before a kept failure is thrown, so no path leaves it held after Execute.
  fScanner.reset();
  if (fError) std::rethrow_exception(fError);
  return result == mrOk;
}

void TScanDialog::btnScanClick() {
  // The callback below handles events, so a second click could arrive here during a scan;
  // fScanning turns it away.
  if (fScanning || fTarget == nullptr || cbDevice->currentIndex() < 0) return;
  fScanning = true;
  fCancelRequested = false;
  btnScan->setEnabled(false);
  lblStatus->setText("Scanning...");
  bool scanned = false;
  try {
    fScanner->Open(cbDevice->currentData().toString().toStdString());
    fScanner->SetOption("mode", "Color");
    fScanner->SetOption("resolution", std::to_string(seResolution->value()));
    // The map runs in order of the names. An entry called "resolution" is set after the spin box's
    // value.
    for (const auto& [name, value] : ExtraOptions) fScanner->SetOption(name, value);
    // A click on Cancel is handled within processEvents, so the flag is already up to date when it
    // is returned; false asks the scan to stop.
    scanned = fScanner->Scan(*fTarget, [this] {
      QApplication::processEvents();
      return !fCancelRequested;
    });
    fScanner->Close();
  } catch (...) {
    // Reported by Execute once the dialog is closed.
    fError = std::current_exception();
  }
  fScanning = false;
  if (fError) {
    done(mrCancel);
  } else if (scanned) {
    done(mrOk);
  } else {
    // Cancelled: the dialog closes without a page.
    done(mrCancel);
  }
}

void TScanDialog::reject() {
  // During a scan Cancel stops it between blocks.
  if (fScanning) {
    fCancelRequested = true;
    return;
  }
  done(mrCancel);
}

}  // namespace quillane
