#include "korvel_app/screens/custom/custom_proxies/share_link_dialog.h"

namespace korvel::screens::custom {

namespace detail {

ShareLinkDialog::ShareLinkDialog(QString initialLink, ShareLinkSubmit onSubmit, QWidget* parent)
    : QWidget(parent), _initialLink(std::move(initialLink)), _onSubmit(std::move(onSubmit)) {}

QString ShareLinkDialog::text() const { return _initialLink; }
void ShareLinkDialog::setText(const QString&) {}
QCoro::Task<> ShareLinkDialog::submit() { co_return; }

QCoro::Task<Definition> submitShareLink(core::CoreHandlerInterface&, Definition current, QString, QString) {
  co_return current;
}

}  // namespace detail

QCoro::Task<std::optional<Definition>> editProxyAsShareLink(QWidget*, container::ProviderContainer&) {
  co_return std::nullopt;
}

}  // namespace korvel::screens::custom
