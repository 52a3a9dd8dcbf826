#include "brisel_ui/gallery/navigation_page.h"

#include <QEvent>
#include <QPainter>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/navigation/navigation_bar.h"
#include "brisel_ui/navigation/navigation_dock.h"
#include "brisel_ui/navigation/navigation_sidebar.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/controls/segmented_control.h"
#include "brisel_ui/navigation/tab_bar_view.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel::gallery {

namespace {

constexpr int kWideWindow = 1000;
constexpr int kNavigationMargin = 24;

const QString kTabs[] = {QStringLiteral("Home"), QStringLiteral("Proxies"), QStringLiteral("Profiles"),
                         QStringLiteral("Requests"), QStringLiteral("Settings")};

std::vector<NavigationDockDestination> dockDestinations() {
  std::vector<NavigationDockDestination> out;
  for (int i = 0; i < 5; ++i) out.push_back({glyphs::kindGlyph(std::size_t(i) * 3), kTabs[i]});
  return out;
}

// Rows of the page body, starting under the bar and the tab strip.
class Rows final : public ThemedCanvas {
 public:
  using ThemedCanvas::ThemedCanvas;
  void setTop(double top) {
    _top = top;
    update();
  }

 protected:
  void paint(QPainter& p) override {
    const ColorScheme& scheme = theme().colorScheme();
    const TextStyle title = resolveAppTextStyle(AppTextStyle::body, theme());
    const TextStyle note = resolveAppTextStyle(AppTextStyle::footnote, theme());
    double y = _top;
    for (int i = 0; y < height(); ++i, y += 72) {
      const QRectF card(16, y, width() - 32, 64);
      p.setPen(Qt::NoPen);
      p.setBrush(scheme.surfaceForLevel(SurfaceLevel::card).toQColor());
      p.drawRoundedRect(card, 16, 16);
      p.setBrush(scheme.primaryContainer.toQColor());
      p.drawEllipse(QRectF(card.left() + 14, card.top() + 14, 36, 36));
      drawText(p, QRectF(card.left() + 64, card.top() + 10, card.width() - 80, 24),
               QStringLiteral("Relay %1").arg(i + 1), title, scheme.onSurface, Qt::AlignLeft | Qt::AlignVCenter);
      drawText(p, QRectF(card.left() + 64, card.top() + 34, card.width() - 80, 20),
               QStringLiteral("%1 ms · rule mode").arg(40 + i * 13), note, scheme.onSurfaceVariant,
               Qt::AlignLeft | Qt::AlignVCenter);
    }
  }

 private:
  double _top = 0;
};

// The tab strip under the bar: a segmented control with margins, driving the tabs.
class TabStrip final : public QWidget {
 public:
  TabStrip(TabController* tabs, QWidget* parent = nullptr) : QWidget(parent), _control(new SegmentedControl(this)) {
    _control->setSegments({{QStringLiteral("0"), QStringLiteral("All")},
                           {QStringLiteral("1"), QStringLiteral("Auto")},
                           {QStringLiteral("2"), QStringLiteral("Manual")}});
    _control->setValue(QString::number(tabs->index()));
    _control->setOnChanged([this, tabs](const QString& v) {
      _control->setValue(v);
      tabs->animateTo(v.toInt());
    });
  }
  QSize sizeHint() const override { return {400, 44 + 16}; }

 protected:
  void resizeEvent(QResizeEvent*) override { _control->setGeometry(16, 8, std::min(width() - 32, 420), 44); }

 private:
  SegmentedControl* _control;
};

}  // namespace

NavigationPage::~NavigationPage() {
  // The pages go before the controller they follow.
  delete _scaffold;
}

NavigationPage::NavigationPage(QWidget* parent)
    : QWidget(parent),
      _tickers(new WidgetTickerProvider(this)),
      _sidebar(new NavigationSidebar(this)),
      _scaffold(new BriselScaffold(this)) {
  std::vector<SidebarDestination> destinations;
  for (int i = 0; i < 5; ++i) destinations.push_back({glyphs::kindGlyph(std::size_t(i) * 3), kTabs[i]});
  _sidebar->setDestinations(std::move(destinations));
  _sidebar->setSelectedIndex(1);
  _sidebar->setOnToggle([this] { _sidebar->setExtended(_sidebar->progress() < 0.5); });
  _sidebar->setOnDestinationSelected([this](int i) {
    _sidebar->setSelectedIndex(i);
    _dock->bar()->setSelectedIndex(i);
  });

  auto* bar = new ScaffoldBar(false);
  auto* appBar = new AppBar;
  appBar->setTitle(QStringLiteral("Proxies"));
  appBar->setActions({new GlyphIcon(GlyphIconSpec{.glyph = glyphs::search()}), new ActionEdgeGap});
  bar->setContent(appBar);
  _scaffold->setBar(bar);
  _tabs = std::make_unique<TabController>(*_tickers, 3, 1);
  _scaffold->setHeader(new TabStrip(_tabs.get()));
  auto* pages = new TabBarView(_tabs.get());
  pages->setChildren({new Rows, new Rows, new Rows});
  _scaffold->setBody(pages);
  _dock = new NavigationDock;
  _dock->bar()->setDestinations(dockDestinations());
  _dock->bar()->setSelectedIndex(1);
  _dock->bar()->setOnSelected([this](int i) {
    _dock->bar()->setSelectedIndex(i);
    _sidebar->setSelectedIndex(i);
  });
  _scaffold->setFloatingBar(_dock);
  _sidebar->installEventFilter(this);
}

FloatingNavigationBar* NavigationPage::dock() const { return _dock->bar(); }

void NavigationPage::resizeEvent(QResizeEvent*) {
  _sidebar->setExtended(width() >= kWideWindow);
  _sidebar->setGeometry(0, 0, _sidebar->sizeHint().width(), height());
  placeScaffold();
}

bool NavigationPage::eventFilter(QObject* watched, QEvent* event) {
  // The sidebar sizes itself while it extends or collapses: the scaffold keeps beside it.
  if (watched == _sidebar && event->type() == QEvent::Resize) placeScaffold();
  return false;
}

void NavigationPage::placeScaffold() {
  const int side = _sidebar->width();
  _scaffold->setGeometry(side, 0, width() - side, height());
}

DockPage::DockPage(QWidget* parent)
    : QWidget(parent),
      _resting(new FloatingNavigationBar(this)),
      _raised(new FloatingNavigationBar(this)),
      _glassHost(new LiquidGlassHost(this)),
      _glassRows(new Rows),
      _glassResting(new FloatingNavigationBar(_glassRows)),
      _glassRaised(new FloatingNavigationBar(_glassRows)),
      _bar(new NavigationBar(this)),
      _segments(new SegmentedControl(this)),
      _noSegment(new SegmentedControl(this)) {
  // The glass docks float over rows inside a glass host of their own.
  new LiquidGlassScope(_glassHost, {.enabled = true, .quality = LiquidGlassQuality::ultra});
  _glassHost->setChild(_glassRows);
  static_cast<Rows*>(_glassRows)->setTop(8);
  for (FloatingNavigationBar* dock : {_resting, _raised, _glassResting, _glassRaised}) {
    dock->setDestinations(dockDestinations());
    dock->setSelectedIndex(1);
    dock->setOnSelected([dock](int i) { dock->setSelectedIndex(i); });
  }
  _resting->showLensAt(1, 0);
  _raised->showLensAt(2.3, 1);
  _glassResting->showLensAt(1, 0);
  _glassRaised->showLensAt(2.3, 1);
  auto* bar = static_cast<NavigationBar*>(_bar);
  std::vector<NavigationDestination> plain;
  for (int i = 0; i < 4; ++i) plain.push_back({glyphs::kindGlyph(std::size_t(i) * 3), kTabs[i]});
  bar->setDestinations(std::move(plain));
  bar->setSelectedIndex(0);
  bar->setOnSelected([bar](int i) { bar->setSelectedIndex(i); });
  for (auto* control : {static_cast<SegmentedControl*>(_segments), static_cast<SegmentedControl*>(_noSegment)}) {
    control->setSegments({{QStringLiteral("day"), QStringLiteral("Day")},
                          {QStringLiteral("week"), QStringLiteral("Week")},
                          {QStringLiteral("month"), QStringLiteral("Month")}});
    control->setOnChanged([control](const QString& v) { control->setValue(v); });
  }
  static_cast<SegmentedControl*>(_segments)->setValue(QStringLiteral("month"));
  for (const char* text : {"Dock lens at rest", "Dock lens raised between two slots", "Plain navigation bar",
                           "Segmented control", "No segment selected", "On glass: the lens at rest, and raised"}) {
    _captions.push_back(new Label(QString::fromUtf8(text), AppTextStyle::footnote, onSurfaceVariant, this,
                                  Qt::AlignLeft | Qt::AlignVCenter));
  }
}

void DockPage::resizeEvent(QResizeEvent*) {
  const int w = std::min(width() - 2 * kNavigationMargin, 430);
  int y = 12;
  const auto place = [&](int caption, QWidget* widget, int height, int gapAbove) {
    _captions[std::size_t(caption)]->setGeometry(kNavigationMargin, y, w, 24);
    y += 24 + gapAbove;
    if (auto* dock = dynamic_cast<FloatingNavigationBar*>(widget))
      dock->setPillGeometry({kNavigationMargin, y, w, height});
    else
      widget->setGeometry(kNavigationMargin, y, w, height);
    y += height + 12;
  };
  place(0, _resting, 62, 4);
  place(1, _raised, 62, 12);
  place(2, _bar, 80, 4);
  place(3, _segments, 44, 4);
  place(4, _noSegment, 44, 4);
  // The glass docks beside the others where there is room, else below them.
  const int right = kNavigationMargin + w + kNavigationMargin;
  const bool beside = width() - right - kNavigationMargin >= 300;
  const int x = beside ? right : kNavigationMargin;
  const int glassWidth = beside ? width() - right - kNavigationMargin : w;
  int top = beside ? 12 : y;
  _captions[5]->setGeometry(x, top, glassWidth, 24);
  top += 28;
  _glassHost->setGeometry(x, top, glassWidth, 212);
  _glassResting->setPillGeometry({12, 24, glassWidth - 24, 62});
  _glassRaised->setPillGeometry({12, 124, glassWidth - 24, 62});
}

}  // namespace brisel::gallery
