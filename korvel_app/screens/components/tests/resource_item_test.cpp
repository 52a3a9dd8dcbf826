// The resource rows and the holder that reads a resource's file information: what the row
// shows while the information loads and after, its trailing states and menu, and when the
// holder reads again.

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

struct Resource {
  std::string name;
  int version = 0;
  friend bool operator==(const Resource&, const Resource&) = default;
};

class ResourceItemTest : public KitPageTest {
 protected:
  // A loader whose reads the test ends one by one.
  FileInfoBuilder<Resource>::Loader pendingLoader() {
    return [this](Resource) -> QCoro::Task<std::optional<models::FileInfo>> {
      async::Completer<std::optional<models::FileInfo>> read;
      reads.push_back(read);
      return read.future();
    };
  }
  // The builder: a resource row over what is known.
  FileInfoBuilder<Resource>::Builder rowBuilder() {
    return [this](QWidget*, const std::optional<models::FileInfo>& info, bool loading) -> QWidget* {
      ResourceItemFields fields{.label = QStringLiteral("Rules"), .loading = loading};
      if (info) {
        fields.lastUpdate = QDateTime::fromMSecsSinceEpoch(info->lastModified.millisecondsSinceEpoch());
        fields.chip = QString::number(info->size) + QStringLiteral("B");
      }
      return new ResourceItem(container, fields);
    };
  }
  static ResourceItem* rowOf(FileInfoBuilder<Resource>* holder) { return dynamic_cast<ResourceItem*>(holder->child()); }
  static QStringList menuLabels(ResourceItem* row) {
    QStringList labels;
    for (const brisel::PopupMenuItem& entry : row->menuEntries()) labels << entry.label;
    return labels;
  }

  container::ProviderContainer container;
  std::vector<async::Completer<std::optional<models::FileInfo>>> reads;
};

TEST_F(ResourceItemTest, TheSubtitleIsEmptyWhileReadingAndUnknownOnceNoFileWasFound) {
  auto* holder = new FileInfoBuilder<Resource>({"rules"}, pendingLoader(), rowBuilder(), page);
  ASSERT_EQ(reads.size(), 1u);
  ASSERT_NE(rowOf(holder), nullptr);
  EXPECT_TRUE(holder->load().loading());
  EXPECT_EQ(rowOf(holder)->subtitleText(), QString()) << "nothing while the information is read";
  reads[0].complete(std::nullopt);
  ASSERT_TRUE(processEventsUntil([&] { return !holder->load().loading(); }, 2s));
  EXPECT_EQ(rowOf(holder)->subtitleText(), QStringLiteral("Unknown"));

  // A file written an hour ago: its age in full, and its size as the chip.
  const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
  holder->setSource({"rules", 1});
  reads[1].complete(models::FileInfo{.size = 42, .lastModified = DateTime::fromMillisecondsSinceEpoch(hourAgo.toMSecsSinceEpoch())});
  ASSERT_TRUE(processEventsUntil([&] { return rowOf(holder) && rowOf(holder)->fields().chip; }, 2s));
  EXPECT_FALSE(rowOf(holder)->subtitleText().isEmpty());
  EXPECT_NE(rowOf(holder)->subtitleText(), QStringLiteral("Unknown"));
  EXPECT_NE(brisel::childOfType<brisel::TonalChip>(rowOf(holder)->trailing()), nullptr);
}

TEST_F(ResourceItemTest, TheHolderReadsAgainOnlyForAChangedRecordAndDropsLateReads) {
  auto* holder = new FileInfoBuilder<Resource>({"rules"}, pendingLoader(), rowBuilder(), page);
  reads[0].complete(std::nullopt);
  ASSERT_TRUE(processEventsUntil([&] { return !holder->load().loading(); }, 2s));
  holder->setSource({"rules"});
  EXPECT_EQ(holder->load().loads(), 1) << "the same record: no new read";
  EXPECT_FALSE(holder->load().loading());

  holder->setSource({"rules", 1});
  holder->setSource({"rules", 2});
  ASSERT_EQ(reads.size(), 3u);
  reads[1].complete(models::FileInfo{.size = 1});
  processEventsUntil([] { return false; }, 20ms);
  EXPECT_TRUE(holder->load().loading()) << "the older read ended late and is dropped";
  reads[2].complete(models::FileInfo{.size = 2});
  ASSERT_TRUE(processEventsUntil([&] { return !holder->load().loading(); }, 2s));
  EXPECT_EQ(holder->load().result(), std::optional<std::optional<models::FileInfo>>(models::FileInfo{.size = 2}));
}

TEST_F(ResourceItemTest, ARuleProviderRowReadsItsFileTimeForEachChangedProvider) {
  korvel::testing::TempDir dir;
  int changes = 0;
  RuleProviderFileTime time([dir = dir.path().toStdString()](std::optional<models::ClashProvider> provider) {
    return ruleProviderLastModified(dir, std::move(provider));
  }, [&] { ++changes; });
  time.setSource(std::nullopt);
  ASSERT_TRUE(processEventsUntil([&] { return !time.loading(); }, 2s));
  EXPECT_TRUE(time.result() && !*time.result()) << "no provider, no time";

  const models::ClashProvider provider{.id = 7, .label = "ads", .url = "https://rules.example/ads.yaml"};
  time.setSource(provider);
  ASSERT_TRUE(processEventsUntil([&] { return !time.loading(); }, 2s));
  EXPECT_TRUE(time.result() && !*time.result()) << "no file yet";

  const QString path = QString::fromStdString(provider.filePath(dir.path().toStdString()));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("payload:\n  - example.com\n");
  file.close();
  time.setSource(provider);
  EXPECT_EQ(time.loads(), 2) << "the same provider is not read again";
  models::ClashProvider renamed = provider;
  renamed.label = "ads-2";
  time.setSource(renamed);
  ASSERT_TRUE(processEventsUntil([&] { return !time.loading(); }, 2s));
  ASSERT_TRUE(time.result() && *time.result());
  EXPECT_EQ(**time.result(), QFileInfo(path).lastModified());
  EXPECT_EQ(time.loads(), 3);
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
