// The hotkey page with the default bindings and TUN bound as well, its binding refused by the
// system; the recorder open over it with control, alt and K pressed; and the recorder naming
// the action that already has the combination pressed.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/hot_keys/hot_key_recorder.h"
#include "korvel_app/screens/settings/hot_keys/hot_key_view.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

// X11 key codes: the evdev code plus 8.
constexpr quint32 kControlScan = 37;
constexpr quint32 kAltScan = 64;
constexpr quint32 kKScan = 45;
constexpr quint32 kSScan = 39;

void sendScanKey(QWidget* target, QEvent::Type type, quint32 scanCode, int key) {
  QKeyEvent event(type, key, Qt::NoModifier, scanCode, 0, 0);
  QCoreApplication::sendEvent(target, &event);
}

}  // namespace

bool isHotKeysPage(EntryPage page) {
  return page == EntryPage::hotKeys || page == EntryPage::hotKeyRecorder || page == EntryPage::hotKeyConflict;
}

void seedHotKeys(ScreensFixture& fixture, EntryPage page) {
  if (!isHotKeysPage(page)) return;
  container::ProviderContainer& container = fixture.container();
  auto bindings = models::defaultHotKeyActions().toVector();
  bindings.push_back({.action = models::HotAction::tun,
                      .key = 0x70017,
                      .modifiers = {models::KeyboardModifier::alt, models::KeyboardModifier::control}});
  container.read(providers::hotKeyActionsProvider.notifier())->setState(List<models::HotKeyAction>(std::move(bindings)));
  container.read(providers::hotKeyFailuresProvider.notifier())
      ->setState(Map<models::HotAction, std::string>{{models::HotAction::tun, "the combination is grabbed by another client"}});
}

QWidget* makeHotKeysEntryPage(container::ProviderContainer& container) { return new HotKeyView(container); }

void openHotKeysOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page != EntryPage::hotKeyRecorder && page != EntryPage::hotKeyConflict) return;
  HotKeyView* view = nullptr;
  korvel::testing::processEventsUntil(
      [&] {
        view = brisel::childOfType<HotKeyView>(&root);
        return view && view->item(models::HotAction::view)->isVisible();
      },
      std::chrono::seconds(3));
  if (!view) return;
  // Show/Hide's row, tapped.
  QWidget* target = view->item(models::HotAction::view);
  QPoint point(40, target->height() / 2);
  while (QWidget* child = target->childAt(point)) {
    point = child->mapFrom(target, point);
    target = child;
  }
  QTest::mouseClick(target, Qt::LeftButton, {}, point);
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(200));
  const quint32 main = page == EntryPage::hotKeyRecorder ? kKScan : kSScan;
  const int mainKey = page == EntryPage::hotKeyRecorder ? Qt::Key_K : Qt::Key_S;
  sendScanKey(&root, QEvent::KeyPress, kControlScan, Qt::Key_Control);
  sendScanKey(&root, QEvent::KeyPress, kAltScan, Qt::Key_Alt);
  sendScanKey(&root, QEvent::KeyPress, main, mainKey);
  // Released again: the combination stays, and the next picture starts with no key held.
  sendScanKey(&root, QEvent::KeyRelease, main, mainKey);
  sendScanKey(&root, QEvent::KeyRelease, kAltScan, Qt::Key_Alt);
  sendScanKey(&root, QEvent::KeyRelease, kControlScan, Qt::Key_Control);
}

}  // namespace korvel::screens::entry
