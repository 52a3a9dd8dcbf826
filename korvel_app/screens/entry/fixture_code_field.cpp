#include <QInputMethodEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "codeloom/renderer.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::screens::entry {

namespace {

using codeloom::CodeFieldRenderer;
using codeloom::CodeLoomController;

QString codeEntryProfile() {
  QStringList lines{
      QStringLiteral("# Korvel profile"),
      QStringLiteral("mixed-port: 7890"),
      QStringLiteral("allow-lan: false"),
      QStringLiteral("mode: rule"),
      QStringLiteral("dns:"),
      QStringLiteral("  enable: true"),
      QStringLiteral("  nameserver:"),
      QStringLiteral("    - 223.5.5.5"),
      QStringLiteral("    - 119.29.29.29"),
      QStringLiteral("proxies:"),
      QStringLiteral("  - name: \"HK 01\""),
      QStringLiteral("    type: ss"),
      QStringLiteral("    server: hk.example.com"),
      QStringLiteral("  - name: \"JP 02 🇯🇵\""),
      QStringLiteral("    type: vmess"),
      QStringLiteral("rules:"),
      QStringLiteral("  - DOMAIN-SUFFIX,example.com,DIRECT"),
      QStringLiteral("  - MATCH,Proxy"),
  };
  QString cut = QStringLiteral("payload: ");
  while (cut.size() < 12000) cut += QStringLiteral("0123456789abcdef");
  lines << cut;
  lines << QStringLiteral("");
  lines << QStringLiteral("tail: done");
  return lines.join(QLatin1Char('\n'));
}

// A line past the cut, to be seen at its end.
QString codeEntryCutLine() {
  QString cut = QStringLiteral("payload: ");
  while (cut.size() < 10100) cut += QStringLiteral("0123456789abcdef");
  return QStringLiteral("# scrolled to the end of a cut line\n") + cut;
}

QString codeEntryWrapped() {
  QString prose = QStringLiteral("description: ");
  for (int i = 0; i < 24; ++i) prose += QStringLiteral("routing rule %1 sends traffic through the chosen group, ").arg(i);
  return QStringLiteral("name: wrapped\n") + prose + QStringLiteral("\nflags: [true, false]");
}

// One editor field over its own document and scroll positions.
class CodeEntryField : public QWidget {
 public:
  CodeEntryField(const QString& text, bool lineWrap, bool dark) {
    auto document = korvel::testing::runUntilComplete(codeloom::CodeLoomDocument::load(text));
    _controller.openDocument(*document);
    codeloom::TextStyle root;
    root.color = dark ? QColor(0xC9, 0xD1, 0xD9) : QColor(0x24, 0x29, 0x2E);
    root.backgroundColor = dark ? QColor(0x0D, 0x11, 0x17) : QColor(0xFF, 0xFF, 0xFF);
    codeloom::CodeFieldConfig config;
    config.theme = {{QStringLiteral("root"), root}};
    config.lineWrap = lineWrap;
    config.textInsets = QMarginsF(4, 6, 4, 6);
    config.gutterStyle.backgroundColor = dark ? QColor(0x16, 0x1B, 0x22) : QColor(0xF6, 0xF8, 0xFA);
    config.gutterStyle.markerColor = root.color;
    codeloom::TextStyle gutterText;
    gutterText.fontSize = 12;
    config.gutterStyle.textStyle = gutterText;
    _renderer = new CodeFieldRenderer(_controller, _vertical, _horizontal, config, this);
    codeloom::CodeFieldHooks hooks;
    // Drawn as focused: with its caret and bracket pair.
    hooks.hasFocus = [] { return true; };
    _renderer->setHooks(hooks);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_renderer);
  }

  // The field goes first: it listens to the controller and the scroll positions.
  ~CodeEntryField() override { delete _renderer; }

  CodeLoomController& controller() { return _controller; }
  CodeFieldRenderer& renderer() { return *_renderer; }
  // Keeps the field scrolled to its right end.
  void scrollToEnd() { _toEnd = true; }

  // Matches of `word`, the first one current.
  void find(const QString& word) {
    const QString all = _controller.text();
    auto matches = std::make_shared<std::vector<std::int32_t>>();
    for (qsizetype at = all.indexOf(word); at >= 0; at = all.indexOf(word, at + 1)) {
      const auto start = static_cast<std::int32_t>(codeloom::charLength(QStringView(all).left(at)));
      matches->push_back(start);
      matches->push_back(start + static_cast<std::int32_t>(word.size()));
    }
    _controller.setSearchHighlights(codeloom::PackedHighlights(matches, 0));
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (!_toEnd) return;
    _renderer->resize(size());
    _renderer->layoutNow();
    _horizontal.jumpTo(_horizontal.maxExtent());
  }

 private:
  CodeLoomController _controller;
  codeloom::ScrollController _vertical;
  codeloom::ScrollController _horizontal;
  CodeFieldRenderer* _renderer;
  bool _toEnd = false;
};

}  // namespace

QWidget* makeCodeFieldPage(bool dark) {
  // The documents' ropes live in the native library.
  tarn::testing::initTarnLib();
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* profile = new CodeEntryField(codeEntryProfile(), false, dark);
  CodeLoomController& controller = profile->controller();
  profile->find(QStringLiteral("name"));
  profile->renderer().toggleFold(4);
  // From inside "allow-lan" to the end of "mode: rule", its line break too.
  controller.setSelection({controller.lineStart(2) + 6, controller.lineStart(4)});
  auto* cut = new CodeEntryField(codeEntryCutLine(), false, dark);
  cut->scrollToEnd();
  auto* wrapped = new CodeEntryField(codeEntryWrapped(), true, dark);
  // The caret after the closing bracket: the pair is drawn.
  wrapped->controller().setSelection(codeloom::TextSelection::collapsed(wrapped->controller().charCount()));
  // An input method composing a name, its caret inside the preedit.
  auto* composing = new CodeEntryField(QStringLiteral("proxy-groups:\n  - name: \n    type: select"), false, dark);
  CodeLoomController& typing = composing->controller();
  typing.setSelection(codeloom::TextSelection::collapsed(typing.lineStart(1) + 10));
  const QString preedit = QStringLiteral("とうきょう");
  QInputMethodEvent event(preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 3, 1, QVariant())});
  typing.inputMethodEvent(event);
  layout->addWidget(profile, 5);
  layout->addWidget(cut, 1);
  layout->addWidget(wrapped, 4);
  layout->addWidget(composing, 2);
  return page;
}

}  // namespace korvel::screens::entry
