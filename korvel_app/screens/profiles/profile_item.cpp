#include "korvel_app/screens/profiles/profile_item.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "brisel_ui/controls/small_controls.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/motion/fade_boxes.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/status/dashboard_stat.h"
#include "korvel_app/common/traffic_show.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/l10n/relative_time.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/database_lists.h"
#include "korvel_app/screens/components/chip_title.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/page_layout.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

struct ProfileCardStyle {
  double radius = 24;
  double horizontalPadding = 16;
  double titleGap = 4;
  double trailingGap = 10;
  double trailingSpacing = 8;
  double indicatorSize = 24;
  double badgeSize = 24;
  double chipFillOpacity = 0.15;
  int updateTickMs = 60'000;
};
constexpr ProfileCardStyle kProfileCard;

}  // namespace

std::optional<QDateTime> profileExpiryOf(const models::Profile& profile) {
  if (profile.type != models::ProfileType::url || !profile.subscriptionInfo || profile.subscriptionInfo->expire < 1)
    return std::nullopt;
  return QDateTime::fromSecsSinceEpoch(profile.subscriptionInfo->expire).toLocalTime();
}

QString profileSubtitleOf(const models::Profile& profile) {
  if (profile.type == models::ProfileType::url && profile.subscriptionInfo && profile.subscriptionInfo->total >= 1) {
    const models::SubscriptionInfo& info = *profile.subscriptionInfo;
    const auto shown = [](std::int64_t bytes) { return common::trafficShowText(common::toTrafficShow(double(bytes))); };
    return shown(info.upload + info.download) + QStringLiteral(" / ") + shown(info.total);
  }
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  switch (profile.type) {
    case models::ProfileType::custom: return texts.custom();
    case models::ProfileType::url: return texts.remote();
    case models::ProfileType::file: return texts.local();
  }
  return texts.local();
}

// A custom profile's number of proxy groups, in the primary colour; nothing until it is known.
// It sits on the card itself, above the content that lets the pointer through, so that its
// tooltip can show.
class ProfileItem::GroupsCountChip final : public brisel::TonalChip {
 public:
  GroupsCountChip(container::ProviderContainer& container, std::function<void()> changed, QWidget* parent)
      : brisel::TonalChip({}, parent),
        _changed(std::move(changed)),
        _tooltip(brisel::Tooltip::attach(this, {})),
        _watcher(new container::WidgetWatcher(this, container, [this] { refreshCount(); })) {
    hide();
    refreshFromScopes();
  }

  // None: the card's profile is not a custom one; the chip shows and follows nothing.
  void setProfileId(std::optional<std::int64_t> id) {
    if (id == _id) return;
    _id = id;
    _watcher->refreshNow();
  }
  std::optional<std::int64_t> count() const { return _count; }
  QString text() const { return _count ? brisel::formatCompactCount(*_count) : QString(); }
  QString tooltip() const { return _tooltip->message(); }

 protected:
  void refreshFromScopes() override {
    brisel::TonalChip::refreshFromScopes();
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(scopeWatcher());
    setColors(scheme.primary.withOpacity(kProfileCard.chipFillOpacity), scheme.primaryText());
  }

 private:
  void refreshCount() {
    std::optional<std::int64_t> count;
    if (_id) {
      const auto value = _watcher->watch(providers::profileGroupsCountProvider(*_id));
      if (const std::int64_t* known = value.valueOrNull()) count = *known;
    }
    if (count == _count) return;
    _count = count;
    if (count) {
      const QString shown = brisel::formatCompactCount(*count);
      setLabel(shown);
      _tooltip->setMessage(l10n::currentAppLocalizations().proxyGroupsCount(double(*count), shown));
    } else {
      _tooltip->setMessage({});
    }
    setVisible(count.has_value());
    if (_changed) _changed();
  }

  std::function<void()> _changed;
  brisel::Tooltip* _tooltip;
  container::WidgetWatcher* _watcher;
  std::optional<std::int64_t> _id;
  std::optional<std::int64_t> _count;
};

// The title block at the start, the update status and the selection badge at the end.
class ProfileItem::Content final : public QWidget {
 public:
  explicit Content(ProfileItem* item)
      : _item(item),
        _title(new ChipTitle({.style = brisel::AppTextStyle::headline}, this)),
        _subtitle(new EmojiText({}, std::nullopt, 1, TextOverflow::ellipsis, this)),
        _status(new brisel::FadeBox(nullptr, Qt::AlignRight | Qt::AlignVCenter, this)),
        _badge(new brisel::SelectionBadge(kProfileCard.badgeSize, this)),
        _groups(new GroupsCountChip(item->_container, [this] { relayout(); }, item)),
        _scopes(new brisel::ScopeWatcher(this, [this] { restyle(); })),
        _state(new container::WidgetWatcher(this, item->_container, [this] { refreshState(); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _badge->setGlyph(brisel::glyphs::check());
    _ticker.setInterval(kProfileCard.updateTickMs);
    QObject::connect(&_ticker, &QTimer::timeout, this, [this] { refreshTime(); });
    _ticker.start();
    _scopes->refreshNow();
  }

  void setProfile(const models::Profile& profile, bool current) {
    // A card bound to another profile changes its status without a fade: a fade snapshots the
    // window, which would lay the list out again while it binds this card. A status that stays
    // what it was keeps its widgets, so scrolling a long list builds none.
    _rebinding = profile.id != _boundId;
    _boundId = profile.id;
    _title->setOptions({.title = QString::fromStdString(profile.displayLabel()),
                        .expireTime = profileExpiryOf(profile),
                        .style = brisel::AppTextStyle::headline});
    _subtitle->setText(profileSubtitleOf(profile));
    _badge->setVisible(current);
    _state->refreshNow();
    _rebinding = false;
    relayout();
  }

  bool updating() const { return _updating.value_or(false); }
  GroupsCountChip* groups() const { return _groups; }
  ChipTitle* title() const { return _title; }
  QString subtitle() const { return _subtitle->text(); }
  QString time() const { return _time ? _time->text() : QString(); }

 protected:
  void resizeEvent(QResizeEvent*) override { relayout(); }

 private:
  void restyle() {
    const brisel::ThemeData& theme = brisel::Theme::of(*_scopes);
    measureIn(*_scopes);
    brisel::TextStyle footnote = brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, theme);
    // The muted colour of the scheme, not a faded on-surface: the update time and the usage are
    // read, and a faded text fell short of 4.5:1 on the card.
    footnote.color = theme.colorScheme().onSurfaceVariant;
    _footnote = footnote;
    _subtitle->setStyle(footnote);
    if (_time) _time->setStyle(footnote);
    relayout();
  }

  void refreshState() {
    const models::Profile& profile = _item->_profile;
    const bool custom = profile.type == models::ProfileType::custom;
    const bool busy = _state->watch(providers::isUpdatingProvider(profile.updatingKey()));
    const bool updating = !custom && busy;
    _status->setVisible(!custom);
    _groups->setProfileId(custom ? std::optional(profile.id) : std::nullopt);
    // The menu follows the updating mark of every kind of profile.
    _item->refreshMenu(busy);
    if (_updating != updating) {
      const bool fade = _updating.has_value() && !_rebinding;
      _updating = updating;
      QWidget* child = nullptr;
      if (updating) {
        _time = nullptr;
        child = new brisel::ActivityIndicator({.size = kProfileCard.indicatorSize});
      } else {
        auto* time = new EmojiText({}, _footnote, 1, TextOverflow::clip);
        time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        _time = time;
        child = time;
      }
      if (fade) {
        // The spinner and the update time cross-fade.
        _status->setChild(child, updating ? QStringLiteral("updating") : QStringLiteral("time"));
      } else {
        delete _status;
        _status = new brisel::FadeBox(child, Qt::AlignRight | Qt::AlignVCenter, this);
        _status->show();
      }
    }
    refreshTime();
  }

  void refreshTime() {
    if (!_time) return relayout();
    const models::Profile& profile = _item->_profile;
    const QDateTime last = profile.lastUpdateDate
                               ? QDateTime::fromMSecsSinceEpoch(profile.lastUpdateDate->microsecondsSinceEpoch() / 1000)
                               : QDateTime::fromMSecsSinceEpoch(0);
    _time->setText(l10n::relativeTimeText(last, true));
    relayout();
  }

  void relayout() {
    const double w = width();
    const double h = height();
    double right = w - kProfileCard.horizontalPadding;
    if (_badge->isVisibleTo(this)) {
      const QSize s = _badge->sizeHint();
      _badge->setGeometry(QRectF(right - s.width(), (h - s.height()) / 2, s.width(), s.height()).toAlignedRect());
      right -= s.width() + kProfileCard.trailingSpacing;
    }
    if (_status->isVisibleTo(this)) {
      const QSize s = _time ? _time->sizeHint() : QSize(int(kProfileCard.indicatorSize), int(kProfileCard.indicatorSize));
      _status->setGeometry(QRectF(right - s.width(), (h - s.height()) / 2, s.width(), s.height()).toAlignedRect());
      right -= s.width() + kProfileCard.trailingSpacing;
    }
    if (_groups->count()) {
      // The chip lies on the card: from the content's coordinates into the card's.
      const QSize s = _groups->sizeHint();
      const QPoint origin = mapTo(_item, QPoint(0, 0));
      _groups->setGeometry(
          QRectF(right - s.width(), (h - s.height()) / 2, s.width(), s.height()).toAlignedRect().translated(origin));
      _groups->raise();
      right -= s.width() + kProfileCard.trailingSpacing;
    }
    // The title block stops the gap before the trailing elements (the spacing is already there).
    const double left = kProfileCard.horizontalPadding;
    const double titleRight = right + kProfileCard.trailingSpacing - kProfileCard.trailingGap;
    const double blockWidth = std::max(0.0, titleRight - left);
    const int titleHeight = _title->sizeHint().height();
    const int subtitleHeight = _subtitle->sizeHint().height();
    const double block = titleHeight + kProfileCard.titleGap + subtitleHeight;
    const double top = (h - block) / 2;
    _title->setGeometry(QRectF(left, top, blockWidth, titleHeight).toAlignedRect());
    _subtitle->setGeometry(
        QRectF(left, top + titleHeight + kProfileCard.titleGap, blockWidth, subtitleHeight).toAlignedRect());
  }

  ProfileItem* _item;
  ChipTitle* _title;
  EmojiText* _subtitle;
  brisel::FadeBox* _status;
  QPointer<EmojiText> _time;
  std::optional<brisel::TextStyle> _footnote;
  brisel::SelectionBadge* _badge;
  GroupsCountChip* _groups;
  brisel::ScopeWatcher* _scopes;
  container::WidgetWatcher* _state;
  QTimer _ticker;
  std::optional<bool> _updating;
  std::int64_t _boundId = 0;
  bool _rebinding = false;
};

ProfileItem::ProfileItem(container::ProviderContainer& container, std::function<void(std::int64_t)> onSelect,
                         QWidget* parent)
    : brisel::Card(parent), _container(container), _onSelect(std::move(onSelect)) {
  setRadius(kProfileCard.radius);
  setCardPadding(QMarginsF());
  // The region offers the menu; the card takes the pointer and hands it the menu's events.
  _region = new brisel::ContextMenuRegion;
  _region->setAttribute(Qt::WA_TransparentForMouseEvents);
  _content = new Content(this);
  _region->setChild(_content);
  setChild(_region);
  setOnTap([this] {
    if (_onSelect) _onSelect(_profile.id);
  });
}

ProfileItem::~ProfileItem() = default;

void ProfileItem::setProfile(const models::Profile& profile, std::optional<std::int64_t> currentProfileId) {
  _profile = profile;
  _current = currentProfileId == profile.id;
  setSelected(_current);
  setAccessibleName(QString::fromStdString(profile.displayLabel()));
  _content->setProfile(_profile, _current);
}

void ProfileItem::setMenuSeams(ProfileMenuSeams seams) {
  _seams = std::move(seams);
  refreshMenu(_menuBlocked);
}

void ProfileItem::refreshMenu(bool updating) {
  _menuBlocked = updating;
  // The entries are built as the menu opens, not at every bind of a scrolled card.
  if (updating) _region->setEntries({});
}

std::vector<brisel::PopupMenuItem> ProfileItem::menuEntries() {
  if (_menuBlocked) return {};
  return profileMenuEntries(this, _container, _profile, _seams);
}

bool ProfileItem::prepareMenu() {
  _region->setEntries(menuEntries());
  return _region->isMenuEnabled();
}

// The region lies inside the card: an event it ignored would come back up to the card, so it is
// handed only what it takes.
void ProfileItem::contextMenuEvent(QContextMenuEvent* event) {
  if (!prepareMenu()) return event->ignore();
  QCoreApplication::sendEvent(_region, event);
}

void ProfileItem::keyPressEvent(QKeyEvent* event) {
  if (brisel::isContextMenuKey(*event) && prepareMenu()) {
    QCoreApplication::sendEvent(_region, event);
    return;
  }
  brisel::Card::keyPressEvent(event);
}

void ProfileItem::keyReleaseEvent(QKeyEvent* event) {
  if (_region->isMenuEnabled() && brisel::isContextMenuKey(*event)) {
    QCoreApplication::sendEvent(_region, event);
    return;
  }
  brisel::Card::keyReleaseEvent(event);
}

QString ProfileItem::groupsCountText() const { return _content->groups()->text(); }
QString ProfileItem::groupsCountTooltip() const { return _content->groups()->tooltip(); }

bool ProfileItem::showsUpdating() const { return _content->updating(); }
ChipTitle* ProfileItem::title() const { return _content->title(); }
QString ProfileItem::subtitleText() const { return _content->subtitle(); }
QString ProfileItem::updateTimeText() const { return _content->time(); }

}  // namespace korvel::screens
