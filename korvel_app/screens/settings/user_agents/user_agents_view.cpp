#include "korvel_app/screens/settings/user_agents/user_agents_view.h"

#include <QPointer>
#include <algorithm>
#include <memory>
#include <utility>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/lists/list_row.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/lists/sortable.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

struct UserAgentItemStyle {
  double left = 14;
  double right = 16;
  double gap = 8;
  double checkSlot = 24;
  int titleLines = 4;
  int maxLength = 512;
};
constexpr UserAgentItemStyle kUserAgentItem;

const l10n::AppLocalizations& userAgentTexts() { return l10n::currentAppLocalizations(); }

QString userAgentText(const std::string& ua) { return QString::fromStdString(ua); }

// A blank choice is no choice: the configuration then carries the application's own agent.
std::optional<std::string> chosenUserAgentOf(std::optional<std::string> ua) {
  if (ua && QString::fromStdString(*ua).trimmed().isEmpty()) return std::nullopt;
  return ua;
}

// The 24 × 24 place before the title, holding the centred check when the row is selected.
class UserAgentCheckSlot final : public QWidget {
 public:
  explicit UserAgentCheckSlot(bool selected) {
    setFixedSize(int(kUserAgentItem.checkSlot), int(kUserAgentItem.checkSlot));
    if (selected) _check = new brisel::SelectionCheck(this);
  }
  QSize sizeHint() const override { return {int(kUserAgentItem.checkSlot), int(kUserAgentItem.checkSlot)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (!_check) return;
    const QSize hint = _check->sizeHint().boundedTo(size());
    _check->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
  }

 private:
  QWidget* _check = nullptr;
};

}  // namespace

namespace detail {

std::vector<std::string> shownUserAgents(const List<std::string>& stored, const std::optional<std::string>& chosen) {
  std::vector<std::string> shown;
  for (const std::string& ua : stored)
    if (std::find(shown.begin(), shown.end(), ua) == shown.end()) shown.push_back(ua);
  if (chosen && std::find(shown.begin(), shown.end(), *chosen) == shown.end()) shown.push_back(*chosen);
  return shown;
}

// ---- UserAgentItem ----

UserAgentItem::UserAgentItem(const QString& title, bool selected, std::function<void()> onTap, QWidget* trailing,
                             QWidget* parent)
    : QWidget(parent), _title(title), _selected(selected), _decoration(new brisel::DecorationListItem(QString(), this)) {
  auto* text = new brisel::StyledText(title);
  text->setMaxLines(kUserAgentItem.titleLines);
  _decoration->row().setTitle(text);
  _decoration->setTitleGap(kUserAgentItem.gap);
  if (trailing) _decoration->setTrailing(trailing);
  _decoration->setOnTap(std::move(onTap));
  _selected = !selected;
  setSelected(selected);
  // Inside a sortable item the drag handle takes the right edge.
  _watcher = new brisel::ScopeWatcher(this, [this] {
    const bool sortable = brisel::sortableItemOf(*_watcher).has_value();
    _decoration->setPadding(QMarginsF(kUserAgentItem.left, 0, sortable ? 0 : kUserAgentItem.right, 0));
    updateGeometry();
  });
  _watcher->refreshNow();
}

void UserAgentItem::setSelected(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  _decoration->setLeading(new UserAgentCheckSlot(selected));
  _decoration->setChecked(selected);
}

QSize UserAgentItem::sizeHint() const { return _decoration->sizeHint(); }
int UserAgentItem::heightForWidth(int width) const { return _decoration->heightForWidth(width); }
void UserAgentItem::resizeEvent(QResizeEvent*) { _decoration->setGeometry(rect()); }

}  // namespace detail

// ---- UserAgentsView ----

UserAgentsView::UserAgentsView(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _column(new ListColumn), _list(new brisel::SortableList) {
  const QPointer<UserAgentsView> self(this);
  _defaultRow = new detail::UserAgentItem(userAgentTexts().defaultText(), false, [self] {
    if (self) self->choose(std::nullopt);
  });
  _defaultPosition = new brisel::ItemPositionProvider(_defaultRow, brisel::ItemPosition::startAndEnd);
  _column->addChild(_defaultRow);
  _column->addChild(_list);
  _list->setOnReorder([this](int from, int to) { handleReorder(from, to); });
  auto* body = new ScrolledListColumn(_column, [](brisel::ScopeWatcher& watcher) {
    const QMarginsF sides = sheetPaddingOf(watcher);
    return QMarginsF(sides.left(), topInsetOf(watcher), sides.right(), bottomInsetOf(watcher) + sides.bottom());
  });
  _scaffold = new Scaffold(body, ScaffoldOptions{.title = userAgentTexts().userAgent()}, this);
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _watcher->refreshNow();
}

std::vector<detail::UserAgentItem*> UserAgentsView::rows() const {
  std::vector<detail::UserAgentItem*> found;
  for (QWidget* row : _list->rows())
    if (auto* region = dynamic_cast<brisel::ContextMenuRegion*>(row))
      found.push_back(static_cast<detail::UserAgentItem*>(region->child()));
  return found;
}

void UserAgentsView::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

std::vector<std::string> UserAgentsView::currentShown() const {
  return detail::shownUserAgents(_container.read(providers::appSettingProvider).userAgents, currentChoice());
}

std::optional<std::string> UserAgentsView::currentChoice() const {
  return chosenUserAgentOf(_container.read(providers::patchClashConfigProvider).globalUa);
}

void UserAgentsView::choose(std::optional<std::string> ua) {
  _container.read(providers::patchClashConfigProvider.notifier())->updateState([ua = std::move(ua)](models::PatchClashConfig patch) {
    patch.globalUa = ua;
    return patch;
  });
}

void UserAgentsView::writeList(std::vector<std::string> list) {
  _container.read(providers::appSettingProvider.notifier())
      ->updateState([list = List<std::string>(std::move(list))](models::AppSettingProps settings) {
        settings.userAgents = list;
        return settings;
      });
}

QCoro::Task<std::optional<std::string>> UserAgentsView::askUserAgent(QString title, QString initial) {
  const l10n::AppLocalizations& t = userAgentTexts();
  std::vector<std::string> shown = currentShown();
  auto asking = dialogs().showInputDialog(
      {.title = std::move(title),
       .value = initial,
       .labelText = t.userAgent(),
       .validator = [initial, shown = std::move(shown)](const QString& text) -> std::optional<QString> {
         const l10n::AppLocalizations& texts = userAgentTexts();
         const QString trimmed = text.trimmed();
         if (trimmed.isEmpty()) return texts.emptyTip(texts.userAgent());
         if (trimmed != initial && std::find(shown.begin(), shown.end(), trimmed.toStdString()) != shown.end())
           return texts.existsTip(texts.userAgent());
         return std::nullopt;
       },
       .maxLength = kUserAgentItem.maxLength,
       .autofocus = true},
      Dialogs::contextOf(this));
  const std::optional<QString> result = co_await std::move(asking);
  if (!result) co_return std::nullopt;
  co_return result->trimmed().toStdString();
}

QCoro::Task<> UserAgentsView::handleAdd() {
  const QPointer<UserAgentsView> self(this);
  auto asking = askUserAgent(userAgentTexts().add(), QString());
  const std::optional<std::string> added = co_await std::move(asking);
  if (!self || !added) co_return;
  std::vector<std::string> next = self->currentShown();
  next.push_back(*added);
  self->writeList(std::move(next));
}

QCoro::Task<> UserAgentsView::handleEdit(std::string ua) {
  const QPointer<UserAgentsView> self(this);
  auto asking = askUserAgent(userAgentTexts().edit(), userAgentText(ua));
  const std::optional<std::string> edited = co_await std::move(asking);
  if (!self || !edited || *edited == ua) co_return;
  // Read after the dialog: the choice may have changed while it was open.
  const bool wasChosen = self->currentChoice() == ua;
  std::vector<std::string> next = self->currentShown();
  std::replace(next.begin(), next.end(), ua, *edited);
  self->writeList(std::move(next));
  if (wasChosen) self->choose(*edited);
}

QCoro::Task<> UserAgentsView::handleDelete(std::string ua) {
  const QPointer<UserAgentsView> self(this);
  const l10n::AppLocalizations& t = userAgentTexts();
  auto asking = dialogs().showConfirm(t.deleteTip(t.userAgent()),
                                      {.title = t.tip(), .confirmText = t.delete_(), .destructive = true},
                                      Dialogs::contextOf(this));
  const std::optional<bool> answer = co_await std::move(asking);
  if (!self || answer != true) co_return;
  const bool wasChosen = self->currentChoice() == ua;
  std::vector<std::string> next = self->currentShown();
  if (const auto found = std::find(next.begin(), next.end(), ua); found != next.end()) next.erase(found);
  self->writeList(std::move(next));
  if (wasChosen) self->choose(std::nullopt);
}

void UserAgentsView::handleReorder(int from, int to) {
  const int count = int(_shown.size());
  if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
  std::vector<std::string> next = _shown;
  std::string moved = next[std::size_t(from)];
  next.erase(next.begin() + from);
  next.insert(next.begin() + to, std::move(moved));
  writeList(std::move(next));
}

void UserAgentsView::refresh() {
  const List<std::string> stored = _watcher->watch(
      providers::appSettingProvider.select([](const models::AppSettingProps& settings) { return settings.userAgents; }));
  std::optional<std::string> chosen = chosenUserAgentOf(_watcher->watch(
      providers::patchClashConfigProvider.select([](const models::PatchClashConfig& patch) { return patch.globalUa; })));
  std::vector<std::string> shown = detail::shownUserAgents(stored, chosen);
  if (_built && shown == _shown && chosen == _chosen) return;
  _built = true;
  _shown = std::move(shown);
  _chosen = std::move(chosen);
  rebuild();
}

void UserAgentsView::rebuild() {
  const l10n::AppLocalizations& t = userAgentTexts();
  const QPointer<UserAgentsView> self(this);

  ScaffoldOptions options{.title = t.userAgent()};
  options.actions = {brisel::IconButtonData{
      .glyph = glyphs::plus(),
      .onPressed = std::make_shared<const std::function<void()>>([self] {
        if (self) async::detach(self->handleAdd());
      }),
      .tooltip = t.add()}};
  options.sortable = _shown.size() >= 2;
  _scaffold->setOptions(std::move(options));

  // "Default" heads the group; alone when there is nothing else.
  _defaultRow->setSelected(!_chosen);
  _defaultPosition->setValue(_shown.empty() ? brisel::ItemPosition::startAndEnd : brisel::ItemPosition::start);

  std::vector<QWidget*> rows;
  for (std::size_t i = 0; i < _shown.size(); ++i) {
    const std::string ua = _shown[i];
    auto* edit = new brisel::IconButton(brisel::glyphButtonIcon(brisel::glyphs::edit()));
    edit->setTooltip(t.edit());
    edit->setOnPressed([self, ua] {
      if (self) async::detach(self->handleEdit(ua));
    });
    auto* row = new detail::UserAgentItem(userAgentText(ua), _chosen == ua, [self, ua] {
      if (self) self->choose(ua);
    }, edit);
    auto* region = new brisel::ContextMenuRegion;
    region->setEntries({{.label = t.edit(),
                         .icon = brisel::glyphs::edit().get(),
                         .onTap = [self, ua] {
                           if (self) async::detach(self->handleEdit(ua));
                         }},
                        {.label = t.delete_(),
                         .icon = glyphs::trash().get(),
                         .onTap = [self, ua] {
                           if (self) async::detach(self->handleDelete(ua));
                         },
                         .destructive = true}});
    region->setChild(row);
    // Below "Default": never the group's start.
    new brisel::ItemPositionProvider(region, i + 1 == _shown.size() ? brisel::ItemPosition::end : brisel::ItemPosition::middle);
    rows.push_back(region);
  }
  _list->setRows(std::move(rows));
  _column->updateGeometry();
}

// ---- UserAgentsRegistration ----

UserAgentsRegistration::UserAgentsRegistration()
    : ConfigItemPageRegistration(
          [](container::ProviderContainer& container) -> QWidget* { return new UserAgentsView(container); }) {}

}  // namespace korvel::screens
