#include "brisel_ui/gallery/controls_pages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QPointer>
#include <QTimer>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/lists/collapsible_header.h"
#include "brisel_ui/status/dashboard_stat.h"
#include "brisel_ui/motion/fade_boxes.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/controls/small_controls.h"
#include "brisel_ui/paint/view_clips.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/focus.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/controls/slider.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/theme/theme.h"

namespace brisel::gallery {

namespace {

constexpr int kControlsMargin = 24;
constexpr int kControlsNameWidth = 110;
constexpr int kControlsHeaderHeight = 22;
constexpr int kRowGap = 4;
const char* const kControlsStates[] = {"rest", "hover", "pressed", "focused", "disabled"};
constexpr int kControlsColumns = 5;

// Runs frames under reduced motion until nothing more is asked for.
void settle() {
  FrameClock& clock = FrameClock::instance();
  const bool reduced = clock.reducedMotion();
  clock.setReducedMotion(true);
  settleFrames(1000);
  clock.setReducedMotion(reduced);
}

// The widget that takes the pointer at the centre of `control`.
QWidget* target(QWidget* control) {
  QWidget* hit = control->childAt(control->rect().center());
  while (hit && hit->testAttribute(Qt::WA_TransparentForMouseEvents)) hit = hit->parentWidget();
  // Rows and labels inside a card let the card take the pointer.
  for (QWidget* w = hit; w && w != control; w = w->parentWidget())
    if (w->focusPolicy() != Qt::NoFocus || w->inherits("brisel::PressSurface")) return w;
  return control;
}

// A picture of a control, painted where the control would be.
class Picture final : public QWidget {
 public:
  using QWidget::QWidget;
  QPixmap pixmap;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (pixmap.isNull()) return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap);
  }
};

}  // namespace

struct StateTable::Row {
  QString name;
  Factory factory;
  QSize cell;
  Label* label = nullptr;
  std::vector<QWidget*> cells;  // one per state; the focused one is a picture
};

StateTable::StateTable(QWidget* parent)
    : QWidget(parent), _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        // Pictures follow the theme.
        if (_posed)
          for (Row& row : _rows) picture(row);
        update();
      })) {
  _watcher->refreshNow();
  for (const char* state : kControlsStates)
    _headers.push_back(new Label(QString::fromLatin1(state), AppTextStyle::caption1, &onSurfaceVariant, this));
  // Focus rings show while focus moved by keyboard: the page keeps the tracking on.
  new RemoteFocusAdapter(this);
}

void StateTable::addRow(const QString& name, Factory factory, QSize cell) {
  Row row{name, std::move(factory), cell};
  row.label = new Label(name, AppTextStyle::subheadline, &onSurface, this, Qt::AlignLeft | Qt::AlignVCenter);
  for (int c = 0; c < kControlsColumns; ++c) {
    if (c == 3) {
      row.cells.push_back(new Picture(this));
      continue;
    }
    QWidget* control = row.factory(c != 4);
    control->setParent(this);
    row.cells.push_back(control);
  }
  _rows.push_back(std::move(row));
  relayout();
}

QSize StateTable::sizeHint() const {
  int h = kControlsHeaderHeight;
  int w = 0;
  for (const Row& row : _rows) {
    h += row.cell.height() + kRowGap;
    w = std::max(w, row.cell.width());
  }
  return QSize(kControlsNameWidth + kControlsColumns * w, h);
}

void StateTable::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_posed) return;
  _posed = true;
  QTimer::singleShot(0, this, [self = QPointer<StateTable>(this)] {
    if (self) self->pose();
  });
}

void StateTable::pose() {
  for (Row& row : _rows) picture(row);
  for (Row& row : _rows) {
    QWidget* hover = target(row.cells[1]);
    QEnterEvent enter(QPointF(hover->rect().center()), QPointF(hover->rect().center()),
                      hover->mapToGlobal(QPointF(hover->rect().center())));
    QCoreApplication::sendEvent(hover, &enter);
    QWidget* pressed = target(row.cells[2]);
    const QPointF at = pressed->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, pressed->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(pressed, &press);
  }
  settle();
}

std::unique_ptr<QWidget> StateTable::focusedWindow(int row) const {
  auto host = std::make_unique<QWidget>();
  host->setAttribute(Qt::WA_DontShowOnScreen);
  new Theme(host.get(), _theme);
  QPalette palette = host->palette();
  palette.setColor(QPalette::Window, _theme->colorScheme().surfaceForLevel(SurfaceLevel::page).toQColor());
  host->setPalette(palette);
  host->setAutoFillBackground(true);
  new RemoteFocusAdapter(host.get());
  const Row& r = _rows[std::size_t(row)];
  QWidget* control = r.factory(true);
  control->setParent(host.get());
  control->setGeometry(QRect(QPoint(0, 0), r.cell));
  host->resize(r.cell);
  host->show();
  QApplication::setActiveWindow(host.get());
  settle();
  QWidget* focus = target(control);
  focus->setFocus(Qt::TabFocusReason);
  // A key press tells the kit that focus moves by keyboard.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QCoreApplication::sendEvent(focus, &key);
  focus->setFocus(Qt::TabFocusReason);
  settle();
  return host;
}

int StateTable::rowCount() const { return int(_rows.size()); }

QString StateTable::rowName(int row) const { return _rows[std::size_t(row)].name; }

QString StateTable::stateOf(const QWidget* widget) const {
  for (const Row& row : _rows)
    for (std::size_t c = 0; c < row.cells.size(); ++c)
      for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == row.cells[c]) return QString::fromLatin1(kControlsStates[c]);
  return {};
}

void StateTable::picture(Row& row) {
  QWidget* previous = QApplication::activeWindow();
  const std::unique_ptr<QWidget> host = focusedWindow(int(&row - _rows.data()));
  auto* picture = static_cast<Picture*>(row.cells[3]);
  picture->pixmap = host->grab();
  picture->update();
  host->hide();
  if (previous) QApplication::setActiveWindow(previous);
}

void StateTable::resizeEvent(QResizeEvent*) { relayout(); }

void StateTable::relayout() {
  int cellWidth = 0;
  for (const Row& row : _rows) cellWidth = std::max(cellWidth, row.cell.width());
  const int columnWidth = std::max(cellWidth, (width() - kControlsNameWidth) / kControlsColumns);
  for (int c = 0; c < kControlsColumns; ++c)
    _headers[std::size_t(c)]->setGeometry(kControlsNameWidth + c * columnWidth, 0, columnWidth, kControlsHeaderHeight);
  int y = kControlsHeaderHeight;
  for (Row& row : _rows) {
    row.label->setGeometry(0, y, kControlsNameWidth, row.cell.height());
    for (int c = 0; c < kControlsColumns; ++c) {
      const int x = kControlsNameWidth + c * columnWidth + (columnWidth - row.cell.width()) / 2;
      row.cells[std::size_t(c)]->setGeometry(x, y, row.cell.width(), row.cell.height());
    }
    y += row.cell.height() + kRowGap;
  }
}

void StateTable::paintEvent(QPaintEvent*) {}

// ---- Pages ----

namespace {

Switch* makeSwitch(bool value, bool enabled) {
  auto* s = new Switch;
  s->setValue(value);
  s->setLabel(value ? QStringLiteral("On") : QStringLiteral("Off"));
  if (enabled) {
    QPointer<Switch> self(s);
    s->setOnChanged([self](bool v) {
      if (self) self->setValue(v);
    });
  }
  return s;
}

Slider* makeSlider(std::optional<int> divisions, bool enabled) {
  auto* s = new Slider;
  s->setRange(0, 10);
  s->setDivisions(divisions);
  s->setValue(4);
  s->setLabel(QStringLiteral("4"));
  if (enabled) {
    QPointer<Slider> self(s);
    s->setOnChanged([self](double v) {
      if (!self) return;
      self->setValue(v);
      self->setLabel(QString::number(v));
    });
  }
  return s;
}

// A hue picker: the gradient look over the colour wheel's primaries.
Slider* makeGradientSlider(bool enabled) {
  Slider* s = makeSlider(std::nullopt, enabled);
  s->setShape(makeGradientSliderShape({Color(0xFFFF0000), Color(0xFFFFFF00), Color(0xFF00FF00), Color(0xFF00FFFF),
                                       Color(0xFF0000FF), Color(0xFFFF00FF), Color(0xFFFF0000)},
                                      Color(0xFF79747E), Color(0xFFFFFFFF)));
  return s;
}

// The plus of an add button.
const GlyphPtr& plusGlyph() {
  static const GlyphPtr glyph = makeGlyph({GlyphShape(GlyphRole::line, false, GlyphPolyline{{{12, 5, 0}, {12, 19, 0}}}),
                                          GlyphShape(GlyphRole::line, false, GlyphPolyline{{{5, 12, 0}, {19, 12, 0}}})});
  return glyph;
}

Card* makeCard(const QString& text, bool enabled, std::function<void(Card*)> setUp = {}) {
  auto* card = new Card;
  auto* label = new StyledText(text);
  card->setCardPadding(QMarginsF(16, 0, 16, 0));
  card->setChild(label);
  card->setAccessibleName(text);
  if (enabled) card->setOnTap([] {});
  if (setUp) setUp(card);
  return card;
}

}  // namespace

TogglesPage::TogglesPage(QWidget* parent) : QWidget(parent), _table(new StateTable(this)) {
  _table->addRow(QStringLiteral("Switch off"), [](bool enabled) { return makeSwitch(false, enabled); }, {60, 48});
  _table->addRow(QStringLiteral("Switch on"), [](bool enabled) { return makeSwitch(true, enabled); }, {60, 48});
  // The value bubble rises 42 px above the slider's box, which sits in the middle of its cell:
  // the cell leaves that much room above and below, so the bubble stays within its row.
  _table->addRow(QStringLiteral("Slider"), [](bool enabled) { return makeSlider(5, enabled); }, {120, 128});
  _table->addRow(QStringLiteral("Slider, free"), [](bool enabled) { return makeSlider(std::nullopt, enabled); },
                 {120, 48});
  _table->addRow(QStringLiteral("Slider, gradient"), [](bool enabled) { return makeGradientSlider(enabled); },
                 {120, 48});
  _table->addRow(QStringLiteral("Header"), [](bool enabled) {
    auto* header = new CollapsibleHeader;
    header->setTitle(QStringLiteral("IP"));
    header->setCount(8);
    header->setExpansion(enabled ? 1 : 0);
    if (enabled) header->setOnTap([] {});
    return header;
  }, {132, 52});
  _table->addRow(QStringLiteral("Icon button"), [](bool enabled) {
    auto* button = new DashboardIconButton(plusGlyph());
    button->setTooltip(QStringLiteral("Add"));
    if (enabled) button->setOnPressed([] {});
    return button;
  }, {32, 32});

  auto* filled = new SelectionBadge(24, this);
  filled->setGlyph(glyphs::check());
  auto* subtle = new SelectionBadge(24, this);
  subtle->setGlyph(glyphs::check());
  subtle->setSubtle(true);
  auto* closed = new ExpandIcon(false, this);
  auto* open = new ExpandIcon(true, this);
  _extras = {filled, subtle, closed, open};
  _extrasLabel = new Label(QStringLiteral("Badges"), AppTextStyle::subheadline, &onSurface, this,
                           Qt::AlignLeft | Qt::AlignVCenter);

  // A split preview of two miniature screens, a list fading at its bottom, a divider.
  auto* light = new Label(QStringLiteral(" light"), AppTextStyle::caption1, [](const ColorScheme&) { return Color(0xFF1D1B20); },
                          nullptr, Qt::AlignLeft | Qt::AlignTop);
  auto* dark = new Label(QStringLiteral("dark "), AppTextStyle::caption1, [](const ColorScheme&) { return Color(0xFFF4EFF4); },
                         nullptr, Qt::AlignRight | Qt::AlignBottom);
  light->setAutoFillBackground(true);
  dark->setAutoFillBackground(true);
  QPalette lightPalette = light->palette();
  lightPalette.setColor(QPalette::Window, QColor(0xF4, 0xEF, 0xF4));
  light->setPalette(lightPalette);
  QPalette darkPalette = dark->palette();
  darkPalette.setColor(QPalette::Window, QColor(0x1D, 0x1B, 0x20));
  dark->setPalette(darkPalette);
  _split = new MiniSplitScreen(light, dark, this);
  auto* fade = new DashboardFadeOut(this);
  auto* list = new QWidget;
  for (int i = 0; i < 5; ++i) {
    auto* row = new Label(QStringLiteral("Connection %1").arg(i + 1), AppTextStyle::caption1, &onSurface, list,
                          Qt::AlignLeft | Qt::AlignVCenter);
    row->setGeometry(0, i * 18, 140, 18);
  }
  fade->setChild(list);
  _fade = fade;
  _divider = new Divider(this);
  _viewsLabel =
      new Label(QStringLiteral("Views"), AppTextStyle::subheadline, &onSurface, this, Qt::AlignLeft | Qt::AlignVCenter);
}

void TogglesPage::resizeEvent(QResizeEvent*) {
  const int tableHeight = _table->sizeHint().height();
  _table->setGeometry(kControlsMargin, kControlsMargin / 3, width() - 2 * kControlsMargin, tableHeight);
  const int y = kControlsMargin / 3 + tableHeight;
  _extrasLabel->setGeometry(kControlsMargin, y, kControlsNameWidth, 28);
  int x = kControlsMargin + kControlsNameWidth + 40;
  for (QWidget* extra : _extras) {
    extra->setGeometry(x, y + 2, 24, 24);
    x += 48;
  }
  const int views = y + 40;
  _viewsLabel->setGeometry(kControlsMargin, views, kControlsNameWidth, 28);
  _split->setGeometry(kControlsMargin + kControlsNameWidth + 24, views, 120, 64);
  _fade->setGeometry(kControlsMargin + kControlsNameWidth + 168, views, 140, 64);
  _divider->setGeometry(kControlsMargin + kControlsNameWidth + 332, views + 24, 140, Divider::kHeight);
}

CardsPage::CardsPage(QWidget* parent) : QWidget(parent), _table(new StateTable(this)) {
  new SurfaceScope(this, SurfaceLevel::page);
  const QSize cell(118, 48);
  _table->addRow(QStringLiteral("Card"), [](bool enabled) { return makeCard(QStringLiteral("Profile"), enabled); },
                 cell);
  _table->addRow(QStringLiteral("Selected"), [](bool enabled) {
    return makeCard(QStringLiteral("Selected"), enabled, [](Card* c) {
      c->setSelected(true);
      c->setHighlightSelected(true);
    });
  }, cell);
  _table->addRow(QStringLiteral("Destructive"), [](bool enabled) {
    return makeCard(QStringLiteral("Delete"), enabled, [](Card* c) { c->setDestructive(true); });
  }, cell);
  _table->addRow(QStringLiteral("Chip"), [](bool enabled) {
    auto* chip = new brisel::Chip(QStringLiteral("Tokyo"));
    if (enabled) chip->setOnPressed([] {});
    return chip;
  }, {88, 36});

  auto* selected = new brisel::Chip(QStringLiteral("Selected"), this);
  selected->setOnPressed([] {});
  selected->setChipSelected(true);
  auto* deletable = new brisel::Chip(QStringLiteral("Deletable"), this);
  deletable->setOnDeleted([] {});
  auto* tonal = new TonalChip(QStringLiteral("PREMIUM"), this);
  auto* tonalTap = new TonalChip(QStringLiteral("Renew"), this);
  tonalTap->setOnTap([] {});
  auto* meta = new MetaChip(QStringLiteral("v1.19.2"), this);
  _chips = {selected, deletable, tonal, tonalTap, meta};
  _watcher = new ScopeWatcher(this, [this, tonal, tonalTap] {
    const ColorScheme& s = Theme::colorSchemeOf(*_watcher);
    tonal->setColors(s.tertiaryContainer, s.onTertiaryContainer);
    tonalTap->setColors(s.primaryContainer, s.onPrimaryContainer);
  });
  _watcher->refreshNow();

  auto* rowCard = new Card(this);
  rowCard->setOnTap([] {});
  rowCard->setArrowRightEnters(true);
  auto* row = new ListRow;
  row->setTitleText(QStringLiteral("Allow LAN"));
  auto* subtitle = new StyledText(QStringLiteral("Other devices may use the proxy"));
  row->setSubtitle(subtitle);
  row->setTrailing(makeSwitch(true, true));
  row->setPadding(QMarginsF(16, 0, 8, 0));
  row->setVerticalPadding(8);
  row->setMinHeight(56);
  rowCard->setChild(row);
  rowCard->setAccessibleName(QStringLiteral("Allow LAN"));
  _rowCard = rowCard;
  auto* more = new MoreActionButton(QStringLiteral("All settings"), this);
  more->setOnTap([] {});
  _more = more;

  auto* info = new InfoHeader({QStringLiteral("Connections"), glyphs::search()}, this);
  auto* edit = new IconButton([](QPainter& painter, const QRectF& rect, Color color) {
    paintGlyphAt(painter, *glyphs::edit(), rect.center(), color, std::min(rect.width(), rect.height()), 0);
  });
  edit->setTooltip(QStringLiteral("Edit"));
  edit->setOnPressed([] {});
  info->setActions({edit});
  _info = info;

  auto* statsCard = new Card(this);
  statsCard->setInert(true);
  auto* cells = new QWidget;
  auto* cellRow = new QHBoxLayout(cells);
  cellRow->setContentsMargins(0, 0, 0, 0);
  cellRow->setSpacing(0);
  const std::pair<const char*, std::int64_t> stats[] = {
      {"Live connections", 1'284}, {"Recent requests", 96'512}, {"DNS", 2'350'000}};
  for (const auto& [label, value] : stats) {
    auto* cell = new DashboardStat(QString::fromLatin1(label), new DashboardCount(value), value < 2'000);
    cell->setShape(CornerRadii::circular(12));
    cell->setOnOpenSheet([](double) {});
    cellRow->addWidget(cell, 1);
  }
  statsCard->setChild(cells);
  _stats = statsCard;
  _fadeBox = new FadeBox(new ActivityIndicator({.relay = true}), Qt::AlignCenter, this);
}

void CardsPage::resizeEvent(QResizeEvent*) {
  const int tableHeight = _table->sizeHint().height();
  _table->setGeometry(kControlsMargin, kControlsMargin / 3, width() - 2 * kControlsMargin, tableHeight);
  int x = kControlsMargin + kControlsNameWidth;
  const int y = kControlsMargin / 3 + tableHeight + 4;
  for (QWidget* chip : _chips) {
    const QSize hint = chip->sizeHint();
    chip->setGeometry(x, y + (36 - hint.height()) / 2, hint.width(), hint.height());
    x += hint.width() + 12;
  }
  const int half = (width() - 2 * kControlsMargin - 16) / 2;
  const int rowTop = y + 36 + 12;
  _rowCard->setGeometry(kControlsMargin, rowTop, half, 64);
  _more->setGeometry(kControlsMargin + half + 16 - 16, rowTop - 4, half + 16, 72);
  const QSize info = _info->sizeHint();
  _info->setGeometry(0, rowTop + 72, width(), info.height());
  const int statsTop = rowTop + 72 + info.height() - 8;
  _stats->setGeometry(kControlsMargin, statsTop, half, 64);
  _fadeBox->setGeometry(kControlsMargin + half + 16, statsTop, 96, 64);
}

namespace {

constexpr double kBackdropStrength = 0.4;

// Soft colour fields for glass to bend.
class AlertBackdrop final : public QWidget {
 public:
  AlertBackdrop() : _watcher(new ScopeWatcher(this, [this] { update(); })) { _watcher->refreshNow(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = Theme::colorSchemeOf(*_watcher);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), s.surfaceForLevel(SurfaceLevel::page).toQColor());
    const Color colors[] = {s.primary, s.tertiary, s.secondaryContainer, s.error};
    for (int i = 0; i < 8; ++i) {
      const QPointF c(width() * ((i * 37) % 100) / 100.0, height() * ((i * 61 + 20) % 100) / 100.0);
      QRadialGradient g(c, 90);
      // Soft enough that the alert's labels still read through the glass.
      QColor color = colors[i % 4].toQColor();
      color.setAlphaF(kBackdropStrength);
      g.setColorAt(0, color);
      g.setColorAt(1, QColor(color.red(), color.green(), color.blue(), 0));
      painter.fillRect(rect(), g);
    }
  }

 private:
  ScopeWatcher* _watcher;
};

}  // namespace

AlertsPage::AlertsPage(QWidget* parent) : QWidget(parent) {
  auto* sideBySide = new AlertDialog(this);
  sideBySide->setTitle(QStringLiteral("Delete profile?"));
  sideBySide->setMessage(QStringLiteral("The profile and its overrides are removed from this device."));
  auto* cancel = new TextButton(QStringLiteral("Cancel"));
  cancel->setOnPressed([] {});
  auto* remove = new TextButton(QStringLiteral("Delete"));
  remove->setOnPressed([] {});
  sideBySide->setDestructive(true);
  sideBySide->setActions({cancel, remove});
  _sideBySide = sideBySide;

  // The second alert under glass, over colours the pane bends.
  auto* host = new LiquidGlassHost(this);
  new LiquidGlassScope(host, LiquidGlassSettings{.enabled = true});
  auto* backdrop = new AlertBackdrop;
  host->setChild(backdrop);
  _glassHost = host;
  auto* stacked = new AlertDialog(backdrop);
  stacked->setTitle(QStringLiteral("Update available"));
  stacked->setMessage(QStringLiteral("Version 1.20 is ready to install."));
  auto* later = new TextButton(QStringLiteral("Later"));
  later->setOnPressed([] {});
  auto* notes = new TextButton(QStringLiteral("Release notes"));
  notes->setOnPressed([] {});
  auto* install = new TextButton(QStringLiteral("Install now"));
  install->setOnPressed([] {});
  stacked->setActions({later, notes, install});
  _stacked = stacked;
}

void AlertsPage::resizeEvent(QResizeEvent*) {
  const int half = width() / 2;
  _sideBySide->setGeometry(0, 0, half, height());
  _glassHost->setGeometry(half, 0, width() - half, height());
  _stacked->setGeometry(0, 0, width() - half, height());
}

}  // namespace brisel::gallery
