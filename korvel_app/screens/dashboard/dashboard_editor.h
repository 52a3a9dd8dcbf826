#pragma once

// The dashboard's editor in the mobile layout: the user's cards as a reorderable list of live
// previews that cannot be used, each with a remove button, then a row to add each card kind
// the platform offers and the list does not show. Every change is saved at once; cards make
// room and fade in (and out), a dragged card lifts, and all cards sway while editing.

#include <QMarginsF>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "korvel_app/models/enums.h"
#include "platform/base/subscription.h"
#include "platform/records/collections.h"

class QTimer;

namespace korvel::container {
class ProviderContainer;
}
namespace brisel {
class AnimationController;
class BriselReorderableListView;
class ScopeWatcher;
class Ticker;
class WidgetTickerProvider;
}  // namespace brisel

namespace korvel::screens {

// A card's sway at controller value `t` (0 … 1 over the period): turned about its centre by
// `angle` radians (clockwise on screen) and moved down by `dy`.
struct DashboardSwayPose {
  double angle = 0;
  double dy = 0;
  friend bool operator==(const DashboardSwayPose&, const DashboardSwayPose&) = default;
};
DashboardSwayPose dashboardSwayPose(double t, int kindIndex);

struct DashboardEditorStyle {
  static constexpr std::chrono::milliseconds kSwayPeriod{3600};
  static constexpr std::chrono::milliseconds kPresence{460};
  static constexpr double kRoomShare = 260.0 / 460.0;
  static constexpr double kMaxSwayAngle = 0.012217304763960306;
  static constexpr double kSwayDrop = 1.25;
  static constexpr double kSwayPhaseStep = 1.7;
  static constexpr double kCacheViewports = 11;
  // Pictures of the live cards are taken again at most this often.
  static constexpr std::chrono::milliseconds kPictureAge{500};

  double enterScale = 0.92;
  double liftScale = 0.03;
  double liftRadius = 34;
  double sectionGap = 14;
  double addRowHeight = 64;
  double addRowRadius = 22;
  double addRowStart = 12;
  double addRowEnd = 8;
  double addRowSpacing = 12;
  double addRowGap = 8;
  double addFillOpacity = 0.55;
  double tileSide = 40;
  double tileRadius = 14;
  double tileGlyph = 20;
  double roundButton = 28;
  double roundGlyph = 16;
  QMarginsF labelMargins{8, 4, 8, 10};
};
inline constexpr DashboardEditorStyle kDashboardEditorStyle{};

namespace detail {
class EditorCardRow;
class EditorAddSection;
}  // namespace detail

class DashboardEditor final : public QWidget {
 public:
  // The page's card for a kind: the same widget while the page lives.
  using CardOf = std::function<QWidget*(models::DashboardWidget)>;

  DashboardEditor(container::ProviderContainer& container, models::SupportPlatform platform,
                  List<models::DashboardWidget> visible, CardOf cardOf, QMarginsF padding, double gap,
                  std::function<void()> onEndEditing, QWidget* parent = nullptr);
  ~DashboardEditor() override;

  // New input from the page: a list that differs from the visible cards replaces them all.
  void setVisibleCards(const List<models::DashboardWidget>& visible);
  // Every card of the list, leaving ones included; the ones shown; the ones to add.
  const std::vector<models::DashboardWidget>& cards() const { return _cards; }
  std::vector<models::DashboardWidget> visibleCards() const;
  std::vector<models::DashboardWidget> offeredCards() const;
  bool entering(models::DashboardWidget widget) const { return _entering.count(widget) > 0; }
  bool leaving(models::DashboardWidget widget) const { return _leaving.count(widget) > 0; }

  void add(models::DashboardWidget widget);
  void remove(models::DashboardWidget widget);
  void reorder(int from, int to);
  // The list's padding: the page's sides, its top and bottom insets.
  void setPadding(const QMarginsF& padding);
  void endEditing();

  brisel::BriselReorderableListView* list() const { return _list; }
  double gap() const { return _gap; }
  // The remove button of a card's row while it is live, else null; the add row's button.
  QWidget* removeButtonOf(models::DashboardWidget widget) const;
  QWidget* addButtonOf(models::DashboardWidget widget) const;
  // The card's row while it is live, else null.
  QWidget* rowOf(models::DashboardWidget widget) const;
  // The share of its room a card takes (0 … 1), and how far it has appeared.
  double roomOf(models::DashboardWidget widget) const;
  double appearOf(models::DashboardWidget widget) const;
  // The sway controller's value, and whether it runs.
  double swayValue() const { return _swayValue; }
  bool swaying() const;
  DashboardSwayPose poseOf(models::DashboardWidget widget) const;
  // The card's picture, taken again once it is older than kPictureAge.
  const QPixmap& pictureOf(models::DashboardWidget widget);
  double cardHeightOf(models::DashboardWidget widget);
  // Takes every card's picture again at the next paint (the editor does so twice a second).
  void refreshPictures();
  QPoint lastRevealGoal() const { return QPoint(0, int(_revealGoal)); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Presence;
  void _save();
  void _settle(models::DashboardWidget widget);
  Presence& _presenceOf(models::DashboardWidget widget, bool entering);
  void _runPresence(models::DashboardWidget widget, bool forward);
  void _presenceTick(models::DashboardWidget widget);
  void _reveal(models::DashboardWidget widget);
  void _syncSway();
  void _bind(QWidget* row, std::size_t index);
  void _rebuildFooter();
  void _refreshRows();
  detail::EditorCardRow* _rowOf(models::DashboardWidget widget) const;
  // Moves the card under the editor; false when it was there already.
  bool _adopt(models::DashboardWidget widget);

  container::ProviderContainer& _container;
  models::SupportPlatform _platform;
  CardOf _cardOf;
  QMarginsF _padding;
  double _gap;
  std::function<void()> _onEndEditing;
  std::vector<models::DashboardWidget> _cards;
  std::set<models::DashboardWidget> _leaving;
  std::set<models::DashboardWidget> _entering;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::Ticker> _sway;
  double _swayValue = 0;
  std::map<models::DashboardWidget, std::unique_ptr<Presence>> _presence;
  struct Picture {
    QPixmap pixmap;
    std::optional<std::chrono::steady_clock::time_point> at;
    int width = 0;
  };
  std::map<models::DashboardWidget, Picture> _pictures;
  QWidget* _stash;
  QTimer* _pictureTimer = nullptr;
  brisel::BriselReorderableListView* _list;
  detail::EditorAddSection* _footer = nullptr;
  brisel::ScopeWatcher* _watcher;
  double _revealGoal = 0;
  std::optional<models::DashboardWidget> _lifted;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::screens
