#include "brisel_ui/text/search_field.h"

#include <QLineEdit>

#include "brisel_ui/core/focus_moved_by_key.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

constexpr double kPillRadius = 1000;
constexpr double kGlyphSize = 20;
constexpr double kLeadingWidth = 41;
constexpr double kLeadingGap = 12;
constexpr int kClearBoxWidth = 49;
constexpr int kEmptyGap = 8;
constexpr double kEmptyEndPadding = 12;

const GlyphPtr& clearGlyph() {
  static const GlyphPtr glyph = makeGlyph({GlyphShape(GlyphRole::body, false, GlyphCircle{12, 12, 8.8}),
                                           GlyphShape(GlyphRole::detail, false, GlyphPolyline{{{9.3, 9.3}, {14.7, 14.7}}}),
                                           GlyphShape(GlyphRole::detail, false, GlyphPolyline{{{14.7, 9.3}, {9.3, 14.7}}})});
  return glyph;
}

// The glyph with its gap before it, 41 wide.
class Leading final : public QWidget {
 public:
  explicit Leading(GlyphPtr glyph) : _icon(new GlyphIcon(GlyphIconSpec{.glyph = std::move(glyph), .size = kGlyphSize}, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QSize sizeHint() const override { return {int(kLeadingWidth), int(kGlyphSize)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int x = isRightToLeft() ? width() - int(kLeadingGap + kGlyphSize) : int(kLeadingGap);
    _icon->setGeometry(x, (height() - int(kGlyphSize)) / 2, int(kGlyphSize), int(kGlyphSize));
  }

 private:
  GlyphIcon* _icon;
};

// The trailing component, then the clear button or a small gap, in a row of minimum width.
class TrailingRow final : public QWidget {
 public:
  TrailingRow(QWidget* parent, QWidget* trailing) : QWidget(parent), _trailing(trailing) {
    if (_trailing) _trailing->setParent(this), _trailing->show();
  }
  void setClear(QWidget* clear) { _clear = clear; }
  QSize sizeHint() const override {
    int w = _trailing ? _trailing->sizeHint().width() : 0;
    w += _clear ? kClearBoxWidth : kEmptyGap;
    return {w, 40};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const auto place = [this](QWidget* w, int x, int width, int height) {
      w->setGeometry(isRightToLeft() ? this->width() - x - width : x, (this->height() - height) / 2, width, height);
    };
    int x = 0;
    if (_trailing) {
      const QSize s = _trailing->sizeHint();
      place(_trailing, x, s.width(), s.height());
      x += s.width();
    }
    if (_clear) {
      const QSize s = _clear->sizeHint();
      place(_clear, x + (kClearBoxWidth - s.width()) / 2, s.width(), s.height());
    }
  }

 private:
  QWidget* _trailing;
  QWidget* _clear = nullptr;
};

}  // namespace

SearchField::SearchField(Options options, QWidget* parent) : TextField(parent), _options(std::move(options)) {
  setInputLimit(kMaxLength);
  setFixedBoxHeight(_options.height.value_or(kDefaultHeight));
  setPrefixIcon(new Leading(_options.glyph));
  TextField::setOnSubmitted([this](const QString&) {
    if (_onSearch) _onSearch();
  });
  connect(editor(), &QLineEdit::textChanged, this, [this] { rebuild(); });
  FocusMovedByKey::instance().acquire();
  _keyboard = FocusMovedByKey::instance().addListener([this] { rebuild(); });
  rebuild();
}

SearchField::~SearchField() {
  _keyboard = {};
  FocusMovedByKey::instance().release();
}

void SearchField::clear() {
  setText(QString());
  editor()->setCursorPosition(0);
  rebuild();
  if (const auto& changed = onChangedCallback()) changed(QString());
}

void SearchField::rebuild() {
  const bool empty = text().isEmpty();
  const bool ring = _options.forceFocusRing || FocusMovedByKey::instance().active();
  if (_builtEmpty == empty && _builtRing == ring) return;
  _builtEmpty = empty;
  _builtRing = ring;
  const Color primary = colorScheme().primary;
  const Color onSurface = colorScheme().onSurface;
  const AppInputBorder pill{.borderSide = {.width = 0}, .borderRadius = kPillRadius};
  const AppInputBorder focused{.borderSide = {.color = primary, .width = 2}, .borderRadius = kPillRadius};

  InputDecoration d;
  d.hintText = _options.hintText ? *_options.hintText : kitTextsNear(this).search();
  d.prefixIconConstraints = SizeConstraints::tight(kLeadingWidth, std::nullopt);
  d.suffixIconConstraints = SizeConstraints{};
  const double end = empty && !_options.trailing ? kEmptyEndPadding : 0;
  d.contentPadding = QMarginsF(0, 0, end, 0);
  d.filled = false;
  d.border = pill;
  d.enabledBorder = pill;
  d.focusedBorder = ring ? focused : pill;
  d.enabled = true;
  setDecoration(d);

  if (empty && !_options.trailing) {
    if (_trailingRow) {
      if (_options.trailing) _options.trailing->setParent(nullptr);
      setSuffixIcon(nullptr);
      _trailingRow = nullptr;
    }
    return;
  }
  // The trailing component moves from the old row to the new one.
  if (_options.trailing) _options.trailing->setParent(nullptr);
  auto* row = new TrailingRow(this, _options.trailing);
  QWidget* clear = nullptr;
  if (!empty) {
    clear = fieldGlyphButton(row, clearGlyph(), kitTextsNear(this).clearSearch(), QStringLiteral("clearSearch"),
                             [this] { this->clear(); }, 1.0);
    row->setClear(clear);
  }
  _trailingRow = row;
  setSuffixIcon(_trailingRow);
  if (clear) setFieldIconColor(clear, onSurface, onSurface.withOpacity(0.38));
}

}  // namespace brisel
