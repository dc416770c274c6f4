#include "app/main/preview_font.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QStringList>
#include <mutex>
#include <set>

namespace quillane {

namespace {

// The ids of the private fonts registered and not yet removed.
std::set<int32_t>& PrivateFontIds() {
  static std::set<int32_t> ids;
  return ids;
}

std::mutex& PrivateFontIdsLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

int32_t AddPrivateFont(const uint8_t* aData, size_t aSize) {
  if (aData == nullptr || aSize == 0) return -1;
  const int32_t id = QFontDatabase::addApplicationFontFromData(
      QByteArray(reinterpret_cast<const char*>(aData), static_cast<qsizetype>(aSize)));
  if (id >= 0) {
    const std::lock_guard<std::mutex> guard(PrivateFontIdsLock());
    PrivateFontIds().insert(id);
  }
  return id;
}

bool RemovePrivateFont(int32_t aId) {
  if (aId < 0) return false;
  {
    const std::lock_guard<std::mutex> guard(PrivateFontIdsLock());
    PrivateFontIds().erase(aId);
  }
  return QFontDatabase::removeApplicationFont(aId);
}

std::string PrivateFontFamily(int32_t aId) {
  const QStringList families = QFontDatabase::applicationFontFamilies(aId);
  return families.isEmpty() ? std::string() : families.first().toStdString();
}

std::vector<std::string> UserFontFamilies() {
  QStringList hidden;
  {
    const std::lock_guard<std::mutex> guard(PrivateFontIdsLock());
    for (const int32_t id : PrivateFontIds()) hidden << QFontDatabase::applicationFontFamilies(id);
  }
  std::vector<std::string> families;
  for (const QString& family : QFontDatabase::families())
    if (!hidden.contains(family)) families.push_back(family.toStdString());
  return families;
}

}  // namespace quillane
