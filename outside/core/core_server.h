#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>

#include "outside/core/delay_probe.h"
#include "outside/core/delay_script.h"
#include "outside/core/mitm_record.h"
#include "outside/core/profile.h"
#include "outside/core/remote.h"
#include "outside/core/session_methods.h"
#include "outside/core/test_modes.h"

class QLocalSocket;

namespace korvel::outside {

// The stand-in core's end of the socket: it connects to the application, reads requests
// framed as a 4-byte little-endian length and one JSON object, answers them and sends its
// events. It answers only what it really does; every other method gets the error code
// "unsupported". It ends the process when the application closes the connection.
class CoreServer : public QObject {
  Q_OBJECT

 public:
  CoreServer(QString socketPath, TestModes modes, QObject* parent = nullptr);
  // What delay tests answer before they measure for real.
  void setScriptedDelays(ScriptedDelays script) { _scriptedDelays = std::move(script); }
  ~CoreServer() override;

  // Connects; the process exits with code 2 when that fails.
  void start();
  // The recording that answers the inspection methods.
  void setMitmRecord(MitmRecord record) { _mitm = std::move(record); }

 private:
  struct Answer {
    QJsonValue result;
    std::optional<QString> errorCode;
    QString errorMessage;
    QJsonValue details;
  };
  using Reply = std::function<void(Answer)>;

  static Answer error(QString code, QString message);

  void onReadyRead();
  void handleFrame(const QByteArray& payload);
  void dispatch(const QJsonValue& id, const QString& method, const QJsonValue& arguments);
  void sendAnswer(const QJsonValue& id, const Answer& answer);
  void sendFrame(const QByteArray& payload);
  void sendEvent(const QString& type, const QJsonValue& data);
  void log(const QString& level, const QString& text);
  void sendBurst();
  std::optional<QString> spill(const QJsonObject& response);

  SessionContext sessionContext();
  Answer coreInit(const QJsonObject& arguments);
  // The configuration that "config.setup" names, with its overlay laid over it.
  QJsonObject setupDocument(const QJsonObject& arguments) const;
  void configSetup(const QJsonObject& arguments, const Reply& reply);
  Answer configUpdate(const QJsonObject& arguments);
  Answer proxySelect(const QJsonObject& arguments);
  Answer proxyDefinition(const QJsonObject& arguments) const;
  void proxyTestDelay(const QJsonObject& arguments, Reply reply);
  // The groups built again with a proxy provider's new proxies, every choice kept.
  void reloadProviderProxies(const QString& provider, const QList<QJsonObject>& proxies);
  // What the outward methods see of this core.
  CoreView view();

  QString _socketPath;
  TestModes _modes;
  QLocalSocket* _socket;
  DelayProbe* _probe;
  ScriptedDelays _scriptedDelays;
  QByteArray _input;
  bool _dropped = false;
  bool _leaving = false;

  QString _home;
  bool _initialized = false;
  Profile _profile;
  ProviderProxies _providerProxies;  // what the running configuration's proxy providers gave
  quint64 _setupGeneration = 0;  // raised by every setup that gets to load its providers
  bool _logging = false;
  QString _logLevel = QStringLiteral("info");
  QString _mode = QStringLiteral("rule");
  QJsonObject _settings;  // the last "config.update"
  quint64 _spillCount = 0;
  SessionState _session;  // what the busy stream opened
  std::optional<MitmRecord> _mitm;
};

}  // namespace korvel::outside
