#pragma once

// What a list page shows instead of its content: a loading view, an empty state, or a
// no-results state while a search finds nothing. NullStatusSwitcher chooses and cross-fades
// between them; NullStatus is the empty state (an animated illustration, a title, a message
// and an optional action entering one after another); EmptyIllustration paints the
// illustration.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "brisel_ui/colour/color.h"
#include "platform/base/subscription.h"
#include "platform/records/enums.h"

namespace brisel {

class ArrivalHold;

class AnimationController;
class ScopeWatcher;
class WidgetTickerProvider;

KORVEL_ENUM(NullStatusIllustration, connections, data, dns, error, fonts, icons, logs, ntp, profile, proxies, requests,
            rules, scripts, sniffer, tun, wifi)

// The illustration of the no-results state.
struct SearchIllustration {
  friend bool operator==(SearchIllustration, SearchIllustration) = default;
};
using Illustration = std::variant<NullStatusIllustration, SearchIllustration>;

// Drawn in the error colour rather than the primary one.
bool isErrorIllustration(const Illustration& illustration);

// Entrances are skipped under reduced motion, and while the route around the widget is
// offstage or moving (its RouteMotionScope).
bool enteringMotionSuppressed(ScopeWatcher& watcher);

// A soft blob, the illustration's glyph and a few accents. The blob shape, the accents and
// the entrance (spin, morph or orbit) are drawn at random when it is made; the entrance plays
// once (900 ms) when it is first shown, unless entrances are suppressed there, and the
// picture otherwise rests complete.
class EmptyIllustration final : public QWidget {
 public:
  // The random draws, fixed: for pictures that must come out the same every time.
  struct Look {
    int entrance = 0;   // spin, morph, orbit
    int shape = 0;      // 0 … 3
    int accentSet = 0;  // 0 … 7
  };

  EmptyIllustration(Illustration illustration, double size, QWidget* parent = nullptr);
  EmptyIllustration(Illustration illustration, double size, Look look, QWidget* parent = nullptr);

  // Restarts the generator that every illustration draws from, for pictures that must come
  // out the same every run. Unseeded otherwise.
  static void seedRandom(quint32 seed);
  ~EmptyIllustration() override;

  double progress() const;
  bool started() const { return _started; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  Illustration _illustration;
  double _size;
  int _entrance;
  int _shape;
  int _accentSet;
  bool _started = false;
  Color _color;
  std::unique_ptr<AnimationController> _controller;
  korvel::Subscription _repaint;
  ScopeWatcher* _watcher;
};

// The empty state: illustration (160, or 120 when the view is under 560 tall), title, message
// and action, each entering 300 ms after its delay (0, 60, 240 and 240 or 360 ms), centred in
// a column at most 320 wide, a little above the middle.
class NullStatus final : public QWidget {
 public:
  struct Options {
    std::optional<QString> title;
    std::optional<QString> message;
    QWidget* action = nullptr;  // taken over
    Illustration illustration = NullStatusIllustration::data;
  };

  explicit NullStatus(Options options, QWidget* parent = nullptr);
  ~NullStatus() override;

  QSize sizeHint() const override;
  // Replaces the title and message where `relabel` changes them (a change of language).
  void relabel(const std::function<bool(QString&)>& relabel);
  // The entering items in order (illustration, title, message, action), for tests.
  std::vector<QWidget*> items() const;
  // The delay of each item, in milliseconds.
  std::vector<int> itemDelays() const;
  double illustrationSize() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class EnterItem;
  void layoutItems();

  Options _options;
  std::vector<EnterItem*> _items;
  std::vector<QWidget*> _texts;  // the title and message among the items
  std::vector<int> _gaps;  // before each item
  EmptyIllustration* _art = nullptr;
  ScopeWatcher* _watcher;
};

KORVEL_ENUM(NullStatusSlot, loading, empty, noResults, content)

// The slot for the state of the data.
NullStatusSlot nullStatusSlotOf(bool loaded, bool empty, bool filtered);

// Chooses among loading view, empty state, no-results state and content, cross-fading and
// scaling (0.92 → 1) the views in (300 ms) and out (150 ms); no motion under reduced motion.
// Once loaded it stays loaded. A held (deferred) switcher shows nothing until loading has
// lasted 400 ms, so quick loads never flash the loading view; meanwhile it holds the entrance
// of the page it sits on (an `ArrivalHold`) until loaded or until the loading view shows. Each view sees its switch
// animation as its activity presence.
class NullStatusSwitcher final : public QWidget {
 public:
  struct Options {
    bool loading = false;
    bool empty = false;
    bool filtered = false;         // a search or filter is active
    QWidget* loadingView = nullptr;  // each view is taken over
    QWidget* emptyView = nullptr;
    QWidget* content = nullptr;
    bool holdUntilArrival = false;
  };

  explicit NullStatusSwitcher(Options options, QWidget* parent = nullptr);
  ~NullStatusSwitcher() override;

  void setLoading(bool loading);
  void setEmpty(bool empty);
  void setFiltered(bool filtered);

  bool loaded() const { return _loaded; }
  bool showsLoadingStatus() const { return _showsLoadingStatus; }
  // None while it shows the empty box of a load not yet due.
  std::optional<NullStatusSlot> slot() const;
  // The view of the current slot, or null.
  QWidget* currentView() const;
  bool isSwitching() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Shown;
  void refreshSlot();
  QWidget* viewOf(NullStatusSlot slot);
  void removeShown(Shown* shown);
  void sync();

  bool _loading;
  bool _empty;
  bool _filtered;
  bool _holdUntilArrival;
  bool _loaded;
  bool _showsLoadingStatus;
  QPointer<QWidget> _views[4];
  korvel::Subscription _loadingTimer;
  QPointer<ArrivalHold> _arrival;
  WidgetTickerProvider* _tickers;
  std::vector<std::unique_ptr<Shown>> _shown;
};

}  // namespace brisel
