#include "korvel_app/screens/settings/general/port_form.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <utility>

#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/validators.h"
#include "platform/async/detach.h"

namespace korvel::screens {

namespace {

// Ports below this are privileged; above the last one the system hands out ephemeral ports.
constexpr std::int64_t kPortFormLowest = 1024;
constexpr std::int64_t kPortFormHighest = 49151;
constexpr int kPortFormMaxLength = 10;

// Where each field is stored, and what the reset stores there, in field order.
struct PortFieldStore {
  std::int64_t models::PatchClashConfig::*member;
  std::int64_t resetValue;
};
constexpr std::array<PortFieldStore, kPortFormFieldCount> kPortFieldStores{{
    {&models::PatchClashConfig::mixedPort, kPortFormResetMixedPort},
    {&models::PatchClashConfig::port, 0},
    {&models::PatchClashConfig::socksPort, 0},
    {&models::PatchClashConfig::redirPort, 0},
    {&models::PatchClashConfig::tproxyPort, 0},
}};

const l10n::AppLocalizations& portFormTexts() { return l10n::currentAppLocalizations(); }

void storePorts(container::ProviderContainer& container, const std::array<std::int64_t, kPortFormFieldCount>& ports) {
  container.read(providers::patchClashConfigProvider.notifier())->updateState([&ports](models::PatchClashConfig patch) {
    for (std::size_t i = 0; i < kPortFormFieldCount; ++i) patch.*kPortFieldStores[i].member = ports[i];
    return patch;
  });
}

}  // namespace

std::optional<QString> portFieldError(const QString& label, bool zeroAllowed, const QString& text,
                                      const std::vector<QString>& others) {
  const l10n::AppLocalizations& t = portFormTexts();
  if (text.trimmed().isEmpty()) return t.emptyTip(label);
  const std::optional<std::int64_t> value = parseNumberText(text);
  if (!value) return t.numberTip(label);
  // 0 turns the listener off: it cannot clash with another one.
  if (*value == 0 && zeroAllowed) return std::nullopt;
  if (*value < kPortFormLowest || *value > kPortFormHighest) return t.portTip(label);
  for (const QString& other : others)
    if (parseNumberText(other) == value) return t.portConflictTip();
  return std::nullopt;
}

PortForm::PortForm(container::ProviderContainer& container, QWidget* parent) : QWidget(parent), _container(container) {
  const l10n::AppLocalizations& t = portFormTexts();
  _page = new form::FormPage({.title = t.port(), .onSubmit = [this] { _handleUpdate(); }}, this);

  // The stored ports as the form opens; later changes while it is open are not taken in.
  const models::PatchClashConfig patch = container.read(providers::patchClashConfigProvider);
  const auto makeController = [this, &patch](std::size_t index) {
    auto* controller = new form::FormRowTextField(
        {.initialValue = QString::number(patch.*kPortFieldStores[index].member),
         .hintText = portFormTexts().required(),
         .inputFormatters = form::maxLengthFormatters(kPortFormMaxLength),
         .onChanged = [this](const QString&) { _refresh(); },
         // "Next" on the keyboard, "done" on the last field.
         .onSubmitted = [this, index](const QString&) {
           if (index + 1 < kPortFormFieldCount) _fields[index + 1].controller->editor()->setFocus(Qt::TabFocusReason);
           else _handleUpdate();
         }});
    QLineEdit* editor = controller->editor();
    editor->setInputMethodHints(Qt::ImhDigitsOnly);
    editor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), editor));
    return controller;
  };
  _mixedPortController = makeController(0);
  _portController = makeController(1);
  _socksPortController = makeController(2);
  _redirPortController = makeController(3);
  _tProxyPortController = makeController(4);
  _fields = {{
      {_mixedPortController, nullptr, [] { return portFormTexts().mixedPort(); }, false},
      {_portController, nullptr, [] { return portFormTexts().port(); }, true},
      {_socksPortController, nullptr, [] { return portFormTexts().socksPort(); }, true},
      {_redirPortController, nullptr, [] { return portFormTexts().redirPort(); }, true},
      {_tProxyPortController, nullptr, [] { return portFormTexts().tproxyPort(); }, true},
  }};

  std::vector<QWidget*> rows;
  for (PortField& field : _fields) {
    field.row = new form::FormRow({.label = field.label(), .trailing = field.controller});
    rows.push_back(field.row);
  }
  _resetRow = new form::FormRow({.label = t.reset(), .onTap = [this] { _handleReset(); }});
  _page->setChildren({buildListSection(std::move(rows)), buildListSection({_resetRow})});
  // The keyboard moves through the fields in page order.
  for (std::size_t i = 1; i < _fields.size(); ++i)
    QWidget::setTabOrder(_fields[i - 1].controller->editor(), _fields[i].controller->editor());
  _refresh();
}

form::FormRowTextField* PortForm::field(PortFormField which) const { return _fields[std::size_t(which)].controller; }

form::FormRow* PortForm::row(PortFormField which) const { return _fields[std::size_t(which)].row; }

std::optional<QString> PortForm::messageOf(PortFormField which) const { return _messages()[std::size_t(which)]; }

std::vector<std::optional<QString>> PortForm::_messages() const {
  std::vector<std::optional<QString>> messages;
  messages.reserve(_fields.size());
  for (std::size_t i = 0; i < _fields.size(); ++i) {
    std::vector<QString> others;
    for (std::size_t j = 0; j < _fields.size(); ++j)
      if (j != i) others.push_back(_fields[j].controller->text().trimmed());
    messages.push_back(portFieldError(_fields[i].label(), _fields[i].zeroAllowed, _fields[i].controller->text(), others));
  }
  return messages;
}

void PortForm::_refresh() {
  const std::vector<std::optional<QString>> messages = _messages();
  // One line per distinct message: two clashing fields say the same thing once.
  QStringList lines;
  for (std::size_t i = 0; i < _fields.size(); ++i) {
    _fields[i].row->setHasError(messages[i].has_value());
    if (messages[i] && !lines.contains(*messages[i])) lines << *messages[i];
  }
  _page->setError(lines.isEmpty() ? std::nullopt : std::optional(lines.join(QChar(QChar::LineSeparator))));
  updateGeometry();
}

void PortForm::_handleUpdate() {
  _refresh();
  const std::vector<std::optional<QString>> messages = _messages();
  for (const std::optional<QString>& message : messages)
    if (message) return;
  std::array<std::int64_t, kPortFormFieldCount> ports{};
  for (std::size_t i = 0; i < _fields.size(); ++i) ports[i] = parseNumberText(_fields[i].controller->text()).value_or(0);
  storePorts(_container, ports);
  form::closeSheetAround(this);
}

void PortForm::_handleReset() {
  const l10n::AppLocalizations& t = portFormTexts();
  auto asking = [](container::ProviderContainer& container, QPointer<PortForm> self, QString question,
                   QString confirm) -> QCoro::Task<> {
    // Made outside the co_await expression: GCC destroys that expression's temporaries twice.
    QCoro::Task<std::optional<bool>> confirming = dialogs().showConfirm(
        std::move(question), {.confirmText = std::move(confirm), .destructive = true}, Dialogs::contextOf(self));
    const std::optional<bool> answer = co_await std::move(confirming);
    if (answer != true) co_return;
    std::array<std::int64_t, kPortFormFieldCount> ports{};
    for (std::size_t i = 0; i < kPortFormFieldCount; ++i) ports[i] = kPortFieldStores[i].resetValue;
    storePorts(container, ports);
    if (self) form::closeSheetAround(self);
  };
  async::detach(asking(_container, QPointer<PortForm>(this), t.resetTip(), t.reset()));
}

QSize PortForm::sizeHint() const { return _page->sizeHint(); }
int PortForm::heightForWidth(int width) const { return _page->heightForWidth(width); }
void PortForm::resizeEvent(QResizeEvent*) { _page->setGeometry(rect()); }

bool PortForm::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

PortFormRegistration::PortFormRegistration(container::ProviderContainer& container)
    : ConfigItemPageRegistration([&container]() -> QWidget* { return new PortForm(container); }) {}

}  // namespace korvel::screens
