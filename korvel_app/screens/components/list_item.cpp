#include "korvel_app/screens/components/list_item.h"

#include <QEvent>
#include <utility>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/view_scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/overlays/snap_sheet.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/navigator_key.h"
#include "brisel_ui/routes/open_container.h"
#include "brisel_ui/text/form_fields.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/popup_value_text.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"

namespace korvel::screens {

namespace {

struct ListItemStyle {
  double spacing = 10;
  double minHeight = 56;
  QMarginsF padding{16, 0, 16, 0};
  // Toggle and options rows leave the end to their control.
  QMarginsF controlPadding{16, 0, 8, 0};
  double chevronSize = 20;
  int textLines = 2;
  double valueGap = 4;
  double valueMaxWidth = 160;
  double valueGlyphSize = 16;
  double entryIconSize = 24;
  double infoGlyphSize = 20;
};
constexpr ListItemStyle kListItem;

// The compact layout's flag of the nearest view scope, read once and not followed.
bool listItemReadIsMobile(const QWidget* widget) {
  const brisel::ViewScope* view = brisel::ScopeBase::nearest<brisel::ViewScope>(widget);
  return view && view->facts().isMobile;
}

// Holds an item page while it is shown and reports the result it was closed with once it goes.
class ListItemPageFrame final : public QWidget {
 public:
  ListItemPageFrame(std::function<void(QVariant)> finished, bool asPage) : _finished(std::move(finished)) {
    if (asPage) new brisel::SheetProvider(this, brisel::SheetFacts{.type = brisel::SheetType::page});
  }
  ~ListItemPageFrame() override {
    if (_finished) std::exchange(_finished, {})(std::move(_result));
  }

  void setPage(QWidget* page) {
    _page = page;
    page->setParent(this);
    page->show();
    setFocusProxy(page->focusPolicy() != Qt::NoFocus ? page : nullptr);
    if (page->focusPolicy() != Qt::NoFocus) setFocusPolicy(page->focusPolicy());
  }
  void setResult(QVariant result) { _result = std::move(result); }

  QSize sizeHint() const override { return _page ? _page->sizeHint() : QWidget::sizeHint(); }
  bool hasHeightForWidth() const override { return _page && _page->hasHeightForWidth(); }
  int heightForWidth(int width) const override { return _page ? _page->heightForWidth(width) : -1; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_page) _page->setGeometry(rect());
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }

 private:
  std::function<void(QVariant)> _finished;
  QVariant _result;
  QPointer<QWidget> _page;
};

// Closes the sheet that shows `frame`.
void listItemCloseSheetOf(QWidget* frame) {
  for (QWidget* w = frame->parentWidget(); w; w = w->parentWidget()) {
    if (auto* modal = dynamic_cast<brisel::ModalSheet*>(w)) {
      modal->close();
      return;
    }
    if (auto* snap = dynamic_cast<brisel::SnapSheetRoute*>(w)) {
      snap->dismiss();
      return;
    }
  }
}

// Shows the page and calls `finished` once, with its result, when it is gone.
void listItemPresentPage(QWidget* context, const ItemPageBuilder& builder, ExtendProps props,
                         std::function<void(QVariant)> finished) {
  if (!context || !builder) return finished({});
  const bool full = listItemReadIsMobile(context) || props.forceFull;
  brisel::Navigator* navigator = full ? brisel::Navigator::of(context) : nullptr;
  if (full && !navigator) return finished({});
  auto* frame = new ListItemPageFrame(std::move(finished), full);
  QPointer<ListItemPageFrame> guard(frame);
  QPointer<brisel::Navigator> on(navigator);
  QWidget* page = builder([guard, on, full](QVariant result) {
    if (!guard) return;
    guard->setResult(std::move(result));
    if (!full) return listItemCloseSheetOf(guard);
    if (!on) return;
    if (on->currentPage() == guard) {
      on->pop();
      return;
    }
    // A route above still leaving (the entry sheet just closed): close once it has gone,
    // rather than dropping the result.
    on->whenSettled([guard, on] {
      if (guard && on && on->currentPage() == guard) on->pop();
    });
  });
  if (!page) {
    delete frame;
    return;
  }
  frame->setPage(page);
  if (full) navigator->push(frame);
  else brisel::showSideSheet(context, frame);
}

QCoro::Task<> listItemDeliverPage(QPointer<QWidget> context, ItemPageBuilder page, ExtendProps props,
                                  std::function<void(QVariant)> onChanged) {
  QVariant result = co_await openItemPage(context, std::move(page), props);
  if (onChanged) onChanged(std::move(result));
}

// The context of dialogs: the root navigator, else the navigator of the kit root around
// `widget` (a root without the application's key), else the widget.
QWidget* listItemDialogContext(QWidget* widget) {
  if (QWidget* root = brisel::rootNavigatorKey().currentWidget()) return root;
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* app = dynamic_cast<brisel::BriselApp*>(w)) return &app->navigator();
  return widget;
}

// The trailing button of an options row: the value and an up-and-down chevron, 4 apart, in the
// body style and the button's own colour; the value at most 160 wide.
class ListItemValueButton final : public brisel::StyledButton {
 public:
  ListItemValueButton(const QString& value, std::function<void()> open) : StyledButton(brisel::ButtonKind::text) {
    auto* content = new Content(this);
    _text = new PopupValueText(value, content);
    _text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _glyph = new brisel::GlyphIcon({.glyph = glyphs::upDownChevron(), .size = kListItem.valueGlyphSize}, content);
    setChild(content);
    setOnPressed(std::move(open));
    refreshFromScopes();
  }
  PopupValueText* text() const { return _text; }

 protected:
  void refreshFromScopes() override {
    StyledButton::refreshFromScopes();
    if (!_text) return;
    const brisel::ThemeData& theme = brisel::Theme::of(scopeWatcher());
    brisel::TextStyle body = brisel::resolveAppTextStyle(brisel::AppTextStyle::body, theme);
    const brisel::Color color = resolved().foreground.value_or(theme.colorScheme().primaryText());
    body.color = color;
    _text->setStyle(body);
    _glyph->setColor(color);
  }

 private:
  class Content final : public QWidget {
   public:
    explicit Content(ListItemValueButton* button) : _button(button) {
      setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override {
      const QSize text = _button->_text->sizeHint();
      const QSize glyph = _button->_glyph->sizeHint();
      const int width = std::min(text.width(), int(kListItem.valueMaxWidth)) + int(kListItem.valueGap) + glyph.width();
      return {width, std::max(text.height(), glyph.height())};
    }

   protected:
    void resizeEvent(QResizeEvent*) override {
      const QSize glyph = _button->_glyph->sizeHint();
      const int textWidth = std::max(0, width() - glyph.width() - int(kListItem.valueGap));
      _button->_text->setGeometry(0, 0, textWidth, height());
      _button->_glyph->setGeometry(width() - glyph.width(), (height() - glyph.height()) / 2, glyph.width(),
                                   glyph.height());
    }
    bool event(QEvent* event) override {
      // A longer value makes the button wider.
      if (event->type() == QEvent::LayoutRequest) updateGeometry();
      return QWidget::event(event);
    }

   private:
    ListItemValueButton* _button;
  };

  PopupValueText* _text = nullptr;
  brisel::GlyphIcon* _glyph = nullptr;
};

}  // namespace

QCoro::Task<QVariant> openItemPage(QWidget* context, ItemPageBuilder page, ExtendProps props) {
  try {
    co_return co_await async::awaitProduced<QVariant>([&](auto& done) {
      listItemPresentPage(context, page, props, [done](QVariant result) mutable { done.complete(std::move(result)); });
    });
  } catch (const async::BrokenPromise&) {
    co_return QVariant();
  }
}

QWidget* ItemView::make() const {
  if (_view) return _view;
  if (_text) return new EmojiText(*_text, std::nullopt, kListItem.textLines, TextOverflow::ellipsis);
  return nullptr;
}

// ---- ListItem ----

ListItem::ListItem(ItemView title, Options options, QWidget* parent)
    : ListItem(Slots{std::move(title), std::move(options.leading), std::move(options.subtitle), std::move(options.trailing)},
               DefaultAction{}, options.padding.value_or(kListItem.padding), options.minHeight, std::move(options.onTap)) {
  if (parent) setParent(parent);
}

ListItem::ListItem(Slots parts, Action action, QMarginsF padding, std::optional<double> minHeight,
                   std::function<void()> onTap)
    : _action(std::move(action)),
      _padding(padding),
      _minHeight(minHeight),
      _onTap(std::move(onTap)),
      _watcher(new brisel::ScopeWatcher(this, [this] { refresh(); })) {
  const auto keep = [this](QPointer<QWidget>& slot, const ItemView& view) {
    slot = view.make();
    if (!slot) return;
    slot->setParent(this);
    slot->hide();
  };
  keep(_title, parts.title);
  keep(_leading, parts.leading);
  keep(_subtitle, parts.subtitle);
  keep(_trailing, parts.trailing);
  // The action's own trailing views are made once and move with the row between its forms.
  if (std::holds_alternative<OpenAction>(_action) && !_trailing) {
    _trailing = new brisel::GlyphIcon({.glyph = brisel::glyphs::chevron(), .size = kListItem.chevronSize}, this);
    _trailing->hide();
  }
  if (auto* toggle = std::get_if<ToggleAction>(&_action)) {
    delete _trailing;
    _switch = new brisel::Switch(this);
    _switch->setValue(toggle->value);
    if (toggle->onChanged) _switch->setOnChanged(toggle->onChanged);
    _switch->hide();
    _trailing = _switch;
  }
  if (auto* choice = std::get_if<OptionsAction>(&_action)) {
    delete _trailing;
    const QString valueText = choice->valueText;
    _anchor = new brisel::PopupAnchor(
        [this, valueText](std::function<void()> open) -> QWidget* {
          _openOptions = open;
          auto* button = new ListItemValueButton(valueText, std::move(open));
          _valueText = button->text();
          return button;
        },
        [this]() {
          std::vector<brisel::PopupMenuItem> entries;
          const auto* choice = std::get_if<OptionsAction>(&_action);
          if (!choice) return entries;
          for (std::size_t i = 0; i < choice->texts.size(); ++i) {
            entries.push_back({.label = choice->texts[i],
                               .onTap = [choose = choice->choose, i] {
                                 if (choose) choose(i);
                               },
                               .checked = choice->selected == i});
          }
          return entries;
        },
        brisel::PopupAnchor::Options{.placement = brisel::PopupPlacement::overAnchorEnd}, this);
    _anchor->hide();
    _trailing = _anchor;
  }
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

ListItem::~ListItem() = default;

ListItem* ListItem::open(ItemView title, ItemPageBuilder page, OpenOptions options) {
  return new ListItem(
      Slots{std::move(title), std::move(options.leading), std::move(options.subtitle), std::move(options.trailing)},
      OpenAction{std::move(page), std::move(options.onChanged), options.forceFull}, kListItem.padding, std::nullopt, {});
}

ListItem* ListItem::input(ItemView title, ItemView subtitle, QString dialogTitle, QString value,
                          std::function<void(std::optional<QString>)> onChanged, InputOptions options) {
  return new ListItem(Slots{std::move(title), std::move(options.leading), std::move(subtitle), {}},
                      InputAction{.title = std::move(dialogTitle),
                                  .value = std::move(value),
                                  .suffixText = std::move(options.suffixText),
                                  .onChanged = std::move(onChanged),
                                  .validator = std::move(options.validator),
                                  .maxLength = options.maxLength,
                                  .keyboardType = options.keyboardType,
                                  .resetValue = std::move(options.resetValue),
                                  .obscure = options.obscure},
                      kListItem.padding, std::nullopt, {});
}

ListItem* ListItem::toggle(ItemView title, bool value, std::function<void(bool)> onChanged, ToggleOptions options) {
  return new ListItem(Slots{std::move(title), std::move(options.leading), std::move(options.subtitle), {}},
                      ToggleAction{value, std::move(onChanged)}, kListItem.controlPadding, std::nullopt, {});
}

ListItem* ListItem::makeOptions(ItemView title, OptionsAction action, ChoiceOptions options) {
  return new ListItem(Slots{std::move(title), std::move(options.leading), {}, {}}, std::move(action),
                      kListItem.controlPadding, std::nullopt, {});
}

std::optional<brisel::ItemPosition> ListItem::position() const {
  ensureBuilt();
  return _position;
}
brisel::ListRow* ListItem::row() const {
  ensureBuilt();
  return _row;
}
brisel::PressSurface* ListItem::pressSurface() const {
  ensureBuilt();
  return _press;
}
brisel::DecorationListItem* ListItem::decoration() const {
  ensureBuilt();
  return _decoration;
}
brisel::OpenContainer* ListItem::openContainer() const {
  ensureBuilt();
  return _container;
}
brisel::Switch* ListItem::toggleSwitch() const { return _switch; }
brisel::PopupAnchor* ListItem::optionsAnchor() const { return _anchor; }
PopupValueText* ListItem::valueText() const { return _valueText; }

bool ListItem::hasTapHandler() const { return bool(const_cast<ListItem*>(this)->tapHandler()); }

void ListItem::ensureBuilt() const {
  // Built on first use rather than when made: a row is usually made before it is placed in
  // its group, and its form depends on the place.
  if (!_built) _watcher->refreshNow();
}

void ListItem::refresh() {
  const std::optional<brisel::ItemPosition> position = brisel::ItemPositionProvider::of(*_watcher);
  const bool compactOpen = std::holds_alternative<OpenAction>(_action) && listItemReadIsMobile(this);
  if (_built && position.has_value() == _position.has_value() && compactOpen == _compactOpen) {
    if (position != _position) {
      _position = position;
      if (_positionScope && position) _positionScope->setValue(*position);
      if (_container) _container->closedSurface()->setShape(brisel::decorationRowRadii(position));
    }
    return;
  }
  rebuild(position, compactOpen);
}

std::function<void()> ListItem::tapHandler() {
  return std::visit(
      [this](auto& action) -> std::function<void()> {
        using A = std::decay_t<decltype(action)>;
        if constexpr (std::is_same_v<A, DefaultAction>) return _onTap;
        else if constexpr (std::is_same_v<A, OpenAction>) return [this] { openPage(); };
        else if constexpr (std::is_same_v<A, InputAction>) return [this] { showInput(); };
        else if constexpr (std::is_same_v<A, ToggleAction>) {
          if (!action.onChanged) return {};
          return [onChanged = action.onChanged, value = action.value] { onChanged(!value); };
        } else {
          return [this] {
            if (_openOptions) _openOptions();
          };
        }
      },
      _action);
}

void ListItem::rebuild(std::optional<brisel::ItemPosition> position, bool compactOpen) {
  // The slots come back to the row before the old form goes, so that they outlive it.
  for (QPointer<QWidget>* slot : {&_title, &_leading, &_subtitle, &_trailing}) {
    if (!*slot) continue;
    (*slot)->setParent(this);
    (*slot)->hide();
  }
  delete std::exchange(_form, nullptr);
  _row = nullptr;
  _press = nullptr;
  _decoration = nullptr;
  _container = nullptr;
  _built = true;
  _position = position;
  _compactOpen = compactOpen;
  delete std::exchange(_positionScope, nullptr);
  if (position) _positionScope = new brisel::ItemPositionProvider(this, *position);

  if (compactOpen) {
    auto& action = std::get<OpenAction>(_action);
    _container = new brisel::OpenContainer(
        [this](std::function<void()> open) { return buildRowForm(std::move(open)); },
        [page = action.page](brisel::OpenContainer::Close close) -> QWidget* { return page ? page(std::move(close)) : nullptr; });
    _container->setTransition(brisel::OpenContainerTransition::push);
    _container->setClipsClosed(false);
    // The closed side takes the shape of its place in the group (square corners outside one).
    _container->closedSurface()->setShape(brisel::decorationRowRadii(position));
    _container->setOnClosed([onChanged = action.onChanged](QVariant result) {
      if (onChanged) onChanged(std::move(result));
    });
    _form = _container;
  } else {
    _form = buildRowForm(tapHandler());
  }
  _form->setParent(this);
  _form->setGeometry(rect());
  _form->show();
  updateGeometry();
}

QWidget* ListItem::buildRowForm(std::function<void()> tap) {
  const auto place = [](const QPointer<QWidget>& slot) -> QWidget* {
    if (slot) slot->show();
    return slot;
  };
  if (_position) {
    _decoration = new brisel::DecorationListItem(QString());
    brisel::ListRow& row = _decoration->row();
    _row = &row;
    row.setTitle(place(_title));
    row.setSubtitle(place(_subtitle));
    _decoration->setLeading(place(_leading));
    _decoration->setTrailing(place(_trailing));
    _decoration->setPadding(_padding);
    _decoration->setTitleGap(kListItem.spacing);
    _decoration->setOnTap(std::move(tap));
    _decoration->updateGeometry();
    return _decoration;
  }
  _row = new brisel::ListRow;
  _row->setLeading(place(_leading));
  _row->setTitle(place(_title));
  _row->setSubtitle(place(_subtitle));
  _row->setTrailing(place(_trailing));
  _row->setPadding(_padding);
  _row->setHorizontalGap(kListItem.spacing);
  _row->setMinHeight(_minHeight.value_or(kListItem.minHeight));
  _row->setAlignment(brisel::ListRowAlignment::center);
  if (!tap) return _row;
  _press = new brisel::PressSurface;
  _press->setColor(brisel::Color(0x00000000));
  _press->setPressLook(brisel::PressLook::ink);
  _press->setShape(brisel::CornerRadii::circular(0));
  _press->setSide(std::nullopt);
  _press->setOnPressed(std::move(tap));
  _press->setChild(_row);
  return _press;
}

void ListItem::openPage() {
  const auto* action = std::get_if<OpenAction>(&_action);
  if (!action) return;
  async::detach(listItemDeliverPage(QPointer<QWidget>(this), action->page, ExtendProps{.forceFull = action->forceFull},
                                    action->onChanged));
}

void ListItem::showInput() {
  const auto* action = std::get_if<InputAction>(&_action);
  if (!action) return;
  brisel::InputDialog::Options options{.title = action->title,
                                       .value = action->value,
                                       .suffixText = action->suffixText,
                                       .resetValue = action->resetValue,
                                       .validator = action->validator,
                                       .obscure = action->obscure,
                                       .maxLength = action->maxLength,
                                       .autofocus = true};
  // The result goes to the caller whatever it is: a dismissal too, as none.
  brisel::InputDialog* dialog = brisel::showInputDialog(
      listItemDialogContext(this), std::move(options), [onChanged = action->onChanged](std::optional<QString> result) {
        if (onChanged) onChanged(std::move(result));
      });
  if (dialog && action->keyboardType) dialog->field()->input()->setInputMethodHints(*action->keyboardType);
}

QSize ListItem::sizeHint() const {
  ensureBuilt();
  if (!_form) return {};
  const QSize hint = _form->sizeHint();
  return {hint.width(), heightForWidth(hint.width())};
}

QSize ListItem::minimumSizeHint() const { return {0, sizeHint().height()}; }

int ListItem::heightForWidth(int width) const {
  ensureBuilt();
  if (_decoration) return _decoration->heightForWidth(width);
  if (_row) return _row->heightForWidth(width);
  return _form ? _form->sizeHint().height() : 0;
}

void ListItem::resizeEvent(QResizeEvent*) {
  ensureBuilt();
  if (_form) _form->setGeometry(rect());
}

bool ListItem::event(QEvent* event) {
  switch (event->type()) {
    // The form follows the place at once: a group that adopts the row sees its decorated form
    // in the same turn.
    case QEvent::ParentChange: _watcher->refreshNow(); break;
    case QEvent::Polish: ensureBuilt(); break;
    case QEvent::LayoutRequest: updateGeometry(); break;
    default: break;
  }
  return QWidget::event(event);
}

// ---- InfoMessageButton ----

InfoMessageButton::InfoMessageButton(QString message, QWidget* parent)
    : QWidget(parent), _message(std::move(message)) {
  brisel::makeMinIconButtonTheme(this);
  _button = new brisel::IconButton(brisel::glyphButtonIcon(glyphs::info()), this);
  _button->setTooltip(l10n::currentAppLocalizations().tip());
  // The application's message dialog: "Tip", the message, one "Confirm"; its answer is not used.
  _button->setOnPressed([this] {
    async::detach(dialogs().showTextDialog({.message = _message}, listItemDialogContext(this)));
  });
  // The glyph grows with the text, damped by half.
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _button->setIconSize(kListItem.infoGlyphSize * dampedTextScaleOf(*_watcher));
    updateGeometry();
  });
  _watcher->refreshNow();
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize InfoMessageButton::sizeHint() const { return _button->sizeHint(); }

void InfoMessageButton::resizeEvent(QResizeEvent*) { _button->setGeometry(rect()); }

// ---- EntryButton ----

EntryButton::EntryButton(std::function<void()> action, bool add, QWidget* parent) : QWidget(parent) {
  brisel::makeMinIconButtonTheme(this);
  auto* elastic = new brisel::ElasticButton(this);
  _elastic = elastic;
  _button = new brisel::IconButton(brisel::glyphButtonIcon(add ? glyphs::plusCircle() : glyphs::minusCircle()));
  _button->setIconSize(kListItem.entryIconSize);
  _button->setPadding(QMarginsF());
  const auto& texts = l10n::currentAppLocalizations();
  _button->setTooltip(add ? texts.add() : texts.remove());
  _button->setOnPressed(std::move(action));
  elastic->setButton(_button);
  // The press area around the button asks for a new size when the theme reaches it.
  for (QWidget* w = _button->parentWidget(); w && w != this; w = w->parentWidget()) w->installEventFilter(this);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize EntryButton::sizeHint() const { return _elastic->sizeHint(); }

void EntryButton::resizeEvent(QResizeEvent*) { _elastic->setGeometry(rect()); }

bool EntryButton::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::eventFilter(watched, event);
}

}  // namespace korvel::screens
