#include "brisel_ui/gallery/loading_page.h"

#include <QPainter>
#include <QPainterPath>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel::gallery {

namespace {

constexpr int kLoadingMargin = 24;
constexpr int kLoadingGap = 16;
constexpr int kLoadingCaption = 24;
constexpr double kLoadingCardRadius = 22;

void fillCard(QPainter& painter, const QRectF& rect, Color color) {
  QPainterPath path;
  path.addRoundedRect(rect, kLoadingCardRadius, kLoadingCardRadius);
  painter.fillPath(path, color.toQColor());
}

// A list row waiting for its data: a round avatar and two lines of text.
class SkeletonRow final : public QWidget {
 public:
  SkeletonRow(double firstLine, double secondLine, QWidget* parent) : QWidget(parent) {
    _avatar = new SkeletonPill(40, 40, this);
    _title = new SkeletonText(firstLine, AppTextStyle::headline, this);
    _subtitle = new SkeletonText(secondLine, AppTextStyle::footnote, this);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _avatar->setGeometry(0, (height() - 40) / 2, 40, 40);
    const int x = 40 + 14;
    const int titleHeight = _title->sizeHint().height();
    const int subtitleHeight = _subtitle->sizeHint().height();
    const int top = (height() - titleHeight - subtitleHeight - 2) / 2;
    _title->setGeometry(x, top, _title->sizeHint().width(), titleHeight);
    _subtitle->setGeometry(x, top + titleHeight + 2, _subtitle->sizeHint().width(), subtitleHeight);
  }

 private:
  SkeletonPill* _avatar;
  SkeletonText* _title;
  SkeletonText* _subtitle;
};

// A loading view for the switcher: the relay and a caption.
class LoadingView final : public QWidget {
 public:
  explicit LoadingView(QWidget* parent = nullptr) : QWidget(parent) {
    _relay = new ActivityIndicator({.relay = true}, this);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize hint = _relay->sizeHint();
    _relay->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
  }

 private:
  ActivityIndicator* _relay;
};

// The switcher's content: a few rows standing for loaded data.
class ContentView final : public ThemedCanvas {
 public:
  using ThemedCanvas::ThemedCanvas;

 protected:
  void paint(QPainter& painter) override {
    const ColorScheme& scheme = theme().colorScheme();
    const TextStyle style = resolveAppTextStyle(AppTextStyle::body, theme());
    for (int i = 0; i < 4; ++i) {
      const QRectF row(16, 24 + i * 56, width() - 32, 48);
      QPainterPath path;
      path.addRoundedRect(row, 14, 14);
      painter.fillPath(path, scheme.surfaceContainerHigh.toQColor());
      drawText(painter, row.adjusted(16, 0, -16, 0), QStringLiteral("Profile %1").arg(i + 1), style, scheme.onSurface,
               Qt::AlignLeft | Qt::AlignVCenter);
    }
  }
};

}  // namespace

// ---- loading page ----

LoadingPage::LoadingPage(QWidget* parent)
    : QWidget(parent), _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        update();
      })) {
  for (const double size : {16.0, 24.0, 40.0}) _arcs.push_back(new ActivityIndicator({.size = size}, this));
  _relay = new ActivityIndicator({.relay = true}, this);
  _bar = new LoadingBar(true, this);
  _barSwitch = new Chip(QStringLiteral("Loading"), this);
  _barSwitch->setSelected(true);
  _barSwitch->setOnPressed([this] {
    _bar->setActive(!_bar->isActive());
    _barSwitch->setSelected(_bar->isActive());
  });
  _determinate = new LinearProgressIndicator(0.62, std::nullopt, this);
  _sweeping = new LinearProgressIndicator(std::nullopt, std::nullopt, this);
  _skeletons = {new SkeletonRow(180, 120, this), new SkeletonRow(150, 200, this), new SkeletonRow(210, 90, this)};
  for (const char* caption : {"Activity indicators", "Relay", "Loading bar", "Linear progress", "Skeletons"})
    _labels.push_back(new Label(QString::fromLatin1(caption), AppTextStyle::footnote, onSurfaceVariant, this,
                                Qt::AlignLeft | Qt::AlignVCenter));
  _watcher->refreshNow();
}

void LoadingPage::resizeEvent(QResizeEvent*) { layoutChildren(); }

namespace {

QRectF leftCard(const QWidget& page) {
  return QRectF(kLoadingMargin, kLoadingMargin, (page.width() - 2 * kLoadingMargin - kLoadingGap) / 2.0,
                page.height() - 2 * kLoadingMargin);
}

}  // namespace

void LoadingPage::layoutChildren() {
  const QRectF left = leftCard(*this);
  const QRectF right(left.right() + kLoadingGap, left.top(), left.width(), left.height());
  int y = int(left.top()) + 12;
  const int x = int(left.left()) + 20;
  const int inner = int(left.width()) - 40;
  _labels[0]->setGeometry(x, y, inner, kLoadingCaption);
  y += kLoadingCaption + 8;
  int ax = x;
  for (ActivityIndicator* arc : _arcs) {
    const QSize hint = arc->sizeHint();
    arc->setGeometry(ax, y + (40 - hint.height()) / 2, hint.width(), hint.height());
    ax += hint.width() + 24;
  }
  y += 40 + 12;
  _labels[1]->setGeometry(x, y, inner, kLoadingCaption);
  y += kLoadingCaption;
  const QSize relay = _relay->sizeHint();
  _relay->setGeometry(x + (inner - relay.width()) / 2, y - 16, relay.width(), relay.height());
  y += relay.height() - 24;
  _labels[2]->setGeometry(x, y, inner - 110, kLoadingCaption);
  _barSwitch->setGeometry(x + inner - 100, y - 2, 100, 28);
  y += kLoadingCaption + 10;
  _bar->setGeometry(x, y, inner, 3);
  y += 3 + 16;
  _labels[3]->setGeometry(x, y, inner, kLoadingCaption);
  y += kLoadingCaption + 6;
  _determinate->setGeometry(x, y, inner, 4);
  y += 4 + 14;
  _sweeping->setGeometry(x, y, inner, 4);

  int ry = int(right.top()) + 12;
  const int rx = int(right.left()) + 20;
  _labels[4]->setGeometry(rx, ry, int(right.width()) - 40, kLoadingCaption);
  ry += kLoadingCaption + 12;
  for (QWidget* row : _skeletons) {
    row->setGeometry(rx, ry, int(right.width()) - 40, 56);
    ry += 56 + 12;
  }
}

void LoadingPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& scheme = _theme->colorScheme();
  const QRectF left = leftCard(*this);
  fillCard(painter, left, scheme.surfaceContainerLow);
  fillCard(painter, QRectF(left.right() + kLoadingGap, left.top(), left.width(), left.height()),
           scheme.surfaceContainerLow);
}

// ---- empty page ----

EmptyPage::EmptyPage(QWidget* parent)
    : QWidget(parent), _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        update();
      })) {
  struct Shown {
    Illustration illustration;
    EmptyIllustration::Look look;
    const char* name;
  };
  const Shown shown[] = {
      {NullStatusIllustration::profile, {0, 1, 0}, "profile"}, {NullStatusIllustration::logs, {1, 3, 2}, "logs"},
      {NullStatusIllustration::proxies, {2, 2, 4}, "proxies"}, {NullStatusIllustration::wifi, {0, 0, 6}, "wifi"},
      {NullStatusIllustration::error, {1, 1, 7}, "error"},     {SearchIllustration{}, {2, 3, 1}, "search"},
  };
  for (const Shown& s : shown) {
    _illustrations.push_back(new EmptyIllustration(s.illustration, 96, s.look, this));
    _labels.push_back(new Label(QString::fromLatin1(s.name), AppTextStyle::footnote, onSurfaceVariant, this));
  }
  _labels.push_back(new Label(QStringLiteral("Null status switcher"), AppTextStyle::footnote, onSurfaceVariant, this,
                              Qt::AlignLeft | Qt::AlignVCenter));
  _switcher = new NullStatusSwitcher(
      {.loading = true,
       .empty = true,
       .loadingView = new LoadingView,
       .emptyView = new NullStatus({.title = QStringLiteral("No profiles"),
                                    .message = QStringLiteral("Import a subscription to begin."),
                                    .illustration = NullStatusIllustration::profile}),
       .content = new ContentView},
      this);
  _timer = FrameClock::instance().clock().startTimer(std::chrono::milliseconds(kSwitchEveryMs), [this] { step(); });
  _watcher->refreshNow();
}

EmptyPage::~EmptyPage() { _timer = {}; }

// loading → empty → no results → content → empty …
void EmptyPage::step() {
  switch (_step++ % 4) {
    case 0:
      _switcher->setLoading(false);
      break;
    case 1:
      _switcher->setFiltered(true);
      break;
    case 2:
      _switcher->setFiltered(false);
      _switcher->setEmpty(false);
      break;
    case 3:
      _switcher->setEmpty(true);
      break;
  }
  _timer = FrameClock::instance().clock().startTimer(std::chrono::milliseconds(kSwitchEveryMs), [this] { step(); });
}

void EmptyPage::resizeEvent(QResizeEvent*) { layoutChildren(); }

void EmptyPage::layoutChildren() {
  const int illustrationsWidth = 3 * 112;
  for (std::size_t i = 0; i < _illustrations.size(); ++i) {
    const int col = int(i % 3);
    const int row = int(i / 3);
    const int x = kLoadingMargin + 8 + col * 112;
    const int y = kLoadingMargin + 12 + row * 150;
    _illustrations[i]->setGeometry(x + 8, y, 96, 96);
    _labels[i]->setGeometry(x, y + 100, 112, kLoadingCaption);
  }
  const int sx = kLoadingMargin + illustrationsWidth + 2 * kLoadingGap + 8;
  _labels.back()->setGeometry(sx + 20, kLoadingMargin + 12, width() - sx - kLoadingMargin - 40, kLoadingCaption);
  _switcher->setGeometry(sx + 8, kLoadingMargin + 12 + kLoadingCaption, width() - sx - kLoadingMargin - 16,
                         height() - 2 * kLoadingMargin - kLoadingCaption - 24);
}

void EmptyPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& scheme = _theme->colorScheme();
  const int illustrationsWidth = 3 * 112 + 16;
  fillCard(painter, QRectF(kLoadingMargin, kLoadingMargin, illustrationsWidth + 16, height() - 2 * kLoadingMargin),
           scheme.surfaceContainerLow);
  const double sx = kLoadingMargin + illustrationsWidth + 16 + kLoadingGap;
  fillCard(painter, QRectF(sx, kLoadingMargin, width() - sx - kLoadingMargin, height() - 2 * kLoadingMargin),
           scheme.surfaceContainerLow);
}

}  // namespace brisel::gallery
