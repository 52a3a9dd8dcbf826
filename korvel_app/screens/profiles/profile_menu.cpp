#include "korvel_app/screens/profiles/profile_menu.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryFile>
#include <stdexcept>

#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/overlays/banner.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/custom_profile_pages.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/profiles/preview_profile_view.h"
#include "korvel_app/screens/profiles/profile_pages.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::screens {

namespace {

providers::GlobalState& menuGlobalStateOf(container::ProviderContainer& container) {
  const auto environment = container.read(providers::actionEnvironmentProvider);
  return environment && environment->state ? *environment->state : providers::globalState();
}

QCoro::Task<> syncProfile(container::ProviderContainer& container, models::Profile profile) {
  auto action = container.read(providers::profilesActionProvider.notifier());
  // Named: GCC 12 destroys a capture of a co_await expression's temporary twice.
  auto running = menuGlobalStateOf(container).loadingRun<void>(
      [action, profile = std::move(profile)]() -> QCoro::Task<> { return action->updateProfile(profile, true); },
      models::LoadingTag::profiles);
  co_await std::move(running);
}

// The bytes of the profile's file, copied into a file of our own that the save panel may
// consume: the save routine deletes what it is given, and the profile's file must stay.
QString copyForExport(const QString& source, const QString& tempDir) {
  QDir().mkpath(tempDir);
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("Cannot read " + source.toStdString());
  const QByteArray bytes = in.readAll();
  QTemporaryFile out(QDir(tempDir).filePath(QStringLiteral("export_XXXXXX.yaml")));
  out.setAutoRemove(false);
  if (!out.open() || out.write(bytes) != bytes.size() || !out.flush()) {
    const QString path = out.fileName();
    out.close();
    if (!path.isEmpty()) QFile::remove(path);
    throw std::runtime_error("Cannot write the export copy in " + tempDir.toStdString());
  }
  const QString path = out.fileName();
  out.close();
  return path;
}

// Three finder squares and two modules: a QR code.
const brisel::GlyphPtr& qrCodeGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({
      brisel::GlyphShape(brisel::GlyphRole::body, false, brisel::GlyphBox{3, 3, 10, 10, 1.5}),
      brisel::GlyphShape(brisel::GlyphRole::body, false, brisel::GlyphBox{14, 3, 21, 10, 1.5}),
      brisel::GlyphShape(brisel::GlyphRole::body, false, brisel::GlyphBox{3, 14, 10, 21, 1.5}),
      brisel::GlyphShape(brisel::GlyphRole::line, true, brisel::GlyphBox{14, 14, 17, 17, 0.5}),
      brisel::GlyphShape(brisel::GlyphRole::line, true, brisel::GlyphBox{18, 18, 21, 21, 0.5}),
  });
  return glyph;
}

}  // namespace

QString profileExportFileName(const models::Profile& profile) {
  const QString name = QString::fromStdString(profile.displayLabel());
  const QString lower = name.toLower();
  if (lower.endsWith(QStringLiteral(".yaml")) || lower.endsWith(QStringLiteral(".yml"))) return name;
  return name + QStringLiteral(".yaml");
}

QString profileDeleteQuestion(const models::Profile& profile, const List<models::Profile>& users) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  if (users.empty()) return t.deleteTip(t.profile());
  QStringList names;
  for (const models::Profile& user : users) names << QString::fromStdString(user.displayLabel());
  return t.providerInUse(QString::fromStdString(profile.displayLabel()), names.join(QStringLiteral(", ")));
}

void openProfileRuntimeConfig(QWidget* from, container::ProviderContainer& container, const models::Profile& profile) {
  PreviewProfileView(profile).push(from, container);
}

void copyProfileLink(QPointer<QWidget> card, const models::Profile& profile) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(profile.url));
  if (card) brisel::showBanner(l10n::currentAppLocalizations().copySuccess(), brisel::BannerLevel::success);
}

QCoro::Task<bool> exportProfileFile(QPointer<QWidget> card, container::ProviderContainer& container,
                                    models::Profile profile, ChooseSavePath chooseSave) {
  const auto environment = container.read(providers::actionEnvironmentProvider);
  const QString source = QString::fromStdString(profile.file(environment->dataDir().toStdString()));
  const QString copy = copyForExport(source, environment->tempDir());
  auto saving = saveFileWithDialog(card, profileExportFileName(profile), copy, std::move(chooseSave));
  const std::optional<QString> saved = co_await std::move(saving);
  co_return saved.has_value();
}

QCoro::Task<> runProfileExport(QPointer<QWidget> card, container::ProviderContainer& container,
                               models::Profile profile, ChooseSavePath chooseSave) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  container::ProviderContainer* shared = &container;
  auto running = menuGlobalStateOf(container).safeRun<bool>(
      [card, shared, profile = std::move(profile), chooseSave = std::move(chooseSave)]() {
        return exportProfileFile(card, *shared, profile, chooseSave);
      },
      {.title = t.tip().toStdString()});
  const std::optional<bool> saved = co_await std::move(running);
  if (saved && *saved && card)
    brisel::showBanner(l10n::currentAppLocalizations().exportSuccess(), brisel::BannerLevel::success);
}

QCoro::Task<> confirmProfileDelete(QPointer<QWidget> card, container::ProviderContainer& container,
                                   models::Profile profile) {
  auto action = container.read(providers::profilesActionProvider.notifier());
  List<models::Profile> users;
  try {
    auto finding = action->profilesUsingAsProxyProvider(profile);
    users = co_await std::move(finding);
  } catch (...) {
    // Not knowing who uses it, the plain question is asked.
  }
  if (!card) co_return;
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  auto asking = dialogs().showConfirm(profileDeleteQuestion(profile, users),
                                      {.title = t.tip(), .confirmText = t.delete_(), .destructive = true},
                                      Dialogs::contextOf(card));
  const std::optional<bool> answer = co_await std::move(asking);
  if (answer != true) co_return;
  const std::int64_t id = profile.id;
  auto deleting = menuGlobalStateOf(container).safeRun<void>([action, id] { return action->deleteProfile(id); });
  co_await std::move(deleting);
}

std::vector<brisel::PopupMenuItem> profileMenuEntries(QWidget* card, container::ProviderContainer& container,
                                                      const models::Profile& profile, const ProfileMenuSeams& seams) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  const bool custom = profile.type == models::ProfileType::custom;
  const bool url = profile.type == models::ProfileType::url;
  QPointer<QWidget> self(card);
  container::ProviderContainer* shared = &container;
  const auto runtimeConfig = [self, shared, profile] {
    if (self) openProfileRuntimeConfig(self, *shared, profile);
  };

  std::vector<brisel::PopupMenuItem> entries;
  entries.push_back({.label = t.edit(), .icon = brisel::glyphs::edit().get(), .onTap = [self, shared, profile, custom] {
                       if (!self) return;
                       if (custom) pushCustomProfileView(self, *shared, profile.id, false);
                       else openEditProfilePage(self, *shared, profile);
                     }});
  if (custom) {
    entries.push_back({.label = t.rename(), .icon = glyphs::pencilOnPage().get(), .onTap = [shared, profile] {
                         async::detach(providers::showProfileRenameDialog(*shared, profile));
                       }});
    entries.push_back({.label = t.runtimeConfig(), .icon = glyphs::info().get(), .onTap = runtimeConfig});
  } else {
    entries.push_back({.label = t.extend(), .icon = glyphs::layers().get(), .onTap = [self, shared, id = profile.id] {
                         if (self) pushExtendPage(self, *shared, id);
                       }});
  }
  if (url)
    entries.push_back({.label = t.sync(), .icon = glyphs::refresh().get(), .onTap = [shared, profile] {
                         async::detach(syncProfile(*shared, profile));
                       }});
  if (!custom) {
    std::vector<brisel::PopupMenuItem> more;
    more.push_back({.label = t.runtimeConfig(), .icon = glyphs::info().get(), .onTap = runtimeConfig});
    if (url) {
      more.push_back({.label = t.copyLink(), .icon = glyphs::copy().get(), .onTap = [self, profile] {
                        copyProfileLink(self, profile);
                      }});
      more.push_back({.label = t.qrcode(), .icon = qrCodeGlyph().get(), .onTap = [profile] {
                        const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
                        async::detach(dialogs().showQrCode(QString::fromStdString(profile.url), texts.shareQrcodeTip(),
                                                           QString::fromStdString(profile.displayLabel())));
                      }});
    }
    more.push_back({.label = t.exportFile(), .icon = glyphs::trayUp().get(),
                    .onTap = [self, shared, profile, choose = seams.chooseSave] {
                      async::detach(runProfileExport(self, *shared, profile, choose));
                    }});
    entries.push_back({.label = t.more(), .children = std::move(more)});
  }
  entries.push_back({.label = t.delete_(), .icon = glyphs::trash().get(), .onTap = [self, shared, profile] {
                       async::detach(confirmProfileDelete(self, *shared, profile));
                     },
                     .destructive = true});
  return entries;
}

}  // namespace korvel::screens
