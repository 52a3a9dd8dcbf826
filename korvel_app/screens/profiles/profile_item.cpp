#include "korvel_app/screens/profiles/profile_item.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "brisel_ui/controls/small_controls.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/motion/fade_boxes.h"
#include "korvel_app/common/traffic_show.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/l10n/relative_time.h"
#include "korvel_app/providers/app.h"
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
  double mutedOpacity = 0.6;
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

// The title block at the start, the update status and the selection badge at the end.
class ProfileItem::Content final : public QWidget {
 public:
  explicit Content(ProfileItem* item)
      : _item(item),
        _title(new ChipTitle({.style = brisel::AppTextStyle::headline}, this)),
        _subtitle(new EmojiText({}, std::nullopt, 1, TextOverflow::ellipsis, this)),
        _status(new brisel::FadeBox(nullptr, Qt::AlignRight | Qt::AlignVCenter, this)),
        _badge(new brisel::SelectionBadge(kProfileCard.badgeSize, this)),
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
    // A card bound to another profile starts its status afresh, without a fade: a fade
    // snapshots the window, which would lay the list out again while it binds this card.
    if (profile.id != _boundId) {
      _boundId = profile.id;
      _updating.reset();
    }
    _title->setOptions({.title = QString::fromStdString(profile.displayLabel()),
                        .expireTime = profileExpiryOf(profile),
                        .style = brisel::AppTextStyle::headline});
    _subtitle->setText(profileSubtitleOf(profile));
    _badge->setVisible(current);
    _state->refreshNow();
    relayout();
  }

  bool updating() const { return _updating.value_or(false); }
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
    footnote.color = theme.colorScheme().onSurface.withOpacity(kProfileCard.mutedOpacity);
    _footnote = footnote;
    _subtitle->setStyle(footnote);
    if (_time) _time->setStyle(footnote);
    relayout();
  }

  void refreshState() {
    const models::Profile& profile = _item->_profile;
    const bool custom = profile.type == models::ProfileType::custom;
    const bool updating = !custom && _state->watch(providers::isUpdatingProvider(profile.updatingKey()));
    _status->setVisible(!custom);
    if (_updating != updating) {
      const bool fade = _updating.has_value();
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
  brisel::ScopeWatcher* _scopes;
  container::WidgetWatcher* _state;
  QTimer _ticker;
  std::optional<bool> _updating;
  std::int64_t _boundId = 0;
};

ProfileItem::ProfileItem(container::ProviderContainer& container, std::function<void(std::int64_t)> onSelect,
                         QWidget* parent)
    : brisel::Card(parent), _container(container), _onSelect(std::move(onSelect)) {
  setRadius(kProfileCard.radius);
  setCardPadding(QMarginsF());
  _content = new Content(this);
  setChild(_content);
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

bool ProfileItem::showsUpdating() const { return _content->updating(); }
ChipTitle* ProfileItem::title() const { return _content->title(); }
QString ProfileItem::subtitleText() const { return _content->subtitle(); }
QString ProfileItem::updateTimeText() const { return _content->time(); }

}  // namespace korvel::screens
