#include "outside/panel/accounts.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>
#include <stdexcept>

namespace korvel::outside::panel {

namespace {

QByteArray randomBytes(qsizetype count) {
  QByteArray bytes(count, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), count / 4);
  return bytes;
}

QByteArray hashPassword(const QString& password, const QByteArray& salt) {
  const QByteArray utf8 = password.toUtf8();
  QByteArray hash(32, Qt::Uninitialized);
  if (PKCS5_PBKDF2_HMAC(utf8.constData(), static_cast<int>(utf8.size()),
                        reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                        Accounts::kHashRounds, EVP_sha256(), static_cast<int>(hash.size()),
                        reinterpret_cast<unsigned char*>(hash.data())) != 1) {
    throw std::runtime_error("password hashing failed");
  }
  return hash;
}

}  // namespace

const Account* Accounts::find(const QString& email) const {
  const auto found = _accounts.find(email.toLower());
  return found == _accounts.end() ? nullptr : &found->second;
}

const Account& Accounts::create(const QString& email, const QString& password) {
  const QString key = email.toLower();
  if (_accounts.contains(key)) throw std::logic_error("the address is taken");
  Account account;
  account.email = email;
  account.salt = randomBytes(16);
  account.passwordHash = hashPassword(password, account.salt);
  account.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  account.subscribeToken = QString::fromLatin1(randomBytes(16).toHex());
  account.createdAt = QDateTime::currentSecsSinceEpoch();
  return _accounts.emplace(key, std::move(account)).first->second;
}

bool Accounts::checkPassword(const QString& email, const QString& password) const {
  const Account* account = find(email);
  if (!account) return false;
  const QByteArray hash = hashPassword(password, account->salt);
  return CRYPTO_memcmp(hash.constData(), account->passwordHash.constData(), hash.size()) == 0;
}

void Accounts::setPassword(const QString& email, const QString& password) {
  const auto found = _accounts.find(email.toLower());
  if (found == _accounts.end()) return;
  found->second.salt = randomBytes(16);
  found->second.passwordHash = hashPassword(password, found->second.salt);
  // A reset password is one someone else may have known: their sessions end with it.
  std::erase_if(_sessions, [&](const auto& session) { return session.second == found->first; });
}

QString Accounts::openSession(const QString& email) {
  const auto found = _accounts.find(email.toLower());
  if (found == _accounts.end()) throw std::logic_error("no such account");
  found->second.lastLoginAt = QDateTime::currentSecsSinceEpoch();
  const QString token = QString::fromLatin1(randomBytes(32).toHex());
  _sessions[token] = found->first;
  return token;
}

const Account* Accounts::byToken(const QString& token) const {
  const auto session = _sessions.find(token);
  return session == _sessions.end() ? nullptr : find(session->second);
}

QString Accounts::issueCode(const QString& email) {
  const int number = static_cast<int>(QRandomGenerator::system()->bounded(1'000'000));
  const QString code = QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
  _codes[email.toLower()] = code;
  _mailbox.push_back({email, code});
  return code;
}

bool Accounts::codeMatches(const QString& email, const QString& code) const {
  const auto found = _codes.find(email.toLower());
  return found != _codes.end() && found->second == code;
}

void Accounts::useCode(const QString& email) { _codes.erase(email.toLower()); }

const Account* Accounts::bySubscribeToken(const QString& token) const {
  for (const auto& [key, account] : _accounts)
    if (!token.isEmpty() && account.subscribeToken == token) return &account;
  return nullptr;
}

}  // namespace korvel::outside::panel
