#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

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

// Delays a test scripts per proxy name, from KORVEL_CORE_DELAY_SCRIPT: entries separated by
// ";", each a name, "=" and values separated by ",": milliseconds, -1 for a failed test, or
// "none" for a test the core never answers ("Tokyo=120,-1,80;Osaka=none"). Each test of a
// name takes its next value; once they are used up the name is measured for real.
class ScriptedDelays {
 public:
  // What a test of `name` answers next.
  struct Next {
    // None: no answer at all.
    std::optional<qint64> value;
  };

  // std::invalid_argument for an entry without a name or a value that is not one.
  static ScriptedDelays parse(const QString& text);

  // None when nothing is scripted (any longer) for `name`.
  std::optional<Next> take(const QString& name);

 private:
  QMap<QString, std::deque<Next>> _script;
};

}  // namespace korvel::outside
