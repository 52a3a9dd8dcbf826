#pragma once

// An override page over a real container and database: one profile to hold the entries, the
// page shown in a kit root, its add sheet chosen in with a click, and what the profile and the
// patch store read back after every write has run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QSize>
#include <chrono>
#include <cstdint>
#include <memory>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/view_scope.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/routes/navigator_key.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/tests/database_fixture.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/tests/config_row_driver.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::testing {

class OverridePageTest : public providers::testing::NotifierTest {
 protected:
  explicit OverridePageTest(std::int64_t profileId)
      : profileId(profileId), _reduced(brisel::FrameClock::instance().reducedMotion()) {
    brisel::FrameClock::instance().setReducedMotion(true);
    korvel::testing::runUntilComplete(insertProfile(profileId));
    korvel::testing::processEventsUntil(
        [&] { return container.read(providers::profileProvider(profileId)).has_value(); },
        korvel::testing::kSafetyTimeout);
  }
  ~OverridePageTest() override {
    root.reset();
    brisel::FrameClock::instance().setReducedMotion(_reduced);
  }

  void show(QWidget* home, QSize size = {900, 700}) {
    root = std::make_unique<brisel::BriselApp>(nullptr, nullptr);
    new brisel::ViewScope(root.get(),
                          brisel::ViewFacts{.size = {double(size.width()), double(size.height())}, .isMobile = false});
    root->setHome(home);
    // Dialogs without a context of their own (a quick edit's question) reach it by its key.
    root->setNavigatorKey(&brisel::rootNavigatorKey());
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(size);
    root->show();
    QApplication::setActiveWindow(root.get());
    settleUi();
  }
  void settleUi() {
    korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(30));
    drain();
  }
  template <class W>
  W* shown() const {
    return shownBelow<W>(root.get());
  }
  // Chooses `label` in the open add sheet.
  void chooseInAddSheet(const QString& label) {
    using namespace std::chrono_literals;
    form::SelectionSheetBase* sheet = nullptr;
    ASSERT_TRUE(korvel::testing::processEventsUntil(
        [&] { return (sheet = shown<form::SelectionSheetBase>()) != nullptr; }, 5s));
    settleUi();
    QWidget* row = nullptr;
    for (EmojiText* text : brisel::childrenOfType<EmojiText>(sheet))
      if (text->isVisible() && text->text() == label) row = text;
    ASSERT_NE(row, nullptr) << label.toStdString();
    clickWhereUserWould(row);
    ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !shown<form::SelectionSheetBase>(); }, 5s));
    settleUi();
  }

  models::ProfileOverrides overrides() {
    drain();
    const std::optional<models::Profile> profile = container.read(providers::profileProvider(profileId));
    return profile ? profile->overrides : models::ProfileOverrides();
  }
  void setOverrides(const models::ProfileOverrides& next) {
    container.read(providers::profilesProvider.notifier())
        ->updateProfile(
            profileId, [&](const models::Profile& profile) { return profile.with(&models::Profile::overrides, next); });
  }
  models::PatchClashConfig patch() { return container.read(providers::patchClashConfigProvider); }

  const std::int64_t profileId;
  std::unique_ptr<brisel::BriselApp> root;

 private:
  bool _reduced;
};

}  // namespace korvel::screens::testing
