#include <QVBoxLayout>

#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "codeloom/editor_theme.h"
#include "codeloom/renderer.h"
#include "korvel_app/providers/theme_state.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::screens::entry {

namespace {

const QString kCodeFoldsProfile = QStringLiteral(
    "# Korvel profile\n"
    "mixed-port: 7890\n"
    "allow-lan: false\n"
    "mode: rule\n"
    "log-level: info\n"
    "ipv6: true\n"
    "dns:\n"
    "  enable: true\n"
    "  enhanced-mode: fake-ip\n"
    "  nameserver:\n"
    "    - 223.5.5.5\n"
    "    - https://dns.example.com/dns-query\n"
    "proxies:\n"
    "  - name: \"HK 01\"\n"
    "    type: ss\n"
    "    server: hk.example.com\n"
    "    port: 8388\n"
    "    udp: true\n"
    "  - name: 'JP 02'\n"
    "    type: vmess\n"
    "    alterId: 0\n"
    "    ws-opts: {path: /ws, headers: {Host: jp.example.com}}\n"
    "proxy-groups:\n"
    "  - name: Proxy\n"
    "    type: select\n"
    "    proxies: [HK 01, JP 02, DIRECT]\n"
    "rules:\n"
    "  - DOMAIN-SUFFIX,example.com,DIRECT  # local\n"
    "  - GEOIP,CN,DIRECT\n"
    "  - MATCH,Proxy\n");

const QString kCodeFoldsScript = QStringLiteral(
    "// Adds a fallback group\n"
    "function main(config) {\n"
    "  const groups = config[\"proxy-groups\"] ?? [];\n"
    "  groups.push({ name: 'Auto', type: \"url-test\", interval: 300 });\n"
    "  if (groups.length > 0) {\n"
    "    console.log(`groups: ${groups.length}`);\n"
    "  }\n"
    "  return config;\n"
    "}");

// One editor field in the page's colours, highlighted in `language`.
class CodeFoldsField : public QWidget {
 public:
  CodeFoldsField(const QString& text, const QString& language, const brisel::ColorScheme& scheme, bool dark,
                 bool focused) {
    auto document = korvel::testing::runUntilComplete(codeloom::CodeLoomDocument::load(text));
    _controller.openDocument(*document);
    _controller.indentWidth = 2;
    codeloom::CodeFieldConfig config;
    config.theme = codeloom::editorThemeMap(dark, language == QLatin1String("json"), scheme.onSurface.toQColor(),
                                            scheme.surface.toQColor());
    config.language = language;
    config.textInsets = QMarginsF(4, 8, 16, 8);
    config.gutterStyle.backgroundColor = scheme.surfaceContainerLow.toQColor();
    codeloom::TextStyle gutterText;
    gutterText.fontSize = 12;
    config.gutterStyle.textStyle = gutterText;
    config.selectionStyle.cursorColor = scheme.primary.toQColor();
    QColor selection = scheme.primary.toQColor();
    selection.setAlphaF(dark ? 0.35 : 0.2);
    config.selectionStyle.selectionColor = selection;
    _renderer = new codeloom::CodeFieldRenderer(_controller, _vertical, _horizontal, config, this);
    codeloom::CodeFieldHooks hooks;
    // Drawn as focused or not: the focused one shows its caret.
    hooks.hasFocus = [focused] { return focused; };
    _renderer->setHooks(hooks);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_renderer);
  }

  // The field goes first: it listens to the controller and the scroll positions.
  ~CodeFoldsField() override { delete _renderer; }

  codeloom::CodeLoomController& controller() { return _controller; }
  codeloom::CodeFieldRenderer& renderer() { return *_renderer; }

 private:
  codeloom::CodeLoomController _controller;
  codeloom::ScrollController _vertical;
  codeloom::ScrollController _horizontal;
  codeloom::CodeFieldRenderer* _renderer;
};

}  // namespace

QWidget* makeCodeFoldsPage(container::ProviderContainer& container, bool dark) {
  // The documents' ropes live in the native library.
  tarn::testing::initTarnLib();
  const brisel::ColorScheme scheme = container.read(providers::genColorSchemeProvider(
      providers::ColorSchemeRequest{.brightness = dark ? providers::Brightness::dark : providers::Brightness::light}));
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* profile = new CodeFoldsField(kCodeFoldsProfile, QStringLiteral("yaml"), scheme, dark, true);
  // The DNS block folded; the caret in the second proxy, under its guide.
  profile->renderer().toggleFold(6);
  codeloom::CodeLoomController& controller = profile->controller();
  controller.setSelection(codeloom::TextSelection::collapsed(controller.lineStart(20) + 8));
  auto* script = new CodeFoldsField(kCodeFoldsScript, QStringLiteral("javascript"), scheme, dark, false);
  script->renderer().toggleFold(4);
  layout->addWidget(profile, 3);
  layout->addWidget(script, 1);
  return page;
}

}  // namespace korvel::screens::entry
