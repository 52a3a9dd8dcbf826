#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/text/text_field.h"
#include "codeloom/code_area.h"
#include "codeloom/controller.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::screens::entry {

namespace {

QString editorEntryProfile() {
  return QStringLiteral(
      "mixed-port: 7890\n"
      "allow-lan: false\n"
      "mode: rule\n"
      "log-level: info\n"
      "dns:\n"
      "  enable: true\n"
      "  nameserver:\n"
      "    - https://dns.example/dns-query\n"
      "proxies:\n"
      "  - name: \"香港 01\"\n"
      "    type: ss\n"
      "    server: 192.0.2.10\n"
      "    port: 8388\n"
      "proxy-groups:\n"
      "  - name: Proxy\n"
      "    type: select\n"
      "    proxies: [\"香港 01\", DIRECT]\n"
      "rules:\n"
      "  - DOMAIN-SUFFIX,example.com,Proxy\n"
      "  - MATCH,DIRECT\n");
}

}  // namespace

QWidget* makeEditorEntryPage(container::ProviderContainer& container) {
  // The document's rope lives in the native library.
  tarn::testing::initTarnLib();
  return new EditorPage(container, {.title = QStringLiteral("config"),
                                    .content = editorEntryProfile(),
                                    .language = Language::yaml,
                                    .titleEditable = true,
                                    .onSave = [](QWidget*, QString, EditorContentPtr) -> QCoro::Task<> { co_return; },
                                    .onPop = [](QWidget*, QString, EditorContentPtr) -> QCoro::Task<bool> { co_return true; }});
}

void openEditorEntryOverlay(brisel::BriselApp& root) {
  auto* page = brisel::childOfType<EditorPage>(&root);
  if (!page) return;
  korvel::testing::processEventsUntil([page] { return page->controller() && page->editorView()->codeLoom(); },
                                      std::chrono::seconds(5));
  // The user renamed the profile: the title alone makes the page dirty.
  QWidget* title = page->titleField()->input();
  title->setFocus(Qt::MouseFocusReason);
  for (const QChar c : QStringLiteral("-2")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(title, &press);
  }
  if (auto* line = qobject_cast<QLineEdit*>(title)) line->setCursorPosition(0);
  page->controller()->setSelection(codeloom::TextSelection::collapsed(page->controller()->lineStart(2) + 6));
}

}  // namespace korvel::screens::entry
