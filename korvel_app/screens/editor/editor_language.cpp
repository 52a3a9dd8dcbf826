#include "korvel_app/screens/editor/editor_language.h"

namespace korvel::screens {

QString grammarModeOf(Language language) {
  switch (language) {
    case Language::yaml: return QStringLiteral("yaml");
    case Language::javaScript: return QStringLiteral("javascript");
    case Language::json: return QStringLiteral("json");
    case Language::ini: return QStringLiteral("ini");
    case Language::xml: return QStringLiteral("xml");
    case Language::text: break;
  }
  return QStringLiteral("plaintext");
}

}  // namespace korvel::screens
