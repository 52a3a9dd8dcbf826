#include "brisel_ui/text/form_fields.h"

#include <QLineEdit>
#include <QPointer>
#include <QPainter>
#include <cmath>

#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/theme/theme.h"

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
  // Hidden it is one line; shown it takes as many lines as the text needs.
  setMaxLines(_obscured ? std::optional(1) : std::nullopt);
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

StyledButton* actionButton(QWidget* parent, const QString& text, const QString& key, std::function<void()> action) {
  auto* button = new TextButton(text, parent);
  button->setObjectName(key);
  button->setOnPressed(std::move(action));
  return button;
}

// One action place showing the one of its buttons that is visible (Cancel or Reset).
class ActionSlot final : public QWidget {
 public:
  QSize sizeHint() const override {
    const QWidget* shown = this->shown();
    return shown ? shown->sizeHint() : QSize();
  }
  bool hasHeightForWidth() const override { return false; }
  void relayout() {
    if (QWidget* w = shown()) w->setGeometry(rect());
    updateGeometry();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { relayout(); }

 private:
  QWidget* shown() const {
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!child->isHidden()) return child;
    return nullptr;
  }
};

}  // namespace

FormFieldHolder::FormFieldHolder(TextFormField* field, std::function<void()> grew)
    : _field(field), _grew(std::move(grew)) {
  field->setParent(this);
}

QSize FormFieldHolder::sizeHint() const {
  return {_field->sizeHint().width(), heightForWidth(_field->sizeHint().width())};
}

int FormFieldHolder::heightForWidth(int width) const {
  return _field->hasHeightForWidth() ? _field->heightForWidth(width) : _field->sizeHint().height();
}

void FormFieldHolder::resizeEvent(QResizeEvent*) { _field->setGeometry(0, 0, width(), heightForWidth(width())); }

bool FormFieldHolder::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    if (_grew) _grew();
  }
  return QWidget::event(event);
}

// Shared with the route's close callback, which may run after the dialog is gone.
struct InputDialog::Outcome {
  QPointer<AlertRoute> route;
  std::optional<QString> result;
  std::function<void(std::optional<QString>)> onClosed;
  void tell(std::optional<QString> value) {
    if (auto callback = std::exchange(onClosed, {})) callback(std::move(value));
  }
};

InputDialog::InputDialog(Options options, QWidget* parent)
    : AlertDialog(parent), _options(std::move(options)), _outcome(std::make_shared<Outcome>()) {
  const UiLocalizations& texts = kitTextsNear(parent ? parent : this);
  _field = _options.obscure ? new SecretTextFormField : new TextFormField;
  InputDecoration decoration;
  decoration.hintText = _options.hintText ? _options.hintText : _options.labelText;
  decoration.suffixText = _options.suffixText;
  // A validation message is a sentence, and the dialog is narrow: it wraps rather than being cut.
  decoration.errorMaxLines = 3;
  _field->setFormDecoration(decoration);
  _field->setValidator(_options.validator);
  _field->setValidateOnInteraction(true);
  _field->setInputLimit(_options.maxLength);
  _field->setInitialValue(_options.value);
  _field->setOnSubmitted([this](const QString&) { confirm(); });
  _field->setOnChanged([this](const QString&) { updateActions(); });
  // A long value wraps rather than scrolls out of sight; Return still submits.
  if (!_options.obscure) {
    _field->setMaxLines(std::nullopt);
    _field->setMinLines(1);
  }

  auto* slot = new ActionSlot;
  _dismissSlot = slot;
  _cancel = actionButton(slot, texts.cancel(), QStringLiteral("cancel"), [this] { cancel(); });
  _reset = actionButton(slot, texts.reset(), QStringLiteral("reset"), [this] { resetToDefault(); });
  auto* submit = actionButton(nullptr, texts.submit(), QStringLiteral("submit"), [this] { confirm(); });

  setForm(true);
  setDestructive(false);
  setTitle(_options.title);
  setContent(new FormFieldHolder(_field, [this] { resizeEvent(nullptr); }));
  setActions({slot, submit});
  updateActions();
}

InputDialog::~InputDialog() = default;

void InputDialog::setOnClosed(std::function<void(std::optional<QString>)> callback) {
  _outcome->onClosed = std::move(callback);
}

AlertRoute* InputDialog::route() const { return _outcome->route; }

void InputDialog::showEvent(QShowEvent* event) {
  AlertDialog::showEvent(event);
  // In a route, the live dialog shows once the entrance has run (the first show only makes
  // its picture, and the route then takes the focus).
  if (!_options.autofocus || _focused || (_inRoute && !route())) return;
  _focused = true;
  _field->setFocus();
  _field->selectAll();
}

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
  if (!_outcome->route) return _outcome->tell(std::move(result));
  // The route tells once it has closed.
  _outcome->result = std::move(result);
  _outcome->route->close(_outcome->result ? std::optional(1) : std::nullopt);
}

void InputDialog::updateActions() {
  // Reset stands in for Cancel once the text differs from the reset value.
  const bool offersReset = _options.resetValue && _field->text() != *_options.resetValue;
  _reset->setVisible(offersReset);
  _cancel->setVisible(!offersReset);
  static_cast<ActionSlot*>(_dismissSlot)->relayout();
  resizeEvent(nullptr);
}

InputDialog* showInputDialog(QWidget* context, InputDialog::Options options,
                             std::function<void(std::optional<QString>)> onClosed, FrameClock* clock) {
  auto* dialog = new InputDialog(std::move(options), context);
  dialog->setOnClosed(std::move(onClosed));
  dialog->_inRoute = true;
  AlertRoute* route = showAlertDialog(context, dialog, true, clock);
  std::shared_ptr<InputDialog::Outcome> outcome = dialog->_outcome;
  outcome->route = route;
  route->onClosed([outcome](std::optional<int> closedWith) {
    // Escape or the veil close the route without a result.
    outcome->tell(closedWith ? outcome->result : std::nullopt);
  });
  return dialog;
}

}  // namespace brisel
