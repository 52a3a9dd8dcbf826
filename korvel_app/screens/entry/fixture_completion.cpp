#include <QVBoxLayout>

#include "codeloom/code_area.h"
#include "codeloom/document.h"
#include "codeloom/find_controller.h"
#include "codeloom/undo_redo.h"
#include "korvel_app/screens/editor/completion_matcher.h"
#include "korvel_app/screens/editor/completion_popup.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::screens::entry {

namespace {

using codeloom::CodeLoomCompletion;
using codeloom::CodeLoomCompletionRequest;
using codeloom::CodeLoomSuggestion;

// A few keys of the core's DNS section, ranked against the word before the caret.
class CompletionEntrySource final : public codeloom::CompletionSource {
 public:
  std::optional<CodeLoomCompletion> call(const CodeLoomCompletionRequest& request) override {
    const std::vector<CodeLoomSuggestion> keys{
        {QStringLiteral("enable"), QStringLiteral("bool"), std::nullopt},
        {QStringLiteral("nameserver"), QStringLiteral("list of servers"), std::nullopt},
        {QStringLiteral("nameserver-policy"), QStringLiteral("map"), std::nullopt},
        {QStringLiteral("default-nameserver"), QStringLiteral("list of plain servers"), std::nullopt},
        {QStringLiteral("proxy-server-nameserver"), QStringLiteral("list"), std::nullopt},
        {QStringLiteral("fake-ip-range"), QStringLiteral("CIDR"), std::nullopt},
    };
    return complete(codeloom::wordBeforeCaret(request.lineText, request.column), keys);
  }
};

QString completionEntryProfile() {
  return QStringList{
      QStringLiteral("mixed-port: 7890"),
      QStringLiteral("allow-lan: true"),
      QStringLiteral("mode: rule"),
      QStringLiteral("log-level: info"),
      QStringLiteral("dns:"),
      QStringLiteral("  enable: true"),
      QStringLiteral("  enhanced-mode: fake-ip"),
      QStringLiteral("  "),
      QStringLiteral("proxies:"),
      QStringLiteral("  - name: \"HK 01\""),
      QStringLiteral("    type: ss"),
  }
      .join(QLatin1Char('\n'));
}

// An editor over a YAML profile whose caret has just typed a key, its suggestions shown.
class CompletionEntryPage final : public QWidget {
 public:
  explicit CompletionEntryPage(bool dark) : _controller(_clock) {
    auto document = korvel::testing::runUntilComplete(codeloom::CodeLoomDocument::load(completionEntryProfile()));
    _controller.openDocument(*document);
    _controller.completionSource = std::make_shared<CompletionEntrySource>();
    // Typed before a view is mounted, so that no focus is needed to be offered completion.
    _controller.setSelection(codeloom::TextSelection::collapsed(_controller.lineStart(7) + 2));
    _controller.insertKeyText(QStringLiteral("n"));
    _clock.advance(codeloom::CodeLoomController::kBufferFlushDelay + codeloom::CodeLoomController::kCompletionDelay);
    _controller.selectedSuggestion.setValue(1);

    codeloom::TextStyle code;
    code.fontFamily = QStringLiteral("DejaVu Sans Mono");
    code.fontSize = 13;
    codeloom::TextStyle root;
    root.color = dark ? QColor(0xC9, 0xD1, 0xD9) : QColor(0x24, 0x29, 0x2E);
    root.backgroundColor = dark ? QColor(0x0D, 0x11, 0x17) : QColor(0xFF, 0xFF, 0xFF);
    codeloom::TextStyle gutter;
    gutter.fontSize = 12;
    gutter.color = dark ? QColor(0x6E, 0x76, 0x81) : QColor(0x8C, 0x95, 0x9F);
    codeloom::CodeLoomOptions options;
    options.controller = &_controller;
    options.findController = &_find;
    options.undoController = &_undo;
    options.scrollController = &_vertical;
    options.syntaxTheme = {{QStringLiteral("root"), root}};
    options.language = QStringLiteral("yaml");
    options.textStyle = code;
    options.textPadding = QMarginsF(8, 8, 8, 8);
    options.gutterTextStyle = gutter;
    options.suggestionBuilder = [code](QWidget* layer, const codeloom::CodeLoomSuggestionDetails& details,
                                       QWidget* current) {
      return EditorCompletionPopup::place(layer, details, current, code, QMarginsF(0, 8, 0, 0));
    };
    _view = new codeloom::CodeLoom(options, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view);
  }

  // The view goes first: it is attached to the controller.
  ~CompletionEntryPage() override { delete _view; }

 private:
  korvel::testing::ManualClock _clock;
  codeloom::CodeLoomController _controller;
  codeloom::FindController _find{_controller, _clock};
  codeloom::UndoRedoController _undo;
  codeloom::ScrollController _vertical;
  codeloom::CodeLoom* _view = nullptr;
};

}  // namespace

QWidget* makeCompletionPopupPage(bool dark) {
  // The documents' ropes live in the native library.
  tarn::testing::initTarnLib();
  return new CompletionEntryPage(dark);
}

}  // namespace korvel::screens::entry
