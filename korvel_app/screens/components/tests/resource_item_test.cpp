// The resource rows and the holder that reads a resource's file information: what the row
// shows while the information loads and after, its trailing states and menu, and when the
// holder reads (only what the page did not, and again after each update of the resource).

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/fade_boxes.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/controls/card.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/screens/components/resource_item.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/async/completer.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::screens {
namespace resource_item_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;

class ResourceItemTest : public KitPageTest {
 protected:
  // A loader whose reads the test ends one by one.
  FileInfoBuilder::Loader pendingLoader() {
    return [this]() -> QCoro::Task<std::optional<models::FileInfo>> {
      async::Completer<std::optional<models::FileInfo>> read;
      reads.push_back(read);
      return read.future();
    };
  }
  // The builder: a resource row over what is known.
  static FileInfoBuilder::Builder rowBuilder() {
    return [](container::WidgetWatcher& watcher, const std::optional<models::FileInfo>& info, bool loading) {
      ResourceItemFields fields{.label = QStringLiteral("Rules"),
                                .loading = loading,
                                .updating = watcher.watch(providers::isUpdatingProvider(std::string("rule_provider_7")))};
      if (info) {
        fields.lastUpdate = lastModifiedOf(*info);
        fields.chip = QString::number(info->size) + QStringLiteral("B");
      }
      return fields;
    };
  }
  FileInfoBuilder* holder(FileInfoMap preloaded = {}) {
    return new FileInfoBuilder(container, "rule_provider_7", std::make_shared<const FileInfoMap>(std::move(preloaded)),
                               pendingLoader(), rowBuilder(), page);
  }
  void setUpdating(bool updating) {
    auto keys = container.read(providers::updatingKeysProvider.notifier());
    if (updating) token = keys->begin("rule_provider_7");
    else keys->end("rule_provider_7", token);
  }
  static QStringList menuLabels(ResourceItem* row) {
    QStringList labels;
    for (const brisel::PopupMenuItem& entry : row->menuEntries()) labels << entry.label;
    return labels;
  }

  container::ProviderContainer container;
  std::vector<async::Completer<std::optional<models::FileInfo>>> reads;
  std::int64_t token = 0;
};

TEST_F(ResourceItemTest, ARowReadsOnlyWhatThePageDidNotAndShowsUnknownOnceNoFileWasFound) {
  // Looked for by the page, found or not: nothing is read.
  FileInfoBuilder* absent = holder({{"rule_provider_7", std::nullopt}});
  FileInfoBuilder* found = holder({{"rule_provider_7", models::FileInfo{.size = 42}}});
  EXPECT_TRUE(reads.empty());
  EXPECT_EQ(absent->item()->subtitleText(), QStringLiteral("Unknown"));
  EXPECT_EQ(found->item()->fields().chip, QStringLiteral("42B"));
  EXPECT_EQ(found->item()->subtitleText(), QStringLiteral("Unknown")) << "a file without a time";

  // Not looked for: read, and nothing is said while it runs.
  FileInfoBuilder* unread = holder();
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_TRUE(unread->isLoading());
  EXPECT_EQ(unread->item()->subtitleText(), QString());
  const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
  reads[0].complete(models::FileInfo{.size = 7, .lastModified = DateTime::fromMillisecondsSinceEpoch(hourAgo.toMSecsSinceEpoch())});
  ASSERT_TRUE(processEventsUntil([&] { return !unread->isLoading(); }, 2s));
  EXPECT_EQ(unread->item()->fields().chip, QStringLiteral("7B"));
  EXPECT_NE(unread->item()->subtitleText(), QStringLiteral("Unknown"));
  EXPECT_NE(brisel::childOfType<brisel::TonalChip>(unread->item()->trailing()), nullptr);
}

TEST_F(ResourceItemTest, TheEndOfAnUpdateReadsAgainKeepingWhatIsKnownAndDropsLateReads) {
  FileInfoBuilder* row = holder({{"rule_provider_7", models::FileInfo{.size = 1}}});
  setUpdating(true);
  ASSERT_TRUE(processEventsUntil([&] { return row->item()->fields().updating; }, 2s));
  EXPECT_TRUE(reads.empty()) << "an update that begins reads nothing";
  setUpdating(false);
  ASSERT_TRUE(processEventsUntil([&] { return reads.size() == 1; }, 2s));
  EXPECT_FALSE(row->isLoading()) << "the size known before stays shown";
  EXPECT_EQ(row->item()->fields().chip, QStringLiteral("1B"));

  // A second update ends before the first read: only the newest read counts.
  setUpdating(true);
  processEventsUntil([&] { return row->item()->fields().updating; }, 2s);
  setUpdating(false);
  ASSERT_TRUE(processEventsUntil([&] { return reads.size() == 2; }, 2s));
  reads[1].complete(models::FileInfo{.size = 3});
  ASSERT_TRUE(processEventsUntil([&] { return row->item()->fields().chip == QStringLiteral("3B"); }, 2s));
  reads[0].complete(models::FileInfo{.size = 2});
  processEventsUntil([] { return false; }, 20ms);
  EXPECT_EQ(row->item()->fields().chip, QStringLiteral("3B"));
  EXPECT_EQ(row->loads(), 2);
}

TEST_F(ResourceItemTest, ARuleProviderFileTimeIsNoneWithoutItsFileAndWithAnEpochTime) {
  korvel::testing::TempDir dir;
  const std::string data = dir.path().toStdString();
  const models::ClashProvider provider{.id = 7, .label = "ads", .url = "https://rules.example/ads.yaml"};
  EXPECT_EQ(runUntilComplete(fileModifiedTimeOf(data, std::nullopt)), std::nullopt);
  EXPECT_EQ(runUntilComplete(fileModifiedTimeOf(data, provider)), std::nullopt) << "no file yet";

  const QString path = QString::fromStdString(provider.filePath(data));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("payload:\n  - example.com\n");
  file.close();
  const std::optional<QDateTime> time = runUntilComplete(fileModifiedTimeOf(data, provider));
  ASSERT_TRUE(time);
  EXPECT_EQ(time->toSecsSinceEpoch(), QFileInfo(path).lastModified().toSecsSinceEpoch());

  ASSERT_TRUE(file.open(QIODevice::Append));
  ASSERT_TRUE(file.setFileTime(QDateTime(QDate(1970, 6, 1), QTime(12, 0)), QFileDevice::FileModificationTime));
  file.close();
  EXPECT_EQ(runUntilComplete(fileModifiedTimeOf(data, provider)), std::nullopt);
}

TEST_F(ResourceItemTest, SyncingSwapsTheChipForTheBusySignAndTheMenuFollows) {
  int synced = 0;
  int edited = 0;
  ResourceItemFields fields{.label = QStringLiteral("Rules"),
                            .link = QStringLiteral("https://rules.example/a.yaml"),
                            .chip = QStringLiteral("12KB"),
                            .lastUpdate = QDateTime::currentDateTime(),
                            .sync = [&]() -> QCoro::Task<void> {
                              ++synced;
                              co_return;
                            },
                            .edit = [&] { ++edited; }};
  auto* row = new ResourceItem(container, fields, page);
  row->resize(600, 64);
  row->show();
  settle();
  EXPECT_EQ(menuLabels(row), (QStringList{"Sync", "Edit", "Copy link"}));
  EXPECT_NE(brisel::childOfType<brisel::TonalChip>(row->trailing()), nullptr);

  // Without animations the busy sign stands at once.
  fields.updating = true;
  row->setFields(fields);
  EXPECT_NE(dynamic_cast<brisel::ActivityIndicator*>(row->trailing()->currentChild()), nullptr);
  EXPECT_TRUE(processEventsUntil([&] { return row->trailing()->activeCount() == 1; }, 2s)) << "the chip is gone";
  EXPECT_EQ(menuLabels(row), (QStringList{"Edit", "Copy link"})) << "no second sync while one runs";

  // With them the chip and the sign cross-fade.
  brisel::FrameClock::instance().setReducedMotion(false);
  fields.updating = false;
  row->setFields(fields);
  EXPECT_TRUE(row->trailing()->isTransitioning());
  EXPECT_EQ(row->trailing()->activeCount(), 2) << "both shown while they fade";
  EXPECT_NE(dynamic_cast<brisel::TonalChip*>(row->trailing()->currentChild()), nullptr);
  brisel::FrameClock::instance().setReducedMotion(true);

  clickWhereUserWould(row->decoration());
  EXPECT_EQ(edited, 1) << "a tap edits";
  row->menuEntries().front().onTap();
  ASSERT_TRUE(processEventsUntil([&] { return synced == 1; }, 2s));
}

}  // namespace resource_item_test
}  // namespace korvel::screens
