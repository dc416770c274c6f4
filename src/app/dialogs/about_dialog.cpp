/*
 * Builds the about dialog and fills it with facts about the program and the running system. The
 * constructor lays out labels with placeholder texts, DoCreate replaces them with real values, and
 * SetCredits stores the credits and has UpdateLayout draw them as a picture inside a scroll area.
 * The abstract class takes its header from HeaderPicture, which TAboutDialog answers with
 * ProductHeaderPicture. Fonts, credits and the system's name in the memory caption are set again
 * when the dialog is shown, as they depend on state that can change after creation.
 */
#include "app/dialogs/about_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <sys/utsname.h>

#include <cmath>
#include <memory>

#include "app/controls/form_helpers.h"
#include "app/main/application.h"
#include "platform/system_facts.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "runtime/services/sysinfo.h"
#include "runtime/services/system_utils.h"
#include "runtime/services/utilities.h"
#include "translation/message_dialog.h"
#include "app/controls/qt_text.h"

namespace quillane {

namespace {

constexpr int kWidth = 440;
constexpr int kHeaderHeight = 90;
constexpr int kCreditsHeight = 90;

// Halves go to the even neighbour in the default rounding mode: 22.5 gives 22 and 23.5 gives 24.
int RoundToEven(double aValue) { return static_cast<int>(std::nearbyint(aValue)); }

}  // namespace

QImage ProductHeaderPicture(int aWidth, int aHeight) {
  // A QImage without width or height is null and cannot be painted on, hence at least one pixel
  // each way.
  QImage image(std::max(aWidth, 1), std::max(aHeight, 1), QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, image.width(), 0);
  gradient.setColorAt(0, QColor(0x1F, 0x3A, 0x5F));
  gradient.setColorAt(1, QColor(0x3E, 0x7C, 0xB1));
  painter.fillRect(image.rect(), gradient);
  // The logo's double when it is drawn larger than its own pixels.
  const QImage logo(aHeight - 24 > 64 ? ":/images/logo@2x.png" : ":/images/logo.png");
  int left = 16;
  // Without a logo the name simply starts at the left margin of 16.
  if (!logo.isNull()) {
    const QImage scaled = logo.scaledToHeight(std::max(aHeight - 24, 1), Qt::SmoothTransformation);
    painter.drawImage(left, (aHeight - scaled.height()) / 2, scaled);
    left += scaled.width() + 12;
  }
  QFont font = painter.font();
  font.setPixelSize(std::max(aHeight / 3, 8));
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(left, 0, aWidth - left, aHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   Q(TSystemUtils::AppName()));
  return image;
}

TAbstractAboutDialog::TAbstractAboutDialog(QWidget* aOwner) : TOVBaseForm(aOwner) {
  setObjectName("AbstractAboutDialog");
  setWindowTitle("About %appname%");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 8);
  imgHeader = Named(new QLabel(this), "imgHeader", this);
  imgHeader->setFixedSize(kWidth, kHeaderHeight);
  imgHeader->setScaledContents(true);
  main->addWidget(imgHeader);
  auto centred = [&](const char* aName, const char* aText) {
    auto* label = Named(new QLabel(aText, this), aName, this);
    main->addWidget(label, 0, Qt::AlignHCenter);
    return label;
  };
  lblAppName = centred("lblAppName", "%appname%");
  lblVersion = centred("lblVersion", "Version %major%.%minor%.%release% (build %build%)");
  lblCopyright = centred("lblCopyright", "%copyright%");
  llblDomainName = centred("llblDomainName", "");
  llblDomainName->setTextFormat(Qt::RichText);
  // With external links on, QLabel would open the address itself and not emit linkActivated, and
  // the handler connected below would not run.
  llblDomainName->setOpenExternalLinks(false);
  auto* system = new QVBoxLayout();
  system->setContentsMargins(16, 4, 16, 4);
  lblWinVersion = Named(new QLabel("%winversion%", this), "lblWinVersion", this);
  system->addWidget(lblWinVersion);
  auto* memory = new QHBoxLayout();
  lblMemAvailable = Named(new QLabel("Physical memory available to Windows:", this), "lblMemAvailable", this);
  lblMemory = Named(new QLabel("%memory%", this), "lblMemory", this);
  memory->addWidget(lblMemAvailable);
  memory->addWidget(lblMemory, 1);
  system->addLayout(memory);
  main->addLayout(system);
  pnlCredits = Named(new QWidget(this), "pnlCredits", this);
  pnlCredits->setFixedSize(kWidth - 32, kCreditsHeight);
  auto* creditsLayout = new QVBoxLayout(pnlCredits);
  creditsLayout->setContentsMargins(0, 0, 0, 0);
  sbCredits = Named(new QScrollArea(pnlCredits), "sbCredits", this);
  sbCredits->setFrameShape(QFrame::NoFrame);
  sbCredits->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  imgCredits = Named(new QLabel(), "imgCredits", this);
  // The panel's fixed width is 440 - 32 = 408. UpdateLayout later takes the label's width as the
  // width of the credits picture.
  imgCredits->setFixedWidth(pnlCredits->width());
  sbCredits->setWidget(imgCredits);
  creditsLayout->addWidget(sbCredits);
  main->addWidget(pnlCredits, 0, Qt::AlignHCenter);
  auto* buttons = new QHBoxLayout();
  sbCrash = Named(new QPushButton("Crash", this), "sbCrash", this);
  sbCrash->setFlat(true);
  sbCrash->setStyleSheet("color: maroon; font-weight: bold;");
  sbCrash->hide();
  btnClose = Named(new QPushButton("Close", this), "btnClose", this);
  btnClose->setDefault(true);
  buttons->addWidget(sbCrash);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  buttons->addStretch(1);
  main->addLayout(buttons);
  // The layout holds the dialog at its size hint, so the user cannot resize it and it adapts when
  // its contents change, as when sbCrash appears.
  main->setSizeConstraint(QLayout::SetFixedSize);
  // Enter closes through the default button, Esc through reject().
  connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(sbCrash, &QPushButton::clicked, this, [this] { sbCrashClick(); });
  connect(llblDomainName, &QLabel::linkActivated, this,
          [](const QString& aLink) { TSystemUtils::LaunchFile(aLink.toStdString()); });
}

void TAbstractAboutDialog::DoCreate() {
  ApplyMessageFont(this, 0);
  try {
    lblMemory->setText(Q(FormatByteSize(static_cast<int64_t>(PhysicalMemoryBytes()))));
  } catch (const std::exception&) {
    // Memory figures that cannot be read leave the design text.
  }
  lblWinVersion->setText(Q(OperatingSystemDescription()));
  const TFileVersionInfo& info = ProgramFileVersionInfo();
  setWindowTitle(Q("About " + info.ProductName));
  lblCopyright->setText(Q(info.LegalCopyright));
  const std::string address = WebLinkAddress(0, false);
  std::string shown = address;
  // The link keeps the full address; only the text shown loses the scheme, eight characters long,
  // and a closing slash.
  if (shown.rfind("https://", 0) == 0) shown = shown.substr(8);
  if (!shown.empty() && shown.back() == '/') shown.pop_back();
  // The label is rich text, so the shown part is escaped. Giving both values to one arg call fills
  // the places in a single pass, and a percent sign in the address is not taken for a place.
  llblDomainName->setText(QString("<a href=\"%1\">%2</a>").arg(Q(address), Q(shown).toHtmlEscaped()));
  int32_t parts[4] = {0, 0, 0, 0};
  const QStringList numbers = Q(TSystemUtils::AppVersion()).split('.');
  // Missing parts stay 0, parts that are not numbers become 0 and a fifth is ignored: "2.1" is
  // shown as 2.1.0.0.
  for (int i = 0; i < 4 && i < numbers.size(); ++i) parts[i] = numbers[i].toInt();
  lblVersion->setText(Q(Format("Version %d.%d.%d.%d (%s)", {parts[0], parts[1], parts[2], parts[3], std::string("64-bit")})));
  lblAppName->setText(Q(info.ProductName));
  imgHeader->setPixmap(QPixmap::fromImage(HeaderPicture()));
  NameTheSystem();
}

void TAbstractAboutDialog::SetCredits(const std::string& aCredits) {
  fCredits = aCredits;
  UpdateLayout();
}

// Measuring and drawing both take their font from here, so the height computed for the credits
// matches the text painted.
QFont TAbstractAboutDialog::CreditsFont() const {
  // Arial is Liberation Sans through fontconfig.
  QFont font("Arial");
  // The dialog's font may be set in pixels (its point size then reads -1):
  // the size it resolves to counts.
  font.setPointSize(std::max(RoundToEven(QFontInfo(this->font()).pointSizeF() * 0.8), 1));
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

int TAbstractAboutDialog::CreditsTextHeight(const std::string& aText) const {
  const QFontMetrics metrics(CreditsFont());
  // No word wrap is asked for, here or when drawing, so only line breaks in the text add lines.
  // UpdateLayout must use the same flags, or text and height would differ.
  return metrics.boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, Q(aText)).height();
}

void TAbstractAboutDialog::UpdateLayout() {
  const int height = QFontInfo(font()).pixelSize();
  QFont appName = font();
  appName.setPixelSize(std::max(RoundToEven(height * 1.5), 1));
  appName.setBold(true);
  lblAppName->setFont(appName);
  QFont larger = font();
  larger.setPixelSize(std::max(RoundToEven(height * 1.2), 1));
  lblVersion->setFont(larger);
  lblCopyright->setFont(larger);

  const int width = imgCredits->width();
  // Empty credits still need one row, since the picture cannot have a height of 0.
  const int textHeight = std::max(CreditsTextHeight(fCredits), 1);
  imgCredits->setFixedHeight(textHeight);
  // Drawn at the screen's device pixels: a picture of logical pixels would
  // be enlarged on a dense screen, and its unsmoothed letters with it.
  const qreal ratio = std::max<qreal>(devicePixelRatioF(), 1.0);
  // Rounded up so that no part row is lost: 408 by 101 at a ratio of 1.5 makes 612 by 152 device
  // pixels.
  QImage picture(static_cast<int>(std::ceil(width * ratio)), static_cast<int>(std::ceil(textHeight * ratio)),
                 QImage::Format_RGB32);
  // Set before the painter starts, so that the drawing below can use logical coordinates.
  picture.setDevicePixelRatio(ratio);
  // The format has no transparency, so the panel's background colour is painted in.
  picture.fill(pnlCredits->palette().color(QPalette::Window));
  QPainter painter(&picture);
  painter.setFont(CreditsFont());
  painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
  painter.drawText(QRect(0, 0, width, textHeight), Qt::AlignLeft | Qt::AlignTop, Q(fCredits));
  // Painting ends before the picture is copied and turned into a pixmap.
  painter.end();
  fCreditsPicture = picture;
  imgCredits->setPixmap(QPixmap::fromImage(picture));
}

std::string AboutSystemName() {
  struct utsname names {};
  // The name is copied into the returned string, so it outlives the local structure. A failed call
  // or an empty name leads to the fixed name below.
  if (::uname(&names) == 0 && names.sysname[0] != '\0') return names.sysname;
  return "Linux";
}

void TAbstractAboutDialog::NameTheSystem() {
  // The design (and a translator) speak of the Windows system; the memory
  // figure is the running system's.
  QString caption = lblMemAvailable->text();
  // Repeating this does no harm: once the word is replaced by another name there is nothing left
  // to find.
  caption.replace(QStringLiteral("Windows"), Q(AboutSystemName()));
  lblMemAvailable->setText(caption);
}

void TAbstractAboutDialog::LanguageChanged(const std::string& aLang) {
  // The base class goes first because it may set the caption anew, with the word that
  // NameTheSystem has to replace.
  TOVBaseForm::LanguageChanged(aLang);
  NameTheSystem();
}

void TAbstractAboutDialog::showEvent(QShowEvent* aEvent) {
  NameTheSystem();
  // Drawn again on showing, as the dialog's font, palette and pixel ratio may differ from those at
  // the time of SetCredits.
  UpdateLayout();
  TOVBaseForm::showEvent(aEvent);
}

void TAbstractAboutDialog::mousePressEvent(QMouseEvent* aEvent) {
  UpdateLayout();
  TOVBaseForm::mousePressEvent(aEvent);
}

void TAbstractAboutDialog::keyPressEvent(QKeyEvent* aEvent) {
  // The flag is tested before it is updated, so it still tells of the previous key. sbCrash
  // appears only when kCrashKey2 follows kCrashKey1 directly; a different key between them, even a
  // modifier's own press, clears the flag.
  if (aEvent->key() == kCrashKey2 && fFirstCrashKey) sbCrash->show();
  fFirstCrashKey = aEvent->key() == kCrashKey1;
  TOVBaseForm::keyPressEvent(aEvent);
}

void TAbstractAboutDialog::sbCrashClick() {
  // The error is not the dialog's to handle: the application's handler
  // reports it like any unexpected one.
  try {
    // Caught within the same method, since Qt does not support exceptions that leave a slot and
    // pass through its event loop.
    throw Exception(kCrashMessage);
  } catch (const std::exception& e) {
    HandleApplicationException(e);
  }
}

QImage TAboutDialog::HeaderPicture() const { return ProductHeaderPicture(kWidth, kHeaderHeight); }

int TAboutDialog::ShowModalEx(const std::string& aCredits) {
  // The form has no owner, so the unique_ptr is what destroys it once ShowModal has returned.
  std::unique_ptr<TAboutDialog> dialog(CreateForm<TAboutDialog>(nullptr));
  // Credits are set before showing, so the picture and its height exist when the dialog first
  // appears.
  dialog->SetCredits(aCredits);
  return dialog->ShowModal();
}

}  // namespace quillane
