#pragma once

// An editor page pushed on a shown kit root, with the native library loaded and the
// application settings kept alive, as the tests of the page and of quick edit need it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <memory>

#include "brisel_ui/routes/navigator.h"
#include "codeloom/code_area.h"
#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::screens::testing {

using namespace std::chrono_literals;

class EditorPageFixture : public KitRootTest {
 protected:
  static void SetUpTestSuite() { tarn::testing::initTarnLib(); }

  static void settle(std::chrono::milliseconds time = 40ms) {
    korvel::testing::processEventsUntil([] { return false; }, time);
  }
  // Inside a running event loop, so that pages the navigator lets go of are deleted on the way.
  static bool waitUntil(std::function<bool()> done, std::chrono::milliseconds time = 5s) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QDeadlineTimer deadline(time);
    bool reached = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      reached = done();
      if (reached || deadline.hasExpired()) loop.quit();
    });
    poll.start(2);
    loop.exec();
    return reached;
  }

  // Gone, or at least off the navigator: a page let go of inside a frame is deleted later.
  bool closed(const QPointer<EditorPage>& page) {
    if (!page) return true;
    for (int i = 0; i < root.navigator().depth(); ++i)
      if (root.navigator().pageAt(i) == page) return false;
    return true;
  }

  EditorPage* push(EditorPage::Options options) {
    auto* page = new EditorPage(container, std::move(options));
    root.navigator().push(page);
    return page;
  }
  // Pushed, arrived and showing its editor.
  EditorPage* open(EditorPage::Options options) {
    QPointer<EditorPage> page = push(std::move(options));
    EXPECT_TRUE(waitUntil([&] { return !page || (page->controller() && page->editorView()->codeLoom()); }));
    settle();
    return page;
  }

  // Real keys into the editor, as the user types them with the editor focused.
  static void typeInEditor(EditorPage* page, const QString& text) {
    QWidget* field = page->editorView()->codeLoom()->field();
    field->setFocus(Qt::MouseFocusReason);
    settle(10ms);
    typeLinesIntoFocus(text);
    async::drainMicrotasks();
  }
  static void command(Qt::Key key, bool alt = false) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, alt ? Qt::ControlModifier | Qt::AltModifier : Qt::ControlModifier);
    async::drainMicrotasks();
  }

  container::ProviderContainer container;
  Subscription settingsKept = container.listen(providers::appSettingProvider, [](const auto&, const auto&) {});
};

}  // namespace korvel::screens::testing
