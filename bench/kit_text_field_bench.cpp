// Typing into a field that holds 10,000 characters: each keystroke types one character, draws
// the field, deletes it and draws again, so the text keeps its length. The kit's text field
// (decoration, grapheme counter with a limit, limit check on each edit) against its floor, in
// turn inside every iteration, each in a window of its own as when it runs alone.
// The floor is the bare QLineEdit in the kit's field's font (family, size and all), laying its
// text out unshaped as the field does: the floor of any field that wraps it. keystroke_ms is
// one keystroke of the kit's field with its layout and paint, against a 1 ms budget. The same
// at 200 characters, about what a real field holds (a name, an address, a search), against a
// bare QLineEdit: the editor's own cost grows with its text, the kit's overhead over it should
// not. For comparison only, the kit's field at 10,000 against the bare editor shaping them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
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

  void type() {
    key(Qt::Key_A, QStringLiteral("a"));
    key(Qt::Key_Backspace, QString());
  }
};

void typeInTurn(benchmark::State& state, Stage::Kind floorKind) {
  const int length = int(state.range(0));
  Stage kit(Stage::Kind::kit, length);
  Stage floor(floorKind, length);
  const auto [kitSeconds, floorSeconds] =
      korvel::bench::timeInTurn(state, [&] { kit.type(); }, [&] { floor.type(); });
  const double keystrokes = double(2 * state.iterations());
  state.counters["keystroke_ms"] = kitSeconds * 1000 / keystrokes;
  state.counters["floor keystroke_ms"] = floorSeconds * 1000 / keystrokes;
  state.counters[korvel::bench::kRatioCounter] = kitSeconds / floorSeconds;
}

void BM_KitTextFieldVsUnshapedFloor(benchmark::State& state) { typeInTurn(state, Stage::Kind::bareUnshaped); }
void BM_KitTextFieldVsBareLineEdit(benchmark::State& state) { typeInTurn(state, Stage::Kind::bare); }

int run(int argc, char** argv) {
  korvel::bench::repeated(KORVEL_BENCHMARK(BM_KitTextFieldVsUnshapedFloor)->Arg(kLength)->UseRealTime());
  korvel::bench::repeated(
      KORVEL_BENCHMARK(BM_KitTextFieldVsBareLineEdit)->Arg(kRealisticLength)->Arg(kLength)->UseRealTime());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"a keystroke in a kit text field holding 10,000 characters against the bare QLineEdit in the field's font, "
        "laying it out unshaped as the field does, in turn",
        "BM_KitTextFieldVsUnshapedFloor/10000/real_time"},
       {"a keystroke in a kit text field holding 200 characters against a bare QLineEdit, in turn",
        "BM_KitTextFieldVsBareLineEdit/200/real_time"},
       {"for comparison, not a floor: the kit text field holding 10,000 characters against a bare QLineEdit "
        "shaping them, in turn",
        "BM_KitTextFieldVsBareLineEdit/10000/real_time"}},
      [] {
        const Stage kit(Stage::Kind::kit, kLength);
        const Stage floor(Stage::Kind::bareUnshaped, kLength);
        std::printf("fonts at 10,000 characters: the kit's field %s; its floor %s\n",
                    qPrintable(kit.editor->font().toString()), qPrintable(floor.editor->font().toString()));
      });
}

KORVEL_BENCH_ENTRY(kit_text_field_bench, run);

}  // namespace kit_text_field_bench
