#include "korvel_app/screens/profiles/add_profile_menu.h"

#include <QPointer>
#include <map>
#include <memory>

#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "korvel_app/common/request.h"
#include "korvel_app/common/share_link.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/custom_profile_pages.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::screens {

std::optional<QString> validateProfileLink(const QString& text) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  const std::string value = text.trimmed().toStdString();
  if (value.empty()) return texts.emptyTip(texts.link());
  if (!common::isUrl(value) && !common::isShareLinkText(value)) return texts.invalidLinkTip();
  return std::nullopt;
}

form::NamedUrlFormOptions linkImportOptions(container::ProviderContainer& container) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  common::TextSet existing;
  // The profile that has each link, named when the link is given again.
  auto owners = std::make_shared<std::map<std::string, std::string>>();
  for (const models::Profile& profile : container.read(providers::profilesProvider)) {
    if (profile.url.empty()) continue;
    existing.insert(profile.url);
    owners->emplace(profile.url, profile.label);
  }
  return form::NamedUrlFormOptions{.title = texts.importFromLink(),
                                   .urlLabel = texts.link(),
                                   .batchTip = texts.batchLinkInputTip(),
                                   .urlValidator = &validateProfileLink,
                                   .allowBatch = true,
                                   .existing = std::move(existing),
                                   .refuseExisting = true,
                                   .existingTip = [owners](const QString& link) -> std::optional<QString> {
                                     const auto owner = owners->find(link.toStdString());
                                     if (owner == owners->end() || owner->second.empty()) return std::nullopt;
                                     const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
                                     return t.existsInProfileTip(t.link(), QString::fromStdString(owner->second));
                                   },
                                   .withAgeSecretKey = true};
}

namespace {

// One link is added while the form stays open, so that a link that gives no profile keeps the
// form with the link and says what it gave; several go after the form has closed.
QCoro::Task<std::optional<QString>> addSingleEntry(container::ProviderContainer& container,
                                                   std::vector<form::NamedUrl> entries) {
  if (entries.size() != 1) co_return std::nullopt;
  form::NamedUrl& entry = entries.front();
  std::optional<std::string> label = entry.label.empty() ? std::nullopt : std::optional(entry.label);
  auto action = container.read(providers::profilesActionProvider.notifier());
  auto adding = action->addProfileFromLink(std::move(entry.url), std::move(label), std::move(entry.ageSecretKey));
  const std::optional<std::string> notAProfile = co_await std::move(adding);
  if (!notAProfile) co_return std::nullopt;
  co_return QString::fromStdString(*notAProfile);
}

}  // namespace

QCoro::Task<> addProfilesFromEntries(container::ProviderContainer& container, std::vector<form::NamedUrl> entries) {
  if (entries.empty()) co_return;
  auto action = container.read(providers::profilesActionProvider.notifier());
  if (entries.size() == 1) {
    form::NamedUrl& entry = entries.front();
    std::optional<std::string> label = entry.label.empty() ? std::nullopt : std::optional(entry.label);
    auto adding = action->addProfileFromUrl(std::move(entry.url), std::move(label), std::move(entry.ageSecretKey));
    co_await std::move(adding);
    co_return;
  }
  std::vector<std::string> links;
  links.reserve(entries.size());
  for (form::NamedUrl& entry : entries) links.push_back(std::move(entry.url));
  auto adding = action->addProfilesFromLinks(std::move(links));
  co_await std::move(adding);
}

QCoro::Task<> importProfilesFromLink(QWidget* from, container::ProviderContainer& container) {
  form::NamedUrlFormOptions options = linkImportOptions(container);
  options.accept = [&container](std::vector<form::NamedUrl> entries) {
    return addSingleEntry(container, std::move(entries));
  };
  auto asking = form::showNamedUrlForm(from, std::move(options));
  std::optional<std::vector<form::NamedUrl>> entries = co_await std::move(asking);
  // A single entry was added before the form closed.
  if (!entries || entries->size() < 2) co_return;
  auto adding = addProfilesFromEntries(container, std::move(*entries));
  co_await std::move(adding);
}

AddProfileMenu::AddProfileMenu(container::ProviderContainer& container, TriggerBuilder trigger, QWidget* parent)
    : QWidget(parent), _container(container) {
  _anchor = new brisel::PopupAnchor(trigger, [this] { return entries(); }, {}, this);
}

std::vector<brisel::PopupMenuItem> AddProfileMenu::entries() {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  QPointer<AddProfileMenu> self(this);
  // The pickers run over the window; the action shows their failures itself.
  const auto runAction = [self](QCoro::Task<> (providers::ProfilesAction::*run)()) {
    return [self, run] {
      if (!self) return;
      auto action = self->_container.read(providers::profilesActionProvider.notifier());
      async::detach(((*action).*run)());
    };
  };
  return {brisel::PopupMenuItem{.label = texts.qrcode(),
                                .icon = glyphs::qrCode().get(),
                                .onTap = runAction(&providers::ProfilesAction::addProfileFromQrCode)},
          brisel::PopupMenuItem{.label = texts.file(),
                                .icon = glyphs::fileUp().get(),
                                .onTap = runAction(&providers::ProfilesAction::addProfileFromFile)},
          brisel::PopupMenuItem{.label = texts.link(),
                                .icon = glyphs::cloudDown().get(),
                                .onTap = [self] {
                                  if (self) async::detach(importProfilesFromLink(self, self->_container));
                                }},
          brisel::PopupMenuItem{.label = texts.customProfile(),
                                .icon = glyphs::wrench().get(),
                                .onTap = [self] {
                                  if (!self || !customProfileViewBuilder()) return;
                                  const models::Profile profile = providers::createCustomProfile(self->_container);
                                  pushCustomProfileView(self, self->_container, profile.id, true);
                                },
                                .section = brisel::PopupMenuSection{}}};
}

QSize AddProfileMenu::sizeHint() const { return _anchor->sizeHint(); }

void AddProfileMenu::resizeEvent(QResizeEvent*) { _anchor->setGeometry(rect()); }

}  // namespace korvel::screens
