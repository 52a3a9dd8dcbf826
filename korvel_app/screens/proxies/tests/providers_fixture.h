#pragma once

// A shown kit root with an application container over a database file, a home directory of
// the test's own and the core handler the test gives.

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/popup_menu.h"
#include <QTest>
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/database/database.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::screens::testing {

class ProvidersFixture : public KitRootTest {
 protected:
  // Provider files open as ropes of the native library.
  static void SetUpTestSuite() { tarn::testing::initTarnLib(); }

  // Builds the container around `core` and the database; the home is `home`.
  void startContainer(std::shared_ptr<core::CoreHandlerInterface> core, QString home) {
    _home = home;
    const std::string file = QString(_dir.filePath("database.sqlite")).toStdString();
    _db = std::make_unique<database::Database>(database::databaseExecutor([file] { return file; }));
    auto environment = std::make_shared<providers::ActionEnvironment>(*providers::processActionEnvironment());
    environment->state = &state;
    environment->dataDir = [home] { return home; };
    state.setPackageInfo({.appName = "Korvel", .version = "1.0.0"});
    state.setErrorPresenter([this](const providers::ErrorNotice& notice) { notices.push_back(notice); });
    providers::globalState().setErrorPresenter([this](const providers::ErrorNotice& notice) { notices.push_back(notice); });
    database::Database* db = _db.get();
    state.setContainer(providers::createAppContainer(
        providers::makeInitialAppState(14, providers::Brightness::light), models::defaultConfig(),
        {providers::databaseBindingProvider.overrideWithBuild(
             [db](container::Ref) { return providers::DatabaseBinding{.db = db}; }),
         providers::coreHandlerProvider.overrideWithBuild(
             [core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; }),
         providers::actionEnvironmentProvider.overrideWithBuild(
             [environment](container::Ref) -> std::shared_ptr<const providers::ActionEnvironment> {
               return environment;
             })}));
  }

  // Starts the stand-in core and builds the container around it, with the core's home as
  // the home. The stand-in outlives the container.
  void startOnStandIn(core::testing::StandInCore& standIn) {
    standIn.open();
    standIn.start();
    if (::testing::Test::HasFatalFailure()) return;
    standIn.init();
    startContainer(std::shared_ptr<core::CoreHandlerInterface>(&standIn.handler, [](core::CoreHandlerInterface*) {}),
                   standIn.home.path());
  }

  void TearDown() override {
    // Closed first, so that writes still in flight are delivered and nothing waits for them.
    if (_db) {
      const korvel::testing::TaskProbe<void> closing(_db->close());
      korvel::testing::processEventsUntil([&closing] { return closing.done(); }, korvel::testing::kSafetyTimeout);
    }
    providers::globalState().setErrorPresenter({});
    KitRootTest::TearDown();
  }

  container::ProviderContainer& container() { return state.container(); }

  static void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  static QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // A right click on `region`, as the window system sends it; the labels of the menu it
  // opened, none when it opened nothing.
  static std::vector<QString> menuLabelsAfterRightClick(brisel::ContextMenuRegion* region) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, region->rect().center(), region->mapToGlobal(region->rect().center()));
    QApplication::sendEvent(region, &event);
    std::vector<QString> labels;
    if (!region->menu()) return labels;
    for (const auto& entry : region->entries()) labels.push_back(entry.label);
    return labels;
  }

  // Opens the region's menu with a right click and clicks its entry `label`; false when the
  // menu has no such entry.
  static bool pickMenuEntry(brisel::ContextMenuRegion* region, const QString& label) {
    const std::vector<QString> labels = menuLabelsAfterRightClick(region);
    const auto at = std::find(labels.begin(), labels.end(), label);
    if (at == labels.end()) return false;
    korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(30));
    auto* menu = region->menu() ? dynamic_cast<brisel::PopupMenu*>(region->menu()->content()) : nullptr;
    if (!menu) return false;
    const std::optional<QRectF> row = menu->rowRect(0, int(at - labels.begin()));
    if (!row) return false;
    QTest::mouseClick(menu, Qt::LeftButton, {}, row->center().toPoint());
    return true;
  }

  korvel::testing::TempDir _dir;
  QString _home;
  std::unique_ptr<database::Database> _db;
  std::vector<providers::ErrorNotice> notices;
  // Owns the container, which goes before the database.
  providers::GlobalState state;
};

}  // namespace korvel::screens::testing
