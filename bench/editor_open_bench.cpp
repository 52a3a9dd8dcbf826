// A 10 MB YAML profile opened in the editor page, from the push to its first painted page:
// the file read into the native rope, the route arrived, the editor built and the page
// drawn; against the native library opening the same file into a rope alone, the floor its
// goal is stated against (at most 2.5 times), and, for reference, against reading the file and
// decoding it as UTF-8 alone. Each benchmark times the open and its floor in turn in every
// iteration; its counter "ratio" is the first over the second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <optional>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme_data.h"
#include "codeloom/code_area.h"
#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "codeloom/renderer.h"
#include "codeloom/rope.h"
#include "korvel_app/l10n/app_ui_localizations.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "platform/container/container.h"
#include "tarn_api/tests/tarn_test_support.h"
#include "platform/testsupport/event_loop.h"

namespace editor_open_bench {

using namespace korvel;

constexpr qsizetype kFileBytes = 10 * 1024 * 1024;

// A profile of proxies, one a line, with a multi-byte name now and then.
QByteArray profileText() {
  QByteArray text = "proxies:\n";
  for (int i = 0; text.size() < kFileBytes; ++i)
    text += "  - {name: \"node-" + QByteArray::number(i) + (i % 97 == 0 ? " 東京" : "") +
            "\", type: ss, server: 192.0.2." + QByteArray::number(i % 250) +
            ", port: 8388, cipher: aes-128-gcm, password: pass}\n";
  return text;
}

struct ProfileFile {
  QTemporaryDir dir;
  QString path;
  ProfileFile() : path(dir.filePath("profile.yaml")) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(profileText());
  }
};
std::unique_ptr<ProfileFile> profile;

[[gnu::noinline]] QString readAndDecode(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

QCoro::Task<screens::EditorPage::Document> openFile(QString path) {
  std::unique_ptr<codeloom::Rope> rope = co_await codeloom::Rope::openFile(path);
  co_return std::make_shared<codeloom::CodeLoomDocument>(std::move(rope), std::nullopt);
}

// Whether a widget has painted since the watch began: the page's first picture is its own
// paint, not one more made for the benchmark.
struct PaintWatch final : QObject {
  explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) seen = true;
    return false;
  }
  bool seen = false;
};

class Root {
 public:
  Root()
      : _root(brisel::ThemeData::fallback(), std::make_shared<l10n::AppUiLocalizations>(l10n::currentAppLocalizations())),
        _size(1000, 680) {
    _settings = _container.listen(providers::appSettingProvider, [](const auto&, const auto&) {});
    _root.setAttribute(Qt::WA_DontShowOnScreen);
    _root.resize(_size);
    _root.setHome(new QWidget);
    _root.show();
    QCoreApplication::processEvents();
  }

  // From the push to the first picture of the page with the document's first lines.
  bool open() {
    const QString path = profile->path;
    _page = new screens::EditorPage(
        _container, {.title = "profile", .loader = [path] { return openFile(path); }, .language = screens::Language::yaml});
    _root.navigator().push(_page);
    while (_page && !(_page->controller() && _page->editorView()->codeLoom())) QCoreApplication::processEvents();
    if (!_page) return false;
    PaintWatch painted(_page->editorView()->codeLoom()->field());
    while (_page && !painted.seen) QCoreApplication::processEvents();
    return _page && _page->controller()->charCount() > 0;
  }
  void close() {
    _root.navigator().pop();
    while (_page) QCoreApplication::processEvents();
  }

 private:
  container::ProviderContainer _container;
  Subscription _settings;
  brisel::BriselApp _root;
  QSize _size;
  QPointer<screens::EditorPage> _page;
};
std::unique_ptr<Root> root;

// The page's open and a floor in turn in every iteration, their order alternating, so that a
// round's ratio meets one machine on both sides; each repetition is a round. Closing the page
// and releasing what the floor made are no part of either.
template <class Floor, class Release>
void openInTurn(benchmark::State& state, Floor&& floor, Release&& release) {
  if (!root) root = std::make_unique<Root>();
  bool opened = false, failed = false;
  const auto [openSeconds, floorSeconds] = korvel::bench::timeInTurn(
      state,
      [&] {
        opened = root->open();
        failed = failed || !opened;
      },
      floor,
      [&] {
        if (opened) root->close();
        opened = false;
        release();
      });
  if (opened) root->close();
  release();
  if (failed) {
    state.SkipWithError("the page showed no document");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["open ms"] = openSeconds * 1000 / n;
  state.counters["floor ms"] = floorSeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = openSeconds / floorSeconds;
}

// Against the native library reading the file into its rope, which the page's loader waits for.
void BM_OpenVsNativeOpen(benchmark::State& state) {
  screens::EditorPage::Document document;
  openInTurn(
      state, [&] { document = korvel::testing::runUntilComplete(openFile(profile->path)); },
      [&] {
        if (document) document->dispose();
        document.reset();
      });
}

// Against reading the file and decoding it as UTF-8 alone, for reference.
void BM_OpenVsReadAndDecode(benchmark::State& state) {
  QString text;
  openInTurn(
      state, [&] { text = readAndDecode(profile->path); }, [&] { text = QString(); });
}

int run(int argc, char** argv) {
  korvel::bench::repeated(KORVEL_BENCHMARK(BM_OpenVsNativeOpen)->Unit(benchmark::kMillisecond));
  korvel::bench::repeated(KORVEL_BENCHMARK(BM_OpenVsReadAndDecode)->Unit(benchmark::kMillisecond));
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  tarn::testing::initTarnLib();
  profile = std::make_unique<ProfileFile>();
  const int status = korvel::bench::runWithRatios(
      argc, argv,
      {{"open to first paint / the library's open alone (goal <= 2.5)", "BM_OpenVsNativeOpen"},
       {"open to first paint / read and decode", "BM_OpenVsReadAndDecode"}},
      [] { std::printf("target: a 10 MB YAML file open and painted within 2.5x of the native library's open of it\n"); });
  root.reset();
  profile.reset();
  return status;
}

KORVEL_BENCH_ENTRY(editor_open_bench, run);

}  // namespace editor_open_bench
