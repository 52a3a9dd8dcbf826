#include "brisel_ui/core/retranslation.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/segmented_control.h"
#include "brisel_ui/lists/collapsible_section.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/lists/table_layout.h"
#include "brisel_ui/navigation/navigation_sidebar.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/text/input_decorator.h"
#include "brisel_ui/text/text_field.h"

namespace brisel {

namespace {

TextRetranslator& installedRetranslator() {
  static TextRetranslator retranslator;
  return retranslator;
}

std::vector<WidgetRetranslation>& addedRetranslations() {
  static std::vector<WidgetRetranslation> retranslations;
  return retranslations;
}

// Calls `set` with the retranslation of `text` when there is one.
template <class Set>
void retranslateWith(QString text, Set set) {
  if (retranslate(text)) set(text);
}

// A kind whose one text `get` reads and `set` replaces.
template <class W, class Get, class Set>
void retranslateKind(QWidget* widget, Get get, Set set) {
  if (auto* shown = dynamic_cast<W*>(widget))
    retranslateWith(std::invoke(get, *shown), [&](const QString& t) { std::invoke(set, *shown, t); });
}

void retranslateKitTexts(QWidget* widget) {
  retranslateKind<StyledText>(widget, &StyledText::text, &StyledText::setText);
  retranslateKind<StyledButton>(widget, &StyledButton::text, &StyledButton::setText);
  retranslateKind<TooltipLabel>(widget, &TooltipLabel::text, &TooltipLabel::setText);
  retranslateKind<ListHeader>(widget, &ListHeader::title, &ListHeader::setTitle);
  retranslateKind<AppBar>(widget, &AppBar::title, &AppBar::setTitle);
  retranslateKind<TableCellText>(widget, &TableCellText::text, &TableCellText::setText);
  // A chip's label is its accessible name.
  retranslateKind<Chip>(widget, &QWidget::accessibleName, &Chip::setLabel);
  retranslateKind<TonalChip>(widget, &QWidget::accessibleName, &TonalChip::setLabel);
  retranslateKind<MetaChip>(widget, &QWidget::accessibleName, &MetaChip::setLabel);
  if (auto* action = dynamic_cast<AppBarActionButton*>(widget)) {
    IconButtonData data = action->data();
    if (retranslate(data.tooltip)) action->setData(std::move(data));
  }
  if (auto* header = dynamic_cast<InfoHeader*>(widget)) {
    Info info = header->info();
    if (retranslate(info.title)) header->setInfo(std::move(info));
  }
  if (auto* control = dynamic_cast<SegmentedControl*>(widget)) {
    std::vector<SegmentedControl::Segment> segments = control->segments();
    bool changed = false;
    for (SegmentedControl::Segment& segment : segments) changed = retranslate(segment.label) || changed;
    // The value, and so the thumb, stays.
    if (changed) control->setSegments(std::move(segments));
  }
  // The groups keep their titles for headers made later, as rows come into view.
  if (auto* groups = dynamic_cast<CollapsibleGroups*>(widget))
    for (std::size_t i = 0; i < groups->groups().size(); ++i)
      retranslateWith(groups->groups()[i].title, [&](const QString& t) { groups->setGroupTitle(int(i), t); });
  // An open menu, and the banners shown or still waiting.
  if (auto* menu = dynamic_cast<PopupMenu*>(widget)) menu->relabel(&retranslate);
  if (auto* status = dynamic_cast<NullStatus*>(widget)) status->relabel(&retranslate);
  if (auto* host = dynamic_cast<BannerHost*>(widget)) host->queue().relabel(&retranslate);
  if (auto* sidebar = dynamic_cast<NavigationSidebar*>(widget)) {
    std::vector<SidebarDestination> destinations = sidebar->pane()->destinations();
    bool changed = false;
    for (SidebarDestination& destination : destinations) changed = retranslate(destination.label) || changed;
    if (changed) sidebar->setDestinations(std::move(destinations));
  }
  if (auto* field = dynamic_cast<TextField*>(widget)) {
    if (std::optional<InputDecoration> decoration = field->decoration()) {
      bool changed = false;
      for (std::optional<QString>* text : {&decoration->hintText, &decoration->errorText, &decoration->counterText,
                                           &decoration->prefixText, &decoration->suffixText})
        if (*text) changed = retranslate(**text) || changed;
      if (changed) field->setDecoration(std::move(decoration));
    }
    // What the user may edit stays as it is, even where it began as a catalogue text.
    if (field->isReadOnly()) retranslateWith(field->text(), [field](const QString& t) { field->setText(t); });
  }
  // The kit's bubbles hang on their targets.
  for (QObject* child : widget->children())
    if (auto* tooltip = dynamic_cast<Tooltip*>(child))
      retranslateWith(tooltip->message(), [tooltip](const QString& t) { tooltip->setMessage(t); });
}

void retranslateQtTexts(QWidget* widget) {
  retranslateWith(widget->toolTip(), [widget](const QString& t) { widget->setToolTip(t); });
  retranslateWith(widget->accessibleName(), [widget](const QString& t) { widget->setAccessibleName(t); });
  retranslateWith(widget->accessibleDescription(), [widget](const QString& t) { widget->setAccessibleDescription(t); });
  retranslateWith(widget->windowTitle(), [widget](const QString& t) { widget->setWindowTitle(t); });
  if (auto* label = qobject_cast<QLabel*>(widget))
    retranslateWith(label->text(), [label](const QString& t) { label->setText(t); });
  if (auto* button = qobject_cast<QAbstractButton*>(widget))
    retranslateWith(button->text(), [button](const QString& t) { button->setText(t); });
  if (auto* edit = qobject_cast<QLineEdit*>(widget))
    retranslateWith(edit->placeholderText(), [edit](const QString& t) { edit->setPlaceholderText(t); });
  for (QAction* action : widget->actions()) {
    retranslateWith(action->text(), [action](const QString& t) { action->setText(t); });
    retranslateWith(action->toolTip(), [action](const QString& t) { action->setToolTip(t); });
  }
}

// Many views place their children by hand from their size hints, when they are resized: a text
// of another length changes those hints without resizing anything. Every widget asks for its
// room again, the layouts take the new hints, and then each view, from the window down, places
// its children afresh at the size it has.
// A view may make its children again as it is placed: those it deletes are passed over.
void relayoutFromTheTop(QWidget* widget) {
  QResizeEvent same(widget->size(), widget->size());
  QCoreApplication::sendEvent(widget, &same);
  std::vector<QPointer<QWidget>> children;
  for (QObject* child : widget->children())
    if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow()) children.emplace_back(static_cast<QWidget*>(child));
  for (const QPointer<QWidget>& child : children)
    if (child) relayoutFromTheTop(child);
}

void relayoutAfterNewTexts() {
  std::vector<QPointer<QWidget>> widgets;
  for (QWidget* widget : QApplication::allWidgets()) widgets.emplace_back(widget);
  for (const QPointer<QWidget>& widget : widgets)
    if (widget) widget->updateGeometry();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  std::vector<QPointer<QWidget>> windows;
  // The windows and their hidden pages too, without the popups: a menu closing as its row
  // changed the language takes its own size.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip) windows.emplace_back(window);
  for (const QPointer<QWidget>& window : windows)
    if (window) relayoutFromTheTop(window);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

}  // namespace

void setTextRetranslator(TextRetranslator retranslator) { installedRetranslator() = std::move(retranslator); }

QString retranslated(const QString& text) {
  QString result = text;
  retranslate(result);
  return result;
}

bool retranslate(QString& text) {
  const TextRetranslator& retranslator = installedRetranslator();
  if (!retranslator || text.isEmpty()) return false;
  std::optional<QString> current = retranslator(text);
  if (!current || *current == text) return false;
  text = std::move(*current);
  return true;
}

void addWidgetRetranslation(WidgetRetranslation retranslation) {
  addedRetranslations().push_back(std::move(retranslation));
}

void retranslateWidgets() {
  if (!installedRetranslator()) return;
  // A widget that an answer deletes is passed over. The kinds come first: several keep their
  // text as their accessible name too, and replace both.
  std::vector<QPointer<QWidget>> widgets;
  for (QWidget* widget : QApplication::allWidgets()) widgets.emplace_back(widget);
  for (const QPointer<QWidget>& widget : widgets) {
    if (!widget) continue;
    retranslateKitTexts(widget);
    for (const WidgetRetranslation& retranslation : addedRetranslations())
      if (widget) retranslation(widget);
    if (widget) retranslateQtTexts(widget);
  }
  // Once the switch has run its course: it may come from a menu's row, in the middle of its click.
  QTimer::singleShot(0, qApp, [] { relayoutAfterNewTexts(); });
}

}  // namespace brisel
