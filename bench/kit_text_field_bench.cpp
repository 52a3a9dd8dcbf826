// Typing into a field that holds 10,000 characters: each iteration types one character,
// draws the field, deletes it and draws again, so the text keeps its length. The kit's text
// field (decoration, grapheme counter with a limit, limit check on each edit) against a bare
// QLineEdit of the same size and text; the kit's field lays so long a Latin text out unshaped,
// the bare one shapes it as Qt does by default. keystroke_ms is one keystroke with its layout
// and paint, against a 1 ms budget; the bare editor with the kit's unshaped font is the floor
// of any field that wraps it. The same at 200 characters, about what a real field holds
// (a name, an address, a search): the editor's own cost grows with its text, the kit's
// overhead over it should not.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <chrono>
#include <memory>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/theme/theme.h"

namespace kit_text_field_bench {

constexpr int kLength = 10'000;
constexpr int kRealisticLength = 200;
constexpr QSize kSize{480, 90};

struct Stage {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QLineEdit* editor = nullptr;
  QImage image{kSize, QImage::Format_ARGB32_Premultiplied};

  enum class Kind { kit, bare, bareUnshaped };

  Stage(Kind kind, int length) {
    const bool kit = kind == Kind::kit;
    new brisel::Theme(window.get(), brisel::ThemeData::create({}));
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->resize(kSize);
    QWidget* field = nullptr;
    if (kit) {
      auto* textField = new brisel::TextField(window.get());
      textField->setDecoration(brisel::InputDecoration{.hintText = QStringLiteral("Text")});
      textField->setMaxLength(2 * length);
      editor = textField->editor();
      field = textField;
    } else {
      editor = new QLineEdit(window.get());
      if (kind == Kind::bareUnshaped) editor->setFont(kitFont(length));
      field = editor;
    }
    field->setGeometry(0, 0, kSize.width(), kSize.height());
    editor->setMaxLength(4 * length);
    editor->setText(QString(length, QLatin1Char('x')));
    window->show();
    editor->setFocus();
    QCoreApplication::processEvents();
  }

  // The font the kit's field lays `length` characters out in, read off a field of its own.
  QFont kitFont(int length) {
    brisel::TextField field(window.get());
    field.editor()->setText(QString(length, QLatin1Char('x')));
    return field.editor()->font();
  }

  void key(int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &press);
    QApplication::sendEvent(editor, &release);
    window->render(&image);
  }
};

void typeInto(benchmark::State& state, Stage::Kind kind) {
  Stage stage(kind, int(state.range(0)));
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    stage.key(Qt::Key_A, QStringLiteral("a"));
    stage.key(Qt::Key_Backspace, QString());
  }
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - started;
  state.counters["keystroke_ms"] = spent.count() / double(2 * state.iterations());
}

void BM_KitTextField(benchmark::State& state) { typeInto(state, Stage::Kind::kit); }
void BM_BareLineEdit(benchmark::State& state) { typeInto(state, Stage::Kind::bare); }
// The toolkit editor alone, in the kit's field's font (family, size and all) and laying its
// text out unshaped as the field does: the floor of any field built on it.
void BM_BareLineEditUnshaped(benchmark::State& state) { typeInto(state, Stage::Kind::bareUnshaped); }

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_BareLineEdit)->Arg(kLength)->Arg(kRealisticLength)->Unit(benchmark::kMicrosecond)->UseRealTime();
  KORVEL_BENCHMARK(BM_BareLineEditUnshaped)->Arg(kLength)->Unit(benchmark::kMicrosecond)->UseRealTime();
  KORVEL_BENCHMARK(BM_KitTextField)->Arg(kLength)->Arg(kRealisticLength)->Unit(benchmark::kMicrosecond)->UseRealTime();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"a keystroke in a kit text field holding 10,000 characters against the bare QLineEdit in the field's font, "
        "laying it out unshaped as the field does",
        "BM_KitTextField/10000/real_time", "BM_BareLineEditUnshaped/10000/real_time"},
       {"a keystroke in a kit text field holding 200 characters against a bare QLineEdit",
        "BM_KitTextField/200/real_time", "BM_BareLineEdit/200/real_time"},
       {"for comparison, not a floor: the kit text field holding 10,000 characters against a bare QLineEdit "
        "shaping them",
        "BM_KitTextField/10000/real_time", "BM_BareLineEdit/10000/real_time"}},
      [] {
        const Stage kit(Stage::Kind::kit, kLength);
        const Stage floor(Stage::Kind::bareUnshaped, kLength);
        std::printf("fonts at 10,000 characters: the kit's field %s; its floor %s\n",
                    qPrintable(kit.editor->font().toString()), qPrintable(floor.editor->font().toString()));
      });
}

KORVEL_BENCH_ENTRY(kit_text_field_bench, run);

}  // namespace kit_text_field_bench
