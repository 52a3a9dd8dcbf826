// The views that draw one DNS query, in a kit root: the chips and colours of failed and
// cached queries, the detail's sections, and the chips' taps into the list's filter scope.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/small_views.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/records/dns/dns_query_views.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using models::DnsQuery;
using models::DnsQueryInitiator;
using models::RecordFacetKind;
using models::RecordTone;

DnsRecord failedQuery() {
  return std::make_shared<const DnsQuery>(DnsQuery{.domain = "broken.example", .type = "A",
                                                   .initiator = DnsQueryInitiator::app, .upstream = "udp://9.9.9.9",
                                                   .answers = List<std::string>{"1.2.3.4"}, .rcode = "SERVFAIL",
                                                   .error = "upstream timed out", .delay = 40,
                                                   .time = DateTime::fromSecondsSinceEpoch(1'766'000'000)});
}

DnsRecord cachedQuery(std::optional<DnsQueryInitiator> initiator = DnsQueryInitiator::proxy) {
  return std::make_shared<const DnsQuery>(DnsQuery{.domain = "cached.example", .type = "AAAA", .initiator = initiator,
                                                   .cached = true, .answers = List<std::string>{"::1", "::2"},
                                                   .rcode = "NOERROR", .delay = 1,
                                                   .time = DateTime::fromSecondsSinceEpoch(1'766'000'100)});
}

std::vector<std::pair<RecordFacetKind, RecordTone>> chipsOf(const QWidget* widget) {
  std::vector<std::pair<RecordFacetKind, RecordTone>> chips;
  for (auto* chip : brisel::childrenOfType<detail::DnsKeyword>(widget)) chips.emplace_back(chip->filter().kind, chip->tone());
  return chips;
}

class DnsQueryViewsTest : public KitPageTest {
 protected:
  template <class W>
  W* place(W* widget, int width = 420) {
    widget->setParent(page);
    widget->setGeometry(0, 0, width, widget->hasHeightForWidth() ? widget->heightForWidth(width) : 40);
    widget->show();
    settle();
    return widget;
  }
  const brisel::ColorScheme& scheme() { return brisel::Theme::colorSchemeOf(*new brisel::ScopeWatcher(page, [] {})); }
  // Sections, detail rows (basic info and answers) and error rows.
  static std::vector<std::size_t> shapeOf(QWidget* detail) {
    return {brisel::childrenOfType<ListSection>(detail).size(), brisel::childrenOfType<DetailRow>(detail).size(),
            brisel::childrenOfType<detail::ErrorRow>(detail).size()};
  }

};

TEST_F(DnsQueryViewsTest, AFailedQueryShowsItsErrorInTheErrorColourAndAnErrorRcodeChip) {
  const DnsRecord query = failedQuery();
  auto* card = place(new DnsQueryItem(query));
  // The type chip in the header, then initiator and rcode in the body.
  EXPECT_EQ(chipsOf(card), (std::vector<std::pair<RecordFacetKind, RecordTone>>{
                               {RecordFacetKind::type, RecordTone::neutral},
                               {RecordFacetKind::initiator, RecordTone::neutral},
                               {RecordFacetKind::rcode, RecordTone::error}}));
  auto* result = brisel::childOfType<detail::DnsResultText>(card);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->text()->text(), "upstream timed out");
  EXPECT_EQ(result->text()->effectiveStyle().color, scheme().error);

  auto* cell = place(new detail::DnsResult(*query));
  EXPECT_EQ(chipsOf(cell), (std::vector<std::pair<RecordFacetKind, RecordTone>>{{RecordFacetKind::rcode, RecordTone::error}}));
  EXPECT_EQ(cell->text()->text()->effectiveStyle().color, scheme().error);

  auto* detail = place(makeDnsQueryDetailView(*query), 420);
  detail->resize(420, 700);
  settle();
  // Eight basic rows (none is empty) and one answer.
  EXPECT_EQ(shapeOf(detail), (std::vector<std::size_t>{3, 9, 1}));
  auto* error = brisel::childOfType<detail::ErrorRow>(detail);
  ASSERT_NE(error, nullptr);
  QGuiApplication::clipboard()->setText("before");
  ASSERT_TRUE(error->isVisible());
  ASSERT_GT(error->height(), 0);
  clickCentre(error);
  EXPECT_TRUE(processEventsUntil([] { return QGuiApplication::clipboard()->text() == "upstream timed out"; }, 2s));
}

TEST_F(DnsQueryViewsTest, ACachedAnswerJoinsItsAnswersAndCarriesTheCacheChip) {
  auto* cell = place(new detail::DnsResult(*cachedQuery()));
  EXPECT_EQ(chipsOf(cell), (std::vector<std::pair<RecordFacetKind, RecordTone>>{{RecordFacetKind::cache, RecordTone::neutral}}));
  EXPECT_EQ(cell->text()->text()->text(), "::1, ::2");
  EXPECT_EQ(cell->text()->text()->effectiveStyle().color, scheme().onSurfaceVariant);

  auto* detail = place(makeDnsQueryDetailView(*cachedQuery(std::nullopt)));
  detail->resize(420, 700);
  settle();
  // No initiator and no source: six basic rows, then the two answers.
  EXPECT_EQ(shapeOf(detail), (std::vector<std::size_t>{2, 8, 0}));
  const auto texts = [&] {
    QStringList all;
    for (auto* text : brisel::childrenOfType<detail::RecordStyledText>(detail)) all << text->text();
    return all;
  }();
  EXPECT_TRUE(texts.contains("Yes")) << texts.join("|").toStdString();
  EXPECT_FALSE(texts.contains("Proxies"));

  // No answers and no error: chips only, and neither of the last two sections.
  const DnsQuery bare{.domain = "nothing.example", .type = "A", .rcode = "NXDOMAIN"};
  auto* bareCell = place(new detail::DnsResult(bare));
  EXPECT_EQ(bareCell->text(), nullptr);
  EXPECT_EQ(bareCell->keywords().size(), 1u);
  auto* bareDetail = place(makeDnsQueryDetailView(bare));
  bareDetail->resize(420, 700);
  settle();
  EXPECT_EQ(shapeOf(bareDetail), (std::vector<std::size_t>{1, 6, 0}));
}

TEST_F(DnsQueryViewsTest, AChipTapAddsExactlyItsFilterToTheScopeAndNothingOutsideOne) {
  std::vector<models::RecordFilter> added;
  auto* scoped = new QWidget(page);
  new RecordFilterScope(scoped, [&](const models::RecordFilter& filter) { added.push_back(filter); });
  scoped->setGeometry(0, 0, 420, 300);
  scoped->show();
  auto* card = new DnsQueryItem(failedQuery(), scoped);
  card->setGeometry(0, 0, 420, card->heightForWidth(420));
  card->show();
  auto* outside = place(new DnsQueryItem(failedQuery()));
  outside->move(0, 320);
  settle();

  const auto chipOf = [](QWidget* in, RecordFacetKind kind) -> detail::DnsKeyword* {
    for (auto* chip : brisel::childrenOfType<detail::DnsKeyword>(in))
      if (chip->filter().kind == kind) return chip;
    return nullptr;
  };
  auto* rcode = chipOf(card, RecordFacetKind::rcode);
  ASSERT_NE(rcode, nullptr);
  QTest::mouseClick(rcode, Qt::LeftButton, {}, rcode->rect().center());
  settle();
  EXPECT_EQ(added, (std::vector<models::RecordFilter>{{RecordFacetKind::rcode, "SERVFAIL"}}));
  auto* type = chipOf(outside, RecordFacetKind::type);
  ASSERT_NE(type, nullptr);
  QTest::mouseClick(type, Qt::LeftButton, {}, type->rect().center());
  settle();
  EXPECT_EQ(added.size(), 1u);
}

}  // namespace
}  // namespace korvel::screens
