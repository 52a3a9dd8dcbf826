#include "brisel_ui/gallery/controls_page.h"

#include <QPainter>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/gallery/glass_page.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/checkbox.h"
#include "brisel_ui/glass/goo_surface.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/theme/theme.h"

namespace brisel::gallery {

namespace {

constexpr int kButtonsMargin = 16;
constexpr int kButtonsNameWidth = 110;
constexpr int kColumnWidth = 124;
constexpr int kButtonsRowHeight = 48;
constexpr int kButtonsHeader = 24;

const char* const kButtonsStates[] = {"Rest", "Hover", "Pressed", "Focused", "Disabled"};

// A plus sign on the 24 grid.
void plusIcon(QPainter& painter, const QRectF& rect, Color color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(color.toQColor(), rect.width() / 12);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  const QPointF c = rect.center();
  const double arm = rect.width() * 7 / 24;
  painter.drawLine(c - QPointF(arm, 0), c + QPointF(arm, 0));
  painter.drawLine(c - QPointF(0, arm), c + QPointF(0, arm));
  painter.restore();
}

// A five-pointed star on the 24 grid.
void starIcon(QPainter& painter, const QRectF& rect, Color color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPolygonF star;
  for (int i = 0; i < 10; ++i) {
    const double r = (i % 2 ? 0.2 : 0.42) * rect.width();
    const double a = -M_PI / 2 + i * M_PI / 5;
    star << rect.center() + QPointF(std::cos(a) * r, std::sin(a) * r);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(color.toQColor());
  painter.drawPolygon(star);
  painter.restore();
}

// Puts a control in the state of column `state`.
void showState(PressSurface* control, int state, std::function<void()> action) {
  if (state != 4) control->setOnPressed(std::move(action));
  if (state == 1) control->setShownStates({.hovered = true});
  if (state == 2) control->setShownStates({.pressed = true});
  if (state == 3) control->setShownStates({.focused = true});
}

// The columns share the page's width, so the widest buttons keep a clear gap between them.
void layoutGrid(std::vector<Label*>& columns, std::vector<StateRow>& rows, int top, int pageWidth) {
  const int columnWidth =
      std::max(kColumnWidth, (pageWidth - 2 * kButtonsMargin - kButtonsNameWidth) / int(columns.size()));
  for (std::size_t c = 0; c < columns.size(); ++c)
    columns[c]->setGeometry(kButtonsMargin + kButtonsNameWidth + int(c) * columnWidth, top, columnWidth,
                            kButtonsHeader);
  int y = top + kButtonsHeader;
  for (auto& row : rows) {
    row.name->setGeometry(kButtonsMargin, y, kButtonsNameWidth, kButtonsRowHeight);
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      QWidget* cell = row.cells[c];
      const QSize hint = cell->sizeHint();
      const int x = kButtonsMargin + kButtonsNameWidth + int(c) * columnWidth;
      cell->setGeometry(x + (columnWidth - hint.width()) / 2, y + (kButtonsRowHeight - hint.height()) / 2,
                        hint.width(), hint.height());
    }
    y += kButtonsRowHeight;
  }
}

std::vector<Label*> stateColumns(QWidget* parent) {
  std::vector<Label*> columns;
  for (const char* state : kButtonsStates)
    columns.push_back(new Label(QString::fromLatin1(state), AppTextStyle::footnote, &onSurfaceVariant, parent));
  return columns;
}

}  // namespace

ButtonsPage::ButtonsPage(QWidget* parent) : QWidget(parent) {
  _columns = stateColumns(this);
  const auto make = [this](const char* name, auto factory) {
    StateRow row{new Label(QString::fromLatin1(name), AppTextStyle::subheadline, &onSurface, this,
                      Qt::AlignLeft | Qt::AlignVCenter),
            {}};
    for (int state = 0; state < 5; ++state) {
      StyledButton* button = factory();
      button->setParent(this);
      showState(button, state, [] {});
      row.cells.push_back(button);
    }
    _rows.push_back(row);
  };
  make("Text", [] { return new TextButton(QStringLiteral("Text")); });
  make("Filled", [] {
    auto* b = new FilledButton(QStringLiteral("Add"));
    b->setIcon(&plusIcon);
    return b;
  });
  make("Outlined", [] { return new OutlinedButton(QStringLiteral("Outlined")); });
  make("Icon", [] {
    auto* b = new IconButton(&starIcon);
    b->setTooltip(QStringLiteral("Favourite"));
    return b;
  });
  make("Filled icon", [] {
    auto* b = new IconButton(&plusIcon);
    b->setFilled(true);
    b->setTooltip(QStringLiteral("Add"));
    return b;
  });
  make("Tonal", [] { return new TonalButton(TonalButtonSize::section, QStringLiteral("Edit"), glyphs::edit()); });

  _groupName = new Label(QStringLiteral("Group"), AppTextStyle::subheadline, &onSurface, this,
                         Qt::AlignLeft | Qt::AlignVCenter);
  auto* group = new TonalButtonGroup(TonalButtonSize::bar, this);
  for (const GlyphPtr& glyph : {glyphs::search(), glyphs::edit()}) {
    auto* b = new IconButton(glyphButtonIcon(glyph));
    b->setOnPressed([] {});
    b->setTooltip(QStringLiteral("Action"));
    group->addButton(b);
  }
  auto* label = new FilledButton(QStringLiteral("Share"));
  label->setOnPressed([] {});
  group->addButton(label);
  _group = group;

  // Glass buttons over stripes, and the panes of a goo surface.
  _backgroundsName = new Label(QStringLiteral("Glass, goo"), AppTextStyle::subheadline, &onSurface, this,
                               Qt::AlignLeft | Qt::AlignVCenter);
  _glassHost = new LiquidGlassHost(this);
  _glassBackdrop = new GlassBackdrop;
  _glassHost->setChild(_glassBackdrop);
  new TonalButtonTheme(_glassBackdrop, false, true, TonalButtonSize::docked);
  const GlyphPtr glassGlyphs[] = {glyphs::search(), glyphs::edit(), glyphs::edit()};
  for (int i = 0; i < 3; ++i) {
    auto* b = new IconButton(glyphButtonIcon(glassGlyphs[i]), _glassBackdrop);
    if (i != 2) b->setOnPressed([] {});
    b->setSelected(i == 1);
    b->setTooltip(QStringLiteral("Action"));
    _glassButtons.push_back(b);
  }
  auto* share = new FilledButton(QStringLiteral("Share"), _glassBackdrop);
  share->setOnPressed([] {});
  _glassButtons.push_back(share);

  _goo = new GooSurface(this);
  new TonalButtonTheme(_goo, false, false, TonalButtonSize::bar);
  for (const GlyphPtr& glyph : {glyphs::search(), glyphs::edit(), glyphs::search()}) {
    auto* b = new IconButton(glyphButtonIcon(glyph), _goo);
    b->setOnPressed([] {});
    b->setTooltip(QStringLiteral("Action"));
    _gooButtons.push_back(b);
  }
  _watcher = new ScopeWatcher(this, [this] { refresh(); });
  _watcher->refreshNow();
}

void ButtonsPage::refresh() {
  const ColorScheme& scheme = Theme::colorSchemeOf(*_watcher);
  _glassBackdrop->setScheme(scheme);
  _goo->setColor(scheme.surfaceContainerHighest);
  _goo->setShadows({{scheme.shadow.withOpacity(0.16), QPointF(0, 4), 12, 0}});
  _glassHost->invalidateBackdrop();
}

void ButtonsPage::resizeEvent(QResizeEvent*) {
  layoutGrid(_columns, _rows, kButtonsMargin, width());
  int y = kButtonsMargin + kButtonsHeader + int(_rows.size()) * kButtonsRowHeight + 8;
  _groupName->setGeometry(kButtonsMargin, y, kButtonsNameWidth, kButtonsRowHeight);
  const QSize hint = _group->sizeHint();
  _group->setGeometry(kButtonsMargin + kButtonsNameWidth + (kColumnWidth - 44) / 2,
                      y + (kButtonsRowHeight - hint.height()) / 2, hint.width(), hint.height());

  y += kButtonsRowHeight + 4;
  constexpr int kStrip = 64;
  _backgroundsName->setGeometry(kButtonsMargin, y, kButtonsNameWidth, kStrip);
  const int left = kButtonsMargin + kButtonsNameWidth;
  _glassHost->setGeometry(left, y, 380, kStrip);
  int x = 16;
  for (QWidget* b : _glassButtons) {
    const QSize size = b->sizeHint();
    b->setGeometry(x, (kStrip - size.height()) / 2, size.width(), size.height());
    x += size.width() + 12;
  }
  // Close neighbours melt into one strip; the last stands apart.
  _goo->setGeometry(left + 400, y, width() - left - 400 - kButtonsMargin, kStrip);
  const int gaps[] = {2, 16};
  x = 16;
  for (std::size_t i = 0; i < _gooButtons.size(); ++i) {
    const QSize size = _gooButtons[i]->sizeHint();
    _gooButtons[i]->setGeometry(x, (kStrip - size.height()) / 2, size.width(), size.height());
    if (i < std::size(gaps)) x += size.width() + gaps[i];
  }
}

SurfacesPage::SurfacesPage(QWidget* parent) : QWidget(parent) {
  _columns = stateColumns(this);
  const struct {
    const char* name;
    PressLook look;
  } looks[] = {{"Tint", PressLook::tint}, {"Ink", PressLook::ink}, {"None", PressLook::none}};
  for (const auto& look : looks) {
    StateRow row{new Label(QString::fromLatin1(look.name), AppTextStyle::subheadline, &onSurface, this,
                      Qt::AlignLeft | Qt::AlignVCenter),
            {}};
    for (int state = 0; state < 5; ++state) {
      auto* surface = new PressSurface(this);
      surface->setPressLook(look.look);
      surface->setShape(CornerRadii::circular(14));
      surface->setSizeConstraints({104, 104, 38, 38});
      surface->setSide(BorderSide{Color(0x33888888), 1, -1});
      surface->setTracksHover(true);
      showState(surface, state, [] {});
      row.cells.push_back(surface);
    }
    _rows.push_back(row);
  }
  _checksName = new Label(QStringLiteral("Checkbox"), AppTextStyle::subheadline, &onSurface, this,
                          Qt::AlignLeft | Qt::AlignVCenter);
  for (bool value : {false, true}) {
    auto* box = new Checkbox(this);
    box->setValue(value);
    box->setAccessibleName(QStringLiteral("Checked"));
    box->setOnChanged([box](bool v) { box->setValue(v); });
    _checks.push_back(box);
  }

  _levelsName = new Label(QStringLiteral("Levels"), AppTextStyle::subheadline, &onSurface, this,
                          Qt::AlignLeft | Qt::AlignVCenter);
  for (SurfaceLevel level : {SurfaceLevel::page, SurfaceLevel::card, SurfaceLevel::block, SurfaceLevel::inset}) {
    auto* surface = new Surface(this);
    surface->setShape(CornerRadii::circular(16), BorderSide{Color(0x22888888), 1, -1});
    surface->setElevation(level == SurfaceLevel::card ? 4 : 0);
    auto* label = new Label(QString::fromLatin1(korvel::records::enumName(level).data(), qsizetype(korvel::records::enumName(level).size())), AppTextStyle::footnote,
                            &onSurfaceVariant);
    surface->setChild(label);
    _levels.push_back(surface);
  }
  _selectableName = new Label(QStringLiteral("Selectable"), AppTextStyle::subheadline, &onSurface, this,
                              Qt::AlignLeft | Qt::AlignVCenter);
  _selectable = new SelectableText(
      QStringLiteral("Rules apply from top to bottom and the first match wins, so a narrow rule "
                     "goes above the wide one it would otherwise lose to."),
      AppTextStyle::body, this);
  // Fills follow the theme.
  _watcher = new ScopeWatcher(this, [this] { refreshColors(); });
  _watcher->refreshNow();
}

void SurfacesPage::refreshColors() {
  const ColorScheme& scheme = Theme::colorSchemeOf(*_watcher);
  for (auto& row : _rows)
    for (QWidget* cell : row.cells) static_cast<PressSurface*>(cell)->setColor(scheme.surfaceForLevel(SurfaceLevel::card));
  const SurfaceLevel levels[] = {SurfaceLevel::page, SurfaceLevel::card, SurfaceLevel::block, SurfaceLevel::inset};
  for (std::size_t i = 0; i < _levels.size(); ++i)
    static_cast<Surface*>(_levels[i])->setColor(scheme.surfaceForLevel(levels[i]));
}

void SurfacesPage::resizeEvent(QResizeEvent*) {
  layoutGrid(_columns, _rows, kButtonsMargin, width());
  int y = kButtonsMargin + kButtonsHeader + int(_rows.size()) * kButtonsRowHeight + 8;
  _checksName->setGeometry(kButtonsMargin, y, kButtonsNameWidth, 48);
  for (std::size_t i = 0; i < _checks.size(); ++i)
    _checks[i]->setGeometry(kButtonsMargin + kButtonsNameWidth + int(i) * 56, y, 48, 48);
  y += 64;
  _levelsName->setGeometry(kButtonsMargin, y, kButtonsNameWidth, 64);
  for (std::size_t i = 0; i < _levels.size(); ++i)
    _levels[i]->setGeometry(kButtonsMargin + kButtonsNameWidth + int(i) * kColumnWidth + 8, y, kColumnWidth - 16, 64);
  y += 80;
  const int textWidth = 4 * kColumnWidth - 16;
  _selectableName->setGeometry(kButtonsMargin, y, kButtonsNameWidth, 48);
  _selectable->setGeometry(kButtonsMargin + kButtonsNameWidth + 8, y, textWidth,
                           _selectable->heightForWidth(textWidth));
}

}  // namespace brisel::gallery
