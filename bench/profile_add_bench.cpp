// Adding a subscription of 30,000 rules (3,000 proxies) served from loopback, against the least
// any client does with the same document, in one run.
//
// BM_AddSubscription: the application's road for one new URL profile: the download through the
// request helper (size cap, decoding check), the body written to a temporary file beside the
// profile's file, the core's check of that file ("config.validate" of the stand-in core, in
// process, reading it with the application's YAML reader under its caps), the rename over the
// profile's file, and the profile stored through the profile list, its row written by the
// database worker. Adding a URL profile stores one row: the rules stay in the document.
//
// BM_BareDownloadParseInsert: a bare QNetworkAccessManager GET of the same URL, libyaml's bare
// event parse of the body, the body written to a file, and a prepared INSERT of the same one row in one
// transaction, on a file with the same tables and indexes.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/entry.h"
#include "bench/await.h"
#include "bench/generated_profile.h"
#include "bench/libyaml_parse.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/common/request.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "outside/core/config_methods.h"
#include "platform/container/container.h"

namespace profile_add_bench {

using namespace korvel;

using korvel::bench::await;

// The stand-in core's configuration methods, answered in this process.
class InProcessCore : public core::CoreHandlerInterface {
 public:
  QCoro::Task<core::CoreResult> invoke(core::CoreMethod method, AnyValue arguments, std::optional<Duration>) override {
    const QJsonObject args =
        QJsonDocument::fromJson(QByteArray::fromStdString(arguments.json().dump())).object();
    const auto answer = outside::answerConfigMethod(
        QString::fromLatin1(core::coreMethodWireName(method).data()), args, QString());
    if (!answer) throw core::CoreMethodException(core::CoreErrorCode::other, "not a configuration method");
    if (answer->errorCode) throw core::CoreMethodException(core::CoreErrorCode::other, answer->errorMessage.toStdString());
    const QByteArray wrapped = QJsonDocument(QJsonArray{answer->result}).toJson(QJsonDocument::Compact);
    co_return core::CoreResult(Json::parse(wrapped.toStdString()).at(0));
  }
};

struct Setup {
  QTemporaryDir dir;
  std::string document = bench::generatedProfile();
  QHttpServer server;
  std::string url;
  std::unique_ptr<database::Database> db;
  std::unique_ptr<container::ProviderContainer> container;
  common::Request request;
  std::unique_ptr<SQLite::Database> bare;
  QNetworkAccessManager network;

  Setup() {
    server.route(QStringLiteral("/sub"), [this] { return QHttpServerResponse(QByteArray::fromStdString(document)); });
    const quint16 port = server.listen(QHostAddress::LocalHost);
    url = "http://127.0.0.1:" + std::to_string(port) + "/sub";

    const std::string file = dir.filePath("database.sqlite").toStdString();
    db = std::make_unique<database::Database>(database::databaseExecutor([file] { return file; }));
    auto environment = std::make_shared<providers::ActionEnvironment>();
    environment->dataDir = [this] { return dir.path(); };
    environment->request = &request;
    auto core = std::make_shared<InProcessCore>();
    container = std::make_unique<container::ProviderContainer>(std::vector<container::Override>{
        providers::databaseBindingProvider.overrideWithBuild(
            [this](container::Ref) { return providers::DatabaseBinding{.db = db.get()}; }),
        providers::coreHandlerProvider.overrideWithBuild(
            [core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; }),
        providers::actionEnvironmentProvider.overrideWithBuild(
            [environment](container::Ref) -> std::shared_ptr<const providers::ActionEnvironment> {
              return environment;
            })});
    _keepProfiles = container->listen(providers::profilesProvider, [](const List<models::Profile>&) {});

    bare = std::make_unique<SQLite::Database>(dir.filePath("bare.sqlite").toStdString(),
                                              SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    bare->exec("PRAGMA journal_mode = WAL");
    for (const database::TableInfo* table : database::Database::tableInfos())
      bare->exec(database::createTableStatement(*table));
    for (const database::IndexInfo* index : database::Database::indexInfos()) bare->exec(std::string(index->statement));
  }

  // The road of the application; answers the new profile's id.
  std::int64_t add() {
    const models::Profile downloaded =
        await(providers::downloadProfile(*container, models::Profile::create(std::nullopt, url)));
    auto profiles = container->read(providers::profilesProvider.notifier());
    profiles->put(downloaded);
    // The list's database work runs in order: this ends after the row was written.
    await(profiles->enqueue([]() -> QCoro::Task<void> { co_return; }));
    return downloaded.id;
  }

  void remove(std::int64_t id) {
    await(container->read(providers::profilesProvider.notifier())->remove(id));
    QFile::remove(QString::fromStdString(models::profileFilePath(dir.path().toStdString(), id)));
  }

  void bareAdd(std::int64_t id) {
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(QString::fromStdString(url))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    bench::libyamlParse(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    QFile file(dir.filePath(QStringLiteral("bare-%1.yaml").arg(id)));
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size()) std::abort();
    file.close();
    SQLite::Transaction tx(*bare);
    SQLite::Statement insert(*bare,
                             "INSERT OR REPLACE INTO profiles (id, type, label, url, last_update_date, extend_type, "
                             "auto_update_duration_millis, subscription_info, auto_update, selected_map, unfold_set) "
                             "VALUES (?, 'url', '127.0.0.1', ?, ?, 'standard', 86400000, "
                             "'{\"upload\":0,\"download\":0,\"total\":0,\"expire\":0}', 1, '{}', '[]')");
    insert.bind(1, static_cast<int64_t>(id));
    insert.bind(2, url);
    insert.bind(3, static_cast<int64_t>(DateTime::now().microsecondsSinceEpoch() / 1'000'000));
    insert.exec();
    tx.commit();
  }

 private:
  Subscription _keepProfiles;
};

Setup& setup() {
  static Setup instance;
  return instance;
}

void BM_AddSubscription(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    const std::int64_t id = s.add();
    state.PauseTiming();
    s.remove(id);
    state.ResumeTiming();
  }
}

void BM_BareDownloadParseInsert(benchmark::State& state) {
  auto& s = setup();
  std::int64_t id = 0;
  for (auto _ : state) s.bareAdd(++id % 4);
}

int run(int argc, char** argv) {
  korvel::bench::repeated(KORVEL_BENCHMARK(BM_AddSubscription)->Unit(benchmark::kMillisecond)->UseRealTime());
  korvel::bench::repeated(KORVEL_BENCHMARK(BM_BareDownloadParseInsert)->Unit(benchmark::kMillisecond)->UseRealTime());
  QCoreApplication app(argc, argv);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"add a 30,000-rule subscription vs bare download + event parse + insert", "BM_AddSubscription/real_time",
        "BM_BareDownloadParseInsert/real_time"}},
      [] {
        std::printf("subscription: %d proxies, %d rules, %zu bytes\n", korvel::bench::kProxies, korvel::bench::kRules,
                    setup().document.size());
      });
}

KORVEL_BENCH_ENTRY(profile_add_bench, run);

}  // namespace profile_add_bench
