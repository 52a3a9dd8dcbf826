// The log card in a kit root: the level chip's tone and its tap that filters by level, and
// the body's reading of routed, failed and plain lines.

#include <gtest/gtest.h>

#include <QTest>
#include <QTextDocument>

#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/small_views.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/records/logs/log_views.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

class LogViewsTest : public KitPageTest {
 protected:
  LogItem* show(models::LogLevel level, std::string payload) {
    auto* item = new LogItem(std::make_shared<const LogEntry>(
                                 models::Log{.logLevel = level, .payload = std::move(payload), .dateTime = "2026-01-02 10:00:00"}, 1),
                             page);
    item->resize(480, item->heightForWidth(480));
    item->show();
    settle();
    return item;
  }
  // What the body shows, as the user reads it.
  static QString shownText(const detail::LogBody& body) {
    QTextDocument document;
    document.setHtml(body.text());
    return document.toPlainText();
  }

};

TEST_F(LogViewsTest, TappingTheLevelFiltersTheEnclosingListByIt) {
  std::vector<models::RecordFilter> added;
  new RecordFilterScope(page, [&](const models::RecordFilter& filter) { added.push_back(filter); });
  LogItem* warning = show(models::LogLevel::warning, "disk almost full");
  LogItem* info = show(models::LogLevel::info, "started");
  info->move(0, warning->height() + 8);
  settle();
  EXPECT_EQ(warning->levelLabel().tone(), models::RecordTone::warning);
  EXPECT_EQ(info->levelLabel().tone(), models::RecordTone::neutral);
  QTest::mouseClick(&warning->levelLabel(), Qt::LeftButton, {}, warning->levelLabel().rect().center());
  QTest::mouseClick(&info->levelLabel(), Qt::LeftButton, {}, info->levelLabel().rect().center());
  settle();
  EXPECT_EQ(added, (std::vector<models::RecordFilter>{{models::RecordFacetKind::level, "warning"},
                                                      {models::RecordFacetKind::level, "info"}}));
  // A tap on the card itself adds nothing.
  QTest::mouseClick(info, Qt::LeftButton, {}, QPoint(info->width() - 20, info->height() - 10));
  settle();
  EXPECT_EQ(added.size(), 2u);
}

TEST_F(LogViewsTest, TheBodyShowsTheRouteOrThePlainMessage) {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*new brisel::ScopeWatcher(page, [] {}));
  LogItem* routed = show(models::LogLevel::info,
                         "[TCP] 10.0.0.2:51234(Safari) --> 192.0.2.10:443 match IPCIDR(192.0.2.0/24) using Proxy-A");
  EXPECT_EQ(shownText(routed->body()),
            "192.0.2.10:443\nIPCIDR(192.0.2.0/24) \u2192 Proxy-A\nTCP  \u00b7  10.0.0.2:51234  \u00b7  Safari");

  LogItem* failed = show(models::LogLevel::error, "[TCP] dial HK-01 10.0.0.2:6000 --> 192.0.2.20:443 error: connect failed");
  EXPECT_EQ(shownText(failed->body()), "192.0.2.20:443\nconnect failed\nHK-01\nTCP  \u00b7  10.0.0.2:6000");
  EXPECT_TRUE(failed->body().text().contains(scheme.error.toQColor().name(QColor::HexArgb)));

  // Markup in a payload is text.
  LogItem* plain = show(models::LogLevel::debug, "[App] <b>bold</b> & more\nsecond line");
  EXPECT_EQ(shownText(plain->body()), "<b>bold</b> & more\nsecond line\nApp");
  LogItem* untagged = show(models::LogLevel::debug, "10.0.0.2:1 --> 192.0.2.1:25 using DIRECT");
  EXPECT_EQ(shownText(untagged->body()), "10.0.0.2:1 --> 192.0.2.1:25 using DIRECT");
}

}  // namespace
}  // namespace korvel::screens
