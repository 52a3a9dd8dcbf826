#include "korvel_app/screens/custom/tests/custom_editor_fixture.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "codeloom/code_area.h"
#include "codeloom/controller.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/navigator_key.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/form/list_editor_page.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::custom::testing {

void CustomEditorTest::SetUp() {
  _wasReduced = brisel::FrameClock::instance().reducedMotion();
  brisel::FrameClock::instance().setReducedMotion(true);
  if (_usesStandIn) {
    standIn.open();
    standIn.start();
    if (HasFatalFailure()) return;
    standIn.init();
  }
  environment = std::make_shared<providers::ActionEnvironment>(*providers::processActionEnvironment());
  environment->state = &state;
  environment->debouncer = &debouncer;
  // Profiles applied to the stand-in are written where it reads them.
  if (_usesStandIn) environment->dataDir = [home = standIn.home.path()] { return home; };
  state.setPackageInfo({.appName = "Korvel", .version = "1.0.0"});
  state.setContainer(providers::createAppContainer(
      providers::makeInitialAppState(14, providers::Brightness::light), models::defaultConfig(),
      {providers::coreHandlerProvider.overrideWithBuild(
           [core = makeCore()](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; }),
       providers::actionEnvironmentProvider.overrideWithBuild(
           [shared = environment](container::Ref) -> std::shared_ptr<const providers::ActionEnvironment> {
             return shared;
           }),
       providers::databaseBindingProvider.overrideWithBuild(
           [this](container::Ref) { return providers::DatabaseBinding{.db = &db()}; })},
      &clock));
  // The setting notifiers (the current profile among them) write into the kept settings.
  keep(providers::configProvider);

  root.setAttribute(Qt::WA_DontShowOnScreen);
  root.resize(1000, 720);
  root.setHome(new QWidget);
  root.setNavigatorKey(&brisel::rootNavigatorKey());
  root.show();
  QApplication::setActiveWindow(&root);
  settleUi();
}

void CustomEditorTest::TearDown() {
  while (root.navigator().depth() > 1) root.navigator().pop();
  root.setHome(new QWidget);
  settleUi();
  _kept.clear();
  if (_usesStandIn) standIn.close();
  brisel::FrameClock::instance().setReducedMotion(_wasReduced);
}

std::shared_ptr<core::CoreHandlerInterface> CustomEditorTest::makeCore() {
  if (!_usesStandIn) {
    // A core that lists a group at once: an apply's group read waits and asks again while the
    // list is empty, and a test that ends meanwhile leaves it waiting.
    fakeCore->answer(core::CoreMethod::proxyList, core::testing::kOneGroupProxies);
    return fakeCore;
  }
  // The stand-in's handler lives as long as the fixture, which outlives the container.
  return std::shared_ptr<core::CoreHandlerInterface>(std::shared_ptr<void>(), &standIn.handler);
}

models::Profile CustomEditorTest::storeCustomProfile(std::int64_t id, std::string label) {
  models::Profile profile = models::Profile::create(std::move(label));
  profile.id = id;
  profile.type = models::ProfileType::custom;
  await(db().batch([&](database::Batch& b) { db().profilesDao().putAll(b, {database::toCompanion(profile)}); }));
  return profile;
}

void CustomEditorTest::settleUi(std::chrono::milliseconds time) {
  korvel::testing::processEventsUntil([] { return false; }, time);
}

void CustomEditorTest::pickFromAddMenu(form::ListEditorAddAction* add, const QString& label) {
  ASSERT_NE(add, nullptr);
  clickWhereUserWould(add->button());
  settleUi();
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return add->anchor()->popup() != nullptr; },
                                                  std::chrono::seconds(3)));
  brisel::PopupMenu* menu = nullptr;
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] {
        menu = dynamic_cast<brisel::PopupMenu*>(add->anchor()->popup()->content());
        return menu && !menu->platter();
      },
      std::chrono::seconds(3)));
  settleUi();
  const auto& entries = menu->state().entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].label != label) continue;
    for (std::size_t step = 0; step <= i; ++step) QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    settleUi();
    return;
  }
  ADD_FAILURE() << "no menu entry " << label.toStdString();
}

EditorPage* CustomEditorTest::openQuickEditor(form::ListEditorAddAction* add,
                                             const std::function<EditorPage*()>& editorOf) {
  pickFromAddMenu(add, QStringLiteral("Quick edit"));
  EditorPage* editor = nullptr;
  korvel::testing::processEventsUntil(
      [&] {
        editor = editorOf();
        return editor && editor->controller() && editor->editorView()->codeLoom();
      },
      std::chrono::seconds(10));
  settleUi(std::chrono::milliseconds(60));
  return editor;
}

void CustomEditorTest::keys(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  async::drainMicrotasks();
}

void CustomEditorTest::typeInto(EditorPage*, const QString& text) {
  typeLinesIntoFocus(text);
  async::drainMicrotasks();
}

void CustomEditorTest::focusEditor(EditorPage* editor) {
  editor->editorView()->codeLoom()->field()->setFocus(Qt::MouseFocusReason);
  settleUi(std::chrono::milliseconds(60));
}

void CustomEditorTest::retypeLine(EditorPage* editor, int line, const QString& text) {
  focusEditor(editor);
  keys(Qt::Key_Home, Qt::ControlModifier);
  for (int i = 0; i < line; ++i) keys(Qt::Key_Down);
  keys(Qt::Key_Home);
  keys(Qt::Key_End, Qt::ShiftModifier);
  typeInto(editor, text);
}

}  // namespace korvel::screens::custom::testing
