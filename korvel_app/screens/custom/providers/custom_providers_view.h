#pragma once

// The external resources of a custom profile: the proxy providers its groups use and the rule
// sets its rules and DNS overrides name, each once. A name the app does not know is shown with
// the error look and a message; a known proxy provider opens the options the profile gives it.
// The page creates, renames or deletes nothing, and keeps nothing of its own: it follows the
// referenced names, the profile's data, the profile list and the rule providers.

#include <QDateTime>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/models/profile.h"

namespace brisel {
class DecorationListItem;
class NullStatusSwitcher;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {
class ListColumn;
class ListSectionRow;
class Scaffold;
}  // namespace korvel::screens

namespace korvel::screens::custom {

namespace detail {

// One proxy provider: its name; the last update of the profile of that shown name and an edit
// button, or, when the name is unknown, the error look and an info button. A tap on a valid
// row opens the provider's options in the editors' nested sheet.
class ProxyProviderItem final : public QWidget {
 public:
  // `profile`: the non-custom profile shown as `name`, if any. `invalid`: the profile's data
  // has loaded and does not know the name.
  ProxyProviderItem(container::ProviderContainer& container, std::int64_t profileId, std::string name,
                    std::optional<models::Profile> profile, bool invalid, QWidget* parent = nullptr);

  const std::string& name() const { return _name; }
  bool invalid() const { return _invalid; }
  brisel::DecorationListItem* decoration() const { return _decoration; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  container::ProviderContainer& _container;
  std::int64_t _profileId;
  std::string _name;
  bool _invalid;
  brisel::DecorationListItem* _decoration;
};

// One rule set: its name, when its local file was last written (read when the row is made and
// again when it is given another provider record), and, when the name is unknown, the info
// button. No tap action.
class RuleProviderItem final : public QWidget {
 public:
  RuleProviderItem(container::ProviderContainer& container, std::string name,
                   std::optional<models::ClashProvider> provider, bool invalid, QWidget* parent = nullptr);

  // The row's record again; the file is read anew only when the provider record changed.
  void setItem(std::optional<models::ClashProvider> provider, bool invalid);

  const std::string& name() const { return _name; }
  const std::optional<models::ClashProvider>& provider() const { return _provider; }
  bool invalid() const { return _invalid; }
  // The file's modification time as read last; none while reading or without a file.
  const std::optional<QDateTime>& lastModified() const { return _lastModified; }
  bool isReading() const { return _reading; }
  int reads() const { return _reads; }
  brisel::DecorationListItem* decoration() const { return _decoration; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void readLastModified();
  void build();

  container::ProviderContainer& _container;
  std::string _name;
  std::optional<models::ClashProvider> _provider;
  bool _invalid;
  std::optional<QDateTime> _lastModified;
  bool _reading = false;
  int _reads = 0;
  brisel::DecorationListItem* _decoration = nullptr;
};

}  // namespace detail

class CustomProvidersView final : public QWidget {
 public:
  CustomProvidersView(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent = nullptr);
  ~CustomProvidersView() override;

  Scaffold* scaffold() const { return _scaffold; }
  brisel::NullStatusSwitcher* status() const { return _status; }
  // The rows of the two sections, in order.
  const std::vector<detail::ProxyProviderItem*>& proxyRows() const { return _proxyRows; }
  const std::vector<detail::RuleProviderItem*>& ruleRows() const { return _ruleRows; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct ProxyEntry;
  struct RuleEntry;
  struct Entries;
  void refresh();
  void rebuild(const Entries& entries);

  container::ProviderContainer& _container;
  std::int64_t _profileId;
  std::unique_ptr<Entries> _entries;
  std::vector<detail::ProxyProviderItem*> _proxyRows;
  std::vector<detail::RuleProviderItem*> _ruleRows;
  ListSectionRow* _proxySection;
  ListSectionRow* _ruleSection;
  brisel::NullStatusSwitcher* _status;
  Scaffold* _scaffold;
  container::WidgetWatcher* _watcher;
};

}  // namespace korvel::screens::custom
