// The KorvelPanel program as a user starts it: on a port, with a fault script, answering until
// SIGTERM, with a log that holds no password or token.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <memory>

#include "outside/panel/encrypted_subscription.h"
#include "outside/panel/mirrors.h"
#include "outside/panel/tests/open_document.h"
#include "outside/panel/tests/panel_client.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::outside::panel {
namespace {

using korvel::testing::kSafetyTimeout;
using korvel::testing::processEventsUntil;
using testing::Reply;

QString programPath() { return QDir(QCoreApplication::applicationDirPath()).filePath("KorvelPanel"); }

// The program, started; its address once it said where it listens.
class Program {
 public:
  explicit Program(const QStringList& arguments) {
    _process.start(programPath(), arguments);
    EXPECT_TRUE(_process.waitForStarted()) << _process.errorString().toStdString();
  }
  ~Program() {
    if (_process.state() != QProcess::NotRunning) {
      _process.kill();
      _process.waitForFinished();
    }
  }
  QUrl waitForAddress() {
    const QRegularExpression listening("KorvelPanel: listening on (\\S+)\n");
    QRegularExpressionMatch match;
    processEventsUntil(
        [&] {
          _out += _process.readAllStandardOutput();
          match = listening.match(QString::fromUtf8(_out));
          return match.hasMatch() || _process.state() == QProcess::NotRunning;
        },
        kSafetyTimeout);
    EXPECT_TRUE(match.hasMatch()) << _process.readAllStandardError().toStdString();
    return QUrl(match.captured(1));
  }
  QProcess& process() { return _process; }

 private:
  QProcess _process;
  QByteArray _out;
};

TEST(PanelProgramTest, StartsOnAPortAnswersAndStopsOnSigterm) {
  korvel::testing::TempDir dir;
  QFile script(dir.filePath("faults.json"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(R"({"GET /api/v1/guest/comm/config": [{"fault": "status", "status": 502}]})");
  script.close();

  Program program({"--port", "0", "--faults", script.fileName(), "--email-verify"});
  const QUrl base = program.waitForAddress();
  ASSERT_EQ(base.host(), "127.0.0.1");
  ASSERT_NE(base.port(), 0);
  const auto at = [&](const char* path) { return base.resolved(QUrl(QString::fromLatin1(path))); };

  EXPECT_EQ(testing::send("GET", at("/api/v1/guest/comm/config")).status, 502);
  const Reply config = testing::send("GET", at("/api/v1/guest/comm/config"));
  EXPECT_EQ(config.status, 200);
  EXPECT_EQ(config.data().value("is_email_verify"), 1);

  // A user registers with the code from the log, logs in and reads their info.
  ASSERT_EQ(testing::send("POST", at("/api/v1/passport/comm/sendEmailVerify"), {{"email", "ada@example.org"}}).status,
            200);
  QByteArray log;
  QRegularExpressionMatch code;
  processEventsUntil(
      [&] {
        log += program.process().readAllStandardError();
        code = QRegularExpression("e-mail code for ada@example.org: (\\d{6})").match(QString::fromUtf8(log));
        return code.hasMatch();
      },
      kSafetyTimeout);
  ASSERT_TRUE(code.hasMatch()) << log.toStdString();
  const QJsonObject account{{"email", "ada@example.org"}, {"password", "correct horse"}};
  QJsonObject registration = account;
  registration.insert("email_code", code.captured(1));
  ASSERT_EQ(testing::send("POST", at("/api/v1/passport/auth/register"), registration).status, 200);
  const QString token =
      testing::send("POST", at("/api/v1/passport/auth/login"), account).data().value("auth_data").toString();
  ASSERT_FALSE(token.isEmpty());
  EXPECT_EQ(testing::send("GET", at("/api/v1/user/info"), {}, testing::bearer(token)).data().value("email"),
            "ada@example.org");

  program.process().terminate();
  ASSERT_TRUE(program.process().waitForFinished(static_cast<int>(kSafetyTimeout.count())));
  EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.process().exitCode(), 0);
  log += program.process().readAllStandardError();
  EXPECT_TRUE(log.contains("[panel] GET /api/v1/user/info -> 200")) << log.toStdString();
  EXPECT_FALSE(log.contains("correct horse"));
  EXPECT_FALSE(log.contains(token.toUtf8()));
}

TEST(PanelProgramTest, WritesAFallbackAssetAndAMirrorListForADevelopmentBuild) {
  korvel::testing::TempDir dir;
  Program program({"--port", "0", "--endpoint", "overseas=https://api.example.test/", "--endpoint",
                   "http://127.0.0.1:9", "--flavor", "brand_b", "--write-bootstrap", dir.path()});
  const QUrl base = program.waitForAddress();

  QFile list(dir.filePath("bootstrap_mirrors.txt"));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  const QStringList mirrors = QString::fromUtf8(list.readAll()).trimmed().split(',');
  ASSERT_EQ(mirrors.size(), static_cast<qsizetype>(mirrorForms().size()));
  for (const QString& mirror : mirrors) {
    SCOPED_TRACE(mirror.toStdString());
    const Reply reply = testing::send("GET", QUrl(mirror));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(QUrl(mirror).port(), base.port());
  }

  QFile asset(dir.filePath("flavors/brand_b/assets/fallback.bin"));
  ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
  const QJsonObject envelope = QJsonDocument::fromJson(asset.readAll()).object();
  EXPECT_EQ(envelope.keys(), (QStringList{"encrypted", "schema_version"}));
  EXPECT_EQ(envelope.value("schema_version"), 1);
  const auto payload = testing::openDocument(buildBootstrapKey(), envelope.value("encrypted").toString().toLatin1());
  ASSERT_TRUE(payload);
  const QJsonArray api = QJsonDocument::fromJson(*payload).object().value("api_endpoints").toArray();
  EXPECT_EQ(api, (QJsonArray{QJsonObject{{"url", "https://api.example.test/"}, {"region", "overseas"}},
                             QJsonObject{{"url", "http://127.0.0.1:9"}}}));
}

// With --subscription-rules every account with a plan is served the stand-in's two proxies and
// that many generated rules, sealed with the key the program was given.
TEST(PanelProgramTest, ServesASubscriptionOfGeneratedRules) {
  Program program({"--port", "0", "--subscription-rules", "3"});
  const QUrl base = program.waitForAddress();
  const auto at = [&](const QString& path) { return base.resolved(QUrl(path)); };
  const QJsonObject account{{"email", "many@example.org"}, {"password", "correct horse"}};
  const Reply registered = testing::send("POST", at("/api/v1/passport/auth/register"), account);
  ASSERT_EQ(registered.status, 200) << registered.body.toStdString();
  const QString token = registered.data().value("auth_data").toString();
  ASSERT_EQ(testing::send("POST", at("/_control/accounts/plan?email=many@example.org&plan_id=1")).status, 200);
  const QString url =
      testing::send("GET", at("/api/v1/user/getSubscribe"), {}, testing::bearer(token)).data().value("subscribe_url").toString();
  const QString subscribeToken = url.mid(url.lastIndexOf('/') + 1);
  ASSERT_FALSE(subscribeToken.isEmpty()) << url.toStdString();

  const Reply sealed = testing::send("GET", at("/api/v1/client/subscribe/encrypted/" + subscribeToken));
  ASSERT_EQ(sealed.status, 200) << sealed.body.toStdString();
  const auto plain = testing::openDocument(buildBootstrapKey(), sealed.json().value("encrypted").toString().toLatin1(),
                                           "xboard-encrypted-sub-v1");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, generatedSubscriptionConfiguration(3));
  EXPECT_TRUE(plain->endsWith("rules:\n  - DOMAIN-SUFFIX,site0.example,Proxy\n  - DOMAIN-SUFFIX,site1.example,Proxy\n"
                              "  - DOMAIN-SUFFIX,site2.example,Proxy\n  - MATCH,Proxy\n"))
      << plain->toStdString();
  EXPECT_TRUE(plain->contains("name: stand-in-a"));
}

TEST(PanelProgramTest, RefusesWhatItCannotServe) {
  korvel::testing::TempDir dir;
  QFile script(dir.filePath("faults.json"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(R"({"GET /x": [{"fault": "teapot"}]})");
  script.close();
  struct Case {
    QStringList arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"--port", "70000"}, "--port takes a number from 0 to 65535"},
      {{"--shape", "round"}, "--shape is status, success or page"},
      {{"--faults", dir.filePath("missing.json")}, "cannot read"},
      {{"--faults", script.fileName()}, "entry 1: unknown fault \"teapot\""},
      {{"extra"}, "takes no arguments"},
      {{"--endpoint", "eu=http://127.0.0.1:1"}, "--endpoint takes [cn=|overseas=]URL"},
      {{"--port", "0", "--flavor", "../elsewhere", "--write-bootstrap", dir.path()}, "--flavor takes letters"},
      {{"--port", "0", "--write-bootstrap", script.fileName()}, "cannot create the folder"},
      {{"--subscription-rules", "many"}, "--subscription-rules takes a number from 0 to 1000000"},
      {{"--subscription-rules", "1000001"}, "--subscription-rules takes a number from 0 to 1000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    QProcess process;
    process.start(programPath(), c.arguments);
    ASSERT_TRUE(process.waitForFinished(static_cast<int>(kSafetyTimeout.count())));
    EXPECT_EQ(process.exitCode(), 64);
    EXPECT_TRUE(process.readAllStandardError().contains(c.message));
  }

  QTcpServer taken;
  ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
  QProcess process;
  process.start(programPath(), {"--port", QString::number(taken.serverPort())});
  ASSERT_TRUE(process.waitForFinished(static_cast<int>(kSafetyTimeout.count())));
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_TRUE(process.readAllStandardError().contains("cannot listen on 127.0.0.1:"));
}

}  // namespace
}  // namespace korvel::outside::panel
