#pragma once

// The settings row that the list screens share: a leading view, a title, an optional subtitle
// and an optional trailing view, and exactly one action, which decides what a tap does and
// what the trailing side shows: a plain tap handler, opening a page, editing a text in the
// input dialog, a switch, or one value of a list chosen from a popup menu. Outside a grouped
// list the row is a plain list row, pressable only when it has a tap handler; below an
// ItemPositionProvider it is the group's decorated row in its place. The row is immutable:
// screens make a new one when what it shows changes.
//
// Beside it: the opener of the pages of open rows, the tip button and the add or remove
// button of the form rows.

#include <QMarginsF>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brisel_ui/core/kit_scopes.h"

namespace brisel {
class DecorationListItem;
class IconButton;
class ListRow;
class OpenContainer;
class PopupAnchor;
class PressSurface;
class ScopeWatcher;
class Switch;
}  // namespace brisel

namespace korvel::screens {

class PopupValueText;

// Closes an item page with its result (an invalid value: none).
using ItemPageClose = std::function<void(QVariant result)>;
// Makes the page that an open row shows, given the action that closes it with a result.
using ItemPageBuilder = std::function<QWidget*(ItemPageClose close)>;

struct ExtendProps {
  // A full page on the wide layouts too.
  bool forceFull = false;
};

// Shows the page that `page` makes. On the compact layout, or with `forceFull`, it is pushed on
// the nearest navigator of `context` as a full page (marked for it by a SheetProvider of type
// page); otherwise it opens in a modal side sheet. Ends with the page's result once the page is
// gone: invalid when it was left without one, or when there was nowhere to show it.
QCoro::Task<QVariant> openItemPage(QWidget* context, ItemPageBuilder page, ExtendProps props = {});

// What a slot of a row shows: a widget of the caller's (the row takes it), or a text.
class ItemView {
 public:
  ItemView() = default;
  ItemView(QWidget* view) : _view(view) {}  // NOLINT: implicit on purpose
  ItemView(QString text) : _text(std::move(text)) {}  // NOLINT: implicit on purpose

  bool isEmpty() const { return !_view && !_text; }
  // The widget: the caller's, or a text view made now.
  QWidget* make() const;

 private:
  QWidget* _view = nullptr;
  std::optional<QString> _text;
};

// The named parameters of the row's makers (ListItem::Options and the others).
struct ListItemOptions {
  ItemView leading;
  ItemView subtitle;
  ItemView trailing;
  // 16 at the sides, 0 above and below when none.
  std::optional<QMarginsF> padding;
  // 56 when none; the decorated row in a group keeps its own.
  std::optional<double> minHeight;
  std::function<void()> onTap;
};

struct OpenItemOptions {
  ItemView leading;
  ItemView subtitle;
  // A right-pointing chevron when none.
  ItemView trailing;
  // Receives the page's result (possibly invalid).
  std::function<void(QVariant)> onChanged;
  // A full page also on the wide layouts; false opens a side sheet there.
  bool forceFull = true;
};

struct InputItemOptions {
  ItemView leading;
  std::optional<QString> suffixText;
  std::optional<QString> resetValue;
  std::function<std::optional<QString>(const QString&)> validator;
  std::optional<int> maxLength;
  // Hints for the input method; a hardware keyboard ignores them.
  std::optional<Qt::InputMethodHints> keyboardType;
  // A password or key: hidden in the dialog until the user shows it.
  bool obscure = false;
};

struct ToggleItemOptions {
  ItemView leading;
  ItemView subtitle;
};

struct ChoiceItemOptions {
  ItemView leading;
};

class ListItem : public QWidget {
 public:
  using Validator = std::function<std::optional<QString>(const QString&)>;
  using Options = ListItemOptions;
  using OpenOptions = OpenItemOptions;
  using InputOptions = InputItemOptions;
  using ToggleOptions = ToggleItemOptions;
  using ChoiceOptions = ChoiceItemOptions;

  // A plain row: a tap runs `onTap`, if any.
  explicit ListItem(ItemView title, Options options = {}, QWidget* parent = nullptr);
  ~ListItem() override;

  // A row that opens a page: through a container transform on the compact layout, else
  // through openItemPage.
  static ListItem* open(ItemView title, ItemPageBuilder page, OpenOptions options = {});

  // A row that edits `value` in the input dialog over the root navigator. `onChanged` gets
  // the dialog's result, none too when it was dismissed: ignoring that is the caller's part.
  static ListItem* input(ItemView title, ItemView subtitle, QString dialogTitle, QString value,
                         std::function<void(std::optional<QString>)> onChanged, InputOptions options = {});

  // A row with a switch showing `value`; the switch and a tap on the row pass the negated
  // value to `onChanged`. Without it neither the switch nor the row reacts.
  static ListItem* toggle(ItemView title, bool value, std::function<void(bool)> onChanged = {},
                          ToggleOptions options = {});

  // A row whose trailing button shows `textOf(value)` and opens a menu of `choices` in their
  // order, the one equal to `value` marked; picking one passes it to `onChanged`. A tap on the
  // row opens the menu too. A value that is none of the choices still shows its text.
  template <class T>
  static ListItem* options(ItemView title, std::vector<T> choices, T value, std::function<QString(const T&)> textOf,
                           std::function<void(const T&)> onChanged, ChoiceOptions extra = {});

  // Where an enclosing group puts the row; none outside any.
  std::optional<brisel::ItemPosition> position() const;
  // The row in its current form: the list row (plain, or inside the decorated row), the press
  // surface around a plain row with a tap handler, the decorated row in a group, the container
  // of an open row on the compact layout. Null where the form has none.
  brisel::ListRow* row() const;
  brisel::PressSurface* pressSurface() const;
  brisel::DecorationListItem* decoration() const;
  brisel::OpenContainer* openContainer() const;
  // The action's trailing views: the switch of a toggle row; the menu anchor and the value
  // text of an options row.
  brisel::Switch* toggleSwitch() const;
  brisel::PopupAnchor* optionsAnchor() const;
  PopupValueText* valueText() const;
  // Whether a tap on the row does anything.
  bool hasTapHandler() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct DefaultAction {};
  struct OpenAction {
    ItemPageBuilder page;
    std::function<void(QVariant)> onChanged;
    bool forceFull = true;
  };
  struct InputAction {
    QString title;
    QString value;
    std::optional<QString> suffixText;
    std::function<void(std::optional<QString>)> onChanged;
    Validator validator;
    std::optional<int> maxLength;
    std::optional<Qt::InputMethodHints> keyboardType;
    std::optional<QString> resetValue;
    bool obscure = false;
  };
  struct ToggleAction {
    bool value = false;
    std::function<void(bool)> onChanged;
  };
  // The options as their texts; `selected` is the index of the current value among them.
  struct OptionsAction {
    std::vector<QString> texts;
    std::optional<std::size_t> selected;
    QString valueText;
    std::function<void(std::size_t index)> choose;
  };
  using Action = std::variant<DefaultAction, OpenAction, InputAction, ToggleAction, OptionsAction>;

  struct Slots {
    ItemView title;
    ItemView leading;
    ItemView subtitle;
    ItemView trailing;
  };
  ListItem(Slots parts, Action action, QMarginsF padding, std::optional<double> minHeight, std::function<void()> onTap);
  static ListItem* makeOptions(ItemView title, OptionsAction action, ChoiceOptions options);

  void ensureBuilt() const;
  void refresh();
  void rebuild(std::optional<brisel::ItemPosition> position, bool compactOpen);
  QWidget* buildRowForm(std::function<void()> tap);
  std::function<void()> tapHandler();
  void openPage();
  void showInput();

  Action _action;
  QMarginsF _padding;
  std::optional<double> _minHeight;
  std::function<void()> _onTap;
  QPointer<QWidget> _title;
  QPointer<QWidget> _leading;
  QPointer<QWidget> _subtitle;
  QPointer<QWidget> _trailing;
  QPointer<brisel::Switch> _switch;
  QPointer<brisel::PopupAnchor> _anchor;
  QPointer<PopupValueText> _valueText;
  // The anchor's opening action, kept from the build of its button.
  std::function<void()> _openOptions;

  bool _built = false;
  std::optional<brisel::ItemPosition> _position;
  bool _compactOpen = false;
  brisel::ItemPositionProvider* _positionScope = nullptr;
  QWidget* _form = nullptr;
  brisel::ListRow* _row = nullptr;
  brisel::PressSurface* _press = nullptr;
  brisel::DecorationListItem* _decoration = nullptr;
  brisel::OpenContainer* _container = nullptr;
  brisel::ScopeWatcher* _watcher;
};

template <class T>
ListItem* ListItem::options(ItemView title, std::vector<T> choices, T value, std::function<QString(const T&)> textOf,
                            std::function<void(const T&)> onChanged, ChoiceOptions extra) {
  OptionsAction action;
  for (const T& choice : choices) action.texts.push_back(textOf ? textOf(choice) : QString());
  const auto at = std::find(choices.begin(), choices.end(), value);
  if (at != choices.end()) action.selected = std::size_t(at - choices.begin());
  action.valueText = textOf ? textOf(value) : QString();
  action.choose = [choices = std::move(choices), onChanged = std::move(onChanged)](std::size_t index) {
    if (onChanged && index < choices.size()) onChanged(choices[index]);
  };
  return makeOptions(std::move(title), std::move(action), std::move(extra));
}

// The compact tip button: the info glyph; pressing it shows `message` in the tip dialog.
class InfoMessageButton : public QWidget {
 public:
  explicit InfoMessageButton(QString message, QWidget* parent = nullptr);
  brisel::IconButton* button() const { return _button; }
  const QString& message() const { return _message; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString _message;
  brisel::IconButton* _button;
  brisel::ScopeWatcher* _watcher;
};

// The compact add or remove button of the form rows: a circled plus or minus, 24 wide, with
// the elastic press.
class EntryButton : public QWidget {
 public:
  EntryButton(std::function<void()> action, bool add, QWidget* parent = nullptr);
  brisel::IconButton* button() const { return _button; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The press area settles its size once the theme reaches it: the row lays out again.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* _elastic;
  brisel::IconButton* _button;
};

}  // namespace korvel::screens
