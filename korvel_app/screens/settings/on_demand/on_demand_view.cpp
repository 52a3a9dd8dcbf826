#include "korvel_app/screens/settings/on_demand/on_demand_view.h"

#include <QHBoxLayout>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/checkbox.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/lists/sortable.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/print.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/reorder_list.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/on_demand.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "platform/async/detach.h"
#include "platform/base/describe_error.h"
#include "platform/channels/method_channel.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

using providers::WifiSsidPermission;

struct OnDemandStyle {
  // The selection key's random tail.
  int keyLetters = 8;
  int ssidLength = 64;
  int ssidLines = 4;
  int permissionTitleLines = 2;
  QSizeF permissionButtonMinimum{80, 40};
  double estimatedRowExtent = 56;
};
constexpr OnDemandStyle kOnDemand;

const l10n::AppLocalizations& onDemandTexts() { return l10n::currentAppLocalizations(); }

AnyValue ssidValue(const std::string& ssid) { return AnyValue(Json(ssid)); }

// One excluded name: its text (four lines at most, whole in the tooltip), its check box and
// the grip that drags it. Bound in place as the list scrolls and changes.
class SsidRow final : public QWidget {
 public:
  SsidRow(std::function<void(const std::string&)> onToggle, std::function<void(const std::string&)> onEdit,
          QWidget* parent)
      : QWidget(parent) {
    _title = new EmojiText(QString(), std::nullopt, kOnDemand.ssidLines, TextOverflow::ellipsis);
    _tooltip = brisel::Tooltip::attach(_title, QString());
    _item = new brisel::SelectedDecorationListItem(
        QString(), [this, onToggle = std::move(onToggle)] { onToggle(_ssid); }, this);
    _item->row().setTitle(_title);
    _item->setOnItemTap([this, onEdit = std::move(onEdit)] { onEdit(_ssid); });
  }

  void bind(const std::string& ssid, bool selected, bool selecting) {
    // The check box, then the grip. The grip reads the list's texts at once: it is made on the
    // first bind, once the row stands in the list.
    if (!_grip) {
      auto* trailing = new QWidget(this);
      auto* layout = new QHBoxLayout(trailing);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
      layout->addWidget(_item->row().takeTrailing());
      _grip = new brisel::SortHandle(trailing);
      layout->addWidget(_grip);
      _item->setTrailing(trailing);
    }
    _ssid = ssid;
    const QString text = QString::fromStdString(ssid);
    _title->setText(text);
    _tooltip->setMessage(text);
    _item->setSelected(selected);
    _item->setSelectionMode(selecting);
  }
  const std::string& ssid() const { return _ssid; }
  brisel::SelectedDecorationListItem* item() const { return _item; }

  QSize sizeHint() const override { return _item->sizeHint(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _item->heightForWidth(width); }

 protected:
  void resizeEvent(QResizeEvent*) override { _item->setGeometry(rect()); }

 private:
  std::string _ssid;
  EmojiText* _title;
  brisel::Tooltip* _tooltip;
  brisel::SelectedDecorationListItem* _item;
  brisel::SortHandle* _grip = nullptr;
};

void warnRequestFailure(const std::exception_ptr& error) {
  common::commonPrint().log("requestPermission error " + describeError(error), common::LogLevel::warning);
}

}  // namespace

OnDemandView::OnDemandView(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _selectionKey(providers::newSelectionKey(kOnDemand.keyLetters)) {
  _list = new brisel::BriselReorderableListView;
  const QPointer<OnDemandView> self(this);
  _list->setRowFactory([self](QWidget* parent) -> QWidget* {
    return new SsidRow(
        [self](const std::string& ssid) {
          if (self) self->toggle(ssid);
        },
        [self](const std::string& ssid) {
          if (!self) return;
          if (!self->selection().empty()) self->toggle(ssid);
          else async::detach(self->handleAddOrUpdate(ssid));
        },
        parent);
  });
  _list->setRowBinder([this](QWidget* row, std::size_t index) {
    if (index >= _ssids.size()) return;
    const std::string& ssid = _ssids[index];
    const bool selected = std::find(_selected.begin(), _selected.end(), ssid) != _selected.end();
    static_cast<SsidRow*>(row)->bind(ssid, selected, !_selected.empty());
  });
  _list->setOnReorder([this](int from, int to) { handleReorder(from, to); });
  _list->setEstimatedItemExtent(kOnDemand.estimatedRowExtent);
  _insets = new brisel::ScopeWatcher(_list, [this] {
    const QMarginsF sides = sheetPaddingOf(*_insets);
    _list->setListPadding(QMarginsF(sides.left(), topInsetInsidePaddingOf(*_insets), sides.right(),
                                    bottomInsetOf(*_insets) + sides.bottom()));
  });
  _insets->refreshNow();
  _scaffold = new Scaffold(_list, ScaffoldOptions{.title = onDemandTexts().onDemand()}, this);
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _watcher->refreshNow();
}

OnDemandView::~OnDemandView() = default;

brisel::ListHeader* OnDemandView::listHeader() const { return _header; }
brisel::FilledButton* OnDemandView::permissionButton() const { return _permissionButton; }
brisel::NullStatus* OnDemandView::emptyState() const { return _empty; }

void OnDemandView::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

std::vector<std::string> OnDemandView::selection() const {
  std::vector<std::string> ids;
  for (const AnyValue& id : _container.read(providers::itemsProvider(_selectionKey)))
    if (id->is_string()) ids.push_back(id->get<std::string>());
  return ids;
}

void OnDemandView::refresh() {
  const List<std::string> ssids = _watcher->watch(providers::excludeSSIDsProvider);
  _watcher->watch(providers::itemsProvider(_selectionKey));
  _watcher->watch(providers::locationPermissionsProvider);
  std::vector<std::string> next = ssids.toVector();
  std::vector<std::string> selected = selection();
  rebuildHeader(!selected.empty());
  rebuildFooter(next.empty());
  restylePermissionButton();
  if (next == _ssids && selected == _selected) return;
  const bool sameCount = next.size() == _ssids.size();
  _ssids = std::move(next);
  _selected = std::move(selected);
  if (sameCount) _list->itemsChanged();
  else _list->setItemCount(_ssids.size());
}

void OnDemandView::rebuildHeader(bool selecting) {
  if (_headerSelecting == selecting) return;
  _headerSelecting = selecting;
  const l10n::AppLocalizations& t = onDemandTexts();
  const QPointer<OnDemandView> self(this);

  auto* column = new ListColumn;
  // Where the system asks nothing before it tells the name, there is nothing to authorise.
  _permissionButton = nullptr;
  _buttonScopes = nullptr;
  if (_container.read(providers::locationPermissionsProvider.notifier())->asked()) column->addChild(buildPermissionSection());

  std::vector<brisel::ListHeader::Action> actions;
  if (selecting) {
    actions = {{.glyph = glyphs::trash(),
                .onPressed = [self] { if (self) self->handleDelete(); },
                .tooltip = t.delete_()},
               {.glyph = glyphs::selectAll(), .onPressed = [self] { if (self) self->handleSelectAll(); }, .tooltip = t.selectAll()}};
  } else {
    actions = {{.glyph = glyphs::plus(),
                .onPressed = [self] { if (self) async::detach(self->handleAddOrUpdate(std::nullopt)); },
                .tooltip = t.add()}};
  }
  _header = new brisel::ListHeader(t.excludeSsids(), std::move(actions));
  column->addChild(_header);
  _list->setHeader(column);
  restylePermissionButton();
}

QWidget* OnDemandView::buildPermissionSection() {
  const l10n::AppLocalizations& t = onDemandTexts();
  const QPointer<OnDemandView> self(this);
  auto* button = new brisel::FilledButton;
  button->setOnPressed([self] {
    if (self) async::detach(self->handleRequestLocationPermission());
  });
  // The colours follow the theme; the width is measured once the button has taken the scopes.
  _buttonScopes = new brisel::ScopeWatcher(button, [self, button] {
    if (!self || !self->_buttonScopes) return;
    brisel::Theme::of(*self->_buttonScopes);
    brisel::MeasureScope::textScaleOf(*self->_buttonScopes);
    QTimer::singleShot(0, button, [self] {
      if (self) self->restylePermissionButton();
    });
  });
  _buttonScopes->refreshNow();
  // Measured again once the page stands under the root's theme and text scale.
  QTimer::singleShot(0, button, [self] {
    if (self) self->restylePermissionButton();
  });
  _permissionButton = button;
  auto* permission = new ListItem(new EmojiText(t.locationPermission(), std::nullopt, kOnDemand.permissionTitleLines,
                                                TextOverflow::ellipsis),
                                  {.trailing = button});
  return buildListSection({permission}, {.title = t.prerequisites(), .footer = t.locationPermissionDesc()});
}

void OnDemandView::rebuildFooter(bool empty) {
  if (_footerEmpty == empty) return;
  _footerEmpty = empty;
  auto* column = new ListColumn;
  _empty = nullptr;
  if (empty) {
    _empty = new brisel::NullStatus(
        {.title = onDemandTexts().ssidsEmpty(), .illustration = brisel::NullStatusIllustration::wifi});
    column->addChild(_empty);
  }
  column->addChild(new ListFooter(onDemandTexts().excludeSsidsDesc()));
  _list->setFooter(column);
}

void OnDemandView::restylePermissionButton() {
  brisel::FilledButton* button = _permissionButton;
  if (!button || !_buttonScopes) return;
  const l10n::AppLocalizations& t = onDemandTexts();
  const bool granted = _container.read(providers::locationPermissionsProvider) == WifiSsidPermission::granted;
  brisel::ButtonStyleOptions colours;
  if (!granted) {
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_buttonScopes);
    colours.backgroundColor = scheme.errorContainer;
    colours.foregroundColor = scheme.onErrorContainer;
  }
  // As wide as the wider of both texts, so that the button keeps its size when it changes.
  button->setStyle(brisel::buttonStyleFrom(colours));
  double width = kOnDemand.permissionButtonMinimum.width();
  for (const QString& text : {t.tapToAuthorize(), t.authorized()}) {
    button->setText(text);
    width = std::max(width, double(button->sizeHint().width()));
  }
  button->setText(granted ? t.authorized() : t.tapToAuthorize());
  colours.minimumSize = kOnDemand.permissionButtonMinimum;
  colours.fixedSize = QSizeF(width, qInf());
  button->setStyle(brisel::buttonStyleFrom(colours));
}

void OnDemandView::toggle(const std::string& ssid) {
  _container.read(providers::itemsProvider(_selectionKey).notifier())->updateState([&](const Set<AnyValue>& selected) {
    return models::toggleSetMember(selected, ssidValue(ssid));
  });
}

QCoro::Task<> OnDemandView::handleAddOrUpdate(std::optional<std::string> ssid) {
  container::ProviderContainer& container = _container;
  const l10n::AppLocalizations& t = onDemandTexts();
  const List<std::string> current = container.read(providers::excludeSSIDsProvider);
  brisel::InputDialog::Options options{
      .title = ssid ? t.editSsid() : t.addSsid(),
      .value = ssid ? QString::fromStdString(*ssid) : QString(),
      .validator = [current, ssid](const QString& text) -> std::optional<QString> {
        const l10n::AppLocalizations& texts = onDemandTexts();
        const QString label = QStringLiteral("SSID");
        // Spaces are content: a name is kept as typed.
        if (text.isEmpty()) return texts.emptyTip(label);
        const std::string typed = text.toStdString();
        if (typed != ssid && std::find(current.begin(), current.end(), typed) != current.end())
          return texts.existsTip(label);
        return std::nullopt;
      },
      .maxLength = kOnDemand.ssidLength,
      .autofocus = true};
  // Made outside the co_await expression: GCC destroys that expression's temporaries twice.
  QCoro::Task<std::optional<QString>> asking = dialogs().showInputDialog(std::move(options), Dialogs::contextOf(this));
  const std::optional<QString> result = co_await std::move(asking);
  if (!result) co_return;
  const std::string typed = result->toStdString();
  if (typed == ssid) co_return;
  // An edited name leaves its place and goes last, like a new one.
  container.read(providers::excludeSSIDsProvider.notifier())->updateState([&](const List<std::string>& names) {
    std::vector<std::string> next;
    for (const std::string& name : names)
      if (name != ssid && std::find(next.begin(), next.end(), name) == next.end()) next.push_back(name);
    if (std::find(next.begin(), next.end(), typed) == next.end()) next.push_back(typed);
    return List<std::string>(std::move(next));
  });
}

void OnDemandView::handleDelete() {
  const std::vector<std::string> selected = selection();
  _container.read(providers::excludeSSIDsProvider.notifier())->updateState([&](const List<std::string>& names) {
    std::vector<std::string> kept;
    for (const std::string& name : names)
      if (std::find(selected.begin(), selected.end(), name) == selected.end()) kept.push_back(name);
    return List<std::string>(std::move(kept));
  });
  _container.read(providers::itemsProvider(_selectionKey).notifier())->setValue(Set<AnyValue>());
}

void OnDemandView::handleSelectAll() {
  std::vector<AnyValue> all;
  for (const std::string& name : _container.read(providers::excludeSSIDsProvider)) all.push_back(ssidValue(name));
  const Set<AnyValue> every(std::move(all));
  _container.read(providers::itemsProvider(_selectionKey).notifier())->updateState([&](const Set<AnyValue>& selected) {
    const bool holdsAll = std::all_of(every.begin(), every.end(), [&](const AnyValue& v) { return selected.contains(v); });
    return holdsAll ? Set<AnyValue>() : every;
  });
}

void OnDemandView::handleReorder(int from, int to) {
  if (from < 0 || to < 0) return;
  // The list moves its rows itself; the names it binds them to follow at once.
  _ssids = models::reorderList(_ssids, std::size_t(from), std::size_t(to));
  _container.read(providers::excludeSSIDsProvider.notifier())->updateState([&](const List<std::string>& names) {
    return models::reorderList(names, std::size_t(from), std::size_t(to));
  });
}

QCoro::Task<> OnDemandView::handleRequestLocationPermission() {
  const QPointer<OnDemandView> self(this);
  const WifiSsidPermission permission = _container.read(providers::locationPermissionsProvider);
  if (permission == WifiSsidPermission::granted) co_return;
  if (permission == WifiSsidPermission::permanentlyDenied) {
    co_await showLocationPermissionGuide();
    co_return;
  }
  auto permissions = _container.read(providers::locationPermissionsProvider.notifier());
  std::optional<WifiSsidPermission> answer;
  try {
    QCoro::Task<std::optional<WifiSsidPermission>> requesting = permissions->request();
    answer = co_await std::move(requesting);
  } catch (const channels::PlatformError&) {
    warnRequestFailure(std::current_exception());
    co_return;
  }
  if (!answer || !self) co_return;
  const l10n::AppLocalizations& t = onDemandTexts();
  switch (*answer) {
    case WifiSsidPermission::granted:
      co_return;
    case WifiSsidPermission::denied: {
      QCoro::Task<std::optional<bool>> telling =
          dialogs().showConfirm(t.locationPermissionDeniedMessage(),
                                {.title = t.locationPermissionRequired(), .confirmText = t.go()}, Dialogs::contextOf(this));
      co_await std::move(telling);
      co_return;
    }
    case WifiSsidPermission::permanentlyDenied:
      co_await showLocationPermissionGuide();
      co_return;
  }
}

QCoro::Task<> OnDemandView::showLocationPermissionGuide() {
  const l10n::AppLocalizations& t = onDemandTexts();
  auto* text = new brisel::StyledText(
      t.locationPermissionGuide(QStringLiteral("Vornix")));  // the name the system lists the application under
  text->setAppStyle(brisel::AppTextStyle::subheadline);
  QCoro::Task<void> showing = dialogs().showContentDialog(t.locationPermissionRequired(), text, Dialogs::contextOf(this));
  co_await std::move(showing);
}

// ---- registration ----

OnDemandRegistration::OnDemandRegistration()
    : ConfigItemPageRegistration(
          [](container::ProviderContainer& container) -> QWidget* { return new OnDemandView(container); }) {}

}  // namespace korvel::screens
