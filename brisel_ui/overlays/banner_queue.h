#pragma once

// The rules of the banners at the top of the window, apart from any widget: which messages
// wait, which are on screen, when each leaves, and how the user's hold pauses them all.

#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/motion/spring_simulation.h"
#include "platform/async/clock.h"
#include "platform/records/enums.h"

namespace brisel {

KORVEL_ENUM(BannerLevel, info, success, warning, error)

// "BannerLevel." and the value's name.
QString bannerLevelText(BannerLevel level);

struct BannerMessage {
  int id = 0;
  QString text;
  BannerLevel level = BannerLevel::info;
  // Present when the banner is tappable.
  std::function<void()> onTap;
  // Makes the text again after a change of language; without it the shown text is retranslated.
  std::function<QString()> remake;

  // Equal text and level; ids and tap actions take no part.
  bool sameAs(const BannerMessage& other) const { return text == other.text && level == other.level; }
  // The level's time (info and success 3 s, warning 5 s, error 6 s), at least 6 s with a tap
  // action.
  std::chrono::microseconds duration() const;
};

// One banner in the host's list: shown while visible, leaving (its exit runs) otherwise.
struct BannerEntry {
  BannerMessage message;
  bool visible = true;
  int id() const { return message.id; }
};

// Every change publishes a new list; holders of the previous one keep a consistent picture.
using BannerEntries = std::shared_ptr<const std::vector<BannerEntry>>;

inline constexpr std::chrono::milliseconds kBannerMinimumTime{3150};
inline constexpr std::size_t kBannerQueueLimit = 8;

// The queue and the list of shown banners of one host. Stacked, up to 3 banners are visible
// at once; single, one, and the next only after the previous has left completely. Timers run
// on the given clock; listeners hear of every new list of entries.
class BannerQueue : public ChangeNotifier {
 public:
  explicit BannerQueue(korvel::async::Clock& clock = korvel::async::Clock::system(), bool stacked = false);
  // Cancels every timer and empties the queue.
  ~BannerQueue() override;

  bool stacked() const { return _stacked; }
  // Takes effect from the next time waiting messages are moved on screen.
  void setStacked(bool stacked) { _stacked = stacked; }

  const BannerEntries& entries() const { return _entries; }
  const std::deque<BannerMessage>& queue() const { return _queue; }
  bool isDisplaceable(int id) const { return _displaceable.contains(id); }
  std::optional<int> heldId() const { return _heldId; }
  int nextId() const { return _nextId; }
  // Whether the dismiss timer of the id runs.
  bool isTimed(int id) const { return _dismissTimers.contains(id); }

  // Submits a message: an empty text does nothing; a message equal to a visible banner
  // refreshes that banner; one equal to a waiting message is dropped; else it waits.
  void show(const QString& text, BannerLevel level = BannerLevel::info, std::function<void()> onTap = {},
            std::function<QString()> remake = {});
  // The texts of the waiting and the shown messages made again (remake) or passed to `relabel`,
  // which changes a text in place and answers whether it did; their places and times stay.
  void relabel(const std::function<bool(QString&)>& relabel);
  // Moves waiting messages on screen as far as the limit and the minimum time allow.
  void showQueued();
  // (Re)starts both timers of a shown message, unless a banner is held.
  void scheduleDismiss(const BannerMessage& message);
  // Starts the leaving of a shown banner.
  void dismiss(int id);
  void cancelTimers(int id);
  // Bounds the queue to 8, dropping the oldest non-error message first.
  void trimQueue();
  // Merges the message into an equal visible banner or waiting message; answers whether it did.
  bool refreshDuplicate(const BannerMessage& message);

  // What the banners report. A hold (a drag, or the pointer resting on a banner) pauses every
  // timer; its end restarts every visible banner's full times and moves the queue on.
  void hold(int id, bool holding);
  // Swiped or flung away by the user.
  void dismissedByUser(int id);
  // A tap on a tappable banner: dismissed, then its action runs.
  void tapped(int id);
  // The banner's exit has ended.
  void removed(int id);

 private:
  void publish(std::vector<BannerEntry> entries);
  void endHold();
  std::size_t visibleLimit() const { return _stacked ? 3 : 1; }

  korvel::async::Clock* _clock;
  bool _stacked;
  BannerEntries _entries;
  std::deque<BannerMessage> _queue;
  std::map<int, korvel::Subscription> _dismissTimers;
  std::map<int, korvel::Subscription> _minimumTimers;
  std::set<int> _displaceable;
  int _nextId = 0;
  std::optional<int> _heldId;
};

// Width of the banners in an area `areaWidth` wide: 16 less, within 0 … 556.
double bannerWidthFor(double areaWidth);
// Distance of the banners from the window's top: the top padding plus the inset, at least 8.
double bannerTopFor(double topPadding, double topInset);

// Entering and springing back after a drag.
inline constexpr SpringDescription kBannerSpring{.mass = 1, .stiffness = 256, .damping = 27.2};

// The offset a banner shows when dragged by `raw` (downwards positive): upwards it follows the
// finger without limit; downwards a rubber band approaches 40 and never reaches it.
double bannerDragOffset(double raw);

KORVEL_ENUM(BannerRelease, dismiss, springBack)

// What the end of a drag does: a fling faster than 700 upwards, or a banner pushed up by more
// than half of its distance from the window top plus its height, is dismissed.
BannerRelease bannerRelease(double velocity, double offset, double top, double height);

}  // namespace brisel
