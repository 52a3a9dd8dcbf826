#include "korvel_app/common/icon_keys.h"

#include <QString>

namespace korvel::common {

namespace {

// What a key drops once the name is lower-cased: everything but a–z and 0–9.
bool isNonAlphanumeric(QChar c) { return !((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')); }

}  // namespace

std::string iconMatchKey(std::string_view name) {
  // Unicode lower-casing first: a few letters outside ASCII lower-case into it (the Kelvin
  // sign into "k").
  const QString lower = QString::fromUtf8(name.data(), qsizetype(name.size())).toLower();
  std::string key;
  key.reserve(std::size_t(lower.size()));
  for (const QChar c : lower)
    if (!isNonAlphanumeric(c)) key.push_back(char(c.unicode()));
  return key;
}

}  // namespace korvel::common
