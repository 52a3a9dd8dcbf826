#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace korvel::outside {

// Timed reachability checks of the delay test, each reporting once: the milliseconds it took
// (at least 1), or -1 when it failed or ran out of time. This core cannot speak the proxies'
// protocols, so a proxy is measured by a TCP connection to its server; DIRECT by an HTTP
// request to the test URL, made without any proxy (any HTTP answer counts).
class DelayProbe : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(qint64 milliseconds)>;

  explicit DelayProbe(QObject* parent = nullptr);
  ~DelayProbe() override;

  void connectTo(const QString& host, quint16 port, std::chrono::milliseconds timeout, Done done);
  void request(const QString& url, std::chrono::milliseconds timeout, Done done);

 private:
  QNetworkAccessManager* _network;
};

}  // namespace korvel::outside
