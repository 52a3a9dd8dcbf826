#include "korvel_app/screens/dashboard/dashboard_editor.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/navigation/back_layer.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/status/dashboard_colors.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/config.h"
#include "korvel_app/models/enum_constants.h"
#include "korvel_app/models/reorder_list.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/dashboard/dashboard_grid.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "platform/container/container.h"

namespace korvel::screens {

using models::DashboardWidget;

namespace {

int editorKindIndex(DashboardWidget widget) { return int(widget); }

// Far outside the editor: the cards held there are never seen.
constexpr int kStashOffset = -32000;

// A minus and a plus.
const brisel::GlyphPtr& editorMinusGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({brisel::glyphLine({{6, 12, 0}, {18, 12, 0}})});
  return glyph;
}
const brisel::GlyphPtr& editorPlusGlyph() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({brisel::glyphLine({{6, 12, 0}, {18, 12, 0}}), brisel::glyphLine({{12, 6, 0}, {12, 18, 0}})});
  return glyph;
}

// The description of an add row, for the three kinds that have one.
std::optional<QString> editorDescriptionOf(DashboardWidget widget) {
  const auto& texts = l10n::currentAppLocalizations();
  switch (widget) {
    case DashboardWidget::currentOutbound: return texts.currentOutboundDesc();
    case DashboardWidget::connectionStats: return texts.connectionStatsDesc();
    case DashboardWidget::memoryInfo: return texts.memoryInfoDesc();
    default: return std::nullopt;
  }
}

// A 28 × 28 round button with a 16 px glyph.
brisel::PressSurface* editorRoundButton(const brisel::GlyphPtr& glyph, const QString& tooltip, brisel::Color background,
                                        brisel::Color foreground, std::function<void()> onPressed) {
  const auto& style = kDashboardEditorStyle;
  auto* button = new brisel::PressSurface;
  button->setColor(background);
  button->setShape(brisel::CornerRadii::circular(style.roundButton / 2));
  button->setChild(new brisel::GlyphIcon({.glyph = glyph, .size = style.roundGlyph, .color = foreground}));
  button->setOnPressed(std::move(onPressed));
  button->setFixedSize(int(style.roundButton), int(style.roundButton));
  button->setAccessibleName(tooltip);
  brisel::Tooltip::attach(button, tooltip);
  return button;
}

}  // namespace

DashboardSwayPose dashboardSwayPose(double t, int kindIndex) {
  constexpr int kCycles[] = {6, 7, 5};
  const int k = kCycles[((kindIndex % 3) + 3) % 3];
  const double b = 2 * std::numbers::pi * k * t + DashboardEditorStyle::kSwayPhaseStep * kindIndex;
  return {.angle = DashboardEditorStyle::kMaxSwayAngle * std::sin(b), .dy = DashboardEditorStyle::kSwayDrop * std::cos(b)};
}

// ---- presence ----

struct DashboardEditor::Presence {
  std::unique_ptr<brisel::AnimationController> controller;
  korvel::Subscription values;
  korvel::Subscription status;
  // Following the card while it grows: from where the list stood to the goal.
  std::optional<std::pair<double, double>> follow;

  double value() const { return controller->value(); }
  bool reversing() const { return controller->status() == brisel::AnimationStatus::reverse; }
  double room() const {
    const double x = std::clamp(value() / DashboardEditorStyle::kRoomShare, 0.0, 1.0);
    return reversing() ? brisel::curves::kEaseInCubic.transform(x) : brisel::curves::kEaseOutCubic.transform(x);
  }
  double appear() const {
    const double x =
        std::clamp((value() - DashboardEditorStyle::kRoomShare) / (1 - DashboardEditorStyle::kRoomShare), 0.0, 1.0);
    return brisel::curves::kEaseOutCubic.transform(x);
  }
};

namespace detail {

// ---- a card of the list ----

// The live card's picture, swayed and faded by its presence, under a layer that takes every
// press: a press lifts the card at once for reordering. The remove button stands at the top
// end corner.
class EditorCardRow final : public QWidget {
 public:
  explicit EditorCardRow(DashboardEditor* editor)
      : _editor(editor), _scope(new brisel::ScopeWatcher(this, [this] { update(); })) {}

  void bind(DashboardWidget widget, int index) {
    const bool changed = !_widget || *_widget != widget;
    _widget = widget;
    _index = index;
    if (changed) {
      delete std::exchange(_remove, nullptr);
      if (widget != DashboardWidget::currentOutbound) {
        const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_scope);
        _remove = editorRoundButton(editorMinusGlyph(),
                                    l10n::currentAppLocalizations().remove() + QLatin1Char(' ') + dashboardWidgetLabel(widget),
                                    scheme.errorContainer, scheme.onErrorContainer, [this] {
                                      if (_editor && _widget) _editor->remove(*_widget);
                                    });
        _remove->setParent(this);
        _remove->show();
      }
    }
    _place();
    updateGeometry();
    update();
  }
  std::optional<DashboardWidget> widget() const { return _widget; }
  QWidget* removeButton() const { return _remove; }

  QSize sizeHint() const override { return {0, heightForWidth(width())}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override {
    if (!_editor || !_widget) return 0;
    return int(std::ceil((_editor->cardHeightOf(*_widget) + _gap()) * _editor->roomOf(*_widget)));
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _place(); }

  void mousePressEvent(QMouseEvent* event) override {
    if (!_editor || !_widget || _editor->leaving(*_widget) || event->button() != Qt::LeftButton) return;
    event->accept();
    _editor->list()->startItemDrag(_index, event->globalPosition());
  }

  void paintEvent(QPaintEvent*) override {
    if (!_editor || !_widget) return;
    const DashboardWidget widget = *_widget;
    const QPixmap& picture = _editor->pictureOf(widget);
    const double cardHeight = _editor->cardHeightOf(widget);
    const QRectF card(0, 0, width(), cardHeight);
    const double appear = _editor->appearOf(widget);
    const DashboardSwayPose pose = _editor->poseOf(widget);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    painter.setOpacity(appear);
    const double scale = kDashboardEditorStyle.enterScale + (1 - kDashboardEditorStyle.enterScale) * appear;
    painter.translate(card.center() + QPointF(0, pose.dy));
    painter.rotate(pose.angle * 180 / std::numbers::pi);
    painter.scale(scale, scale);
    painter.translate(-card.center());
    const bool dark = brisel::Theme::colorSchemeOf(*_scope).isDark();
    DashboardShadows::paint(painter, card, dashboardCardRadius(DashboardDensity::mobile), DashboardShadows::level1(dark));
    painter.drawPixmap(card, picture, QRectF(picture.rect()));
  }

 private:
  double _gap() const;
  void _place() {
    if (!_remove || !_editor || !_widget) return;
    const DashboardSwayPose pose = _editor->poseOf(*_widget);
    _remove->move(width() - _remove->width(), int(std::round(pose.dy)));
    _remove->setAttribute(Qt::WA_TransparentForMouseEvents, _editor->leaving(*_widget));
  }

  friend class korvel::screens::DashboardEditor;
  QPointer<DashboardEditor> _editor;
  std::optional<DashboardWidget> _widget;
  int _index = 0;
  QWidget* _remove = nullptr;
  brisel::ScopeWatcher* _scope;
};

// ---- the add section ----

// One kind that can be added: the plus button, the kind's tile and its label over its
// description.
class EditorAddRow final : public QWidget {
 public:
  EditorAddRow(DashboardWidget widget, std::function<void()> onAdd) : _widget(widget) {
    _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    _add = editorRoundButton(editorPlusGlyph(),
                             l10n::currentAppLocalizations().add() + QLatin1Char(' ') + dashboardWidgetLabel(widget),
                             scheme.primary, scheme.onPrimary, std::move(onAdd));
    _add->setParent(this);
  }
  DashboardWidget widget() const { return _widget; }
  QWidget* addButton() const { return _add; }
  QSize sizeHint() const override { return {0, int(kDashboardEditorStyle.addRowHeight)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _add->move(int(kDashboardEditorStyle.addRowStart), (height() - _add->height()) / 2);
  }
  void paintEvent(QPaintEvent*) override {
    const auto& style = kDashboardEditorStyle;
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    const brisel::DashboardColors colors = brisel::DashboardColors::of(*_watcher);
    const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(brisel::roundedSuperellipsePath(QRectF(rect()), style.addRowRadius),
                     colors.card.withOpacity(style.addFillOpacity).toQColor());
    const double tileLeft = style.addRowStart + style.roundButton + style.addRowSpacing;
    const QRectF tile(tileLeft, (height() - style.tileSide) / 2, style.tileSide, style.tileSide);
    painter.fillPath(brisel::roundedSuperellipsePath(tile, style.tileRadius), colors.card.toQColor());
    const QRectF glyphBox(tile.center().x() - style.tileGlyph / 2, tile.center().y() - style.tileGlyph / 2,
                          style.tileGlyph, style.tileGlyph);
    brisel::paintGlyphAt(painter, *dashboardCardGlyph(_widget), glyphBox.center(), scheme.onSurfaceVariant,
                         style.tileGlyph, 0);
    const double textLeft = tile.right() + style.addRowSpacing;
    const double textWidth = std::max(0.0, width() - style.addRowEnd - textLeft);
    const brisel::TextStyle labelStyle = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme, true);
    const QFont labelFont = labelStyle.toFont();
    const QFontMetricsF labelMetrics(labelFont);
    const std::optional<QString> description = editorDescriptionOf(_widget);
    const brisel::TextStyle descriptionStyle = brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, theme);
    const QFont descriptionFont = descriptionStyle.toFont();
    const QFontMetricsF descriptionMetrics(descriptionFont);
    const double block = labelMetrics.height() + (description ? descriptionMetrics.height() : 0);
    double y = (height() - block) / 2;
    painter.setFont(labelFont);
    painter.setPen(scheme.onSurface.toQColor());
    painter.drawText(QRectF(textLeft, y, textWidth, labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     labelMetrics.elidedText(dashboardWidgetLabel(_widget), Qt::ElideRight, textWidth));
    if (!description) return;
    y += labelMetrics.height();
    painter.setFont(descriptionFont);
    painter.setPen(scheme.onSurfaceVariant.toQColor());
    painter.drawText(QRectF(textLeft, y, textWidth, descriptionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     descriptionMetrics.elidedText(*description, Qt::ElideRight, textWidth));
  }

 private:
  DashboardWidget _widget;
  brisel::PressSurface* _add;
  brisel::ScopeWatcher* _watcher;
};

// "Available to add" and a row per offered kind, 14 below the list; nothing when nothing is
// offered.
class EditorAddSection final : public QWidget {
 public:
  EditorAddSection(const std::vector<DashboardWidget>& offered, const std::function<void(DashboardWidget)>& onAdd) {
    _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
    for (DashboardWidget widget : offered) {
      auto* row = new EditorAddRow(widget, [onAdd, widget] { onAdd(widget); });
      row->setParent(this);
      _rows.push_back(row);
    }
  }
  const std::vector<EditorAddRow*>& rows() const { return _rows; }
  QSize sizeHint() const override { return {0, heightForWidth(width())}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override {
    if (_rows.empty()) return 0;
    const auto& style = kDashboardEditorStyle;
    return int(std::ceil(style.sectionGap + _labelHeight() + double(_rows.size()) * (style.addRowHeight + style.addRowGap)));
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const auto& style = kDashboardEditorStyle;
    double y = style.sectionGap + _labelHeight();
    for (EditorAddRow* row : _rows) {
      row->setGeometry(0, int(y), width(), int(style.addRowHeight));
      y += style.addRowHeight + style.addRowGap;
    }
  }
  void paintEvent(QPaintEvent*) override {
    if (_rows.empty()) return;
    const auto& style = kDashboardEditorStyle;
    const brisel::TextStyle text =
        brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, brisel::Theme::of(*_watcher), true);
    QPainter painter(this);
    painter.setFont(text.toFont());
    painter.setPen(brisel::Theme::colorSchemeOf(*_watcher).onSurfaceVariant.toQColor());
    const QRectF box(style.labelMargins.left(), style.sectionGap + style.labelMargins.top(),
                     width() - style.labelMargins.left() - style.labelMargins.right(),
                     _labelHeight() - style.labelMargins.top() - style.labelMargins.bottom());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, l10n::currentAppLocalizations().dashboardAddableSection());
  }

 private:
  double _labelHeight() const {
    const auto& style = kDashboardEditorStyle;
    const brisel::TextStyle text =
        brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, brisel::Theme::of(*_watcher), true);
    return QFontMetricsF(text.toFont()).height() + style.labelMargins.top() + style.labelMargins.bottom();
  }

  std::vector<EditorAddRow*> _rows;
  brisel::ScopeWatcher* _watcher;
};

double EditorCardRow::_gap() const { return _editor ? _editor->gap() : 0; }

}  // namespace detail

// ---- the editor ----

DashboardEditor::DashboardEditor(container::ProviderContainer& container, models::SupportPlatform platform,
                                 List<DashboardWidget> visible, CardOf cardOf, QMarginsF padding, double gap,
                                 std::function<void()> onEndEditing, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _platform(platform),
      _cardOf(std::move(cardOf)),
      _padding(padding),
      _gap(gap),
      _onEndEditing(std::move(onEndEditing)),
      _cards(visible.begin(), visible.end()),
      _tickers(new brisel::WidgetTickerProvider(this)),
      _stash(new QWidget(this)),
      _list(new brisel::BriselReorderableListView(this)) {
  // The cards live here, shown but outside the editor, so they lay themselves out and follow
  // their state as on the page; the rows paint their pictures.
  _stash->setGeometry(kStashOffset, 0, 1, 1);
  _stash->setAttribute(Qt::WA_TransparentForMouseEvents);
  _list->setRowFactory([this](QWidget*) { return new detail::EditorCardRow(this); });
  _list->setRowBinder([this](QWidget* row, std::size_t index) { _bind(row, index); });
  _list->setOnReorder([this](int from, int to) { reorder(from, to); });
  _list->setProxyDecorator([this](QPainter& painter, const QPixmap&, const QRectF& rect, double lift) {
    // The lifted card is the card's own picture, without the sway, over the level-2 shadows;
    // the card is known from the drag, and kept for the flight into its slot.
    if (const std::optional<int> dragged = _list->draggedIndex(); dragged && std::size_t(*dragged) < _cards.size())
      _lifted = _cards[std::size_t(*dragged)];
    if (!_lifted) return;
    const double t = brisel::curves::kEaseOut.transform(lift);
    const auto& style = kDashboardEditorStyle;
    const double scale = 1 + style.liftScale * t;
    const QRectF card(rect.topLeft(), QSizeF(rect.width(), std::max(0.0, rect.height() - _gap)));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(card.center());
    painter.scale(scale, scale);
    painter.translate(-card.center());
    // Every shadow's alpha times t, drawn from the kept picture of the list itself (the
    // pictures are kept by list, so a changed copy of it must not be handed in).
    painter.setOpacity(t);
    DashboardShadows::paint(painter, card, style.liftRadius,
                            DashboardShadows::level2(brisel::Theme::colorSchemeOf(*_watcher).isDark()));
    painter.setOpacity(1);
    const QPixmap& picture = pictureOf(*_lifted);
    painter.drawPixmap(card, picture, QRectF(picture.rect()));
    painter.restore();
  });
  _list->setListPadding(padding);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    brisel::Theme::colorSchemeOf(*_watcher);
    _pictures.clear();
    _syncSway();
    _refreshRows();
  });
  _sway = _tickers->createTicker([this](brisel::TickerDuration elapsed) {
    _swayValue = std::fmod(double(elapsed.count()) /
                               double(std::chrono::duration_cast<brisel::TickerDuration>(DashboardEditorStyle::kSwayPeriod).count()),
                           1.0);
    for (detail::EditorCardRow* row : brisel::childrenOfType<detail::EditorCardRow>(_list)) {
      row->_place();
      row->update();
    }
  });
  // A back request on the page ends editing rather than leaving the page.
  new brisel::BackLayerScope(this, [this] { endEditing(); });
  _rebuildFooter();
  for (DashboardWidget widget : _cards) _adopt(widget);
  _list->setItemCount(_cards.size());
  _watcher->refreshNow();
  _pictureTimer = new QTimer(this);
  _pictureTimer->setInterval(DashboardEditorStyle::kPictureAge);
  connect(_pictureTimer, &QTimer::timeout, this, [this] { refreshPictures(); });
  _pictureTimer->start();
}

DashboardEditor::~DashboardEditor() {
  *_alive = false;
  _sway.reset();
  _presence.clear();
}

void DashboardEditor::setPadding(const QMarginsF& padding) {
  if (padding == _padding) return;
  _padding = padding;
  _list->setListPadding(padding);
  _pictures.clear();
  _refreshRows();
}

void DashboardEditor::endEditing() {
  if (_onEndEditing) _onEndEditing();
}

void DashboardEditor::resizeEvent(QResizeEvent*) {
  _list->setGeometry(rect());
  // Every card of the list stays built within eleven viewports of what is seen.
  _list->setCacheExtent(DashboardEditorStyle::kCacheViewports * height());
  _pictures.clear();
}

std::vector<DashboardWidget> DashboardEditor::visibleCards() const {
  std::vector<DashboardWidget> visible;
  for (DashboardWidget widget : _cards)
    if (!_leaving.count(widget)) visible.push_back(widget);
  return visible;
}

std::vector<DashboardWidget> DashboardEditor::offeredCards() const {
  const std::vector<DashboardWidget> visible = visibleCards();
  std::vector<DashboardWidget> offered;
  for (DashboardWidget widget : records::enumValues<DashboardWidget>())
    if (models::dashboardWidgetOfferedOn(widget, _platform) &&
        std::find(visible.begin(), visible.end(), widget) == visible.end())
      offered.push_back(widget);
  return offered;
}

void DashboardEditor::setVisibleCards(const List<DashboardWidget>& visible) {
  if (visible.items() == visibleCards()) return;
  _cards.assign(visible.begin(), visible.end());
  _leaving.clear();
  _entering.clear();
  _presence.clear();
  _rebuildFooter();
  _list->setItemCount(_cards.size());
}

void DashboardEditor::add(DashboardWidget widget) {
  if (_leaving.erase(widget)) {
    // Back from leaving: it grows again where it stood.
    _runPresence(widget, true);
  } else {
    if (std::find(_cards.begin(), _cards.end(), widget) != _cards.end()) return;
    _entering.insert(widget);
    _cards.push_back(widget);
    _adopt(widget);
    _presenceOf(widget, true);
    _list->setItemCount(_cards.size());
    _runPresence(widget, true);
    // Revealed once the list has laid the new row out.
    brisel::FrameClock::instance().addPostFrameCallback([this, alive = std::weak_ptr<bool>(_alive), widget] {
      if (alive.lock() && *alive.lock()) _reveal(widget);
    });
  }
  _rebuildFooter();
  _save();
}

void DashboardEditor::remove(DashboardWidget widget) {
  if (widget == DashboardWidget::currentOutbound) return;
  if (std::find(_cards.begin(), _cards.end(), widget) == _cards.end() || _leaving.count(widget)) return;
  _leaving.insert(widget);
  _runPresence(widget, false);
  _rebuildFooter();
  _refreshRows();
  _save();
}

void DashboardEditor::reorder(int from, int to) {
  if (from < 0 || to < 0 || std::size_t(from) >= _cards.size() || std::size_t(to) >= _cards.size()) return;
  _cards = models::reorderList(_cards, std::size_t(from), std::size_t(to));
  _save();
}

void DashboardEditor::_save() {
  const List<DashboardWidget> visible(visibleCards());
  auto notifier = _container.read(providers::appSettingProvider.notifier());
  const models::AppSettingProps settings = _container.read(providers::appSettingProvider);
  const List<DashboardWidget> merged = models::mergeDashboardWidgets(visible, settings.dashboardWidgets, _platform);
  if (merged == settings.dashboardWidgets) return;
  notifier->updateState([&](models::AppSettingProps props) {
    return props.with(&models::AppSettingProps::dashboardWidgets, merged);
  });
}

DashboardEditor::Presence& DashboardEditor::_presenceOf(DashboardWidget widget, bool entering) {
  auto& slot = _presence[widget];
  if (!slot) {
    slot = std::make_unique<Presence>();
    slot->controller = std::make_unique<brisel::AnimationController>(
        *_tickers, std::chrono::duration_cast<brisel::AnimationController::Duration>(DashboardEditorStyle::kPresence),
        entering ? 0.0 : 1.0);
    slot->values = slot->controller->addListener([this, widget] { _presenceTick(widget); });
    slot->status = slot->controller->addStatusListener([this, widget](brisel::AnimationStatus status) {
      if (status == brisel::AnimationStatus::completed || status == brisel::AnimationStatus::dismissed) {
        // Settled after the tick that ended the run, so no controller is destroyed inside it.
        QTimer::singleShot(0, this, [this, widget] { _settle(widget); });
      }
    });
  }
  return *slot;
}

void DashboardEditor::_runPresence(DashboardWidget widget, bool forward) {
  Presence& presence = _presenceOf(widget, false);
  if (forward) presence.controller->forward();
  else presence.controller->reverse();
}

void DashboardEditor::_presenceTick(DashboardWidget widget) {
  const auto it = _presence.find(widget);
  if (it == _presence.end()) return;
  Presence& presence = *it->second;
  _list->list().remeasure();
  if (presence.follow) {
    const auto [start, goal] = *presence.follow;
    const double room = presence.room();
    _list->list().scrollTo(start + (goal - start) * room);
    if (room >= 1) presence.follow.reset();
  }
  if (detail::EditorCardRow* row = _rowOf(widget)) row->update();
}

void DashboardEditor::_settle(DashboardWidget widget) {
  _entering.erase(widget);
  const auto it = _presence.find(widget);
  if (it != _presence.end() && it->second->controller->isAnimating()) return;
  if (_leaving.erase(widget)) {
    _cards.erase(std::remove(_cards.begin(), _cards.end(), widget), _cards.end());
    _pictures.erase(widget);
    _list->setItemCount(_cards.size());
  }
  _presence.erase(widget);
  _refreshRows();
}

void DashboardEditor::_reveal(DashboardWidget widget) {
  const auto found = std::find(_cards.begin(), _cards.end(), widget);
  const auto it = _presence.find(widget);
  if (found == _cards.end() || it == _presence.end()) return;
  brisel::BriselListView& view = _list->list();
  const auto [offset, extent] = view.itemPlacement(std::size_t(found - _cards.begin()));
  const double full = cardHeightOf(widget) + _gap;
  const double viewport = view.viewport()->height();
  const double current = view.pixels();
  const double a = offset - _padding.top();
  const double b = offset + full + _padding.bottom() - viewport;
  double goal = a;
  if (a >= b) goal = current < b ? b : current <= a ? current : a;
  const double room = it->second->room();
  goal = std::clamp(goal, 0.0, std::max(0.0, view.maxScrollExtent() + full * (1 - room)));
  (void)extent;
  _revealGoal = goal;
  if (std::abs(goal - current) >= 1e-10) it->second->follow = std::pair(current, goal);
}

void DashboardEditor::_syncSway() {
  if (brisel::FrameClock::instance().reducedMotion()) {
    _sway->stop();
    _swayValue = 0;
  } else if (!_sway->isActive()) {
    _sway->start();
  }
}

bool DashboardEditor::swaying() const { return _sway && _sway->isActive(); }

DashboardSwayPose DashboardEditor::poseOf(DashboardWidget widget) const {
  if (!swaying()) return {};
  return dashboardSwayPose(_swayValue, editorKindIndex(widget));
}

double DashboardEditor::roomOf(DashboardWidget widget) const {
  const auto it = _presence.find(widget);
  return it == _presence.end() ? 1.0 : it->second->room();
}

double DashboardEditor::appearOf(DashboardWidget widget) const {
  const auto it = _presence.find(widget);
  return it == _presence.end() ? 1.0 : it->second->appear();
}

double DashboardEditor::cardHeightOf(DashboardWidget widget) {
  QWidget* card = _cardOf ? _cardOf(widget) : nullptr;
  if (!card) return 0;
  const int width = std::max(0, int(this->width() - _padding.left() - _padding.right()));
  return card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
}

const QPixmap& DashboardEditor::pictureOf(DashboardWidget widget) {
  Picture& picture = _pictures[widget];
  QWidget* card = _cardOf ? _cardOf(widget) : nullptr;
  const int width = std::max(0, int(this->width() - _padding.left() - _padding.right()));
  const auto now = brisel::FrameClock::instance().now();
  const bool stale = !picture.at || now - *picture.at >= DashboardEditorStyle::kPictureAge || picture.width != width;
  if (card && stale) {
    if (_adopt(widget)) {
      // Just moved here: drawn again once it has laid itself out.
      QTimer::singleShot(0, this, [this, widget] {
        _pictures.erase(widget);
        if (detail::EditorCardRow* row = _rowOf(widget)) row->update();
      });
    }
    const int height = int(cardHeightOf(widget));
    card->setGeometry(0, 0, width, height);
    if (_stash->width() < width || _stash->height() < height)
      _stash->resize(std::max(_stash->width(), width), std::max(_stash->height(), height));
    // Laid out before it is drawn.
    QCoreApplication::sendPostedEvents(card, QEvent::LayoutRequest);
    // The card draws itself without its shadows, which the row paints under the picture.
    // Without the window's background: the card's corners stay clear.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap((QSizeF(card->size()) * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    card->render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    picture.pixmap = std::move(pixmap);
    picture.at = now;
    picture.width = width;
  }
  return picture.pixmap;
}

bool DashboardEditor::_adopt(DashboardWidget widget) {
  QWidget* card = _cardOf ? _cardOf(widget) : nullptr;
  if (!card || card->parentWidget() == _stash) return false;
  card->setParent(_stash);
  const int width = std::max(0, int(this->width() - _padding.left() - _padding.right()));
  card->setGeometry(0, 0, width, int(cardHeightOf(widget)));
  card->show();
  return true;
}

void DashboardEditor::refreshPictures() {
  // The cards change on their own (traffic, probes): their pictures are taken again.
  if (isVisible()) {
    for (auto& [widget, picture] : _pictures) picture.at.reset();
    for (detail::EditorCardRow* row : brisel::childrenOfType<detail::EditorCardRow>(_list)) row->update();
  }
}

void DashboardEditor::_bind(QWidget* row, std::size_t index) {
  if (index >= _cards.size()) return;
  static_cast<detail::EditorCardRow*>(row)->bind(_cards[index], int(index));
}

void DashboardEditor::_rebuildFooter() {
  auto* footer = new detail::EditorAddSection(offeredCards(), [this](DashboardWidget widget) { add(widget); });
  _footer = footer;
  _list->setFooter(footer);
}

void DashboardEditor::_refreshRows() { _list->itemsChanged(); }

QWidget* DashboardEditor::rowOf(DashboardWidget widget) const { return _rowOf(widget); }

detail::EditorCardRow* DashboardEditor::_rowOf(DashboardWidget widget) const {
  const auto found = std::find(_cards.begin(), _cards.end(), widget);
  if (found == _cards.end()) return nullptr;
  return dynamic_cast<detail::EditorCardRow*>(_list->rowOf(int(found - _cards.begin())));
}

QWidget* DashboardEditor::removeButtonOf(DashboardWidget widget) const {
  detail::EditorCardRow* row = _rowOf(widget);
  return row ? row->removeButton() : nullptr;
}

QWidget* DashboardEditor::addButtonOf(DashboardWidget widget) const {
  if (!_footer) return nullptr;
  for (detail::EditorAddRow* row : _footer->rows())
    if (row->widget() == widget) return row->addButton();
  return nullptr;
}

}  // namespace korvel::screens
