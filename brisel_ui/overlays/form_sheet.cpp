#include "brisel_ui/overlays/sheets.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <chrono>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/overlays/sheet_geometry.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/overlays/sheet_support.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

using std::chrono::milliseconds;
using detail::barrierAt;
using detail::labelSheet;

// The form sheet moves as an alert does: the alert curve in, the same curve flipped out.
const Curve& flippedAlertCurve() {
  static const FlippedCurve curve(alertCurve());
  return curve;
}

// The form card's picture while it moves: scaled about its centre and faded, above the veil.
class CardPicture final : public QWidget {
 public:
  explicit CardPicture(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }
  void show(QPixmap picture, QRectF at) {
    _picture = std::move(picture);
    _at = at;
    setGeometry(parentWidget()->rect());
    QWidget::show();
    raise();
  }
  void drop() {
    _picture = QPixmap();
    hide();
  }
  bool showing() const { return !_picture.isNull(); }
  void frame(double scale, double opacity) {
    _scale = scale;
    _opacity = opacity;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (_picture.isNull() || _opacity <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(std::clamp(_opacity, 0.0, 1.0));
    const QPointF centre = _at.center();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(centre);
    p.scale(_scale, _scale);
    p.translate(-centre);
    // The picture of the card is a rectangle: only its rounded card shows, from the first frame.
    p.setClipPath(roundedSuperellipsePath(_at, CornerRadii::circular(sheet::kFormSheetRadius)));
    p.drawPixmap(_at.topLeft(), _picture);
  }

 private:
  QPixmap _picture;
  QRectF _at;
  double _scale = 1;
  double _opacity = 1;
};

}  // namespace

struct FormSheetRoute::Private {
  Private(FormSheetRoute* q, const std::shared_ptr<SheetDismissNotifier>& dismissSlot)
      : q_(q),
        watcher(new ScopeWatcher(q, [q] { q->d->refresh(); })),
        veil(new LiquidGlassVeil(q)),
        card(new Surface(q)),
        cardWatcher(new ScopeWatcher(card, [q] { q->d->refresh(); })),
        curved(q->controller(), alertCurve(), &flippedAlertCurve()),
        picture(new CardPicture(q)) {
    new ElevatedSurfaceTheme(q);
    // The card scales in from 1.2 times its size as an alert does; closing keeps its scale
    // and only fades it out.
    motion = q->controller().addStatusListener([this](AnimationStatus status) {
      if (status == AnimationStatus::forward || status == AnimationStatus::reverse) {
        frozen = status == AnimationStatus::reverse ? std::optional<double>(scale) : std::nullopt;
        if (!picture->showing() && !card->size().isEmpty())
          picture->show(card->grab(), QRectF(card->geometry()));
      } else {
        picture->drop();
        frozen.reset();
      }
      q_->place();
    });
    veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->setClipsContent(true);
    card->setAbsorbsHits(true);
    new SheetProvider(card, SheetFacts{SheetType::formSheet, {}, {}});
    new SheetDismissScope(card, dismissSlot);
  }

  void refresh() {
    const ColorScheme& elevated = Theme::colorSchemeOf(*cardWatcher);
    card->setColor(backgroundColor.value_or(elevated.surfaceForLevel(level.value_or(SurfaceLevel::page))));
    // A dark card at the page level is as dark as the dimmed page around it: a hairline edge
    // sets it apart.
    std::optional<BorderSide> edge;
    if (elevated.isDark()) edge = BorderSide{elevated.outlineVariant, 1};
    card->setShape(CornerRadii::circular(sheet::kFormSheetRadius), edge);
    barrier = Theme::colorSchemeOf(*watcher).barrierColor();
    labelSheet(q_, card, detail::sheetTextsOf(*watcher));
    q_->place();
  }

  std::optional<double> contentHeight() const {
    if (!content) return std::nullopt;
    const QRectF widest = sheet::formSheetRect(QRectF(q_->rect()), bottomInset);
    if (content->hasHeightForWidth()) return content->heightForWidth(int(widest.width()));
    const QSize hint = content->sizeHint();
    return hint.isValid() ? std::optional<double>(hint.height()) : std::nullopt;
  }

  FormSheetRoute* q_;
  ScopeWatcher* watcher;
  LiquidGlassVeil* veil;
  Surface* card;
  ScopeWatcher* cardWatcher;
  QPointer<QWidget> content;
  CurvedAnimation curved;
  std::optional<SurfaceLevel> level;
  std::optional<Color> backgroundColor;
  Color barrier;
  double bottomInset = 0;
  CardPicture* picture;
  std::optional<double> frozen;
  double scale = alertScale(0, std::nullopt);
  korvel::Subscription motion;
};

FormSheetRoute::FormSheetRoute(QWidget* parent)
    : ModalSheet(parent, milliseconds(404), milliseconds(404)), d(std::make_unique<Private>(this, dismissSlot())) {
  d->watcher->refreshNow();
  d->cardWatcher->refreshNow();
  d->card->installEventFilter(this);
}

bool FormSheetRoute::eventFilter(QObject* watched, QEvent* event) {
  // The content's preferred height changed: the card follows.
  if (d && watched == d->card && event->type() == QEvent::LayoutRequest) place();
  return ModalSheet::eventFilter(watched, event);
}

FormSheetRoute::~FormSheetRoute() { d->motion = {}; }

double FormSheetRoute::cardScale() const { return d->scale; }

void FormSheetRoute::setContent(QWidget* content) {
  d->content = content;
  d->card->setChild(content);
  place();
}
void FormSheetRoute::setSurfaceLevel(std::optional<SurfaceLevel> level) {
  d->level = level;
  d->refresh();
}
void FormSheetRoute::setBackgroundColor(std::optional<Color> color) {
  d->backgroundColor = color;
  d->refresh();
}
std::optional<Color> FormSheetRoute::backgroundColor() const { return d->backgroundColor; }
void FormSheetRoute::setBottomInset(double inset) {
  d->bottomInset = inset;
  place();
}

void FormSheetRoute::place() {
  if (!d) return;
  d->card->setGeometry(sheet::formSheetRect(QRectF(rect()), d->bottomInset, d->contentHeight()).toAlignedRect());
  d->veil->setGeometry(rect());
  d->veil->setColor(barrierAt(d->barrier, d->curved.value()));
  d->scale = alertScale(d->curved.value(), d->frozen);
  d->card->setVisible(value() > 0 && !d->picture->showing());
  d->picture->frame(d->scale, d->curved.value());
  update();
}

QRectF FormSheetRoute::sheetRect() const { return cardRect(); }
QRectF FormSheetRoute::cardRect() const { return QRectF(d->card->geometry()); }
Surface* FormSheetRoute::card() const { return d->card; }

}  // namespace brisel
