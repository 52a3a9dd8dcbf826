// The body section of an exchange (its rows per kind, its footer, the editor its text opens)
// and the hex page (row texts, widths, offsets, scrolling, Copy as Base64).

#include "korvel_app/screens/mitm/body_section.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/routes/navigator.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/mitm/hex_view.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::mitm {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

std::vector<std::uint8_t> hexSample() {
  return {0x00, 0x1f, 0x20, 0x41, 0x7e, 0x7f, 0x80, 0xff, 'h',  'i',
          0x09, 0x0a, '0',  '1',  '2',  '3',  '{',  '}',  '\\', '"'};
}

TEST(MitmHexRows, RowTextAtEachWidth) {
  const std::vector<std::uint8_t> bytes = hexSample();
  const QString blanks4(12, QLatin1Char(' '));
  struct Case {
    int bytesPerRow;
    std::size_t row;
    QString expected;
  };
  const Case cases[] = {
      {16, 0, QStringLiteral("000000  00 1f 20 41 7e 7f 80 ff 68 69 09 0a 30 31 32 33  .. A~...hi..0123")},
      {12, 1, QStringLiteral("00000c  30 31 32 33 7b 7d 5c 22 ") + blanks4 + QStringLiteral(" 0123{}\\\"")},
      {8, 2, QStringLiteral("000010  7b 7d 5c 22 ") + blanks4 + QStringLiteral(" {}\\\"")},
      {4, 0, QStringLiteral("000000  00 1f 20 41  .. A")},
      {4, 1, QStringLiteral("000004  7e 7f 80 ff  ~...")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mitmHexRowText(bytes, c.row, c.bytesPerRow, 6), c.expected) << c.bytesPerRow << " row " << c.row;
}

TEST(MitmHexRows, OffsetDigitsAndBytesPerRow) {
  EXPECT_EQ(mitmHexOffsetDigits(20), 6);
  EXPECT_EQ(mitmHexOffsetDigits(0xffffff), 6);
  EXPECT_EQ(mitmHexOffsetDigits(16u << 20), 7);
  // (d + 4b + 3) characters of 7 pixels must fit.
  const std::pair<double, int> widths[] = {{511, 16}, {510, 12}, {399, 12}, {287, 8}, {286, 4}, {0, 4}};
  for (const auto& [width, expected] : widths) EXPECT_EQ(mitmHexBytesPerRow(6, 7, width), expected) << width;

  const std::vector<std::uint8_t> large(16u << 20, 0x41);
  EXPECT_EQ(mitmHexRowText(large, large.size() / 16 - 1, 16, mitmHexOffsetDigits(large.size())).left(9),
            QStringLiteral("0fffff0  "));
}

// The entry's pages in a window of their own, with the container their editor needs.
class MitmBodyPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _wasReduced = brisel::FrameClock::instance().reducedMotion();
    brisel::FrameClock::instance().setReducedMotion(true);
  }
  void TearDown() override {
    root.reset();
    brisel::FrameClock::instance().setReducedMotion(_wasReduced);
  }
  void show(entry::EntryPage page, QSize size) {
    root = entry::makeEntryRoot(fixture, page, false);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(size);
    root->show();
    processEventsUntil([] { return false; }, 30ms);
  }

  entry::ScreensFixture fixture;
  std::unique_ptr<brisel::BriselApp> root;

 private:
  bool _wasReduced = false;
};

TEST_F(MitmBodyPageTest, TheHexPageFitsItsWidthScrollsByTheWheelAndCopiesBase64) {
  show(entry::EntryPage::mitmHexPage, {900, 600});
  auto* view = brisel::childOfType<MitmHexView>(root.get());
  ASSERT_NE(view, nullptr);
  detail::HexRows* rows = view->rows();
  EXPECT_EQ(view->options().title, QStringLiteral("Response body"));
  EXPECT_TRUE(rows->showsNote());
  EXPECT_EQ(rows->offsetDigits(), 6);
  EXPECT_EQ(rows->bytesPerRow(), 16);
  EXPECT_EQ(rows->rowCount(), 63u);  // 1000 bytes
  const auto before = rows->visibleRows();
  EXPECT_EQ(before.first, 0u);

  const QPointF at(100, 100);
  QWheelEvent wheel(at, rows->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::ScrollUpdate, false);
  QApplication::sendEvent(rows->viewport(), &wheel);
  EXPECT_EQ(rows->verticalScrollBar()->value(), 60);  // three steps of 20, as the kit's lists
  // Two notches more take the rows past the bar's inset and the note.
  for (int notch = 0; notch < 2; ++notch) {
    QWheelEvent more(at, rows->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::ScrollUpdate, false);
    QApplication::sendEvent(rows->viewport(), &more);
  }
  EXPECT_EQ(rows->verticalScrollBar()->value(), 180);
  const auto after = rows->visibleRows();
  EXPECT_GT(after.first, before.first);
  EXPECT_EQ(after.first, std::size_t(std::max(0.0, 180 - rows->rowsTop()) / rows->lineHeight()));

  // Narrow pages take fewer bytes per row.
  root->resize(300, 600);
  processEventsUntil([] { return false; }, 30ms);
  EXPECT_EQ(rows->bytesPerRow(), 4);
  EXPECT_EQ(rows->rowText(0).left(8), QStringLiteral("000000  "));

  QGuiApplication::clipboard()->clear();
  ASSERT_EQ(view->options().menuItems.size(), 1u);
  EXPECT_EQ(view->options().menuItems[0].label, QStringLiteral("Copy as Base64"));
  view->options().menuItems[0].onTap();
  ASSERT_TRUE(processEventsUntil([] { return !QGuiApplication::clipboard()->text().isEmpty(); }, 3s));
  const QByteArray copied = QGuiApplication::clipboard()->text().toLatin1();
  EXPECT_EQ(copied.size() % 4, 0);
  const auto decoded = QByteArray::fromBase64Encoding(copied, QByteArray::AbortOnBase64DecodingErrors);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded.decoded.size(), 1000);
  EXPECT_TRUE(decoded.decoded.startsWith("\x89PNG"));
}

// The texts of each row of a section, joined by "|".
std::vector<QString> rowTexts(MitmBodySection* section) {
  std::vector<QString> texts;
  for (ListItem* row : brisel::childrenOfType<ListItem>(section->section())) {
    QStringList parts;
    for (QWidget* child : brisel::childrenOfType<QWidget>(row)) {
      if (auto* styled = dynamic_cast<brisel::StyledText*>(child)) parts << styled->text();
      if (auto* emoji = dynamic_cast<EmojiText*>(child)) parts << emoji->text();
      if (auto* size = dynamic_cast<screens::detail::RecordStyledText*>(child)) parts << size->text();
    }
    texts.push_back(parts.join(QLatin1Char('|')));
  }
  return texts;
}

QString footerOf(MitmBodySection* section) {
  ListFooter* footer = section->section()->footer();
  return footer ? footer->text()->text() : QString();
}

TEST_F(MitmBodyPageTest, EachKindShowsItsRowsAndFooter) {
  show(entry::EntryPage::mitmBodySections, {800, 1500});
  const std::vector<MitmBodySection*> sections = brisel::childrenOfType<MitmBodySection>(root.get());
  ASSERT_EQ(sections.size(), 4u);

  const std::vector<QString> text = rowTexts(sections[0]);
  ASSERT_EQ(text.size(), 3u);
  EXPECT_TRUE(text[0].startsWith(QStringLiteral("{\n  \"items\""))) << text[0].toStdString();
  EXPECT_EQ(text[1], QStringLiteral("View all"));
  EXPECT_TRUE(text[2].startsWith(QStringLiteral("Hex|"))) << text[2].toStdString();
  EXPECT_EQ(footerOf(sections[0]), QStringLiteral("Only the start of this body was recorded."));

  const std::vector<QString> protobuf = rowTexts(sections[1]);
  ASSERT_EQ(protobuf.size(), 2u);
  EXPECT_TRUE(protobuf[0].startsWith(QStringLiteral("1: 150\n2: \"feed\"\n3 {"))) << protobuf[0].toStdString();
  EXPECT_EQ(protobuf[1], QStringLiteral("Hex|22B"));
  EXPECT_EQ(footerOf(sections[1]),
            QStringLiteral("Read as Protobuf without its schema: field numbers only, and the types are guesses."));

  auto* image = brisel::childOfType<detail::FittedImage>(sections[2]);
  ASSERT_NE(image, nullptr);
  // At its own size: the row is wider than the image, which stands centred in it.
  EXPECT_EQ(image->sizeHint(), QSize(320, 180));
  EXPECT_EQ(image->height(), 180);
  EXPECT_TRUE(rowTexts(sections[2]).back().startsWith(QStringLiteral("Hex|")));
  EXPECT_EQ(footerOf(sections[2]), QString());

  const std::vector<QString> binary = rowTexts(sections[3]);
  ASSERT_EQ(binary.size(), 1u);
  EXPECT_EQ(binary[0], QStringLiteral("Binary data|2.9KB"));
  EXPECT_EQ(footerOf(sections[3]), QStringLiteral("Could not decode zstd, so this is the data as it was sent."));

  // No bytes: the one row that says so.
  MitmBodySection empty(fixture.container(), QStringLiteral("Request body"), common::MitmBodyContent{});
  EXPECT_EQ(rowTexts(&empty), std::vector<QString>{QStringLiteral("Not recorded while memory was short.")});
}

TEST_F(MitmBodyPageTest, ATapOnThePreviewOpensTheWholeTextReadOnlyAndBinaryOpensTheHexPage) {
  show(entry::EntryPage::mitmBodySections, {800, 1500});
  const std::vector<MitmBodySection*> sections = brisel::childrenOfType<MitmBodySection>(root.get());
  ASSERT_EQ(sections.size(), 4u);
  auto* preview = brisel::childOfType<brisel::StyledText>(brisel::childOfType<ListItem>(sections[0]->section()));
  ASSERT_NE(preview, nullptr);
  QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(20, 10));
  QPointer<EditorPage> editor;
  ASSERT_TRUE(processEventsUntil(
      [&] { return (editor = brisel::childOfType<EditorPage>(root.get())) && editor->controller(); }, 5s));
  EXPECT_EQ(editor->options().title, QStringLiteral("Response body"));
  EXPECT_EQ(editor->options().content, QString::fromStdString(sections[0]->content().text));
  EXPECT_EQ(editor->options().language, models::Language::json);
  EXPECT_EQ(editor->options().schema, EditorSchema::config);
  EXPECT_TRUE(editor->readOnly());

  brisel::Navigator::of(editor)->pop();
  ASSERT_TRUE(processEventsUntil([&] { return !editor || !editor->isVisible(); }, 5s));
  ListItem* binary = brisel::childOfType<ListItem>(sections[3]->section());
  QWidget* deepest = binary->childAt(binary->width() / 2, binary->height() / 2);
  QTest::mouseClick(deepest ? deepest : binary, Qt::LeftButton, {},
                    (deepest ? deepest : binary)->mapFrom(binary, QPoint(binary->width() / 2, binary->height() / 2)));
  MitmHexView* hex = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (hex = brisel::childOfType<MitmHexView>(root.get())) != nullptr; }, 3s));
  EXPECT_EQ(hex->rows()->rowCount(), 3000u / hex->rows()->bytesPerRow() + 1);
  EXPECT_FALSE(hex->rows()->showsNote());
}

}  // namespace
}  // namespace korvel::screens::mitm
