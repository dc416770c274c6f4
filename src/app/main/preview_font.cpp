#include "app/main/preview_font.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QStringList>
#include <fstream>
#include <map>
#include <mutex>

#include "runtime/services/system_utils.h"

namespace quillane {

namespace {

// The private fonts registered and not yet removed, with their files. The
// files still listed when the process ends are deleted then.
class TPrivateFontFiles {
 public:
  ~TPrivateFontFiles() {
    for (const auto& [id, file] : fFiles) TSystemUtils::TryDeleteFile(file);
  }
  std::map<int32_t, std::string> fFiles;
  std::mutex fLock;
};

TPrivateFontFiles& PrivateFonts() {
  static TPrivateFontFiles fonts;
  return fonts;
}

// aData written into a new temporary file; "" when that failed (nothing is
// left behind).
std::string WritePrivateFontFile(const uint8_t* aData, size_t aSize) {
  std::string file;
  if (!TSystemUtils::TryGetTempFileName(file)) return std::string();
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(aData), static_cast<std::streamsize>(aSize));
  out.close();
  if (!out) {
    TSystemUtils::TryDeleteFile(file);
    return std::string();
  }
  return file;
}

}  // namespace

int32_t AddPrivateFont(const uint8_t* aData, size_t aSize) {
  if (aData == nullptr || aSize == 0) return -1;
  const std::string file = WritePrivateFontFile(aData, aSize);
  if (file.empty()) return -1;
  const int32_t id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
  if (id < 0) {
    TSystemUtils::TryDeleteFile(file);
    return -1;
  }
  TPrivateFontFiles& fonts = PrivateFonts();
  const std::lock_guard<std::mutex> guard(fonts.fLock);
  fonts.fFiles[id] = file;
  return id;
}

bool RemovePrivateFont(int32_t aId) {
  if (aId < 0) return false;
  std::string file;
  TPrivateFontFiles& fonts = PrivateFonts();
  {
    const std::lock_guard<std::mutex> guard(fonts.fLock);
    const auto found = fonts.fFiles.find(aId);
    if (found != fonts.fFiles.end()) {
      file = found->second;
      fonts.fFiles.erase(found);
    }
  }
  // The database lets go of the file first: removing a font reads the
  // remaining ones again.
  const bool removed = QFontDatabase::removeApplicationFont(aId);
  if (!file.empty()) TSystemUtils::TryDeleteFile(file);
  return removed;
}

std::string PrivateFontFamily(int32_t aId) {
  const QStringList families = QFontDatabase::applicationFontFamilies(aId);
  return families.isEmpty() ? std::string() : families.first().toStdString();
}

std::string PrivateFontFile(int32_t aId) {
  TPrivateFontFiles& fonts = PrivateFonts();
  const std::lock_guard<std::mutex> guard(fonts.fLock);
  const auto found = fonts.fFiles.find(aId);
  return found != fonts.fFiles.end() ? found->second : std::string();
}

std::vector<std::string> UserFontFamilies() {
  QStringList hidden;
  {
    TPrivateFontFiles& fonts = PrivateFonts();
    const std::lock_guard<std::mutex> guard(fonts.fLock);
    for (const auto& [id, file] : fonts.fFiles) hidden << QFontDatabase::applicationFontFamilies(id);
  }
  std::vector<std::string> families;
  for (const QString& family : QFontDatabase::families())
    if (!hidden.contains(family)) families.push_back(family.toStdString());
  return families;
}

}  // namespace quillane
