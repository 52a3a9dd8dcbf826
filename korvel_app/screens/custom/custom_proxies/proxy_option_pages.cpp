#include "korvel_app/screens/custom/custom_proxies/proxy_option_pages.h"

#include <QResizeEvent>

namespace korvel::screens::custom {

ProxyValuesView::ProxyValuesView(container::ProviderContainer& scope, QString label, KeyPath path, int itemLimit,
                                 QWidget* parent)
    : QWidget(parent), _scope(scope), _label(std::move(label)), _path(std::move(path)), _itemLimit(itemLimit) {}

QCoro::Task<> ProxyValuesView::editValue(std::optional<std::string>) { co_return; }
QCoro::Task<> ProxyValuesView::handleQuickEdit() { co_return; }
void ProxyValuesView::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }
std::vector<std::string> ProxyValuesView::currentValues() const { return {}; }
void ProxyValuesView::storeValues(const std::vector<std::string>&) {}

ProxyEntriesView::ProxyEntriesView(container::ProviderContainer& scope, QString label, models::ProxyField field,
                                   QWidget* parent)
    : QWidget(parent), _scope(scope), _label(std::move(label)), _field(field) {}

QCoro::Task<> ProxyEntriesView::editEntry(std::optional<Entry>) { co_return; }
QCoro::Task<> ProxyEntriesView::handleQuickEdit() { co_return; }
void ProxyEntriesView::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }
std::vector<ProxyEntriesView::Entry> ProxyEntriesView::currentEntries() const { return {}; }
void ProxyEntriesView::storeEntries(const std::vector<Entry>&) {}

}  // namespace korvel::screens::custom
