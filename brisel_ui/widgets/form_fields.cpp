#include "brisel_ui/widgets/form_fields.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/widgets/glyph_icon.h"
#include "brisel_ui/widgets/localizations.h"
#include "brisel_ui/widgets/common_button.h"
#include "brisel_ui/widgets/theme.h"

namespace brisel {

namespace {

const GlyphPtr& eyeGlyph() {
  static const GlyphPtr glyph = makeGlyph(
      {GlyphShape(GlyphRole::body, false,
                  GlyphPath{"M3.01 11.32A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 10.08 0 0 1 3.01 "
                            "12.68A1.5 1.5 0 0 1 3.01 11.32Z"}),
       GlyphShape(GlyphRole::detail, false, GlyphCircle{12, 12, 2.8})});
  return glyph;
}

const GlyphPtr& eyeStruckGlyph() {
  static const GlyphPtr glyph = makeGlyph(
      {GlyphShape(GlyphRole::line, false,
                  GlyphPath{"M10.95 5.86A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 10.08 0 0 1 19.71 "
                            "14.62"}),
       GlyphShape(GlyphRole::line, false,
                  GlyphPath{"M16.92 16.92A10.08 10.08 0 0 1 3.01 12.68A1.5 1.5 0 0 1 3.01 11.32A10.08 10.08 0 0 1 7.08 "
                            "7.08"}),
       GlyphShape(GlyphRole::line, false, GlyphArc{12, 12, 2.8, M_PI / 4, M_PI}),
       GlyphShape(GlyphRole::line, false, GlyphPolyline{{{4, 4}, {20, 20}}})});
  return glyph;
}

}  // namespace

// ---- TextFormField

TextFormField::TextFormField(QWidget* parent) : TextField(parent) { applyDecoration(); }

void TextFormField::setFormDecoration(InputDecoration decoration) {
  _base = std::move(decoration);
  applyDecoration();
}

void TextFormField::setInitialValue(const QString& value) {
  _initialValue = value;
  setText(value);
}

bool TextFormField::validate() {
  _error = _validator ? _validator(text()) : std::nullopt;
  applyDecoration();
  return !_error;
}

void TextFormField::reset() {
  setText(_initialValue);
  _error.reset();
  applyDecoration();
}

void TextFormField::userEdited(const QString&) {
  if (_validateOnInteraction) validate();
}

void TextFormField::applyDecoration() {
  InputDecoration d = _base;
  if (_error) d.errorText = _error;
  setDecoration(d);
}

// ---- SecretTextFormField

SecretTextFormField::SecretTextFormField(QWidget* parent) : TextFormField(parent) {
  setSensitive(true);
  setObscureText(true);
  updateToggle();
}

void SecretTextFormField::toggleObscured() {
  _obscured = !_obscured;
  setObscureText(_obscured);
  updateToggle();
}

void SecretTextFormField::updateToggle() {
  const UiLocalizations& texts = kitTextsNear(this);
  setSuffixIcon(_obscured ? fieldGlyphButton(this, eyeGlyph(), texts.showPassword(), QStringLiteral("showPassword"),
                                             [this] { toggleObscured(); })
                          : fieldGlyphButton(this, eyeStruckGlyph(), texts.hidePassword(), QStringLiteral("hidePassword"),
                                             [this] { toggleObscured(); }));
}

// ---- InputDialog

namespace {

constexpr double kDialogWidth = 320;
constexpr double kDialogPadding = 24;
constexpr double kDialogRadius = 28;
constexpr double kTitleGap = 16;
constexpr double kActionsGap = 24;
constexpr double kActionHeight = 40;

}  // namespace

namespace {

StyledButton* actionButton(QWidget* parent, const QString& text, const QString& key, std::function<void()> action) {
  auto* button = new TextButton(text, parent);
  button->setObjectName(key);
  button->setOnPressed(std::move(action));
  return button;
}

}  // namespace

InputDialog::InputDialog(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _watcher(nullptr) {
  const UiLocalizations& texts = kitTextsNear(parent ? parent : this);
  _field = _options.obscure ? new SecretTextFormField(this) : new TextFormField(this);
  InputDecoration decoration;
  decoration.hintText = _options.hintText ? _options.hintText : _options.labelText;
  decoration.suffixText = _options.suffixText;
  _field->setFormDecoration(decoration);
  _field->setValidator(_options.validator);
  _field->setValidateOnInteraction(true);
  _field->setInputLimit(_options.maxLength);
  _field->setInitialValue(_options.value);
  _field->setOnSubmitted([this](const QString&) { confirm(); });
  if (_options.autofocus) {
    _field->editor()->selectAll();
    _field->setFocus();
  }
  _field->setOnChanged([this](const QString&) { updateActions(); });

  _cancel = actionButton(this, texts.cancel(), QStringLiteral("cancel"), [this] { cancel(); });
  _reset = actionButton(this, texts.reset(), QStringLiteral("reset"), [this] { resetToDefault(); });
  _submit = actionButton(this, texts.submit(), QStringLiteral("submit"), [this] { confirm(); });
  _watcher = new ScopeWatcher(this, [this] { refresh(); });
  _watcher->refreshNow();
  updateActions();
}

InputDialog::~InputDialog() = default;

void InputDialog::confirm() {
  if (_closed || !_field->validate()) return;
  close(_field->text());
}

void InputDialog::resetToDefault() {
  if (_closed || !_options.resetValue) return;
  close(*_options.resetValue);
}

void InputDialog::cancel() {
  if (_closed) return;
  close(std::nullopt);
}

void InputDialog::close(std::optional<QString> result) {
  _closed = true;
  if (_onClosed) _onClosed(std::move(result));
}

void InputDialog::updateActions() {
  // Reset stands in for Cancel once the text differs from the reset value.
  const bool offersReset = _options.resetValue && _field->text() != *_options.resetValue;
  _reset->setVisible(offersReset);
  _cancel->setVisible(!offersReset);
}

void InputDialog::refresh() {
  const ThemeData& theme = Theme::of(*_watcher);
  const ColorScheme& s = theme.colorScheme();
  _titleStyle = resolveAppTextStyle(AppTextStyle::title3, theme);
  _titleColor = s.onSurface;
  _surface = s.surfaceContainerHigh;
  updateGeometry();
  update();
}

QSize InputDialog::sizeHint() const {
  const double title = _titleStyle.lineHeight().value_or(25);
  return {int(kDialogWidth), int(std::ceil(kDialogPadding * 2 + title + kTitleGap + _field->sizeHint().height() +
                                           kActionsGap + kActionHeight))};
}

void InputDialog::resizeEvent(QResizeEvent*) {
  const double title = _titleStyle.lineHeight().value_or(25);
  const double inner = width() - 2 * kDialogPadding;
  double y = kDialogPadding + title + kTitleGap;
  _field->setGeometry(int(kDialogPadding), int(y), int(inner), _field->sizeHint().height());
  y += _field->sizeHint().height() + kActionsGap;
  double right = width() - kDialogPadding;
  for (StyledButton* button : {_submit, _reset, _cancel}) {
    const QSize size = button->sizeHint();
    button->setGeometry(int(right - size.width()), int(y + (kActionHeight - size.height()) / 2), size.width(),
                        size.height());
    if (button == _submit) right -= size.width() + 8;
  }
}

bool InputDialog::event(QEvent* event) {
  // The field grew or shrank (an error line came or went).
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    resizeEvent(nullptr);
  }
  return QWidget::event(event);
}

void InputDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(roundedSuperellipsePath(QRectF(rect()), kDialogRadius), _surface.toQColor());
  painter.setFont(_titleStyle.toFont());
  painter.setPen(_titleColor.toQColor());
  const double title = _titleStyle.lineHeight().value_or(25);
  painter.drawText(QRectF(kDialogPadding, kDialogPadding, width() - 2 * kDialogPadding, title),
                   Qt::AlignLeading | Qt::AlignVCenter, _options.title);
}

}  // namespace brisel
