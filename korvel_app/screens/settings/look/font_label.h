#pragma once

// The labels of the font family page: each shows a family's name set in that very family.
// Loading a font is slow, so the labels switch to their own fonts lazily: one family per
// frame, never while the page's route moves or the list scrolls, and each family once per run.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "brisel_ui/lists/brisel_list.h"

namespace brisel {
class ScopeWatcher;
class StyledText;
}

namespace korvel::screens {

class RouteMotionHoldMixin;
class FontLabel;

namespace detail {
class FontReveal;
}

// One installed family as the font page lists it.
struct InstalledFont {
  QString family;
  friend bool operator==(const InstalledFont&, const InstalledFont&) = default;
};

// The installed families in the order read. A failed reading never reaches the page: it is
// logged at warning level and gives an empty list. The caller holds a guard on its page (a
// QPointer) and drops the result when the page has gone meanwhile.
QCoro::Task<std::vector<InstalledFont>> loadSystemFontFamilies();

// A family's name (or another text) drawn in the family's font once that family has been
// revealed, in the default font until then. It queues for the reveal when made and whenever
// it gets another family; one that goes away leaves the queue.
class FontLabel final : public QWidget {
 public:
  explicit FontLabel(QString family = {}, QString text = {}, QWidget* parent = nullptr);
  ~FontLabel() override;

  const QString& family() const { return _family; }
  // The label made again for another family (a list row bound to another item).
  void setFamily(const QString& family);
  void setText(const QString& text);
  QString text() const;
  // Whether it draws in its family's font now.
  bool drawsInFamily() const { return !_font.isEmpty(); }
  brisel::StyledText* textView() const { return _text; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  friend class detail::FontReveal;
  // Draws in the family's font exactly when the family has been revealed.
  void syncFont();
  // Shown, or would be once the route page it sits in is (pages hide while they move).
  bool attached() const;
  bool routeMoving() const;
  void askFrameAfterMotion() const;
  bool inScrollingList() const;

  QString _family;
  brisel::StyledText* _text;
  RouteMotionHoldMixin* _motion;
  // The family drawn in now; empty for the default font.
  QString _font;
  bool _queued = false;
};

namespace detail {

// The reveal shared by every label for the application's life: the families revealed (only
// ever more), the labels waiting in the order they came, and whether a reveal step waits for
// the next frame (at most one does).
class FontReveal final {
 public:
  FontReveal() = delete;

  static bool isShown(const QString& family);
  static std::size_t waitingCount();
  static bool isWaiting(const FontLabel& label) { return label._queued; }
  static bool isScheduled();
  // Forgets every family and every waiting label (tests only); a step still registered then
  // does nothing.
  static void resetForTests();

 private:
  friend class korvel::screens::FontLabel;
  static void enqueue(FontLabel& label);
  static void leave(FontLabel& label);
  static void schedule();
  // After a frame: waits on while the first label's route moves (asking no frame) or its list
  // scrolls (asking one); else reveals the family of the first label still shown and not yet
  // revealed.
  static void showNext(std::uint64_t generation);
  static void registerStep(bool askFrame);
};

}  // namespace detail

// The font page's list: one label per installed family, built only for the rows in view (and
// the list's cache area), so only those queue.
class FontLabelList final : public brisel::BriselListView {
 public:
  static constexpr double kRowExtent = 44;

  explicit FontLabelList(QWidget* parent = nullptr);

  void setFonts(std::vector<InstalledFont> fonts);
  const std::vector<InstalledFont>& fonts() const { return _fonts; }
  // Reads the installed families and shows them, unless the list has gone by then.
  void loadSystemFonts();
  // The live label of an item, or null.
  FontLabel* labelOf(std::size_t index) const;

 private:
  void refreshPadding();

  std::vector<InstalledFont> _fonts;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace korvel::screens
