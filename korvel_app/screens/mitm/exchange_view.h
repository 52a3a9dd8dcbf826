#pragma once

// The page of one recorded exchange: its overview, its request and its response, each a tab,
// with the exchange menu in the bar. A pending exchange refreshes until it ends.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "korvel_app/common/mitm_body.h"
#include "korvel_app/models/core.h"

namespace brisel {
class NullStatusSwitcher;
}

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {
class ChildHost;
class DetailTabs;
class Scaffold;
}  // namespace korvel::screens

namespace korvel::screens::mitm {

// The overview's basic info: (label, value) pairs in order, a pair whose value is empty left
// out by the rows.
std::vector<std::pair<QString, QString>> mitmExchangeBasicInfo(const models::MitmExchange& exchange);
// The label of a matched rule's kind, and of a phase ("request", "response"; others as they are).
QString mitmActionKindLabel(const std::string& kind);
QString mitmActionPhaseLabel(const std::string& phase);

namespace detail {

// The request (`response` false) or the response of an exchange: its headers by name, one row
// per value, and its body once the exchange has ended.
class MitmSideView final : public QWidget {
 public:
  MitmSideView(container::ProviderContainer& container, models::MitmExchange exchange, bool response,
               QWidget* parent = nullptr);
  brisel::NullStatusSwitcher* switcher() const { return _switcher; }
  // The sections shown now, top to bottom.
  QWidget* sections() const;
  // The empty status's text, while it shows one.
  const QString& emptyText() const { return _emptyText; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  container::ProviderContainer& _container;
  models::MitmExchange _exchange;
  bool _response;
  QString _emptyText;
  brisel::NullStatusSwitcher* _switcher;
  ChildHost* _content;
  ChildHost* _emptyHost;
  container::WidgetWatcher* _watcher;
};

// The tabs "Overview", "Request" and "Response" of one exchange.
class MitmExchangeDetail final : public QWidget {
 public:
  MitmExchangeDetail(container::ProviderContainer& container, models::MitmExchange exchange, QWidget* parent = nullptr);
  // A newer state of the exchange: the tab shown is built again when it changed.
  void setExchange(models::MitmExchange exchange);
  DetailTabs* tabs() const { return _tabs; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshTabs();

  container::ProviderContainer& _container;
  models::MitmExchange _exchange;
  DetailTabs* _tabs;
};

}  // namespace detail

class MitmExchangeView final : public QWidget {
 public:
  MitmExchangeView(container::ProviderContainer& container, std::int64_t id, QWidget* parent = nullptr);
  Scaffold* scaffold() const { return _scaffold; }
  brisel::NullStatusSwitcher* switcher() const { return _switcher; }
  // Null until an exchange is shown.
  detail::MitmExchangeDetail* detail() const { return _detail; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  container::ProviderContainer& _container;
  std::int64_t _id;
  std::optional<models::MitmExchange> _shown;
  Scaffold* _scaffold;
  brisel::NullStatusSwitcher* _switcher;
  ChildHost* _content;
  detail::MitmExchangeDetail* _detail = nullptr;
  container::WidgetWatcher* _watcher;
};

}  // namespace korvel::screens::mitm
