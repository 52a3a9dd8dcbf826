// Finding every match of a query in 10 MB of text, as the editor's find does (the matches
// packed as character offsets), against iterating QRegularExpression::globalMatch over the
// same QString alone. The packing should cost at most half as much again.

#include <benchmark/benchmark.h>

#include <QRegularExpression>
#include <QString>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "codeloom/find_matches.h"

namespace codeloom_bench {

using korvel::codeloom::findExpression;
using korvel::codeloom::findMatches;

constexpr qsizetype kTextSize = 10 * 1024 * 1024;

// Configuration-like lines; with `wide`, some lines hold characters outside the BMP, so that
// offsets must be counted rather than copied.
QString makeText(bool wide) {
  const QString plain = QStringLiteral("  - name: proxy-%1\n    server: 10.0.%2.1\n    port: 443\n");
  const QString emoji = QStringLiteral("  - name: \U0001F680 proxy-%1 \U0001F1EF\U0001F1F5\n    server: 10.0.%2.1\n");
  QString text;
  text.reserve(kTextSize + 128);
  for (int i = 0; text.size() < kTextSize; ++i) text += (wide && i % 4 == 0 ? emoji : plain).arg(i).arg(i % 250);
  return text;
}

const QString& text(bool wide) {
  static const QString plain = makeText(false);
  static const QString withEmoji = makeText(true);
  return wide ? withEmoji : plain;
}

void globalMatch(benchmark::State& state, bool wide, const QString& query, bool regex) {
  const QString& subject = text(wide);
  const QRegularExpression expression = findExpression(query, regex, false);
  for (auto _ : state) {
    std::int64_t sum = 0;
    auto it = expression.globalMatch(subject);
    while (it.hasNext()) {
      const auto match = it.next();
      sum += match.capturedStart() + match.capturedEnd();
    }
    benchmark::DoNotOptimize(sum);
  }
}

void packed(benchmark::State& state, bool wide, const QString& query, bool regex) {
  const QString& subject = text(wide);
  const QRegularExpression expression = findExpression(query, regex, false);
  for (auto _ : state) {
    auto matches = findMatches(subject, expression);
    benchmark::DoNotOptimize(matches.data());
  }
}

void BM_GlobalMatchWord(benchmark::State& state) { globalMatch(state, false, QStringLiteral("proxy"), false); }
void BM_FindMatchesWord(benchmark::State& state) { packed(state, false, QStringLiteral("proxy"), false); }
void BM_GlobalMatchWide(benchmark::State& state) { globalMatch(state, true, QStringLiteral("proxy"), false); }
void BM_FindMatchesWide(benchmark::State& state) { packed(state, true, QStringLiteral("proxy"), false); }
void BM_GlobalMatchRegex(benchmark::State& state) { globalMatch(state, true, QStringLiteral("\\d+\\.\\d+"), true); }
void BM_FindMatchesRegex(benchmark::State& state) { packed(state, true, QStringLiteral("\\d+\\.\\d+"), true); }

int run(int argc, char** argv) {
  for (auto* b : {KORVEL_BENCHMARK(BM_GlobalMatchWord), KORVEL_BENCHMARK(BM_FindMatchesWord),
                  KORVEL_BENCHMARK(BM_GlobalMatchWide), KORVEL_BENCHMARK(BM_FindMatchesWide),
                  KORVEL_BENCHMARK(BM_GlobalMatchRegex), KORVEL_BENCHMARK(BM_FindMatchesRegex)})
    b->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"find in 10 MB, a literal word, vs globalMatch", "BM_FindMatchesWord", "BM_GlobalMatchWord"},
       {"find in 10 MB with wide characters vs globalMatch", "BM_FindMatchesWide", "BM_GlobalMatchWide"},
       {"find in 10 MB, a regular expression, vs globalMatch", "BM_FindMatchesRegex", "BM_GlobalMatchRegex"}});
}

KORVEL_BENCH_ENTRY(codeloom_bench, run);

}  // namespace codeloom_bench
