#include "korvel_app/xboard/util/base64_text.h"

#include <QByteArray>
#include <QString>

namespace korvel::xboard {

std::string trimmedUnicode(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

std::optional<std::string> decodeStrictBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  const std::size_t pad = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  QByteArray folded(static_cast<qsizetype>(text.size()), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    const bool inPad = i >= text.size() - pad;
    if (inPad) {
      if (c != '=') return std::nullopt;
    } else if (c == '-') {
      c = '+';
    } else if (c == '_') {
      c = '/';
    } else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/')) {
      return std::nullopt;
    }
    folded[static_cast<qsizetype>(i)] = c;
  }
  auto decoded = QByteArray::fromBase64Encoding(folded, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return decoded.decoded.toStdString();
}

}  // namespace korvel::xboard
