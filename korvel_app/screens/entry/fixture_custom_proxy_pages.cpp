// The custom proxy editor's list and map option pages over a vmess proxy on HTTP with three
// ALPN values and two request headers beside its Host; its share-link quick edit showing the
// proxy's link, and refusing two links typed at once.

#include <QApplication>
#include <QKeyEvent>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_fields.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_option_pages.h"
#include "korvel_app/screens/custom/custom_proxies/share_link_dialog.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/async/detach.h"

namespace korvel::screens::entry {

namespace {

const QString kCustomProxyPagesLink = QStringLiteral(
    "vless://6f1b7c0e-2d4a-4c8e-9a53-1f0e8b6d2c47@tokyo.example.net:443?security=tls&type=ws&path=%2Fws&host=cdn.example."
    "net#Tokyo%2001");

models::CustomProxy customProxyPagesProxy() {
  const Json definition = {
      {"name", "Tokyo 01"},
      {"type", "vmess"},
      {"server", "tokyo.example.net"},
      {"port", 443},
      {"network", "http"},
      {"alpn", {"h2", "http/1.1", "h3"}},
      {"http-opts",
       {{"path", {"/"}},
        {"headers", {{"Host", {"cdn.example.net"}}, {"User-Agent", {"Mozilla/5.0 (X11; Linux x86_64)"}},
                     {"Accept-Encoding", {"gzip", "deflate"}}}}}}};
  return models::CustomProxy{.id = 1, .definition = custom::definitionOf(definition)};
}

}  // namespace

bool isCustomProxyPagesPage(EntryPage page) {
  return page == EntryPage::customProxyValues || page == EntryPage::customProxyEntries ||
         page == EntryPage::customProxyShareLink || page == EntryPage::customProxyShareLinkError;
}

std::vector<container::Override> customProxyPagesOverrides(EntryPage page) {
  if (!isCustomProxyPagesPage(page)) return {};
  return {providers::customProxyProvider.overrideWithBuild(
      [](container::Ref, providers::CustomProxyProvider&) { return customProxyPagesProxy(); })};
}

QWidget* makeCustomProxyPagesEntryPage(container::ProviderContainer& container, EntryPage page) {
  using models::ProxyField;
  if (page == EntryPage::customProxyValues)
    return new custom::ProxyValuesView(container, custom::fieldLabel(ProxyField::alpn), custom::fieldPath(ProxyField::alpn),
                                       custom::fieldValueMaxLength(ProxyField::alpn));
  if (page == EntryPage::customProxyEntries)
    return new custom::ProxyEntriesView(container, custom::fieldLabel(ProxyField::httpHeaders), ProxyField::httpHeaders);
  return new QWidget;
}

void openCustomProxyPagesOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page != EntryPage::customProxyShareLink && page != EntryPage::customProxyShareLinkError) return;
  // The picture needs no core: the only submit it shows is refused before one would be asked.
  async::detach(custom::detail::showShareLinkDialog(root.home(), kCustomProxyPagesLink,
                                                    [](QString) -> QCoro::Task<custom::Definition> {
                                                      throw common::MessageException(
                                                          l10n::currentAppLocalizations().singleShareLinkOnly().toStdString());
                                                      co_return custom::Definition();
                                                    }));
  if (page != EntryPage::customProxyShareLinkError) return;
  QApplication::processEvents();
  auto* dialog = brisel::childOfType<custom::detail::ShareLinkDialog>(&root);
  if (!dialog) return;
  dialog->field()->setText(kCustomProxyPagesLink + QStringLiteral("\nss://YWVzLTEyOC1nY206cHc@osaka.example.net:8388#Osaka"));
  // Confirm pressed from the keyboard.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QApplication::sendEvent(dialog->confirmButton(), &press);
  QApplication::sendEvent(dialog->confirmButton(), &release);
}

}  // namespace korvel::screens::entry
