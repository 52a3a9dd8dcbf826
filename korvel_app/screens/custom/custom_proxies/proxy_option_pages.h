#pragma once

// The pages of the custom proxy editor for options that hold more than one text: a list
// option (ALPN values, peers) and a map option (request headers). Both work on the proxy in
// `customProxyProvider` of the editor's scope and follow every change of it; what they store
// reaches the database only when the proxy is saved.

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/profile.h"
#include "korvel_app/screens/components/form/list_editor_page.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_fields.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens::custom {

// One list option of the proxy: its texts, added, edited, reordered and deleted one by one or
// all at once in the quick edit.
class ProxyValuesView final : public QWidget {
 public:
  using Page = form::ListEditorPage<std::string, std::string>;

  ProxyValuesView(container::ProviderContainer& scope, QString label, KeyPath path, int itemLimit,
                  QWidget* parent = nullptr);

  Page* page() const { return _page; }

  // Asks for a text; without `value` appends it, with one replaces every item equal to it.
  QCoro::Task<> editValue(std::optional<std::string> value);
  QCoro::Task<> handleQuickEdit();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<std::string> _currentValues() const;
  // An empty list removes the key.
  void _storeValues(const std::vector<std::string>& values);

  container::ProviderContainer& _scope;
  QString _label;
  KeyPath _path;
  int _itemLimit;
  Page* _page = nullptr;
};

// One map option of the proxy: its entries other than the sub-keys other options edit ("Host"
// of the header maps), which stay as they are through every store.
class ProxyEntriesView final : public QWidget {
 public:
  using Entry = std::pair<std::string, std::string>;
  using Page = form::ListEditorPage<Entry, std::string>;

  ProxyEntriesView(container::ProviderContainer& scope, QString label, models::ProxyField field,
                   QWidget* parent = nullptr);

  Page* page() const { return _page; }

  // Asks for an entry; without `entry` appends it, with one replaces the entry of its key.
  QCoro::Task<> editEntry(std::optional<Entry> entry);
  QCoro::Task<> handleQuickEdit();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<Entry> _currentEntries() const;
  void _storeEntries(const std::vector<Entry>& entries);

  container::ProviderContainer& _scope;
  QString _label;
  models::ProxyField _field;
  Page* _page = nullptr;
};

}  // namespace korvel::screens::custom
