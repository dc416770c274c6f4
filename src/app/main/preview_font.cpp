#include "app/main/preview_font.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QStringList>

namespace quillane {

int32_t AddPrivateFont(const uint8_t* aData, size_t aSize) {
  if (aData == nullptr || aSize == 0) return -1;
  return QFontDatabase::addApplicationFontFromData(
      QByteArray(reinterpret_cast<const char*>(aData), static_cast<qsizetype>(aSize)));
}

bool RemovePrivateFont(int32_t aId) { return aId >= 0 && QFontDatabase::removeApplicationFont(aId); }

std::string PrivateFontFamily(int32_t aId) {
  const QStringList families = QFontDatabase::applicationFontFamilies(aId);
  return families.isEmpty() ? std::string() : families.first().toStdString();
}

}  // namespace quillane
