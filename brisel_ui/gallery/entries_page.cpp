#include "brisel_ui/gallery/entries_page.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTime>
#include <QPointer>
#include <chrono>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/motion/animated_entries.h"
#include "brisel_ui/motion/animated_visibility.h"
#include "brisel_ui/motion/fade_through.h"
#include "brisel_ui/lists/floating_scrollbar.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/lists/follow_end.h"
#include "brisel_ui/lists/scroll.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel::gallery {

namespace {

constexpr int kEntriesMargin = 24;
constexpr int kEntriesGap = 16;
constexpr int kEntriesCaption = 24;
constexpr int kEntriesRowHeight = 44;
constexpr double kEntriesCardRadius = 22;
constexpr double kEntriesRowRadius = 14;

// A settings row that rounds the corners its place in the group asks for.
class GroupRow final : public ThemedCanvas {
 public:
  explicit GroupRow(QString text, QWidget* parent = nullptr)
      : ThemedCanvas(parent), _text(std::move(text)), _watcher(new ScopeWatcher(this, [this] {
          _position = ItemPositionProvider::of(*_watcher).value_or(ItemPosition::startAndEnd);
          update();
        })) {
    _watcher->refreshNow();
  }
  QSize sizeHint() const override { return {200, kEntriesRowHeight + 2}; }

 protected:
  void paint(QPainter& painter) override {
    const bool top = _position == ItemPosition::start || _position == ItemPosition::startAndEnd;
    const bool bottom = _position == ItemPosition::end || _position == ItemPosition::startAndEnd;
    const QRectF row(0, 0, width(), kEntriesRowHeight);
    QPainterPath path;
    path.addRoundedRect(row, kEntriesRowRadius, kEntriesRowRadius);
    if (!top) path.addRect(QRectF(0, 0, width(), kEntriesRowRadius));
    if (!bottom) path.addRect(QRectF(0, kEntriesRowHeight - kEntriesRowRadius, width(), kEntriesRowRadius));
    path.setFillRule(Qt::WindingFill);
    const ColorScheme& scheme = theme().colorScheme();
    painter.fillPath(path.simplified(), scheme.surfaceContainerHigh.toQColor());
    drawText(painter, row.adjusted(16, 0, -16, 0), _text, resolveAppTextStyle(AppTextStyle::body, theme()),
             scheme.onSurface, Qt::AlignLeft | Qt::AlignVCenter);
  }

 private:
  QString _text;
  ItemPosition _position = ItemPosition::startAndEnd;
  ScopeWatcher* _watcher;
};

// A coloured panel with a title, one of the switcher's pages.
class EntryPanel final : public ThemedCanvas {
 public:
  explicit EntryPanel(int index, QWidget* parent = nullptr) : ThemedCanvas(parent), _index(index) {}

 protected:
  void paint(QPainter& painter) override {
    const ColorScheme& s = theme().colorScheme();
    const Color fills[] = {s.primaryContainer, s.secondaryContainer, s.tertiaryContainer};
    const Color texts[] = {s.onPrimaryContainer, s.onSecondaryContainer, s.onTertiaryContainer};
    fillRounded(painter, QRectF(rect()), kEntriesRowRadius, fills[_index % 3]);
    drawText(painter, QRectF(rect()), QStringLiteral("Page %1").arg(_index + 1),
             resolveAppTextStyle(AppTextStyle::title3, theme(), true), texts[_index % 3]);
  }

 private:
  int _index;
};

constexpr int kLogLines = 240;
constexpr int kLogLineHeight = 24;
constexpr int kLogStepSeconds = 5;
constexpr int kHeldLine = 90;

QString logTime(int line) { return QTime(12, 0).addSecs(line * kLogStepSeconds).toString(QStringLiteral("HH:mm:ss")); }

// A log of timed lines, to be scrolled.
class LogLines final : public ThemedCanvas {
 public:
  explicit LogLines(QWidget* parent = nullptr) : ThemedCanvas(parent) { setMinimumHeight(kLogLines * kLogLineHeight); }

 protected:
  void paint(QPainter& painter) override {
    const ColorScheme& scheme = theme().colorScheme();
    const TextStyle time = resolveAppTextStyle(AppTextStyle::footnote, theme(), true);
    const TextStyle text = resolveAppTextStyle(AppTextStyle::footnote, theme());
    // Only the lines in the scroll area's view.
    const QRect shown = parentWidget() ? QRect(-pos(), parentWidget()->size()) : rect();
    const int first = std::max(0, shown.top() / kLogLineHeight);
    const int last = std::min(kLogLines - 1, shown.bottom() / kLogLineHeight);
    for (int line = first; line <= last; ++line) {
      const QRectF row(16, line * kLogLineHeight, width() - 32, kLogLineHeight);
      drawText(painter, row, logTime(line), time, scheme.onSurfaceVariant, Qt::AlignLeft | Qt::AlignVCenter);
      drawText(painter, row.adjusted(72, 0, 0, 0), QStringLiteral("GET /api/%1").arg(line % 17 + 1), text,
               scheme.onSurface, Qt::AlignLeft | Qt::AlignVCenter);
    }
  }
};

// Holds a floating scrollbar's thumb part-way down once the bar has its size, as if the user
// were dragging it, so that the pill beside it reads the time there; a real drag takes over.
class HeldThumb final : public QObject {
 public:
  explicit HeldThumb(FloatingScrollbar* scrollbar) : QObject(scrollbar), _scrollbar(scrollbar) {
    scrollbar->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // After a frame, which keeps a settling picture waiting for the hold.
    if (event->type() == QEvent::Resize && !_scrollbar->size().isEmpty())
      FrameClock::instance().addPostFrameCallback([self = QPointer<HeldThumb>(this)] {
        if (self) self->hold();
      });
    return false;
  }

 private:
  void hold() {
    QWidget* thumb = _scrollbar->childAt(_scrollbar->width() - 4, _scrollbar->height() / 2);
    if (!thumb || thumb == _scrollbar->child() || _scrollbar->child()->isAncestorOf(thumb)) return;
    _scrollbar->removeEventFilter(this);
    // At a whole line, pressed on the thumb's middle: the grip holds it there.
    QAbstractSlider* bar = _scrollbar->controller();
    bar->setValue(kHeldLine * kLogLineHeight);
    const ScrollbarMetrics metrics{double(bar->value()), double(bar->minimum()), double(bar->maximum()),
                                   double(bar->pageStep()), false};
    const QPointF at(thumb->width() - 5, thumbGeometry(metrics, 0, 0, thumb->height()).centre);
    QMouseEvent press(QEvent::MouseButtonPress, at, thumb->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(thumb, &press);
  }

  FloatingScrollbar* _scrollbar;
};

// A log under the kit's floating scrollbar, shown mid-scrub.
QWidget* makeScrubbedLog(QWidget* parent) {
  auto* area = new QScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->viewport()->setAutoFillBackground(false);
  area->setWidgetResizable(true);
  area->setWidget(new LogLines);
  area->widget()->setAutoFillBackground(false);
  auto* scrollbar = new FloatingScrollbar(
      area, area->verticalScrollBar(),
      // The time of the line at the top.
      [area](double fraction) -> std::optional<QString> {
        return logTime(int(fraction * area->verticalScrollBar()->maximum() / kLogLineHeight));
      },
      true, parent);
  new HeldThumb(scrollbar);
  return scrollbar;
}

const QString kNames[] = {QStringLiteral("Wi-Fi"), QStringLiteral("Bluetooth"), QStringLiteral("Cellular"),
                          QStringLiteral("Hotspot"), QStringLiteral("VPN")};

}  // namespace

EntriesPage::EntriesPage(QWidget* parent)
    : QWidget(parent), _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        update();
      })) {
  _shown = {kNames[0], kNames[1], kNames[2]};
  _added = 3;
  std::vector<AnimatedEntries::Entry> first;
  for (const QString& name : _shown) first.push_back({name, new GroupRow(name)});
  _entries = new AnimatedEntries(std::move(first), true, this);

  _switcher = new PageTransitionSwitcher(std::chrono::milliseconds(300), paintFadeThrough, new EntryPanel(0), {}, this);
  _sidebar = new AnimatedVisibility(AnimatedVisibility::Motion::sidebar, true, new GroupRow(QStringLiteral("Sidebar")),
                                    this);

  const auto chip = [this](const char* text, std::function<void()> action) {
    auto* c = new Chip(QString::fromLatin1(text), this);
    c->setOnPressed(std::move(action));
    _chips.push_back(c);
  };
  chip("Add", [this] {
    _shown.push_back(kNames[_added++ % 5]);
    setEntries();
  });
  chip("Remove", [this] {
    if (_shown.empty()) return;
    _shown.erase(_shown.begin() + std::ptrdiff_t(_shown.size() / 2));
    setEntries();
  });
  chip("Next", [this] {
    _panel = (_panel + 1) % 3;
    _switcher->setChild(new EntryPanel(_panel), QString::number(_panel));
  });
  chip("Sidebar", [this] {
    _sidebar->setVisibility(!_sidebar->visibility());
    _chips[3]->setSelected(_sidebar->visibility());
  });
  _chips[3]->setSelected(true);

  for (const char* caption :
       {"Animated entries", "Page transition switcher", "Animated visibility", "Scrub hint", "Floating scrollbar"})
    _labels.push_back(new Label(QString::fromLatin1(caption), AppTextStyle::footnote, onSurfaceVariant, this,
                                Qt::AlignLeft | Qt::AlignVCenter));
  _pills = {new ScrollbarHintPill(QStringLiteral("12:04:31"), std::nullopt, this),
            new ScrollbarHintPill(QStringLiteral("12:04:31"), 0.25, this)};
  _log = makeScrubbedLog(this);
  _watcher->refreshNow();
}

void EntriesPage::setEntries() {
  std::vector<AnimatedEntries::Entry> entries;
  for (const QString& name : _shown) {
    QWidget* existing = nullptr;
    if (EntryTransition* transition = _entries->transitionOf(name)) existing = transition->child();
    entries.push_back({name, existing ? existing : new GroupRow(name)});
  }
  _entries->setEntries(std::move(entries));
}

void EntriesPage::resizeEvent(QResizeEvent*) { layoutChildren(); }

void EntriesPage::layoutChildren() {
  const int column = (width() - 2 * kEntriesMargin - 2 * kEntriesGap) / 3;
  const int top = kEntriesMargin + 12;
  for (int i = 0; i < 3; ++i) {
    const int x = kEntriesMargin + i * (column + kEntriesGap) + 16;
    _labels[std::size_t(i)]->setGeometry(x, top, column - 32, kEntriesCaption);
  }
  int x = kEntriesMargin + 16;
  _chips[0]->setGeometry(x, top + kEntriesCaption + 8, 72, 32);
  _chips[1]->setGeometry(x + 80, top + kEntriesCaption + 8, 88, 32);
  _entries->setGeometry(x, top + kEntriesCaption + 56, column - 32, _entries->sizeHint().height());

  x = kEntriesMargin + column + kEntriesGap + 16;
  _chips[2]->setGeometry(x, top + kEntriesCaption + 8, 72, 32);
  _switcher->setGeometry(x, top + kEntriesCaption + 56, column - 32, 180);
  const int logTop = top + kEntriesCaption + 56 + 180 + 24;
  _labels[4]->setGeometry(x, logTop, column - 32, kEntriesCaption);
  // Whole lines in view.
  const int logHeight = std::max(0, height() - kEntriesMargin - 16 - (logTop + kEntriesCaption + 8));
  _log->setGeometry(x, logTop + kEntriesCaption + 8, column - 32, logHeight / kLogLineHeight * kLogLineHeight);

  x = kEntriesMargin + 2 * (column + kEntriesGap) + 16;
  _chips[3]->setGeometry(x, top + kEntriesCaption + 8, 96, 32);
  _sidebar->setGeometry(x, top + kEntriesCaption + 56, column - 32, kEntriesRowHeight + 2);
  const int pillsTop = top + kEntriesCaption + 56 + kEntriesRowHeight + 40;
  _labels[3]->setGeometry(x, pillsTop, column - 32, kEntriesCaption);
  int y = pillsTop + kEntriesCaption + 8;
  for (QWidget* pill : _pills) {
    pill->setGeometry(QRect(QPoint(x, y), pill->sizeHint()));
    y += pill->sizeHint().height() + 12;
  }
}

void EntriesPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int column = (width() - 2 * kEntriesMargin - 2 * kEntriesGap) / 3;
  for (int i = 0; i < 3; ++i)
    fillRounded(
        painter,
        QRectF(kEntriesMargin + i * (column + kEntriesGap), kEntriesMargin, column, height() - 2 * kEntriesMargin),
        kEntriesCardRadius, _theme->colorScheme().surfaceContainerLow);
  fillRounded(painter, QRectF(_log->geometry()), kEntriesRowRadius, _theme->colorScheme().surfaceContainer);
}

}  // namespace brisel::gallery
