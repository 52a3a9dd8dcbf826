// A catalogue lookup with two arguments against formatting the same text with QString::arg
// alone: the lookup (one array access, the pieces joined) should cost at most about three
// times the bare formatting; so should a Russian count, which also picks one of four forms, and a
// French one, whose singular takes 0 and whose millions fall to the plural. Counts and lines run
// from 1,000 to 100,000, past the small whole counts whose forms the catalogue remembers, so
// that the language's rules are measured, not the memory of them.

#include <benchmark/benchmark.h>

#include <QString>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/l10n/l10n.h"

namespace l10n_bench {

using korvel::l10n::AppLocalizations;

const QString kIssue = QStringLiteral("the rule must start with a supported type");

constexpr int kFirstCount = 1'000;
constexpr int kLastCount = 100'000;

// The next count of a run through 1,000 … 100,000, over and over.
int nextCount(int& count) {
  count = count < kFirstCount || count >= kLastCount ? kFirstCount : count + 1;
  return count;
}

void BM_ArgAlone(benchmark::State& state) {
  const QString pattern = QStringLiteral("Line %1: %2");
  int line = 0;
  for (auto _ : state) {
    QString text = pattern.arg(nextCount(line)).arg(kIssue);
    benchmark::DoNotOptimize(text);
  }
}

void lookup(benchmark::State& state, const char* locale) {
  const AppLocalizations& l = AppLocalizations::load(locale);
  int line = 0;
  for (auto _ : state) {
    QString text = l.lineIssueTip(nextCount(line), kIssue);
    benchmark::DoNotOptimize(text);
  }
}

void BM_LookupEnglish(benchmark::State& state) { lookup(state, "en"); }

void BM_LookupChinese(benchmark::State& state) { lookup(state, "zh_CN"); }

// The count and its display text, the baseline of a counted lookup.
void BM_CountArgAlone(benchmark::State& state) {
  const QString pattern = QStringLiteral("%1 rules");
  int count = 0;
  for (auto _ : state) {
    QString text = pattern.arg(QString::number(nextCount(count)));
    benchmark::DoNotOptimize(text);
  }
}

// Russian counts pick among four forms by the language's rules on every lookup.
void BM_LookupRussianCount(benchmark::State& state) {
  const AppLocalizations& l = AppLocalizations::load("ru");
  int count = 0;
  for (auto _ : state) {
    nextCount(count);
    QString text = l.rulesCount(count, QString::number(count));
    benchmark::DoNotOptimize(text);
  }
}

// French counts pick between two forms by the language's rules; 0 and 1 take the singular.
void BM_LookupFrenchCount(benchmark::State& state) {
  const AppLocalizations& l = AppLocalizations::load("fr");
  int count = 0;
  for (auto _ : state) {
    nextCount(count);
    QString text = l.rulesCount(count, QString::number(count));
    benchmark::DoNotOptimize(text);
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_ArgAlone);
  KORVEL_BENCHMARK(BM_LookupEnglish);
  KORVEL_BENCHMARK(BM_LookupChinese);
  KORVEL_BENCHMARK(BM_CountArgAlone);
  KORVEL_BENCHMARK(BM_LookupRussianCount);
  KORVEL_BENCHMARK(BM_LookupFrenchCount);
  return korvel::bench::runInTurns(
      argc, argv, 10,
      {{"English lookup with two arguments vs QString::arg (goal <= 3)", "BM_LookupEnglish", "BM_ArgAlone"},
       {"Chinese lookup with two arguments vs QString::arg (goal <= 3)", "BM_LookupChinese", "BM_ArgAlone"},
       {"Russian four-form count lookup vs QString::arg (goal <= 3)", "BM_LookupRussianCount", "BM_CountArgAlone"},
       {"French two-form count lookup vs QString::arg (goal <= 3)", "BM_LookupFrenchCount", "BM_CountArgAlone"}});
}

KORVEL_BENCH_ENTRY(l10n_bench, run);

}  // namespace l10n_bench
