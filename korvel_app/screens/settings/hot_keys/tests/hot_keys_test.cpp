// The hotkey page and its recorder in the kit root over a real container, driven with key
// events that carry X11 scan codes (the conversion from scan code decides the physical key)
// and with clicks: what the recorder shows and stores, and what each row shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/held_keys.h"
#include "brisel_ui/overlays/alert_route.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/settings/hot_keys/hot_key_recorder.h"
#include "korvel_app/screens/settings/hot_keys/hot_key_view.h"
#include "platform/records/enums.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using models::HotAction;
using models::HotKeyAction;
using models::KeyboardModifier;

// X11 key codes (evdev + 8), each with the Qt key the platform would give.
struct ScanKey {
  quint32 scan;
  int key;
};
constexpr ScanKey kCtrl{37, Qt::Key_Control};
constexpr ScanKey kRightShift{62, Qt::Key_Shift};
constexpr ScanKey kShift{50, Qt::Key_Shift};
constexpr ScanKey kAlt{64, Qt::Key_Alt};
constexpr ScanKey kSuper{133, Qt::Key_Super_L};
constexpr ScanKey kFn{472, 0};
constexpr ScanKey kF5{71, Qt::Key_F5};
constexpr ScanKey kEscape{9, Qt::Key_Escape};
constexpr ScanKey kA{38, Qt::Key_A};
constexpr ScanKey kB{56, Qt::Key_B};
constexpr ScanKey kK{45, Qt::Key_K};
constexpr ScanKey kS{39, Qt::Key_S};
// Where the platform gives no scan code.
constexpr ScanKey kAltByQtKey{0, Qt::Key_Alt};

struct HotKeysHolder {
  container::ProviderContainer container;
  Subscription keepBindings = container.listen(providers::hotKeyActionsProvider, [](const auto&...) {});
};

class HotKeysTest : public HotKeysHolder, public KitPageTest {
 protected:
  void SetUp() override {
    KitPageTest::SetUp();
    root.resize(1000, 1400);
    new QVBoxLayout(page);
    // As the application's start installs it: keys pressed from now on are known.
    brisel::HeldKeys::instance();
    // A new installation's bindings.
    setBindings(models::defaultHotKeyActions().toVector());
  }
  void TearDown() override {
    // The next test starts with nothing held.
    for (const brisel::HeldKey held : brisel::HeldKeys::instance().keys()) {
      QKeyEvent up(QEvent::KeyRelease, held.key, Qt::NoModifier, held.nativeScanCode, 0, 0);
      QApplication::sendEvent(&root, &up);
    }
    KitPageTest::TearDown();
  }

  void send(QEvent::Type type, ScanKey key, bool repeat = false) {
    QKeyEvent event(type, key.key, Qt::NoModifier, key.scan, 0, 0, QString(), repeat);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &root, &event);
  }
  void press(std::initializer_list<ScanKey> keys) {
    for (ScanKey key : keys) send(QEvent::KeyPress, key);
    settle();
  }
  void release(std::initializer_list<ScanKey> keys) {
    for (ScanKey key : keys) send(QEvent::KeyRelease, key);
    settle();
  }

  HotKeyView* placeView() {
    auto* view = new HotKeyView(container);
    page->layout()->addWidget(view);
    settle();
    return view;
  }
  void setBindings(std::vector<HotKeyAction> bindings) {
    container.read(providers::hotKeyActionsProvider.notifier())->setState(List<HotKeyAction>(std::move(bindings)));
    settle();
  }
  List<HotKeyAction> bindings() { return container.read(providers::hotKeyActionsProvider); }

  // Taps the action's row on the page and waits for the recorder.
  HotKeyRecorder* openRecorder(HotKeyView* view, HotAction action) {
    detail::HotKeyItem* item = view->item(action);
    clickCentre(item, QPoint(40, item->height() / 2));
    HotKeyRecorder* recorder = nullptr;
    processEventsUntil([&] { return (recorder = brisel::childOfType<HotKeyRecorder>(&root)) != nullptr; }, 3s);
    settle();
    return recorder;
  }
  bool recorderStands() { return brisel::childOfType<HotKeyRecorder>(&root) != nullptr; }
  static std::vector<QString> capsOf(const HotKeyRecorder* recorder) {
    return recorder->caps() ? recorder->caps()->labels() : std::vector<QString>{};
  }
  void clickButton(brisel::StyledButton* button) {
    clickCentre(button);
    processEventsUntil([this] { return !recorderStands(); }, 3s);
    settle();
  }
  static bool showsText(QWidget* widget, const QString& text) {
    for (auto* label : brisel::childrenOfType<brisel::StyledText>(widget))
      if (label->text() == text) return true;
    return false;
  }
};

HotKeyAction binding(HotAction action, std::int64_t key, Set<KeyboardModifier> modifiers) {
  return {.action = action, .key = key, .modifiers = std::move(modifiers)};
}

TEST_F(HotKeysTest, HeldModifiersFollowPressAndReleaseAndLeaveOutTheExceptKeysModifier) {
  press({kCtrl, kRightShift});
  EXPECT_EQ(pressedModifiers().items(), (std::vector{KeyboardModifier::control, KeyboardModifier::shift}));
  // The left shift is a key of shift: shift goes, though only the right one is held.
  EXPECT_EQ(pressedModifiers(0x700e1).items(), (std::vector{KeyboardModifier::control}));
  release({kRightShift});
  press({kAltByQtKey});
  EXPECT_EQ(pressedModifiers().items(), (std::vector{KeyboardModifier::alt, KeyboardModifier::control}));
  release({kCtrl, kAltByQtKey});
  EXPECT_TRUE(pressedModifiers().empty());
}

TEST_F(HotKeysTest, ControlAltKShowsTheCapsInDisplayOrderAndSaveStoresTheModifiersInDeclarationOrder) {
  HotKeyView* view = placeView();
  setBindings({});
  HotKeyRecorder* recorder = openRecorder(view, HotAction::tun);
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->caps(), nullptr) << "the hint shows before any key";
  press({kAlt, kCtrl, kK});
  EXPECT_EQ(capsOf(recorder), (std::vector<QString>{"Ctrl", "Alt", "K"}));
  EXPECT_TRUE(recorder->saveButton()->isEnabled());
  EXPECT_EQ(recorder->noteText(), QString());
  clickButton(recorder->saveButton());
  release({kK, kCtrl, kAlt});
  ASSERT_EQ(bindings().size(), 1u);
  const HotKeyAction stored = bindings()[0];
  EXPECT_EQ(stored.action, HotAction::tun);
  EXPECT_EQ(stored.key, 0x7000e);
  EXPECT_EQ(stored.modifiers.items(), (std::vector{KeyboardModifier::alt, KeyboardModifier::control}));
  EXPECT_NE(view->item(HotAction::tun)->caps(), nullptr);
}

TEST_F(HotKeysTest, AModifierAloneShowsItsCapAndThePlaceholderUntilReleased) {
  HotKeyRecorder* recorder = openRecorder(placeView(), HotAction::view);
  ASSERT_NE(recorder, nullptr);
  press({kShift});
  ASSERT_NE(recorder->caps(), nullptr);
  EXPECT_EQ(capsOf(recorder), (std::vector<QString>{"Shift", "…"}));
  EXPECT_TRUE(recorder->caps()->caps().back()->isPlaceholder());
  EXPECT_FALSE(recorder->saveButton()->isEnabled());
  release({kShift});
  EXPECT_EQ(recorder->caps(), nullptr);
}

TEST_F(HotKeysTest, FnWithAKeyIsRecordedButRefusedWithTheMissingModifierNote) {
  const List<HotKeyAction> before = bindings();
  HotKeyRecorder* recorder = openRecorder(placeView(), HotAction::view);
  ASSERT_NE(recorder, nullptr);
  press({kFn, kF5});
  EXPECT_EQ(capsOf(recorder), (std::vector<QString>{"Fn", "F5"}));
  EXPECT_TRUE(recorder->caps()->caps().front()->isError());
  EXPECT_FALSE(recorder->saveButton()->isEnabled());
  EXPECT_EQ(recorder->noteText(), QStringLiteral("Include at least one of Ctrl Alt Shift Super"));
  // A click on the disabled button stores nothing.
  clickCentre(recorder->saveButton());
  settle();
  EXPECT_TRUE(recorderStands());
  EXPECT_EQ(bindings(), before);
}

TEST_F(HotKeysTest, EscapeAloneClosesWithoutSavingAndWithControlItIsRecorded) {
  HotKeyView* view = placeView();
  const List<HotKeyAction> before = bindings();
  ASSERT_NE(openRecorder(view, HotAction::view), nullptr);
  press({kEscape});
  processEventsUntil([this] { return !recorderStands(); }, 3s);
  EXPECT_FALSE(recorderStands());
  release({kEscape});
  EXPECT_EQ(bindings(), before);

  HotKeyRecorder* recorder = openRecorder(view, HotAction::view);
  ASSERT_NE(recorder, nullptr);
  press({kCtrl, kEscape});
  EXPECT_TRUE(recorderStands());
  EXPECT_EQ(capsOf(recorder), (std::vector<QString>{"Ctrl", "Esc"}));
}

TEST_F(HotKeysTest, ReleasingTheModifiersAfterACompleteCombinationKeepsItAndTheLastKeyWins) {
  HotKeyRecorder* recorder = openRecorder(placeView(), HotAction::view);
  ASSERT_NE(recorder, nullptr);
  press({kSuper, kA});
  release({kA});
  press({kB});
  EXPECT_EQ(capsOf(recorder), (std::vector<QString>{"Super", "B"}));
  release({kB, kSuper});
  EXPECT_EQ(capsOf(recorder), (std::vector<QString>{"Super", "B"}));
  // A modifier pressed again starts over.
  press({kCtrl});
  EXPECT_EQ(capsOf(recorder), (std::vector<QString>{"Ctrl", "…"}));
}

TEST_F(HotKeysTest, ACombinationOfAnotherActionIsNamedAndSavingMovesItKeepingThePlaceInTheList) {
  const Set<KeyboardModifier> ctrlAlt{KeyboardModifier::alt, KeyboardModifier::control};
  HotKeyView* view = placeView();
  setBindings({binding(HotAction::view, 0x70019, ctrlAlt), binding(HotAction::start, 0x70016, ctrlAlt),
               binding(HotAction::mode, 0x70010, ctrlAlt)});
  HotKeyRecorder* recorder = openRecorder(view, HotAction::view);
  ASSERT_NE(recorder, nullptr);
  press({kCtrl, kAlt, kS});
  EXPECT_EQ(recorder->noteText(), QStringLiteral("Already used by “Start/Stop”. Saving moves it here."));
  EXPECT_GT(recorder->noteHeight(), 0);
  EXPECT_TRUE(recorder->saveButton()->isEnabled());
  clickButton(recorder->saveButton());
  EXPECT_EQ(bindings(), (List<HotKeyAction>{binding(HotAction::view, 0x70016, ctrlAlt),
                                            binding(HotAction::mode, 0x70010, ctrlAlt)}));
}

TEST_F(HotKeysTest, RemoveIsOfferedOnlyForABoundActionAndDropsItsEntry) {
  HotKeyView* view = placeView();
  HotKeyRecorder* unbound = openRecorder(view, HotAction::tun);
  ASSERT_NE(unbound, nullptr);
  EXPECT_EQ(unbound->removeButton(), nullptr);
  clickButton(unbound->cancelButton());

  const std::size_t count = bindings().size();
  HotKeyRecorder* bound = openRecorder(view, HotAction::view);
  ASSERT_NE(bound, nullptr);
  ASSERT_NE(bound->removeButton(), nullptr);
  clickButton(bound->removeButton());
  EXPECT_EQ(bindings().size(), count - 1);
  for (const HotKeyAction& entry : bindings()) EXPECT_NE(entry.action, HotAction::view);
}

TEST_F(HotKeysTest, TheRecordingFlagIsUpWhileTheRecorderStands) {
  HotKeyRecorder* recorder = openRecorder(placeView(), HotAction::view);
  ASSERT_NE(recorder, nullptr);
  EXPECT_TRUE(processEventsUntil([this] { return container.read(providers::hotKeyRecordingProvider); }, 3s));
  clickButton(recorder->cancelButton());
  EXPECT_TRUE(processEventsUntil([this] { return !container.read(providers::hotKeyRecordingProvider); }, 3s));
}

TEST_F(HotKeysTest, AFailureRedsOnlyItsOwnRowsCapsAndAddsTheWarning) {
  const Set<KeyboardModifier> ctrlAlt{KeyboardModifier::alt, KeyboardModifier::control};
  HotKeyView* view = placeView();
  // The default bindings show on their five rows; the other seven are not set.
  for (HotAction action : records::enumValues<HotAction>()) {
    const bool bound = action == HotAction::view || action == HotAction::start || action == HotAction::mode ||
                       action == HotAction::proxy || action == HotAction::delayTest;
    EXPECT_EQ(view->item(action)->caps() != nullptr, bound) << records::enumName(action);
    EXPECT_EQ(showsText(view->item(action), "Not set"), !bound) << records::enumName(action);
  }
  std::vector<HotKeyAction> next = bindings().toVector();
  next.push_back(binding(HotAction::tun, 0x70017, ctrlAlt));
  setBindings(next);
  container.read(providers::hotKeyFailuresProvider.notifier())
      ->setState(Map<HotAction, std::string>{{HotAction::tun, "grabbed by another client"}});
  settle();
  const QString warning = QStringLiteral("Not registered, it may be taken by another app");
  ASSERT_NE(view->item(HotAction::tun)->caps(), nullptr);
  EXPECT_EQ(view->item(HotAction::tun)->caps()->labels(), (std::vector<QString>{"Ctrl", "Alt", "T"}));
  EXPECT_TRUE(view->item(HotAction::tun)->caps()->caps().front()->isError());
  EXPECT_TRUE(showsText(view->item(HotAction::tun), warning));
  for (HotAction action : {HotAction::view, HotAction::start}) {
    EXPECT_FALSE(view->item(action)->caps()->caps().front()->isError());
    EXPECT_FALSE(showsText(view->item(action), warning));
  }
}

TEST_F(HotKeysTest, TheRemoveButtonUnbindsAndTheRowNarrowsItsEndPaddingOnlyWhileBound) {
  HotKeyView* view = placeView();
  detail::HotKeyItem* bound = view->item(HotAction::view);
  detail::HotKeyItem* unbound = view->item(HotAction::tun);
  // From the row's right edge to its trailing content's.
  const auto endGap = [](detail::HotKeyItem* item, QWidget* trailing) {
    return item->width() - trailing->mapTo(item, QPoint(trailing->width(), 0)).x();
  };
  QWidget* notSet = nullptr;
  for (auto* label : brisel::childrenOfType<brisel::StyledText>(unbound))
    if (label->text() == QStringLiteral("Not set")) notSet = label;
  ASSERT_NE(notSet, nullptr);
  ASSERT_NE(bound->removeButton(), nullptr);
  EXPECT_EQ(endGap(unbound, notSet) - endGap(bound, bound->removeButton()), 10);

  clickCentre(bound->removeButton());
  settle();
  for (const HotKeyAction& entry : bindings()) EXPECT_NE(entry.action, HotAction::view);
  EXPECT_TRUE(processEventsUntil([bound] { return bound->caps() == nullptr; }, 3s));
  EXPECT_TRUE(showsText(bound, "Not set"));
  EXPECT_FALSE(recorderStands()) << "the remove button opens no recorder";
}

}  // namespace
}  // namespace korvel::screens
