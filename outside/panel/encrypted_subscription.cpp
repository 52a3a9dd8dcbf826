#include "outside/panel/encrypted_subscription.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "outside/panel/accounts.h"
#include "outside/panel/panel_server.h"
#include "outside/panel/shop.h"

namespace korvel::outside::panel {

namespace {

constexpr const char* kContext = "xboard-encrypted-sub-v1";

Answer coded(int status, int code, const char* message) {
  return jsonAnswer(status, QJsonObject{{"code", code}, {"message", QString::fromLatin1(message)}});
}

}  // namespace

QByteArray maskedSubscriptionTarget(const QByteArray& target) {
  static const QByteArray marker = "/subscribe/encrypted/";
  const qsizetype at = target.indexOf(marker);
  if (at < 0) return target;
  return target.left(at + marker.size()) + "***";
}

QByteArray defaultSubscriptionConfiguration() {
  return "mixed-port: 7890\nmode: rule\nproxies:\n"
         "  - {name: stand-in-a, type: ss, server: 192.0.2.10, port: 8388, cipher: aes-128-gcm, password: a}\n"
         "  - {name: stand-in-b, type: ss, server: 192.0.2.11, port: 8388, cipher: aes-128-gcm, password: b}\n"
         "proxy-groups:\n  - {name: Proxy, type: select, proxies: [stand-in-a, stand-in-b]}\n"
         "rules:\n  - MATCH,Proxy\n";
}

QByteArray generatedSubscriptionConfiguration(int rules) {
  QByteArray yaml = defaultSubscriptionConfiguration();
  const QByteArray last = "  - MATCH,Proxy\n";
  yaml.chop(last.size());
  yaml.reserve(yaml.size() + qsizetype(rules) * 40 + last.size());
  for (int i = 0; i < rules; ++i) yaml += "  - DOMAIN-SUFFIX,site" + QByteArray::number(i) + ".example,Proxy\n";
  return yaml + last;
}

QByteArray sealSubscription(const QByteArray& key, const QByteArray& plain) {
  QByteArray nonce(12, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), int(nonce.size()));
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> c(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const auto u = [](const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); };
  const QByteArray aad(kContext);
  QByteArray out(plain.size(), '\0');
  QByteArray tag(16, '\0');
  int n = 0;
  EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, u(key), u(nonce));
  EVP_EncryptUpdate(c.get(), nullptr, &n, u(aad), int(aad.size()));
  EVP_EncryptUpdate(c.get(), reinterpret_cast<unsigned char*>(out.data()), &n, u(plain), int(plain.size()));
  EVP_EncryptFinal_ex(c.get(), nullptr, &n);
  EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data());
  return (nonce + out + tag).toBase64();
}

std::optional<Answer> EncryptedSubscriptions::answerFor(const QString& path, const Accounts& accounts,
                                                        const Shop& shop, const QString& prefix) {
  // An endpoint's prefix comes before the panel's path, unless the path already begins with it.
  const QString panelBase = QStringLiteral("/api/v1/client/subscribe/encrypted/");
  QString base = prefix + panelBase;
  if (!path.startsWith(base) && panelBase.startsWith(prefix + QLatin1Char('/'))) base = panelBase;
  if (!path.startsWith(base)) return std::nullopt;
  const QString token = path.mid(base.size());
  if (token.isEmpty() || token.contains(QLatin1Char('/'))) return std::nullopt;
  if (!_key || _key->size() != 32) return coded(500, 50001, "Encrypted subscription is not configured");
  const Account* account = accounts.bySubscribeToken(token);
  if (!account) return coded(403, 40301, "Invalid subscription token");
  const QString email = account->email.toLower();
  SubscriptionState state = _states.contains(email) ? _states.at(email) : SubscriptionState::followShop;
  if (state == SubscriptionState::followShop)
    state = shop.activePlan(email) ? SubscriptionState::active : SubscriptionState::noPlan;
  switch (state) {
    case SubscriptionState::banned:
      return coded(403, 40302, "Account is banned");
    case SubscriptionState::suspended:
      return coded(403, 40303, "Account is suspended");
    case SubscriptionState::expired:
      return coded(403, 40304, "Subscription has expired");
    case SubscriptionState::noPlan:
      return coded(403, 40305, "No active subscription");
    case SubscriptionState::trafficExhausted:
      return coded(403, 40307, "Traffic is used up");
    default:
      break;
  }
  const QByteArray plain = _configurations.contains(email) ? _configurations.at(email)
                           : _defaultConfiguration ? *_defaultConfiguration
                                                   : defaultSubscriptionConfiguration();
  ++_served;
  return jsonAnswer(200, QJsonObject{{"schema_version", 1}, {"encrypted", QString::fromLatin1(sealSubscription(*_key, plain))}});
}

SubscriptionEndpointServer::SubscriptionEndpointServer(PanelServer& panel, QString prefix)
    : _panel(panel), _prefix(std::move(prefix)) {}

bool SubscriptionEndpointServer::start(quint16 port) {
  _port = listen(QHostAddress::LocalHost, port);
  return _port != 0;
}

QUrl SubscriptionEndpointServer::url() const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(_prefix));
}

bool SubscriptionEndpointServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  ++_requests;
  const QString path = request.url().path();
  Answer answer;
  if (!_faults.empty()) {
    const Fault fault = _faults.front();
    _faults.pop_front();
    if (fault.kind == Fault::Kind::delay || fault.kind == Fault::Kind::dropped || fault.kind == Fault::Kind::cut) {
      // The document's own answer, late, lost or broken off.
      answer = _panel.encryptedSubscriptions()
                   .answerFor(path, _panel.accounts(), _panel.shop(), _prefix)
                   .value_or(jsonAnswer(404, QJsonObject{{"message", "Not Found"}}));
      answer.delay = fault.delay;
      answer.dropped = fault.kind == Fault::Kind::dropped;
      answer.cut = fault.kind == Fault::Kind::cut;
    } else {
      answer = faultAnswer(fault, QStringLiteral("GET ") + path, Envelope());
    }
  } else {
    answer = _panel.encryptedSubscriptions()
                 .answerFor(path, _panel.accounts(), _panel.shop(), _prefix)
                 .value_or(jsonAnswer(404, QJsonObject{{"message", "Not Found"}}));
  }
  if (answer.never) return true;
  if (answer.dropped) {
    socket->disconnectFromHost();
    return true;
  }
  if (answer.delay.count() > 0) {
    QTimer::singleShot(answer.delay, Qt::PreciseTimer, socket, [socket, answer] { writeAnswer(socket, answer); });
  } else {
    writeAnswer(socket, answer);
  }
  return true;
}

void SubscriptionEndpointServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
  writeAnswer(socket, jsonAnswer(404, QJsonObject{{"message", "Not Found"}}));
}

}  // namespace korvel::outside::panel
