#pragma once

// The editor of one custom proxy, shown in a nested form sheet over the proxy held by
// customProxyProvider of that sheet's scope. Every edit replaces that record; nothing is stored
// until Save, which checks the name, has the core parse the definition and stores the row.
// The core also checks the definition 400 ms after the last change, to show what it refuses
// while the user types.

#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/custom_issue.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/screens/custom/custom_proxies/custom_form_rows.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_rows_state.h"
#include "platform/base/subscription.h"
#include "platform/container/container.h"

namespace korvel::container {
class WidgetWatcher;
}

namespace korvel::screens {
class ListColumn;
class Scaffold;
}  // namespace korvel::screens

namespace korvel::screens::form {
class CustomIssuesBanner;
}

namespace korvel::screens::custom {

// The debounce of the live check.
inline constexpr std::chrono::milliseconds kProxyValidationDelay{400};

// Stores the proxy of customProxyProvider in `scope` when it has no issue: no empty, reserved
// or taken name, and nothing the core refuses. A record that changes while the check waits is
// checked again. A new proxy gets its id here. Otherwise "Can't save" tells the issues, and a
// refusal of the core alone goes to `onCoreRejected` too. False when nothing was stored, and
// when `context` went meanwhile.
QCoro::Task<bool> saveCustomProxy(QWidget* context, container::ProviderContainer& scope,
                                  std::function<void(std::string message)> onCoreRejected);

class EditCustomProxyView final : public QWidget {
 public:
  explicit EditCustomProxyView(container::ProviderContainer& scope, QWidget* parent = nullptr);
  ~EditCustomProxyView() override;

  Scaffold* scaffold() const { return _scaffold; }
  form::CustomIssuesBanner* issuesBanner() const { return _banner; }
  // The issues the banner lists now.
  const models::CustomIssues& shownIssues() const { return _shownIssues; }
  // The sections top to bottom: Basic info, Network (easytier), Authentication, Options, Action.
  const std::vector<ProxyListSection*>& sections() const { return _sections; }
  // The row of a key: "name", "type", "server", "port", "udp", a field's path joined with "."
  // ("ws-opts.path"), an easytier key, "add", "delete". Null when none is shown.
  QWidget* rowOf(const QString& key) const;
  const FieldSet& shownOptions() const { return _rows.shown(); }
  // The record being edited.
  models::CustomProxy currentProxy() const;
  bool isSaving() const { return _saving; }

  // The add-setting sheet.
  QCoro::Task<> handleAdd();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  using RowSpec = KeyedRowSpec;

  void storeProxy(models::CustomProxy proxy);

  void _handleAddedOption(models::ProxyField field);
  void setProxyField(models::ProxyField field, std::optional<Json> value);
  void updateEditedProxy(const models::CustomProxy& next, const FieldSet& unlocked);
  void removeOption(models::ProxyField field);
  QCoro::Task<> pickFieldChoice(models::ProxyField field);
  QCoro::Task<> _handleSelectType();
  void restartValidation();
  QCoro::Task<> _validate();
  QCoro::Task<> _handleSave();
  QCoro::Task<> _handleDelete();
  QCoro::Task<> _handleQuickEdit();
  void applyDecodedLinkToProxy(Definition decoded);

  void refresh();
  void rememberRevealedSecrets();
  std::vector<ProxyListSection::Entry> entriesOf(const QString& section, std::vector<RowSpec> specs);
  std::vector<RowSpec> basicRows(const models::CustomProxy& proxy, bool nameInvalid);
  std::vector<RowSpec> networkRows(const models::CustomProxy& proxy);
  std::vector<RowSpec> authenticationRows(const models::CustomProxy& proxy);
  std::vector<RowSpec> optionRows(const models::CustomProxy& proxy);
  RowSpec fieldRow(const models::CustomProxy& proxy, models::ProxyField field, bool removable);
  RowSpec textRow(TextFieldRowOptions options, bool secret);

  container::ProviderContainer& _scope;
  // Set once: the proxy was never stored.
  bool _isNew;
  Subscription _validateTimer;
  int _validationGeneration = 0;
  std::optional<std::string> _coreError;
  bool _saving = false;
  bool _showAllIssues = false;
  std::set<QString> _revealedSecrets;
  // The shown option rows and the untouched empty ones.
  ProxyRowsState _rows;
  int _rowGeneration = 0;

  models::CustomIssues _shownIssues;
  KeyedRows _keyedRows;
  Scaffold* _scaffold = nullptr;
  form::CustomIssuesBanner* _banner = nullptr;
  std::vector<ProxyListSection*> _sections;
  container::WidgetWatcher* _watcher = nullptr;
  Subscription _valuesListener;
  Subscription _definitionListener;
};

// The add-setting sheet: the fields `proxy` can add beside `shown`, in their sections; a pick
// goes to `onPicked`. Null when there is none to add.
QWidget* makeAddSettingSheet(container::ProviderContainer& scope, const models::CustomProxy& proxy,
                             const FieldSet& shown, std::function<void(models::ProxyField)> onPicked);

// Opens the editor over `proxy`, or over a new "ss" proxy without a name, in a nested form
// sheet over the window of `from`. Ends when the sheet has closed.
QCoro::Task<> openCustomProxyEditor(QWidget* from, container::ProviderContainer& container,
                                    std::optional<models::CustomProxy> proxy);

}  // namespace korvel::screens::custom
