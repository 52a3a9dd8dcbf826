#include "brisel_ui/gallery/navigator_page.h"

#include <QMouseEvent>
#include <QPainter>
#include <array>
#include <functional>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/open_container.h"

namespace brisel::gallery {

namespace {

constexpr int kNavigatorMargin = 24;
constexpr int kNavigatorGap = 16;
constexpr int kNavigatorCaption = 24;
constexpr double kNavigatorRowRadius = 14;
const std::array<QString, 4> kRows = {QStringLiteral("Profiles"), QStringLiteral("Rules"),
                                      QStringLiteral("Connections"), QStringLiteral("Logs")};


// The page a row opens: a title over a few lines of text.
class DetailPage final : public ThemedCanvas {
 public:
  DetailPage(QString title, QWidget* parent = nullptr) : ThemedCanvas(parent), _title(std::move(title)) {}

 protected:
  void paint(QPainter& p) override {
    const ColorScheme& scheme = theme().colorScheme();
    p.fillRect(rect(), scheme.surfaceForLevel(SurfaceLevel::page).toQColor());
    const double w = width() - 2 * 16.0;
    drawText(p, QRectF(16, 16, w, 32), _title, resolveAppTextStyle(AppTextStyle::title2, theme()), scheme.onSurface,
             Qt::AlignLeft | Qt::AlignVCenter);
    for (int i = 0; i < 5; ++i) {
      QRectF line(16, 64 + i * 22, w * (i % 2 ? 0.7 : 0.95), 10);
      p.setPen(Qt::NoPen);
      p.setBrush(scheme.surfaceContainerHigh.toQColor());
      p.drawRoundedRect(line, 5, 5);
    }
  }

 private:
  QString _title;
};

// The closed card of a row: pressing it opens the row's page out of it.
class Row final : public ThemedCanvas {
 public:
  Row(QString text, std::function<void()> open) : ThemedCanvas(nullptr), _text(std::move(text)), _open(std::move(open)) {}

 protected:
  void paint(QPainter& p) override {
    const ColorScheme& scheme = theme().colorScheme();
    p.setPen(Qt::NoPen);
    p.fillPath(roundedSuperellipsePath(QRectF(rect()), kNavigatorRowRadius),
               scheme.surfaceForLevel(SurfaceLevel::card).toQColor());
    drawText(p, QRectF(rect()).adjusted(14, 0, -14, 0), _text, resolveAppTextStyle(AppTextStyle::body, theme()),
             scheme.onSurface, Qt::AlignLeft | Qt::AlignVCenter);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (rect().contains(event->position().toPoint()) && _open) _open();
  }

 private:
  QString _text;
  std::function<void()> _open;
};

OpenContainer* makeRow(const QString& text, QWidget* parent) {
  auto* row = new OpenContainer([text](std::function<void()> open) { return new Row(text, std::move(open)); },
                                [text](OpenContainer::Close) { return new DetailPage(text); }, parent);
  row->setClosedRadius(kNavigatorRowRadius);
  return row;
}

// The home page: a title, rows, and a button that pushes a card page.
class ListPage final : public ThemedCanvas {
 public:
  explicit ListPage(QWidget* parent = nullptr) : ThemedCanvas(parent) {
    for (const QString& text : kRows) _rows.push_back(makeRow(text, this));
  }
  OpenContainer* row(std::size_t i) const { return _rows[i]; }

 protected:
  void paint(QPainter& p) override {
    const ColorScheme& scheme = theme().colorScheme();
    p.fillRect(rect(), scheme.surfaceForLevel(SurfaceLevel::page).toQColor());
    drawText(p, QRectF(12, 8, width() - 24, 28), QStringLiteral("Overview"),
             resolveAppTextStyle(AppTextStyle::headline, theme()), scheme.onSurface, Qt::AlignLeft | Qt::AlignVCenter);
    p.setPen(Qt::NoPen);
    p.setBrush(scheme.primary.toQColor());
    p.drawEllipse(pushButton());
  }
  void resizeEvent(QResizeEvent*) override {
    const int rowHeight = 32;
    for (std::size_t i = 0; i < _rows.size(); ++i)
      _rows[i]->setGeometry(12, 42 + int(i) * (rowHeight + 6), width() - 24, rowHeight);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!pushButton().contains(event->position())) return;
    if (Navigator* navigator = Navigator::of(this)) navigator->push(new DetailPage(QStringLiteral("Pushed")));
  }

 private:
  QRectF pushButton() const { return QRectF(width() - 40, 10, 24, 24); }
  std::vector<OpenContainer*> _rows;
};

}  // namespace

NavigatorPage::NavigatorPage(QWidget* parent) : QWidget(parent) {
  const QString captions[] = {
      QStringLiteral("Push, t = 0"),      QStringLiteral("Push, t = 0.5"),       QStringLiteral("Push, t = 1"),
      QStringLiteral("Pop, t = 0.5"),     QStringLiteral("Drag back, t = 0.6"),  QStringLiteral("Fade, t = 0.5"),
      QStringLiteral("Open row, t = 0"),  QStringLiteral("Open row, t = 0.5"),  QStringLiteral("Open row, t = 1")};
  for (const QString& caption : captions) {
    _navigators.push_back(new Navigator(new ListPage, this));
    _captions.push_back(
        new Label(caption, AppTextStyle::footnote, &onSurfaceVariant, this, Qt::AlignLeft | Qt::AlignVCenter));
  }
}

void NavigatorPage::resizeEvent(QResizeEvent*) {
  const int w = (width() - 2 * kNavigatorMargin - 2 * kNavigatorGap) / 3;
  const int h = (height() - 2 * kNavigatorMargin - 2 * kNavigatorGap) / 3 - kNavigatorCaption;
  for (std::size_t i = 0; i < _navigators.size(); ++i) {
    const int x = kNavigatorMargin + int(i % 3) * (w + kNavigatorGap);
    const int y = kNavigatorMargin + int(i / 3) * (h + kNavigatorCaption + kNavigatorGap);
    _captions[i]->setGeometry(x, y, w, kNavigatorCaption);
    _navigators[i]->setGeometry(x, y + kNavigatorCaption, w, h);
  }
}

// After the pages have taken the theme of the application they were moved into.
void NavigatorPage::showEvent(QShowEvent*) {
  QMetaObject::invokeMethod(this, [this] { holdFrames(); }, Qt::QueuedConnection);
}

// Each navigator starts its motion and holds it at its t, so the frames are drawn from the
// same pictures a running transition uses.
void NavigatorPage::holdFrames() {
  if (_held) return;
  _held = true;
  resizeEvent(nullptr);
  const double ts[] = {0, 0.5, 1};
  for (std::size_t i = 0; i < _navigators.size(); ++i) {
    Navigator* navigator = _navigators[i];
    auto* list = static_cast<ListPage*>(navigator->currentPage());
    list->setGeometry(navigator->rect());
    QCoreApplication::sendPostedEvents(list, QEvent::LayoutRequest);
    list->resize(navigator->size());
    const auto pushed = [] { return new DetailPage(QStringLiteral("Pushed")); };
    double t = ts[i % 3];
    if (i < 3) {
      navigator->push(CardPageRoute(pushed));
    } else if (i == 3) {
      navigator->push(CardPageRoute(pushed));
      navigator->finishTransition();
      navigator->pop();
      t = 0.5;
    } else if (i == 4) {
      navigator->push(CardPageRoute(pushed));
      navigator->finishTransition();
      navigator->startDrag(QPointF(navigator->width() / 2.0, navigator->height() / 2.0));
      t = 0.6;
    } else if (i == 5) {
      navigator->push(pushed(), RouteKind::fade);
      t = 0.5;
    } else {
      list->row(1)->open();
    }
    navigator->holdTransitionAt(t);
  }
}

}  // namespace brisel::gallery
