#pragma once

// The steps of a driver of the panel build against the stand-in panel program: the stand-in's
// own side over its loopback routes, the shell's tabs, and the sign-in on the login sheet.
//
// KORVEL_PURCHASE_PANEL: the stand-in's base address; KORVEL_PURCHASE_EMAIL and
// KORVEL_PURCHASE_PASSWORD: the account.

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "brisel_ui/text/text_field.h"
#include "host/tests/driver_steps.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/shell/sheets/login_sheet.h"
#include "korvel_app/xboard/shell/widgets/xb_nav_rail.h"
#include "korvel_app/xboard/shell/xboard_app_shell.h"
#include "korvel_app/xboard/widgets/xb_kit.h"

namespace vornix::driver {

using korvel::xboard::AuthState;
using korvel::xboard::authStateProvider;
using korvel::xboard::bootstrapReadyProvider;
using korvel::xboard::userProfileProvider;
using korvel::xboard::LoginSheet;
using korvel::xboard::XbDomainSubscription;
using korvel::xboard::XbGradientAction;
using korvel::xboard::XboardAppShell;
using korvel::xboard::detail::ShellTab;

inline QString panelBase() { return qEnvironmentVariable("KORVEL_PURCHASE_PANEL"); }
inline QString email() { return qEnvironmentVariable("KORVEL_PURCHASE_EMAIL"); }

// A POST to the stand-in at `base`; its JSON answer. Anything but 200 fails the step.
inline QJsonObject postTo(const QString& base, const QString& path, const QUrlQuery& query = {},
                          const QJsonObject& body = {}) {
  QNetworkAccessManager network;
  network.setProxy(QNetworkProxy::NoProxy);
  QUrl url(base + path);
  url.setQuery(query);
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
  waitUntil([&] { return reply->isFinished(); }, "the stand-in's answer to " + path.toStdString());
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray answer = reply->readAll();
  if (status != 200) throw StepFailed(path.toStdString() + " answered " + std::to_string(status) + ": " + answer.toStdString());
  return QJsonDocument::fromJson(answer).object();
}
// The same to the stand-in the build's panel base names.
inline QJsonObject post(const QString& path, const QUrlQuery& query = {}, const QJsonObject& body = {}) {
  return postTo(panelBase(), path, query, body);
}

inline XboardAppShell* shell() { return waitForShown<XboardAppShell>("the panel's shell"); }

inline void openTab(ShellTab tab) {
  XboardAppShell* at = shell();
  waitUntil([&] { return at->rail() && at->rail()->itemAt(int(tab)); }, "the rail");
  click(at->rail()->itemAt(int(tab)));
  waitUntil([&] { return at->tab() == tab; }, "the tab " + std::to_string(int(tab)));
}

// The visible widget of that accessible name.
inline QWidget* shownNamed(const QString& name) {
  for (QWidget* widget : shown<QWidget>())
    if (widget->accessibleName() == name) return widget;
  return nullptr;
}

inline QWidget* shownObject(const QString& name) {
  for (QWidget* widget : shown<QWidget>())
    if (widget->objectName() == name) return widget;
  return nullptr;
}

inline void typeInto(brisel::TextField* field, const QString& text) {
  clickInView(field->input());
  QTest::keyClicks(field->input(), text);
}

inline bool actionEnabled(const XbGradientAction* action) { return action->look() == XbGradientAction::Look::gradient; }

inline AuthState authState() { return appContainer().read(authStateProvider); }

inline std::optional<XbDomainSubscription> account() {
  const auto value = appContainer().read(userProfileProvider);
  return value.hasValue() ? std::optional(*value.valueOrNull()) : std::nullopt;
}

// The login sheet from the home tab's guest banner, the account typed in and sent; answers the
// sheet, which stays open when the sign-in fails.
inline LoginSheet* submitLogin() {
  waitUntil([] { return appContainer().read(bootstrapReadyProvider); }, "the panel's start");
  openTab(ShellTab::home);
  QWidget* banner = nullptr;
  waitUntil([&] { return (banner = shownNamed(QStringLiteral("登录解锁全部功能"))) != nullptr; }, "the guest banner");
  click(banner);
  auto* sheet = waitForShown<LoginSheet>("the login sheet");
  // The sheet comes in first; the fields take keys once it stands.
  pause(std::chrono::milliseconds(600));
  typeInto(sheet->emailField(), email());
  typeInto(sheet->passwordField(), qEnvironmentVariable("KORVEL_PURCHASE_PASSWORD"));
  waitUntil([&] { return actionEnabled(sheet->action()); }, "the login button");
  click(sheet->action());
  return sheet;
}

inline void signIn() {
  submitLogin();
  waitUntil([] { return authState() == AuthState::authenticated && account().has_value(); }, "the sign-in");
}

}  // namespace vornix::driver
