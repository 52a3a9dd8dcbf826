#pragma once

// A change of language as the application makes it: the new texts, the root's kit texts, then
// every widget's texts in place, and the refreshes that follow. English again, and no
// retranslation, once the switch ends.

#include <QCoreApplication>

#include <memory>
#include <string>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/retranslation.h"
#include "korvel_app/l10n/app_ui_localizations.h"
#include "korvel_app/l10n/current_text.h"
#include "korvel_app/l10n/l10n.h"

namespace korvel::screens {

class LanguageSwitch {
 public:
  explicit LanguageSwitch(brisel::BriselApp& root) : _root(root) { brisel::setTextRetranslator(&l10n::currentTextOf); }
  ~LanguageSwitch() {
    to("en");
    brisel::setTextRetranslator({});
  }
  LanguageSwitch(const LanguageSwitch&) = delete;
  LanguageSwitch& operator=(const LanguageSwitch&) = delete;

  void to(const std::string& locale) {
    l10n::AppLocalizations::load(locale);
    _root.setLocalizations(std::make_shared<l10n::AppUiLocalizations>(l10n::currentAppLocalizations()));
    brisel::retranslateWidgets();
    // The refreshes that the new texts scheduled have run.
    for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
  }

 private:
  brisel::BriselApp& _root;
};

}  // namespace korvel::screens
