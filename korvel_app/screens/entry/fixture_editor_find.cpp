#include <QLineEdit>

#include "brisel_ui/text/search_field.h"
#include "codeloom/code_area.h"
#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "codeloom/find_controller.h"
#include "codeloom/undo_redo.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "korvel_app/screens/editor/find_panel.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::screens::entry {

namespace {

QString editorFindProfile() {
  return QStringList{
      QStringLiteral("mixed-port: 7890"),
      QStringLiteral("allow-lan: false"),
      QStringLiteral("mode: rule"),
      QStringLiteral("log-level: info"),
      QStringLiteral("dns:"),
      QStringLiteral("  enable: true"),
      QStringLiteral("  nameserver:"),
      QStringLiteral("    - 223.5.5.5"),
      QStringLiteral("    - 119.29.29.29"),
      QStringLiteral("proxies:"),
      QStringLiteral("  - name: \"HK 01\""),
      QStringLiteral("    type: ss"),
      QStringLiteral("    server: hk.example.com"),
      QStringLiteral("    port: 8388"),
      QStringLiteral("  - name: \"JP 02\""),
      QStringLiteral("    type: vmess"),
      QStringLiteral("    server: jp.example.com"),
      QStringLiteral("proxy-groups:"),
      QStringLiteral("  - name: Proxy"),
      QStringLiteral("    type: select"),
      QStringLiteral("    proxies: [\"HK 01\", \"JP 02\"]"),
      QStringLiteral("rules:"),
      QStringLiteral("  - DOMAIN-SUFFIX,example.com,DIRECT"),
      QStringLiteral("  - MATCH,Proxy"),
  }
      .join(QLatin1Char('\n'));
}

// The view with its own history, and the find bar opened as a user would.
class EditorFindPage final : public QWidget {
 public:
  EditorFindPage(container::ProviderContainer& container, bool wide) {
    EditorViewOptions options;
    options.document = korvel::testing::runUntilComplete(codeloom::CodeLoomDocument::load(editorFindProfile()));
    options.language = Language::yaml;
    options.schema = EditorSchema::config;
    options.routeArrived = true;
    options.undoController = &_undo;
    _view = new EditorView(container, std::move(options), this);
    _view->showFind(wide);
    codeloom::FindController* find = _view->findController();
    if (wide) find->replaceText = QStringLiteral("title");
    find->setFindText(QStringLiteral("name"));
    find->next();
  }
  ~EditorFindPage() override { delete _view; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _view->setGeometry(rect());
    // The bar is built once the view is laid out; its fields show what the controller holds.
    if (FindPanel* panel = _view->findPanel()) {
      panel->findField()->setText(_view->findController()->query());
      panel->replaceField()->setText(_view->findController()->replaceText);
    }
  }

 private:
  codeloom::UndoRedoController _undo;
  EditorView* _view;
};

}  // namespace

QWidget* makeEditorFindPage(container::ProviderContainer& container, bool wide) {
  // The document's rope lives in the native library.
  tarn::testing::initTarnLib();
  return new EditorFindPage(container, wide);
}

}  // namespace korvel::screens::entry
