// The editor page's body: the unavailable state, documents arriving, the loading cover, the
// find bar's place, the context menu's entries and what closes it, and the wrapper that keeps
// mouse drags from scrolling.

#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QVBoxLayout>

#include "brisel_ui/app/app.h"
#include "brisel_ui/lists/floating_scrollbar.h"
#include "brisel_ui/lists/follow_end.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/status/null_status.h"
#include "codeloom/code_area.h"
#include "codeloom/controller.h"
#include "codeloom/find_controller.h"
#include "codeloom/undo_redo.h"
#include "platform/async/clock.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "korvel_app/screens/editor/find_panel.h"
#include "korvel_app/screens/editor/tests/editor_test_support.h"
#include "korvel_app/screens/components/tests/active_application.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens {
namespace {

using detail::EditorMenuAction;

class EditorViewTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    fixture = std::make_unique<entry::ScreensFixture>();
    activateApplication();
  }
  void TearDown() override {
    delete view;
    editorNativeReady = _ready;
    fixture.reset();
    EditorTest::TearDown();
  }

  EditorView* make(EditorViewOptions options) {
    options.undoController = &undo;
    view = new EditorView(fixture->container(), std::move(options), page);
    view->setGeometry(page->rect());
    view->show();
    settle();
    return view;
  }
  EditorView* makeWith(const QString& text, bool readOnly = false) {
    EditorViewOptions options;
    options.document = document(text);
    options.language = Language::yaml;
    options.readOnly = readOnly;
    options.routeArrived = true;
    return make(std::move(options));
  }

  // The offscreen platform activates every window it shows, a menu that never takes the
  // keyboard too, which closes it; a window manager would not. While a menu is open the tests
  // deliver posted events only, not the window system's.
  static void posted() {
    for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
  }

  std::vector<brisel::AnchoredPopup*> openMenus() const {
    std::vector<brisel::AnchoredPopup*> open;
    for (brisel::AnchoredPopup* popup : brisel::childrenOfType<brisel::AnchoredPopup>(&root))
      if (!popup->isClosing()) open.push_back(popup);
    return open;
  }
  static QStringList labelsOf(brisel::AnchoredPopup* popup) {
    QStringList labels;
    auto* menu = dynamic_cast<brisel::PopupMenu*>(popup->content());
    for (const brisel::PopupMenuItem& item : menu->state().entries()) labels << item.label;
    return labels;
  }
  // A secondary click in the text, as the user opens the menu.
  brisel::AnchoredPopup* rightClick() {
    QWidget* field = view->codeLoom()->field();
    field->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(field, Qt::RightButton, {}, QPoint(120, 30));
    posted();
    const auto open = openMenus();
    return open.empty() ? nullptr : open.back();
  }

  std::unique_ptr<entry::ScreensFixture> fixture;
  codeloom::UndoRedoController undo;
  EditorView* view = nullptr;

 private:
  std::function<bool()> _ready = editorNativeReady;
};

TEST_F(EditorViewTest, WithoutTheNativeEditorShowsTheUnavailableStateAndMakesNoController) {
  editorNativeReady = [] { return false; };
  int ready = 0;
  EditorViewOptions options;
  options.document = document(QStringLiteral("a: 1"));
  options.routeArrived = true;
  options.onReady = [&] { ++ready; };
  make(std::move(options));
  EXPECT_EQ(view->error(), QStringLiteral("Bad state: TarnLib is not initialized"));
  EXPECT_EQ(view->controller(), nullptr);
  EXPECT_EQ(view->findController(), nullptr);
  EXPECT_FALSE(view->showsLoading());
  view->showFind(true);
  auto* status = brisel::childOfType<brisel::NullStatus>(view);
  ASSERT_NE(status, nullptr);
  QStringList texts;
  for (QWidget* item : status->items())
    for (QWidget* text : item->findChildren<QWidget*>())
      if (!text->accessibleName().isEmpty()) texts << text->accessibleName();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Editor unavailable"), QStringLiteral("Bad state: TarnLib is not initialized")}));
  settle();
  EXPECT_EQ(ready, 0);
  EXPECT_EQ(view->codeLoom(), nullptr);
}

TEST_F(EditorViewTest, TheFirstDocumentMakesTheControllersAndASecondOpensInPlaceWithAFreshHistory) {
  int ready = 0;
  EditorViewOptions options;
  options.routeArrived = true;
  options.undoController = &undo;
  options.onReady = [&] { ++ready; };
  make(options);
  EXPECT_TRUE(view->showsLoading()) << "arrived without a document";
  EXPECT_EQ(view->controller(), nullptr);

  options.document = document(QStringLiteral("first: 1\n"));
  view->setOptions(options);
  codeloom::CodeLoomController* controller = view->controller();
  ASSERT_NE(controller, nullptr);
  ASSERT_NE(view->findController(), nullptr);
  EXPECT_FALSE(view->showsLoading());
  EXPECT_EQ(ready, 0) << "after the frame, not during it";
  settle();
  EXPECT_EQ(ready, 1);
  ASSERT_NE(view->codeLoom(), nullptr);

  controller->setSelection(codeloom::TextSelection::collapsed(5));
  const codeloom::TextSelection at = controller->selection();
  undo.push(std::make_unique<codeloom::InsertOperation>(0, QStringLiteral("# "), 2, at, at,
                                                        async::Clock::system().now()));
  ASSERT_TRUE(undo.canUndo());
  options.document = document(QStringLiteral("second: 2\n"));
  view->setOptions(options);
  settle();
  EXPECT_EQ(view->controller(), controller) << "the same controller";
  EXPECT_EQ(controller->text(), QStringLiteral("second: 2\n"));
  EXPECT_FALSE(undo.canUndo());
  EXPECT_FALSE(undo.canRedo());
  EXPECT_EQ(controller->selection(), codeloom::TextSelection::collapsed(0));
  EXPECT_EQ(ready, 1);
}

TEST_F(EditorViewTest, OpeningTheFindBarMovesTheTextsTopPaddingToEight) {
  makeWith(QStringLiteral("a: 1\nb: 2\n"));
  const double header = view->codeLoom()->options().textPadding.top();
  EXPECT_GT(header, 8);
  view->showFind(true);
  settle();
  ASSERT_NE(view->findPanel(), nullptr);
  EXPECT_TRUE(view->findController()->replaceMode());
  EXPECT_EQ(view->codeLoom()->options().textPadding.top(), 8);
  view->findController()->hide();
  settle();
  EXPECT_EQ(view->findPanel(), nullptr);
  EXPECT_EQ(view->codeLoom()->options().textPadding.top(), header);
}

TEST_F(EditorViewTest, AReadOnlyViewOpensTheFindBarWithoutReplacing) {
  makeWith(QStringLiteral("a: 1\n"), true);
  view->showFind(true);
  settle();
  ASSERT_NE(view->findPanel(), nullptr);
  EXPECT_FALSE(view->findController()->replaceMode());
  EXPECT_EQ(view->findPanel()->replaceModeButton(), nullptr);
}

TEST_F(EditorViewTest, AFingerDraggingTheSelectionShowsTheKitsLoupe) {
  makeWith(QStringLiteral("mixed-port: 7890\nmode: rule\nlog-level: info\n"));
  codeloom::CodeFieldRenderer* field = view->codeLoom()->field();
  field->layoutNow();
  const QPoint from(int(field->gutterWidth()) + 4,
                    int(view->codeLoom()->options().textPadding.top() + field->lineHeight() / 2));
  const QPoint to = from + QPoint(60, 0);
  // QTest leaves the device to its maker to delete.
  const std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
  QTest::touchEvent(field->window(), touch.get()).press(0, from, field);
  QTest::touchEvent(field->window(), touch.get()).move(0, to, field);
  const brisel::MagnifierController& magnifier = view->codeLoom()->magnifierController();
  ASSERT_NE(magnifier.overlayEntry(), nullptr);
  EXPECT_NE(brisel::childOfType<brisel::TextLoupe>(magnifier.overlayEntry()), nullptr);
  EXPECT_FALSE(view->controller()->selection().isCollapsed());
  QTest::touchEvent(field->window(), touch.get()).release(0, to, field);
  EXPECT_FALSE(magnifier.shown());
}

struct MenuCase {
  codeloom::TextSelection selection;
  bool readOnly;
  std::vector<EditorMenuAction> actions;
};

TEST(EditorMenuActions, FollowTheSelectionAndReadOnly) {
  using A = EditorMenuAction;
  const std::int64_t length = 20;
  const MenuCase cases[] = {
      {codeloom::TextSelection::collapsed(3), false, {A::paste, A::selectAll}},
      {codeloom::TextSelection::collapsed(3), true, {A::selectAll}},
      {{2, 6}, false, {A::cut, A::copy, A::paste, A::selectAll}},
      {{6, 2}, true, {A::copy, A::selectAll}},
      {{0, length}, false, {A::cut, A::copy, A::paste}},
      {{length, 0}, true, {A::copy}},
  };
  for (const MenuCase& c : cases)
    EXPECT_EQ(detail::editorMenuActions(c.selection, length, c.readOnly), c.actions)
        << c.selection.base << "…" << c.selection.extent << (c.readOnly ? " read-only" : "");
  // An empty document is all selected at once: read-only, nothing is offered.
  EXPECT_TRUE(detail::editorMenuActions(codeloom::TextSelection::collapsed(0), 0, true).empty());
}

TEST_F(EditorViewTest, ASecondaryClickOffersTheEntriesOfTheSelection) {
  makeWith(QStringLiteral("mixed-port: 7890\nmode: rule\n"), true);
  brisel::AnchoredPopup* menu = rightClick();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(labelsOf(menu), QStringList{QStringLiteral("Select all")});
  // A screen reader names what closes the menu from outside it.
  QAccessibleInterface* barrier = QAccessible::queryAccessibleInterface(menu);
  ASSERT_NE(barrier, nullptr);
  EXPECT_EQ(barrier->text(QAccessible::Name), QStringLiteral("Close"));
  menu->dismiss();
  settle();
  view->controller()->selectAll();
  settle();
  // Everything selected: Copy, and no Select all.
  brisel::AnchoredPopup* again = rightClick();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(labelsOf(again), QStringList{QStringLiteral("Copy")});
}

TEST_F(EditorViewTest, SelectAllKeepsTheMenuOpenWithEntriesForTheNewSelection) {
  makeWith(QStringLiteral("mixed-port: 7890\nmode: rule\n"));
  brisel::AnchoredPopup* menu = rightClick();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(labelsOf(menu), (QStringList{QStringLiteral("Paste"), QStringLiteral("Select all")}));
  auto* popupMenu = dynamic_cast<brisel::PopupMenu*>(menu->content());
  const std::optional<QRectF> row = popupMenu->rowRect(0, 1);
  ASSERT_TRUE(row);
  QTest::mouseClick(popupMenu, Qt::LeftButton, {}, row->center().toPoint());
  posted();
  codeloom::CodeLoomController* controller = view->controller();
  EXPECT_EQ(controller->selection().start(), 0);
  EXPECT_EQ(controller->selection().end(), controller->charCount());
  ASSERT_EQ(openMenus().size(), 1u);
  EXPECT_EQ(openMenus().front(), menu);
  EXPECT_EQ(labelsOf(menu), (QStringList{QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste")}));
}

TEST_F(EditorViewTest, ACopyTheClipboardRefusesShowsTheErrorBannerAndChangesNothing) {
  makeWith(QStringLiteral("mixed-port: 7890\nmode: rule\n"));
  codeloom::CodeLoomController* controller = view->controller();
  controller->clipboard.write = [](QString) -> QCoro::Task<bool> { co_return false; };
  controller->setSelection({0, 10});
  brisel::AnchoredPopup* menu = rightClick();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(labelsOf(menu).at(1), QStringLiteral("Copy"));
  auto* popupMenu = dynamic_cast<brisel::PopupMenu*>(menu->content());
  QTest::mouseClick(popupMenu, Qt::LeftButton, {}, popupMenu->rowRect(0, 1)->center().toPoint());
  posted();
  const brisel::BannerEntries banners = root.bannerHost().queue().entries();
  ASSERT_EQ(banners->size(), 1u);
  EXPECT_EQ(banners->front().message.text,
            QStringLiteral("Couldn't copy to the clipboard. The selection may be too large"));
  EXPECT_EQ(banners->front().message.level, brisel::BannerLevel::error);
  EXPECT_EQ(controller->text(), QStringLiteral("mixed-port: 7890\nmode: rule\n"));
  EXPECT_EQ(controller->selection(), (codeloom::TextSelection{0, 10}));
}

enum class MenuCloser { typing, selection, focus };

class EditorMenuClosing : public EditorViewTest, public ::testing::WithParamInterface<MenuCloser> {};

TEST_P(EditorMenuClosing, TheMenuClosesWhenTheEditorMovesOn) {
  makeWith(QStringLiteral("mixed-port: 7890\nmode: rule\n"));
  auto* other = new QLineEdit(page);
  other->show();
  brisel::AnchoredPopup* menu = rightClick();
  ASSERT_NE(menu, nullptr);
  // A change of nothing leaves it open.
  view->controller()->notifyListeners();
  posted();
  ASSERT_EQ(openMenus().size(), 1u);
  switch (GetParam()) {
    case MenuCloser::typing: QTest::keyClicks(view->codeLoom()->field(), QStringLiteral("x")); break;
    case MenuCloser::selection: view->controller()->setSelection({0, 4}); break;
    case MenuCloser::focus: other->setFocus(Qt::MouseFocusReason); break;
  }
  posted();
  EXPECT_TRUE(openMenus().empty());
}

INSTANTIATE_TEST_SUITE_P(Changes, EditorMenuClosing,
                         ::testing::Values(MenuCloser::typing, MenuCloser::selection, MenuCloser::focus));

TEST_F(EditorViewTest, DraggingTheThumbShowsTheTopLineOverTheLineCount) {
  EXPECT_EQ(detail::scrollbarLineLabel(12, 340), QStringLiteral("12 / 340"));
  brisel::test::ManualFrames frames;
  const auto advance = [&](std::chrono::milliseconds span) {
    for (auto t = std::chrono::milliseconds(0); t < span; t += std::chrono::milliseconds(16))
      frames.clock.advance(std::chrono::milliseconds(16));
    settle();
  };
  QStringList lines;
  for (int i = 1; i <= 340; ++i) lines << QStringLiteral("key%1: %1").arg(i);
  makeWith(lines.join(u'\n'));
  auto* scrollbar = brisel::childOfType<brisel::FloatingScrollbar>(view);
  ASSERT_NE(scrollbar, nullptr);
  codeloom::CodeLoom* loom = view->codeLoom();
  QScrollBar* bar = loom->verticalScrollBar();
  EXPECT_EQ(scrollbar->controller(), bar);
  EXPECT_FALSE(bar->isVisible()) << "CodeLoom's own bar is only the model";
  EXPECT_EQ(loom->field()->width(), loom->width()) << "and leaves the text its room";
  EXPECT_LE(loom->horizontalScrollBar()->geometry().right() + 1, loom->width() - 14)
      << "the horizontal bar keeps clear of the thumb's strip";

  // Over the strip along the right edge the thumb shows; dragged, it scrolls the text.
  const auto at = [&](int y) { return scrollbar->mapTo(&root, QPoint(scrollbar->width() - 5, y)); };
  QTest::mouseMove(root.windowHandle(), at(20));
  advance(std::chrono::milliseconds(300));
  QTest::mousePress(root.windowHandle(), Qt::LeftButton, {}, at(20));
  QTest::mouseMove(root.windowHandle(), at(260));
  advance(std::chrono::milliseconds(200));
  ASSERT_GT(bar->value(), 0);
  ASSERT_TRUE(scrollbar->pillShown());
  const double lineHeight = loom->field()->lineHeight();
  const std::int64_t top = std::int64_t(bar->value() / lineHeight) + 1;
  EXPECT_GT(top, 100);
  EXPECT_EQ(scrollbar->pill()->label(), QStringLiteral("%1 / 340").arg(top));
  QTest::mouseMove(root.windowHandle(), at(scrollbar->height() - 1));
  EXPECT_EQ(scrollbar->pill()->label(), QStringLiteral("%1 / 340").arg(loom->topLineNumber().value()));
  EXPECT_GT(loom->topLineNumber().value(), top);
  QTest::mouseRelease(root.windowHandle(), Qt::LeftButton, {}, at(scrollbar->height() - 1));
  advance(std::chrono::milliseconds(700));
  EXPECT_FALSE(scrollbar->pillShown());
}

TEST_F(EditorViewTest, WithTheFindBarOpenTheThumbRunsBelowIt) {
  brisel::test::ManualFrames frames;
  QStringList lines;
  for (int i = 1; i <= 340; ++i) lines << QStringLiteral("key%1: %1").arg(i);
  makeWith(lines.join(u'\n'));
  view->showFind(false);
  settle();
  FindPanel* panel = view->findPanel();
  ASSERT_NE(panel, nullptr);
  auto* scrollbar = brisel::childOfType<brisel::FloatingScrollbar>(view);
  const int below = panel->mapTo(scrollbar, QPoint(0, panel->height())).y();
  // A scroll by one pixel shows the thumb at the top of its track.
  view->codeLoom()->verticalScrollBar()->setValue(1);
  for (int i = 0; i < 20; ++i) frames.clock.advance(std::chrono::milliseconds(16));
  settle();
  const QImage picture = scrollbar->grab().toImage();
  const int x = scrollbar->width() - 4;
  // The thumb against what is beside it.
  const auto thumbAt = [&](int y) { return picture.pixel(x, y) != picture.pixel(x - 30, y); };
  EXPECT_FALSE(thumbAt(below - 8)) << "beside the find bar";
  EXPECT_TRUE(thumbAt(below + 8)) << "beside the text";
}

// A scroll area whose kinetic scroller takes mouse drags, as a surrounding scroll behaviour.
class DragScrollArea : public QScrollArea {
 public:
  DragScrollArea() {
    auto* content = new QWidget;
    content->setFixedSize(300, 3000);
    setWidget(content);
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
  }
};

// Whether a scroller's question "may a drag start here?" is answered yes.
bool scrollMayStart(QWidget* viewport) {
  QScrollPrepareEvent prepare(QPointF(100, 100));
  prepare.ignore();
  QApplication::sendEvent(viewport, &prepare);
  return prepare.isAccepted();
}

void wheelDown(QWidget* target) {
  QWheelEvent wheel(QPointF(100, 100), target->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &wheel);
}

TEST_F(EditorTest, NoMouseDragScrollStopsMouseDragsButNotTheWheel) {
  auto* plain = new DragScrollArea;
  auto* wrapped = new DragScrollArea;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(plain);
  layout->addWidget(new detail::NoMouseDragScroll(wrapped));
  settle();
  ASSERT_GT(wrapped->viewport()->height(), 100);
  // Under a held mouse button the surrounding behaviour would start a drag; inside, not.
  QTest::mousePress(plain->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_TRUE(scrollMayStart(plain->viewport()));
  QTest::mouseRelease(plain->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mousePress(wrapped->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_FALSE(scrollMayStart(wrapped->viewport()));
  QTest::mouseRelease(wrapped->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
  // A touch drag (no mouse button held) still may.
  EXPECT_TRUE(scrollMayStart(wrapped->viewport()));
  wheelDown(wrapped->viewport());
  EXPECT_GT(wrapped->verticalScrollBar()->value(), 0);
  QScroller::ungrabGesture(plain->viewport());
  QScroller::ungrabGesture(wrapped->viewport());
}

}  // namespace
}  // namespace korvel::screens
