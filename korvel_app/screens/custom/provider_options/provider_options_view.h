#pragma once

// The options a custom profile gives one proxy provider it uses, as a page of the editors'
// nested form sheet: the provider's filters, then its health check, name prefix and suffix
// and connection overrides as removable rows with "Add setting" for the others. The page edits
// the options held by proxyProviderOptionsProvider of the sheet's scope; its opener stores
// them.

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "korvel_app/l10n/labels.h"
#include "korvel_app/models/profile_overrides.h"
#include "korvel_app/screens/custom/custom_proxies/custom_form_rows.h"
#include "platform/container/container.h"

namespace korvel::container {
class WidgetWatcher;
}

namespace korvel::screens {
class Scaffold;
}

namespace korvel::screens::custom {

using l10n::ProviderOption;
// label(ProviderOption): "Test URL", "UDP" …
using l10n::label;

// The options in their order: the order of the rows and of the "Add setting" sheet.
const std::vector<ProviderOption>& providerOptions();

// A copy of `options` with the option's field absent, or set to the option's default.
models::ProxyProviderOptions clear(ProviderOption option, const models::ProxyProviderOptions& options);
models::ProxyProviderOptions reset(ProviderOption option, const models::ProxyProviderOptions& options);
// "Health check", "Name" or "Connection".
QString category(ProviderOption option);

// The field is not absent; an empty text counts as set.
bool isSet(ProviderOption option, const models::ProxyProviderOptions& options);
std::set<ProviderOption> shownOptionsOf(const models::ProxyProviderOptions& options);

// `overrides` with the provider's entry dropped and, unless `options` are the empty options,
// put again as the last entry.
models::ProfileOverrides withProviderOptions(const models::ProfileOverrides& overrides, const std::string& name,
                                             const models::ProxyProviderOptions& options);

// Stores the options of proxyProviderOptionsProvider in the page's `scope`; false keeps the
// page open.
using ProviderOptionsSave = std::function<QCoro::Task<bool>(container::ProviderContainer& scope)>;

class ProxyProviderOptionsView final : public QWidget {
 public:
  // `title`: the provider's name.
  ProxyProviderOptionsView(container::ProviderContainer& scope, QString title, ProviderOptionsSave onSave,
                           QWidget* parent = nullptr);
  ~ProxyProviderOptionsView() override;

  Scaffold* scaffold() const { return _scaffold; }
  const std::set<ProviderOption>& shown() const { return _shown; }
  ProxyListSection* optionsSection() const { return _section; }
  // The row of an option, or "Add setting"; null when it is not shown (or leaving).
  QWidget* rowOf(ProviderOption option) const;
  QWidget* addRow() const;

  // The "Add setting" sheet: a pick adds its row and leaves the sheet; the last one closes it.
  QCoro::Task<> handleAdd();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  using RowSpec = KeyedRowSpec;

  models::ProxyProviderOptions options() const;
  void update(const std::function<models::ProxyProviderOptions(const models::ProxyProviderOptions&)>& builder);
  QCoro::Task<> _handleSave();
  QCoro::Task<> _showIpVersionOptions();
  void _handleAddedOption(ProviderOption option);
  void _removeOption(ProviderOption option);
  void refresh();
  RowSpec optionRow(ProviderOption option, const models::ProxyProviderOptions& options);
  QWidget* rowByKey(const QString& key) const;

  container::ProviderContainer& _scope;
  ProviderOptionsSave _onSave;
  std::set<ProviderOption> _shown;
  bool _saving = false;
  KeyedRows _keyedRows;
  Scaffold* _scaffold = nullptr;
  ProxyListSection* _section = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
};

}  // namespace korvel::screens::custom
