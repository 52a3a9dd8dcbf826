// Configuration completion after a keystroke: a character typed into the target of a rule in
// the middle of the rules, then the completion asked for, as the editor does on each key; in a
// configuration of 30,000 rules against the same in one of 300.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

#include <cstdio>
#include <memory>
#include <optional>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "codeloom/completion.h"
#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "korvel_app/screens/editor/config_completion.h"
#include "korvel_app/screens/editor/yaml_schema.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace config_completion_bench {

using namespace korvel;

// Proxies and groups first, then the rules with the caret's rule in their middle, then a
// section after them.
QString configText(int rules, qsizetype& caretOffset) {
  QString text = QStringLiteral("mixed-port: 7890\nproxies:\n");
  for (int i = 0; i < 50; ++i) text += QStringLiteral("  - name: node-%1\n    type: ss\n    server: 192.0.2.%1\n").arg(i);
  text += QStringLiteral("proxy-groups:\n  - name: auto\n    type: url-test\n    proxies: [node-1, node-2]\n");
  text += QStringLiteral("rules:\n");
  for (int i = 0; i < rules; ++i) {
    if (i == rules / 2) {
      text += QStringLiteral("  - DOMAIN,caret.example,no");
      caretOffset = text.size();
      text += u'\n';
    }
    text += QStringLiteral("  - DOMAIN-SUFFIX,d%1.example,DIRECT\n").arg(i);
  }
  text += QStringLiteral("dns:\n  enable: true\n");
  return text;
}

class Editing {
 public:
  explicit Editing(int rules) : _source(screens::configSchema()) {
    const QString text = configText(rules, _caret);
    auto document = korvel::testing::runUntilComplete(codeloom::CodeLoomDocument::load(text));
    _controller.openDocument(*document);
  }

  // One character typed, or taken back, and the completion asked for.
  std::size_t keystroke() {
    if (_typed) {
      _controller.replaceRange(_caret - 1, _caret, QString());
      --_caret;
    } else {
      _controller.replaceRange(_caret, _caret, QStringLiteral("d"));
      ++_caret;
    }
    _typed = !_typed;
    codeloom::CodeLoomCompletionRequest request;
    request.lines = std::make_shared<codeloom::DocumentLines>(_controller);
    request.version = _controller.version();
    request.changesSince = [this](std::int64_t older) { return _controller.lineChangesSince(older); };
    request.line = _controller.lineOf(_caret);
    request.lineText = _controller.getLineText(request.line);
    request.column = _caret - _controller.lineStart(request.line);
    const std::optional<codeloom::CodeLoomCompletion> completion = _source.call(request);
    return completion ? completion->suggestions.size() : 0;
  }

 private:
  codeloom::CodeLoomController _controller;
  screens::ClashCompletionSource _source;
  qsizetype _caret = 0;
  bool _typed = false;
};

void runKeystrokes(benchmark::State& state, int rules) {
  Editing editing(rules);
  // The names are built once, on the first request, not on each key.
  editing.keystroke();
  for (auto _ : state) benchmark::DoNotOptimize(editing.keystroke());
}

void BM_Keystroke30000Rules(benchmark::State& state) { runKeystrokes(state, 30000); }
void BM_Keystroke300Rules(benchmark::State& state) { runKeystrokes(state, 300); }

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_Keystroke30000Rules)->Unit(benchmark::kMicrosecond);
  KORVEL_BENCHMARK(BM_Keystroke300Rules)->Unit(benchmark::kMicrosecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tarn::testing::initTarnLib();
  return korvel::bench::runWithRatios(
      argc, argv, {{"30,000 rules / 300 rules", "BM_Keystroke30000Rules", "BM_Keystroke300Rules"}},
      [] { std::printf("target: completing after a keystroke with 30,000 rules within 2x of 300 rules\n"); });
}

KORVEL_BENCH_ENTRY(config_completion_bench, run);

}  // namespace config_completion_bench
