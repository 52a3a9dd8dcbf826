#pragma once

// The shop hand-over of the panel shell: the record a tab sends to open the shop, the scope that
// carries the shell's opener down to the tab pages, and the one call tab content uses.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/core/scope.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

// Made once per request; the shop tells requests apart by identity, never by their fields.
struct XbShopIntent {
  int sessionGeneration = 0;
  bool authenticated = false;
  // The plan of the current subscription when the account data was at hand.
  std::optional<std::int64_t> planId;
  // Signed in, but the account data was not ready: the shop reads the plan live.
  bool useLivePlan = false;
};
using XbShopIntentPtr = std::shared_ptr<const XbShopIntent>;

// Carries the shell's shop opener to the pages below it. Replacing it never refreshes anyone:
// readers look it up when they need it, without following it.
class XbShopNavigation final : public brisel::ScopeBase {
 public:
  using OpenShop = std::function<void(XbShopIntentPtr)>;
  XbShopNavigation(QWidget* host, OpenShop openShop);

  const OpenShop& openShop() const { return _openShop; }
  // The nearest one above `context`, or null; no dependency is registered.
  static XbShopNavigation* of(const QWidget* context);

 private:
  OpenShop _openShop;
};

// The intent the current session makes now: the account's plan when the account data is loaded.
XbShopIntentPtr makeXbShopIntent(container::ProviderContainer& container);

// Opens the shop of the shell above `context` with a new intent; nothing without a shell.
void openXbShop(QWidget* context, container::ProviderContainer& container);

// Carries the shell's sign-in opener to the tabs and the pages pushed over them, as the shop's
// scope does the shop's.
class XbLoginNavigation final : public brisel::ScopeBase {
 public:
  XbLoginNavigation(QWidget* host, std::function<void()> openLogin);

  const std::function<void()>& openLogin() const { return _openLogin; }
  // The nearest one above `context`, or null; no dependency is registered.
  static XbLoginNavigation* of(const QWidget* context);

 private:
  std::function<void()> _openLogin;
};

// Opens the sign-in of the shell above `context`; nothing without a shell.
void openXbLogin(QWidget* context);

}  // namespace korvel::xboard
