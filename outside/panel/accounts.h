#pragma once

// The stand-in panel's accounts, in memory only: passwords kept as salted PBKDF2 hashes, bearer
// tokens of the open sessions, and the e-mail codes waiting to be used.

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace korvel::outside::panel {

struct Account {
  QString email;
  QByteArray salt;
  QByteArray passwordHash;
  QString uuid;
  // The last path segment of the account's subscription address.
  QString subscribeToken;
  qint64 createdAt = 0;
  std::optional<qint64> lastLoginAt;
};

class Accounts {
 public:
  // PBKDF2-HMAC-SHA256 rounds of every password hash.
  static constexpr int kHashRounds = 100'000;

  // E-mail addresses are compared ignoring case.
  const Account* find(const QString& email) const;
  // Throws std::logic_error when the address is taken; the routes check first.
  const Account& create(const QString& email, const QString& password);
  bool checkPassword(const QString& email, const QString& password) const;
  // Sets a new password and ends every session of the account.
  void setPassword(const QString& email, const QString& password);

  // A new session: its bearer token. Records the login time.
  QString openSession(const QString& email);
  // The account of a session's token, or none.
  const Account* byToken(const QString& token) const;
  // The account whose subscription address ends in this token, or none.
  const Account* bySubscribeToken(const QString& token) const;

  // A code as the panel would have mailed it.
  struct SentCode {
    QString email;
    QString code;
  };

  // A new six-digit code for the address, replacing any earlier one; recorded in the mailbox.
  QString issueCode(const QString& email);
  bool codeMatches(const QString& email, const QString& code) const;
  // A code serves once.
  void useCode(const QString& email);
  // Every code sent so far, oldest first.
  const std::vector<SentCode>& mailbox() const { return _mailbox; }

 private:
  std::map<QString, Account> _accounts;  // by lower-case address
  std::map<QString, QString> _sessions;  // token → lower-case address
  std::map<QString, QString> _codes;     // lower-case address → code
  std::vector<SentCode> _mailbox;
};

}  // namespace korvel::outside::panel
