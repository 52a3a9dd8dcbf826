// The stand-in core's "profile.base" of a large generated profile (3,000 proxies, 30,000
// rules): reading the file with the application's YAML reader, checking and counting it, and
// the answer serialised as the core sends it. The baseline is libyaml's bare event parse of the
// same bytes plus nlohmann::json::dump of the same answer: what any core that parses the file
// and answers in JSON does at least.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/entry.h"
#include "bench/generated_profile.h"
#include "bench/libyaml_parse.h"
#include "bench/ratio_reporter.h"
#include "outside/core/config_methods.h"

namespace standin_config_bench {

using korvel::bench::generatedProfile;
using korvel::bench::kProxies;
using korvel::bench::kRules;

struct Fixture {
  QTemporaryDir dir;
  QString path;
  std::string bytes;
  nlohmann::json answer;  // the same answer, for the baseline's dump

  Fixture() {
    path = dir.filePath(QStringLiteral("profile.yaml"));
    bytes = generatedProfile();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), static_cast<qint64>(bytes.size())) < 0) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      std::abort();
    }
    file.close();
    answer = nlohmann::json::parse(sent());
  }

  // One "profile.base" as the core answers it on the socket.
  QByteArray sent() const {
    const auto reply = korvel::outside::answerConfigMethod(QStringLiteral("profile.base"),
                                                           QJsonObject{{"path", path}}, QString());
    if (!reply || reply->errorCode) {
      std::fprintf(stderr, "profile.base failed: %s\n", reply ? qPrintable(reply->errorMessage) : "not handled");
      std::abort();
    }
    return QJsonDocument(QJsonObject{{"id", "1"}, {"result", reply->result}}).toJson(QJsonDocument::Compact);
  }
};

const Fixture& fixture() {
  static const Fixture made;
  return made;
}

void BM_ProfileBase(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.sent());
}

void BM_ParseAndDump(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    korvel::bench::libyamlParse(f.bytes);
    benchmark::DoNotOptimize(f.answer.dump());
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_ProfileBase)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_ParseAndDump)->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(
      argc, argv, {{"profile.base against the bare event parse plus dump", "BM_ProfileBase", "BM_ParseAndDump"}},
      [] {
        const Fixture& f = fixture();
        std::printf("generated profile: %d proxies, %d rules, %zu bytes\n", kProxies, kRules, f.bytes.size());
      });
}

KORVEL_BENCH_ENTRY(standin_config_bench, run);

}  // namespace standin_config_bench
