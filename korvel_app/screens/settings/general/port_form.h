#pragma once

// The core's five inbound ports, edited together: each field is checked against the others
// while the user types, and only a form without any message is stored, in one update of the
// patch configuration. A reset, once confirmed, stores the ports of a fresh install.

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "korvel_app/screens/components/config_item.h"
#include "platform/container/container.h"

namespace korvel::screens::form {
class FormPage;
class FormRow;
class FormRowTextField;
}  // namespace korvel::screens::form

namespace korvel::screens {

// The fields in the order the form shows them.
enum class PortFormField { mixed, http, socks, redir, tproxy };
inline constexpr std::size_t kPortFormFieldCount = 5;

// What the reset stores. The mixed port differs from a new configuration's 17890 on purpose.
inline constexpr std::int64_t kPortFormResetMixedPort = 7890;

// The message that refuses `text` in the field labelled `label`, or none. `zeroAllowed`: 0
// turns the listener off and is accepted as such. `others`: the texts of the other fields; a
// text that is no integer is no value there.
std::optional<QString> portFieldError(const QString& label, bool zeroAllowed, const QString& text,
                                      const std::vector<QString>& others);

class PortForm final : public QWidget {
 public:
  explicit PortForm(container::ProviderContainer& container, QWidget* parent = nullptr);

  form::FormPage* page() const { return _page; }
  form::FormRowTextField* field(PortFormField which) const;
  form::FormRow* row(PortFormField which) const;
  form::FormRow* resetRow() const { return _resetRow; }
  // The field's current message, or none.
  std::optional<QString> messageOf(PortFormField which) const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct PortField {
    form::FormRowTextField* controller = nullptr;
    form::FormRow* row = nullptr;
    QString (*label)() = nullptr;
    bool zeroAllowed = true;
  };

  // Every field's message, in field order.
  std::vector<std::optional<QString>> _messages() const;
  void _refresh();
  void _handleUpdate();
  void _handleReset();

  container::ProviderContainer& _container;
  form::FormPage* _page;
  form::FormRowTextField* _mixedPortController;
  form::FormRowTextField* _portController;
  form::FormRowTextField* _socksPortController;
  form::FormRowTextField* _redirPortController;
  form::FormRowTextField* _tProxyPortController;
  std::array<PortField, kPortFormFieldCount> _fields;
  form::FormRow* _resetRow;
};

// The port row's page is this form over `container` while the registration lives; the
// port page registered before comes back when it ends.
class PortFormRegistration : public ConfigItemPageRegistration<&ConfigItemPages::portForm> {
 public:
  explicit PortFormRegistration(container::ProviderContainer& container);
};

}  // namespace korvel::screens
