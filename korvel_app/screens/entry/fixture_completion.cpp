#include <QScrollBar>
#include <QVBoxLayout>

#include "codeloom/code_area.h"
#include "codeloom/document.h"
#include "codeloom/find_controller.h"
#include "codeloom/undo_redo.h"
#include "korvel_app/screens/editor/completion_matcher.h"
#include "korvel_app/screens/editor/completion_popup.h"
#include "korvel_app/screens/editor/config_completion.h"
#include "korvel_app/screens/editor/editor_language.h"
#include "korvel_app/screens/editor/script_completion.h"
#include "korvel_app/screens/editor/yaml_schema.h"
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

// What the editor shows: its text, where the caret types what, and the highlighted row.
struct CompletionEntryScene {
  QString text;
  QString language;
  std::shared_ptr<codeloom::CompletionSource> source;
  std::int64_t line = 0;
  std::int64_t column = 0;
  QString typed;
  int selected = 0;
};

// An editor whose caret has just typed, its suggestions shown.
class CompletionEntryPage final : public QWidget {
 public:
  CompletionEntryPage(bool dark, const CompletionEntryScene& scene) : _controller(_clock) {
    auto document = korvel::testing::runUntilComplete(codeloom::CodeLoomDocument::load(scene.text));
    _controller.openDocument(*document);
    _controller.completionSource = scene.source;
    // Typed before a view is mounted, so that no focus is needed to be offered completion.
    _controller.setSelection(codeloom::TextSelection::collapsed(_controller.lineStart(scene.line) + scene.column));
    for (const QChar c : scene.typed) _controller.insertKeyText(QString(c));
    _clock.advance(codeloom::CodeLoomController::kBufferFlushDelay + codeloom::CodeLoomController::kCompletionDelay);
    _controller.selectedSuggestion.setValue(scene.selected);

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
    options.language = scene.language;
    options.textStyle = code;
    options.textPadding = QMarginsF(8, 8, 8, 8);
    options.gutterTextStyle = gutter;
    options.suggestionBuilder = [code](QWidget* layer, const codeloom::CodeLoomSuggestionDetails& details,
                                       QWidget* current) {
      return EditorCompletionPopup::place(layer, details, current, code, QMarginsF(0, 8, 0, 0));
    };
    _view = new codeloom::CodeLoom(options, this);
    // The editor's own bar stays hidden under the floating scrollbar that the page puts over it.
    _view->verticalScrollBar()->hide();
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

// A configuration with proxies and a group, for the configuration source's own pages.
QString configEntryProfile() {
  return QStringList{
      QStringLiteral("mixed-port: 7890"),
      QStringLiteral("mode: "),
      QStringLiteral("dns:"),
      QStringLiteral("  enable: true"),
      QStringLiteral("  "),
      QStringLiteral("proxies:"),
      QStringLiteral("  - name: \"HK 01\""),
      QStringLiteral("    type: ss"),
      QStringLiteral("  - name: \"JP 02\""),
      QStringLiteral("    type: vmess"),
      QStringLiteral("proxy-groups:"),
      QStringLiteral("  - name: Proxy"),
      QStringLiteral("    type: select"),
      QStringLiteral("    proxies:"),
      QStringLiteral("      - "),
      QStringLiteral("rules:"),
      QStringLiteral("  - MATCH,Proxy"),
  }
      .join(QLatin1Char('\n'));
}

QWidget* makeConfigCompletionPage(bool dark, std::int64_t line, std::int64_t column, const QString& typed) {
  tarn::testing::initTarnLib();
  return new CompletionEntryPage(
      dark, {.text = configEntryProfile(),
             .language = grammarModeOf(Language::yaml),
             .source = std::make_shared<ClashCompletionSource>(yamlSchema(EditorSchema::config)),
             .line = line,
             .column = column,
             .typed = typed});
}

}  // namespace

QWidget* makeConfigKeyCompletionPage(bool dark) { return makeConfigCompletionPage(dark, 4, 2, QStringLiteral("en")); }
QWidget* makeConfigValueCompletionPage(bool dark) { return makeConfigCompletionPage(dark, 1, 6, QStringLiteral("g")); }
QWidget* makeConfigNameCompletionPage(bool dark) { return makeConfigCompletionPage(dark, 14, 8, QStringLiteral("J")); }

QWidget* makeCompletionPopupPage(bool dark) {
  // The documents' ropes live in the native library.
  tarn::testing::initTarnLib();
  return new CompletionEntryPage(dark, {.text = completionEntryProfile(),
                                        .language = grammarModeOf(Language::yaml),
                                        .source = std::make_shared<CompletionEntrySource>(),
                                        .line = 7,
                                        .column = 2,
                                        .typed = QStringLiteral("n"),
                                        .selected = 1});
}

QWidget* makeScriptCompletionPage(bool dark) {
  tarn::testing::initTarnLib();
  const QString script = QStringList{
      QStringLiteral("function main(config) {"),
      QStringLiteral("  config.proxies.push({"),
      QStringLiteral("    name: 'HK relay',"),
      QStringLiteral("    "),
      QStringLiteral("  });"),
      QStringLiteral("  return config;"),
      QStringLiteral("}"),
  }.join(QLatin1Char('\n'));
  return new CompletionEntryPage(dark, {.text = script,
                                        .language = grammarModeOf(Language::javaScript),
                                        .source = std::make_shared<ScriptCompletionSource>(),
                                        .line = 3,
                                        .column = 4,
                                        .typed = QStringLiteral("ty")});
}

}  // namespace korvel::screens::entry
