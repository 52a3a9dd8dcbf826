#include "korvel_app/screens/settings/look/text_scale_item.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

#include "brisel_ui/app/app.h"
#include "brisel_ui/app/platform_hints.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/segmented_control.h"
#include "brisel_ui/controls/slider.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/settings/look/theme_common.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

using namespace std::chrono_literals;

constexpr auto kSampleResize = 200ms;
const QString kCustomSegment = QStringLiteral("true");
const QString kSystemSegment = QStringLiteral("false");

// A large and a small T.
const brisel::GlyphPtr& textScaleGlyph() {
  static const brisel::GlyphPtr glyph = [] {
    const auto stroke = [](double x0, double y0, double x1, double y1) {
      return brisel::GlyphShape(brisel::GlyphRole::line, false,
                                brisel::GlyphPolyline{{{x0, y0, 0}, {x1, y1, 0}}, false});
    };
    return brisel::makeGlyph({stroke(3.2, 4.4, 14, 4.4), stroke(8.6, 4.4, 8.6, 19.6), stroke(14.8, 10.8, 21, 10.8),
                              stroke(17.9, 10.8, 17.9, 19.6)});
  }();
  return glyph;
}

// A kit text style in a colour of its own (none: the ambient one), scaled by the text scale in force.
brisel::TextStyle textScaleStyle(brisel::AppTextStyle style, const brisel::ThemeData& theme,
                                 std::optional<brisel::Color> color, bool emphasized = false) {
  brisel::TextStyle resolved = brisel::resolveAppTextStyle(style, theme, emphasized);
  resolved.color = color;
  return resolved;
}

EmojiText* textScaleLetter() {
  auto* letter = new EmojiText(QStringLiteral("A"));
  // A picture of the scale's ends, not a text to read out.
  letter->setAccessibleName(QString());
  return letter;
}

}  // namespace

double systemTextScaleOf(brisel::ScopeWatcher& watcher) {
  // The root's factor in force moves with the platform's while nothing else is set.
  brisel::MeasureScope::textScaleOf(watcher);
  for (QWidget* w = watcher.widget(); w; w = w->parentWidget())
    if (auto* root = dynamic_cast<brisel::BriselApp*>(w)) return root->platformTextScaleFactor();
  return brisel::platformTextScale(watcher.widget() ? watcher.widget()->screen() : nullptr);
}

namespace detail {

// The sample at a scale of its own: its texts are measured at that factor, and a change of
// size eases over 200 ms, the content held at the top left.
class TextScaleSample final : public QWidget {
 public:
  TextScaleSample()
      : _measure(new brisel::MeasureScope(this, std::make_shared<brisel::Measure>(1.0))),
        _content(new QWidget(this)),
        _tickers(new brisel::WidgetTickerProvider(this)),
        _resize(std::make_unique<brisel::AnimationController>(*_tickers, kSampleResize, 1)) {
    const auto& texts = l10n::currentAppLocalizations();
    _big = new EmojiText(QStringLiteral("Aa"));
    _preview = new EmojiText(texts.textScalePreview(), std::nullopt, 3, TextOverflow::ellipsis);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(_big);
    column->addWidget(_preview);
    _watcher = new brisel::ScopeWatcher(this, [this] {
      const brisel::ThemeDataPtr theme = brisel::Theme::dataOf(*_watcher);
      _big->setStyle(textScaleStyle(brisel::AppTextStyle::title3, *theme, std::nullopt));
      _preview->setStyle(
          textScaleStyle(brisel::AppTextStyle::subheadline, *theme, theme->colorScheme().onSurfaceVariant));
    });
    _watcher->refreshNow();
    _listener = _resize->addListener([this] { updateGeometry(); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  double scale() const { return _measure->value()->textScaleFactor(); }
  void setScale(double scale) {
    if (scale == this->scale()) return;
    _from = height();
    _measure->setValue(std::make_shared<brisel::Measure>(scale));
    if (isVisible()) {
      _resize->setValue(0);
      _resize->animateTo(1, brisel::motionDurationOf(kSampleResize), brisel::curves::kEaseOutCubic);
    } else {
      _resize->setValue(1);
    }
    updateGeometry();
  }
  bool resizing() const { return _resize->isAnimating(); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const double target = _content->heightForWidth(width);
    const double t = _resize->value();
    return int(std::lround(t >= 1 ? target : _from + (target - _from) * t));
  }
  QSize sizeHint() const override { return {_content->sizeHint().width(), heightForWidth(std::max(width(), 1))}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    _content->setGeometry(0, 0, width(), _content->heightForWidth(width()));
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) {
      _content->setGeometry(0, 0, width(), _content->heightForWidth(width()));
      updateGeometry();
    }
    return QWidget::event(event);
  }

 private:
  brisel::MeasureScope* _measure;
  QWidget* _content;
  EmojiText* _big;
  EmojiText* _preview;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _resize;
  double _from = 0;
  korvel::Subscription _listener;
  brisel::ScopeWatcher* _watcher;
};

// The percent on a stadium one level in from the card.
class TextScalePercentChip final : public QWidget {
 public:
  TextScalePercentChip() : _text(new EmojiText({}, std::nullopt, 1, std::nullopt, this)) {
    _text->setAlignment(Qt::AlignCenter);
    _watcher = new brisel::ScopeWatcher(this, [this] {
      const brisel::ThemeDataPtr theme = brisel::Theme::dataOf(*_watcher);
      _fill = theme->colorScheme().surfaceForLevel(brisel::nestedSurfaceLevelOf(*_watcher));
      _text->setStyle(
          textScaleStyle(brisel::AppTextStyle::subheadline, *theme, theme->colorScheme().onSurfaceVariant, true));
      updateGeometry();
      update();
    });
    _watcher->refreshNow();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

  QString text() const { return _text->text(); }
  void setText(const QString& text) {
    if (text == _text->text()) return;
    _text->setText(text);
    updateGeometry();
  }
  QSize sizeHint() const override {
    const QSize inner = _text->sizeHint();
    return {inner.width() + 2 * kHorizontal, inner.height() + 2 * kVertical};
  }

 protected:
  // The text measures anew when the scale in force changes: the row gives the chip its new
  // size (without a layout of its own, the chip would keep the old one and cut the text).
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    _text->setGeometry(rect().adjusted(kHorizontal, kVertical, -kHorizontal, -kVertical));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath stadium;
    const QRectF box = rect();
    stadium.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(stadium, QColor::fromRgba(_fill.argb()));
  }

 private:
  static constexpr int kHorizontal = 10;
  static constexpr int kVertical = 4;
  EmojiText* _text;
  brisel::Color _fill{0};
  brisel::ScopeWatcher* _watcher;
};

TextScaleFactorItem::TextScaleFactorItem(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _header(new brisel::InfoHeader),
      _mode(new brisel::SegmentedControl),
      _sample(new TextScaleSample),
      _chip(new TextScalePercentChip),
      _slider(new brisel::Slider) {
  const auto& texts = l10n::currentAppLocalizations();
  _header->setInfo({texts.textScale(), textScaleGlyph()});
  _mode->setSegments({{kSystemSegment, texts.followSystem()}, {kCustomSegment, texts.custom()}});
  _mode->setOnChanged([this](const QString& value) {
    const bool enable = value == kCustomSegment;
    updateTextScale([enable](models::TextScale scale) {
      scale.enable = enable;
      return scale;
    });
  });
  _slider->setRange(kMinimum, kMaximum);
  _slider->setDivisions(kDivisions);
  _slider->setOnChangeEnd([this](double value) {
    updateTextScale([value](models::TextScale scale) {
      scale.scale = value;
      return scale;
    });
  });

  auto* card = new brisel::Card;
  card->setInert(true);
  card->setRadius(20);
  card->setCardPadding(QMarginsF(16, 16, 16, 8));
  auto* cardContent = new QWidget;
  auto* cardColumn = new QVBoxLayout(cardContent);
  cardColumn->setContentsMargins(0, 0, 0, 0);
  cardColumn->setSpacing(0);
  auto* sampleRow = new QHBoxLayout;
  sampleRow->setSpacing(12);
  sampleRow->addWidget(_sample, 1, Qt::AlignTop);
  sampleRow->addWidget(_chip, 0, Qt::AlignTop);
  cardColumn->addLayout(sampleRow);
  cardColumn->addSpacing(8);
  // The ends of the slider keep their size whatever the scale.
  auto* sliderRow = new QWidget;
  new brisel::MeasureScope(sliderRow, std::make_shared<brisel::Measure>(1.0));
  auto* sliderLayout = new QHBoxLayout(sliderRow);
  sliderLayout->setContentsMargins(0, 0, 0, 0);
  sliderLayout->setSpacing(12);
  _smallLetter = textScaleLetter();
  _largeLetter = textScaleLetter();
  sliderLayout->addWidget(_smallLetter, 0, Qt::AlignVCenter);
  sliderLayout->addWidget(_slider, 1);
  sliderLayout->addWidget(_largeLetter, 0, Qt::AlignVCenter);
  cardColumn->addWidget(sliderRow);
  card->setChild(cardContent);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 8, 16, 0);
  body->setSpacing(8);
  body->addWidget(_mode);
  body->addWidget(card);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(_header);
  layout->addLayout(body);

  _values = new container::WidgetWatcher(this, container, [this] {
    _setting = _values->watch(
        providers::themeSettingProvider.select([](const models::ThemeProps& props) { return props.textScale; }));
    refresh();
  });
  _scopes = new brisel::ScopeWatcher(this, [this] {
    _system = systemTextScaleOf(*_scopes);
    const brisel::ThemeDataPtr theme = brisel::Theme::dataOf(*_scopes);
    const brisel::Color letters = theme->colorScheme().onSurfaceVariant;
    _smallLetter->setStyle(textScaleStyle(brisel::AppTextStyle::footnote, *theme, letters));
    _largeLetter->setStyle(textScaleStyle(brisel::AppTextStyle::title2, *theme, letters));
    showValues();
  });
  _values->refreshNow();
  _scopes->refreshNow();
}

QString TextScaleFactorItem::percentText(double value) {
  return QString::number(std::lround(value * 100)) + QLatin1Char('%');
}

double TextScaleFactorItem::shownValue() const {
  if (_dragValue) return *_dragValue;
  if (_setting.enable) return _setting.scale;
  return std::clamp(_system, kMinimum, kMaximum);
}

QString TextScaleFactorItem::chipText() const { return _chip->text(); }
double TextScaleFactorItem::sampleScale() const { return _sample->scale(); }
QWidget* TextScaleFactorItem::sample() const { return _sample; }

void TextScaleFactorItem::refresh() {
  const bool offerReset = _setting.enable && _setting.scale != 1.0;
  if (offerReset != (_reset != nullptr)) {
    std::vector<QWidget*> actions;
    _reset = nullptr;
    if (offerReset) {
      _reset = new ResetButton([this] {
        updateTextScale([](models::TextScale scale) {
          scale.scale = 1.0;
          return scale;
        });
      });
      actions.push_back(_reset);
    }
    _header->setActions(std::move(actions));
  }
  _mode->setValue(_setting.enable ? kCustomSegment : kSystemSegment);
  if (_setting.enable) {
    _slider->setOnChanged([this](double value) {
      _dragValue = value;
      showValues();
    });
  } else {
    _slider->setOnChanged({});
  }
  showValues();
}

void TextScaleFactorItem::showValues() {
  const double value = shownValue();
  const QString percent = percentText(value);
  _chip->setText(percent);
  _slider->setValue(value);
  _slider->setLabel(percent);
  _sample->setScale(value);
}

void TextScaleFactorItem::updateTextScale(const std::function<models::TextScale(models::TextScale)>& change) {
  _dragValue.reset();
  writeThemeProps(_container, [&change](models::ThemeProps& props) { props.textScale = change(props.textScale); });
  // Shown at once: a write that stores nothing (the value it had) schedules no refresh.
  _setting = _container.read(providers::themeSettingProvider).textScale;
  refresh();
}

}  // namespace detail

}  // namespace korvel::screens
