#pragma once

// Each account's subscription as the panel publishes it enciphered: its configuration sealed
// with AES-256-GCM under the label "xboard-encrypted-sub-v1", at ".../subscribe/encrypted/<token>"
// on the panel itself and on any number of subscription endpoints beside it, each with its own
// fault script. What the account's state refuses comes as the panel's body codes.

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "outside/panel/answer.h"
#include "outside/panel/faults.h"

namespace korvel::outside::panel {

class Accounts;
class PanelServer;
class Shop;

// What an account's subscription answers: from its last completed order (followShop: 40305
// without one), or as set. Banned and suspended accounts answer codes of their own, both refusals
// of the account itself.
enum class SubscriptionState { followShop, active, expired, noPlan, trafficExhausted, banned, suspended };

class EncryptedSubscriptions {
 public:
  // The 32-byte key; without one every request answers 50001 (not configured).
  void setKey(std::optional<QByteArray> key) { _key = std::move(key); }
  void setState(const QString& email, SubscriptionState state) { _states[email.toLower()] = state; }
  // The account's configuration; without one the default below.
  void setConfiguration(const QString& email, QByteArray yaml) { _configurations[email.toLower()] = std::move(yaml); }
  // What accounts without a configuration of their own are served; at first a small one with
  // two proxies (defaultSubscriptionConfiguration).
  void setDefaultConfiguration(QByteArray yaml) { _defaultConfiguration = std::move(yaml); }
  int served() const { return _served; }

  // The answer for a request path, when it is an encrypted subscription path (after `prefix`).
  std::optional<Answer> answerFor(const QString& path, const Accounts& accounts, const Shop& shop,
                                  const QString& prefix = {});

 private:
  std::optional<QByteArray> _key;
  std::map<QString, SubscriptionState> _states;
  std::map<QString, QByteArray> _configurations;
  std::optional<QByteArray> _defaultConfiguration;
  int _served = 0;
};

// A request target with the subscription token of an encrypted subscription path masked, for
// the log: the token is the account's credential.
QByteArray maskedSubscriptionTarget(const QByteArray& target);

// The configuration the stand-in serves by default.
QByteArray defaultSubscriptionConfiguration();
// The default's proxies and group with `rules` generated rules ("DOMAIN-SUFFIX,site<i>.example,
// Proxy") before its last one, as a large subscription has them.
QByteArray generatedSubscriptionConfiguration(int rules);
// `plain` sealed as the panel seals it, base64 of nonce, ciphertext and tag.
QByteArray sealSubscription(const QByteArray& key, const QByteArray& plain);

// A subscription endpoint beside the panel: only the encrypted path, under its own path prefix
// (such as "/api"), over the panel's accounts; on 127.0.0.1 only.
class SubscriptionEndpointServer : public QAbstractHttpServer {
 public:
  explicit SubscriptionEndpointServer(PanelServer& panel, QString prefix = {});
  bool start(quint16 port = 0);
  quint16 port() const { return _port; }
  // The endpoint's address with its prefix, as the bootstrap document lists it.
  QUrl url() const;
  // Each request takes the first fault left.
  void addFaults(const std::vector<Fault>& faults) { _faults.insert(_faults.end(), faults.begin(), faults.end()); }
  int requests() const { return _requests; }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  PanelServer& _panel;
  QString _prefix;
  quint16 _port = 0;
  std::deque<Fault> _faults;
  int _requests = 0;
};

}  // namespace korvel::outside::panel
