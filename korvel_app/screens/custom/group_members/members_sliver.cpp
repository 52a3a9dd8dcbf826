#include "korvel_app/screens/custom/group_members/members_sliver.h"

namespace korvel::screens::custom {

// A placeholder until the list lands.
ProxyGroupMembersSliver::ProxyGroupMembersSliver(container::ProviderContainer&, QWidget* parent)
    : QWidget(parent), _list(new QWidget(this)) {}
QSize ProxyGroupMembersSliver::sizeHint() const { return {0, 0}; }
int ProxyGroupMembersSliver::heightForWidth(int) const { return 0; }
void ProxyGroupMembersSliver::resizeEvent(QResizeEvent*) {}

ProxyProviderFiltersSliver::ProxyProviderFiltersSliver(container::ProviderContainer&, QWidget* parent)
    : QWidget(parent), _list(new QWidget(this)) {}
QSize ProxyProviderFiltersSliver::sizeHint() const { return {0, 0}; }
int ProxyProviderFiltersSliver::heightForWidth(int) const { return 0; }
void ProxyProviderFiltersSliver::resizeEvent(QResizeEvent*) {}

}  // namespace korvel::screens::custom
