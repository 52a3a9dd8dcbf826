#include "korvel_app/xboard/services/panel_user_key.h"

#include <cctype>

#include <QByteArray>
#include <QCryptographicHash>

namespace korvel::xboard {

std::string userIdHash(const std::optional<std::string>& token, std::size_t length) {
  if (!token || token->empty()) return std::string(kAnonymousOwner);
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(*token), QCryptographicHash::Sha256).toHex();
  return digest.left(static_cast<qsizetype>(length)).toStdString();
}

std::string withoutBearer(std::string_view token) {
  constexpr std::string_view kBearer = "bearer";
  if (token.size() > kBearer.size()) {
    bool matches = true;
    for (std::size_t i = 0; i < kBearer.size(); ++i) {
      matches = matches && std::tolower(static_cast<unsigned char>(token[i])) == kBearer[i];
    }
    std::size_t end = kBearer.size();
    while (matches && end < token.size() && std::isspace(static_cast<unsigned char>(token[end]))) ++end;
    if (matches && end > kBearer.size()) return std::string(token.substr(end));
  }
  return std::string(token);
}

}  // namespace korvel::xboard
