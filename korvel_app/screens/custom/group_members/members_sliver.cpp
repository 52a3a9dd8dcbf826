#include "korvel_app/screens/custom/group_members/members_sliver.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <algorithm>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/lists/list_row.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/lists/sortable.h"
#include "brisel_ui/motion/animated_entries.h"
#include "brisel_ui/motion/entry_transitions.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/config.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/models/rule.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/small_views.h"
#include "korvel_app/screens/custom/custom_proxies/custom_form_rows.h"
#include "korvel_app/screens/custom/group_members/member_picker.h"
#include "platform/container/widget_watcher.h"
#include "platform/records/enums.h"

namespace korvel::screens::custom {

namespace detail {

namespace {

constexpr int kMemberRowExtent = 64;
constexpr auto kMemberTransition = std::chrono::milliseconds(300);

QString keyOf(const Member& entry) {
  return QString::number(int(entry.kind)) + QLatin1Char('\n') + QString::fromStdString(entry.name);
}

const l10n::AppLocalizations& memberTexts() { return l10n::currentAppLocalizations(); }

// The tonal chip colours of a kind: one pair for what is included, one for filters, one for
// exclusions.
std::pair<brisel::Color, brisel::Color> chipColorsOf(MemberKind kind, const brisel::ColorScheme& scheme) {
  switch (kind) {
    case MemberKind::filter:
      return {scheme.tertiaryContainer, scheme.onTertiaryContainer};
    case MemberKind::excludeFilter:
      return {scheme.errorContainer, scheme.onErrorContainer};
    default:
      return {scheme.secondaryContainer, scheme.onSecondaryContainer};
  }
}

// A member's row: remove button, title and chip, the invalid tip and the sort handle.
class MemberRow final : public QWidget {
 public:
  MemberRow(const MemberRowSpec& spec, std::function<void()> onRemove, QWidget* parent = nullptr)
      : QWidget(parent), _kind(spec.entry.kind) {
    _item = new brisel::DecorationListItem(QString(), this);
    auto* title = new brisel::TooltipLabel(spec.title, brisel::AppTextStyle::body, 2);
    _item->row().setTitle(title);
    if (spec.chip) {
      _chip = new brisel::TonalChip(*spec.chip);
      auto* holder = new QWidget;
      auto* line = new QHBoxLayout(holder);
      line->setContentsMargins(0, 2, 0, 0);
      line->addWidget(_chip);
      line->addStretch(1);
      _item->setSubtitle(holder);
    }
    _item->setLeading(new EntryButton(std::move(onRemove), false));
    // Made in place: the handle reads the page's scopes as it is made.
    auto* trailing = new QWidget(this);
    auto* side = new QHBoxLayout(trailing);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    if (spec.invalidMessage) side->addWidget(_tip = new InfoMessageButton(*spec.invalidMessage, trailing));
    side->addWidget(_handle = new brisel::SortHandle(trailing));
    _item->setTrailing(trailing);
    _item->setEmphasised(spec.invalidMessage.has_value());
    _watcher = new brisel::ScopeWatcher(this, [this] {
      if (!_chip) return;
      const auto [fill, foreground] = chipColorsOf(_kind, brisel::Theme::colorSchemeOf(*_watcher));
      _chip->setColors(fill, foreground);
    });
    _watcher->refreshNow();
  }

  brisel::SortHandle* handle() const { return _handle; }
  InfoMessageButton* tip() const { return _tip; }
  brisel::TonalChip* chip() const { return _chip; }

  QSize sizeHint() const override { return {_item->sizeHint().width(), kMemberRowExtent}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return kMemberRowExtent; }

 protected:
  void resizeEvent(QResizeEvent*) override { _item->setGeometry(rect()); }

 private:
  MemberKind _kind;
  brisel::DecorationListItem* _item;
  brisel::TonalChip* _chip = nullptr;
  InfoMessageButton* _tip = nullptr;
  brisel::SortHandle* _handle = nullptr;
  brisel::ScopeWatcher* _watcher;
};

// The add row's holder: it carries the row's place in the group.
class AddRowHost final : public QWidget {
 public:
  AddRowHost(QWidget* row, QWidget* parent) : QWidget(parent), _row(row) { row->setParent(this); }
  QSize sizeHint() const override { return {_row->sizeHint().width(), heightForWidth(width())}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _row->heightForWidth(width); }

 protected:
  void resizeEvent(QResizeEvent*) override { _row->setGeometry(rect()); }

 private:
  QWidget* _row;
};

}  // namespace

std::vector<Member> currentEntries(container::ProviderContainer& scope, MemberHostKind host) {
  if (host == MemberHostKind::group) return readEntries<GroupMembers>(scope.read(providers::proxyGroupProvider));
  return readEntries<ProviderFilters>(scope.read(providers::proxyProviderOptionsProvider));
}

void updateEntries(container::ProviderContainer& scope, MemberHostKind host,
                   const std::function<std::vector<Member>(std::vector<Member>)>& transform) {
  if (host == MemberHostKind::group) {
    scope.read(providers::proxyGroupProvider.notifier())->update([&](const models::ProxyGroup& group) {
      return applyEntries<GroupMembers>(group, transform(readEntries<GroupMembers>(group)));
    });
  } else {
    scope.read(providers::proxyProviderOptionsProvider.notifier())
        ->update([&](const models::ProxyProviderOptions& options) {
          return applyEntries<ProviderFilters>(options, transform(readEntries<ProviderFilters>(options)));
        });
  }
}

struct MembersList::Facts {
  std::optional<std::int64_t> profileId;
  std::optional<models::CustomProfileData> data;
  std::map<std::string, std::string> proxyTypes;  // custom proxy name -> type
  List<models::Filter> filters;
  std::map<std::string, bool> providerValid;
};

MembersList::MembersList(container::ProviderContainer& scope, MemberHostKind host, QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _host(host),
      _tickers(new brisel::WidgetTickerProvider(this)),
      _facts(std::make_unique<Facts>()) {
  _transitions =
      std::make_unique<brisel::EntryTransitions<QString>>(*_tickers, [this](const QString& key) { _handleLeft(key); });
  const bool group = host == MemberHostKind::group;
  _header = new brisel::ListHeader(group ? memberTexts().nodes() : memberTexts().filters(), {}, this);
  _list = new brisel::SortableList(this);
  _list->setDragFromRows(true);
  _list->setOnReorder([this](int from, int to) { _handleReorder(from, to); });
  const QPointer<MembersList> self(this);
  const auto toPicker = [self] {
    if (self) self->_handleToPicker();
  };
  _addRow = actionLabelRow(group ? memberTexts().addNodes() : memberTexts().addFilters(), primaryOf, toPicker,
                           new EntryButton(toPicker, true));
  _addHost = new AddRowHost(_addRow, this);
  _addPosition = new brisel::ItemPositionProvider(_addHost, brisel::ItemPosition::startAndEnd);
  _members = _entries = currentEntries(scope, host);
  _profileWatcher = new brisel::ScopeWatcher(this, [this] {
    if (_watcher && _started) _watcher->refreshNow();
  });
  // The rows read the scopes of the page they stand on: they are made once the block is there.
  _watcher = new container::WidgetWatcher(this, scope, [this] { refresh(); });
}

void MembersList::showEvent(QShowEvent*) {
  if (_started) return;
  _started = true;
  _watcher->refreshNow();
}

MembersList::~MembersList() {
  _ticks.clear();
  _transitions.reset();
}

MemberRowSpec MembersList::specFor(const Member& entry) const {
  const l10n::AppLocalizations& t = memberTexts();
  MemberRowSpec spec{.entry = entry, .title = QString::fromStdString(entry.name)};
  const Facts& facts = *_facts;
  switch (entry.kind) {
    case MemberKind::allProxies:
      spec.title = t.allReferencedProxies();
      spec.chip = t.autoInclude();
      break;
    case MemberKind::allProviders:
      spec.title = t.allReferencedProxyProviders();
      spec.chip = t.autoInclude();
      break;
    case MemberKind::filter:
    case MemberKind::excludeFilter:
      for (const models::Filter& saved : facts.filters)
        if (saved.regex == entry.name) {
          spec.title = QString::fromStdString(saved.label);
          break;
        }
      spec.chip = entry.kind == MemberKind::filter ? t.filters() : t.excludeFilter();
      break;
    case MemberKind::provider:
      spec.chip = t.proxyProviders();
      if (auto it = facts.providerValid.find(entry.name); it != facts.providerValid.end() && !it->second)
        spec.invalidMessage = t.invalidProxyProvider(spec.title);
      break;
    case MemberKind::proxy: {
      const models::ProxyGroup* named = nullptr;
      if (facts.data)
        for (const models::ProxyGroup& g : facts.data->proxyGroups)
          if (g.name == entry.name) named = &g;
      if (named)
        spec.chip = QString::fromUtf8(records::enumWireName(named->type));
      else if (auto it = facts.proxyTypes.find(entry.name); it != facts.proxyTypes.end())
        spec.chip = QString::fromStdString(it->second);
      else if (models::baseTargets().contains(entry.name))
        spec.chip = t.basicStrategy();
      // Valid while the profile's data load.
      if (facts.data && !facts.data->ruleTargets.contains(entry.name) && !facts.data->proxies.contains(entry.name))
        spec.invalidMessage = t.invalidProxy(spec.title);
      break;
    }
  }
  return spec;
}

void MembersList::refresh() {
  std::vector<Member> members;
  if (_host == MemberHostKind::group)
    members = readEntries<GroupMembers>(_watcher->watch(providers::proxyGroupProvider));
  else
    members = readEntries<ProviderFilters>(_watcher->watch(providers::proxyProviderOptionsProvider));

  Facts facts;
  facts.profileId = ProfileIdProvider::of(*_profileWatcher);
  facts.filters = _watcher->watch(providers::appSettingProvider).filters;
  if (_host == MemberHostKind::group) {
    if (facts.profileId) facts.data = _watcher->watch(providers::customProfileDataProvider(*facts.profileId));
    // Kept: the pointer below points into it.
    const auto customProxies = _watcher->watch(providers::customProxiesProvider);
    if (const auto proxies = customProxies.valueOrNull())
      for (const models::CustomProxy& proxy : *proxies) facts.proxyTypes.emplace(proxy.name(), proxy.type());
    for (const Member& entry : members)
      if (entry.kind == MemberKind::provider && facts.profileId)
        facts.providerValid[entry.name] =
            _watcher->watch(providers::customProfileProxyProviderIsValidProvider({*facts.profileId, entry.name}));
  }
  *_facts = std::move(facts);

  if (members != _members) {
    _members = std::move(members);
    _entries = _transitions->apply(
        _entries, _members, keyOf,
        brisel::motionDurationOf(std::chrono::duration_cast<std::chrono::microseconds>(kMemberTransition)));
  }
  syncRows();
}

void MembersList::syncRows() {
  std::vector<QString> keys;
  keys.reserve(_entries.size());
  for (const Member& entry : _entries) keys.push_back(keyOf(entry));
  // The add row follows the members: they form one group.
  _transitions->update(keys, 1);

  const QPointer<MembersList> self(this);
  std::vector<QWidget*> order;
  _ticks.clear();
  for (std::size_t i = 0; i < _entries.size(); ++i) {
    const Member& entry = _entries[i];
    const QString& key = keys[i];
    Shown& shown = _shown[key];
    // A leaving row keeps what it showed.
    const bool leaving = _transitions->isLeaving(key);
    if (!shown.transition || (!leaving && !(shown.spec == specFor(entry)))) {
      MemberRowSpec spec = specFor(entry);
      // Made inside the block: its handle reads the page's scopes as it is made.
      auto* row = new MemberRow(
          spec,
          [self, entry] {
            if (self)
              self->_update([&entry](std::vector<Member> list) {
                std::erase(list, entry);
                return list;
              });
          },
          this);
      if (!shown.transition) {
        shown.transition = new brisel::EntryTransition(row, this);
        shown.position = new brisel::ItemPositionProvider(shown.transition, brisel::ItemPosition::middle);
      } else {
        shown.transition->setChild(row);
      }
      shown.spec = std::move(spec);
    }
    brisel::AnimationController* controller = _transitions->controllerOf(key);
    shown.transition->setAnimation(controller);
    shown.transition->setIgnoring(leaving);
    shown.position->setValue(_transitions->positionOf(key).value_or(brisel::ItemPosition::middle));
    if (controller) _ticks.push_back(controller->addListener([this] { relayout(); }));
    order.push_back(shown.transition);
  }
  for (auto it = _shown.begin(); it != _shown.end();) {
    if (std::find(keys.begin(), keys.end(), it->first) == keys.end()) {
      if (it->second.transition) it->second.transition->deleteLater();
      it = _shown.erase(it);
    } else {
      ++it;
    }
  }
  _addPosition->setValue(_members.empty() ? brisel::ItemPosition::startAndEnd : brisel::ItemPosition::end);
  if (order != _order) {
    // The list owns its hosts; the transitions stay ours across the change.
    for (QWidget* w : order) w->setParent(this);
    for (QWidget* w : _order)
      if (w && w->parentWidget() != this) w->setParent(this);
    _list->setRows(order);
    _order = std::move(order);
  }
  relayout();
}

void MembersList::_handleLeft(const QString& key) {
  if (std::any_of(_members.begin(), _members.end(), [&](const Member& m) { return keyOf(m) == key; })) return;
  std::erase_if(_entries, [&](const Member& m) { return keyOf(m) == key; });
  syncRows();
}

void MembersList::_update(const std::function<std::vector<Member>(std::vector<Member>)>& transform) {
  updateEntries(_scope, _host, transform);
}

void MembersList::_handleReorder(int from, int to) {
  std::vector<Member> shown = _entries;
  if (from < 0 || std::size_t(from) >= shown.size()) return;
  const Member moved = shown[std::size_t(from)];
  shown.erase(shown.begin() + from);
  // Rows on their way out do not count for the drop position.
  int count = 0;
  for (int i = 0; i < to && std::size_t(i) < shown.size(); ++i)
    if (!_transitions->isLeaving(keyOf(shown[std::size_t(i)]))) ++count;
  std::vector<Member> staying;
  for (const Member& entry : shown)
    if (!_transitions->isLeaving(keyOf(entry))) staying.push_back(entry);
  staying.insert(staying.begin() + std::min<std::size_t>(std::size_t(count), staying.size()), moved);
  _update([&staying](std::vector<Member>) { return staying; });
  // The list moved its rows already; show the stored order again when nothing was stored.
  if (_members != staying) {
    _order.clear();
    syncRows();
  }
}

void MembersList::_handleToPicker() { pushMemberPicker(this, _scope, _host); }

bool MembersList::isLeaving(const Member& entry) const { return _transitions->isLeaving(keyOf(entry)); }

QWidget* MembersList::rowOf(const Member& entry) const {
  auto it = _shown.find(keyOf(entry));
  return it == _shown.end() || !it->second.transition ? nullptr : it->second.transition->child();
}

const MemberRowSpec* MembersList::specOf(const Member& entry) const {
  auto it = _shown.find(keyOf(entry));
  return it == _shown.end() ? nullptr : &it->second.spec;
}

void MembersList::relayout() {
  _list->updateGeometry();
  updateGeometry();
  if (width() > 0) resizeEvent(nullptr);
}

int MembersList::heightForWidth(int width) const {
  // Until the rows are made, as tall as they will be.
  const int rows = _started ? _list->heightForWidth(width) : int(_entries.size()) * kMemberRowExtent;
  return _header->heightForWidth(width) + rows + _addHost->heightForWidth(width);
}

QSize MembersList::sizeHint() const {
  const int w = std::max({_header->sizeHint().width(), _list->sizeHint().width(), _addHost->sizeHint().width()});
  return {w, heightForWidth(std::max(w, width()))};
}

void MembersList::resizeEvent(QResizeEvent*) {
  int y = 0;
  const int w = width();
  const int headerHeight = _header->heightForWidth(w);
  _header->setGeometry(0, y, w, headerHeight);
  y += headerHeight;
  const int listHeight = _list->heightForWidth(w);
  if (_list->size() == QSize(w, listHeight)) {
    // Same size, rows of other heights: lay them out again.
    QResizeEvent again(_list->size(), _list->size());
    QCoreApplication::sendEvent(_list, &again);
  }
  _list->setGeometry(0, y, w, listHeight);
  y += listHeight;
  _addHost->setGeometry(0, y, w, _addHost->heightForWidth(w));
}

MembersBlock::MembersBlock(container::ProviderContainer& scope, MemberHostKind host, QWidget* parent)
    : QWidget(parent), _list(new MembersList(scope, host, this)) {}
QSize MembersBlock::sizeHint() const { return _list->sizeHint(); }
int MembersBlock::heightForWidth(int width) const { return _list->heightForWidth(width); }
void MembersBlock::resizeEvent(QResizeEvent*) { _list->setGeometry(rect()); }

}  // namespace detail

}  // namespace korvel::screens::custom
