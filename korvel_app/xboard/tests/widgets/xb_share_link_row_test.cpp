// The share-link row: the copied text and the copy button under real clicks.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <chrono>
#include <deque>

#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_share_link_row.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/completer.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;

TEST(ShareLinkCopyText, AddsTheInviteCodeOnlyWhenThereIsOne) {
  const struct {
    std::optional<QString> code;
    QString text;
  } cases[] = {
      {std::nullopt, QStringLiteral("下载地址：https://a.example/dl\n温馨提示：请勿在微信 / QQ 等 App 内直接打开，请复制链接到浏览器中打开下载。")},
      {QStringLiteral("  "), QStringLiteral("下载地址：https://a.example/dl\n温馨提示：请勿在微信 / QQ 等 App 内直接打开，请复制链接到浏览器中打开下载。")},
      {QStringLiteral(" AB12 "),
       QStringLiteral("下载地址：https://a.example/dl\n温馨提示：请勿在微信 / QQ 等 App 内直接打开，请复制链接到浏览器中打开下载。\n注册时填写我的邀请码：AB12")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shareLinkCopyText(QStringLiteral("https://a.example/dl"), c.code), c.text) << c.text.toStdString();
}

struct RowFixture : ::testing::Test {
  QWidget window;
  std::deque<async::Completer<bool>> copies;
  std::vector<QString> copied;
  std::vector<std::pair<QString, bool>> confirmations;

  RowFixture() {
    new brisel::Theme(&window, brisel::ThemeData::create({}));
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(400, 120);
    window.show();
  }
  XbShareLinkRow* row(QString label, std::optional<QString> code) {
    auto* r = new XbShareLinkRow(
        std::move(label), QStringLiteral("https://a.example/dl"), std::move(code),
        [this](QString text) -> QCoro::Task<bool> {
          copied.push_back(text);
          copies.emplace_back();
          auto answer = copies.back().future();
          co_return co_await std::move(answer);
        },
        [this](const QString& message, bool success) { confirmations.emplace_back(message, success); }, &window);
    r->setGeometry(10, 10, 360, r->sizeHint().height());
    r->show();
    return r;
  }
  void settle() { ::korvel::testing::processEventsUntil([] { return false; }, 20ms); }
};

TEST_F(RowFixture, ASecondClickWhileCopyingDoesNothing) {
  XbShareLinkRow* r = row(XbShareLinkRow::primaryLabel(), QStringLiteral("AB12"));
  const QPoint button = r->copyArea().center().toPoint();
  QTest::mouseClick(r, Qt::LeftButton, {}, button);
  settle();
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_TRUE(r->copying());
  EXPECT_GT(r->copyArea().width(), 38) << "the busy text takes the button's place";
  QTest::mouseClick(r, Qt::LeftButton, {}, button);
  QTest::mouseClick(r, Qt::LeftButton, {}, r->copyArea().center().toPoint());
  settle();
  EXPECT_EQ(copied.size(), 1u);
  EXPECT_TRUE(confirmations.empty());

  copies.front().complete(true);
  settle();
  EXPECT_FALSE(r->copying());
  ASSERT_EQ(confirmations.size(), 1u);
  EXPECT_EQ(confirmations[0], std::make_pair(QStringLiteral("已复制下载链接与邀请码"), true));
  EXPECT_EQ(copied[0], shareLinkCopyText(QStringLiteral("https://a.example/dl"), QStringLiteral("AB12")));

  // Free again; a failed copy says so.
  QTest::mouseClick(r, Qt::LeftButton, {}, r->copyArea().center().toPoint());
  settle();
  ASSERT_EQ(copied.size(), 2u);
  copies.back().complete(false);
  settle();
  EXPECT_EQ(confirmations.back(), std::make_pair(QStringLiteral("复制失败，请重试"), false));
}

TEST_F(RowFixture, WithoutACodeTheConfirmationNamesTheRowAndOnlyTheButtonCopies) {
  XbShareLinkRow* r = row(XbShareLinkRow::backupLabel(), std::nullopt);
  QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(18, r->height() / 2));
  settle();
  EXPECT_TRUE(copied.empty()) << "the icon is no button";
  QTest::mouseClick(r, Qt::LeftButton, {}, r->copyArea().center().toPoint());
  settle();
  ASSERT_EQ(copies.size(), 1u);
  copies.front().complete(true);
  settle();
  EXPECT_EQ(confirmations.back(), std::make_pair(QStringLiteral("已复制备用地址"), true));
}

TEST(ShareLinkRow, CopiesToTheClipboardByDefault) {
  QWidget window;
  new brisel::Theme(&window, brisel::ThemeData::create({}));
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.resize(400, 120);
  window.show();
  std::vector<std::pair<QString, bool>> confirmations;
  auto* r = new XbShareLinkRow(XbShareLinkRow::primaryLabel(), QStringLiteral("https://a.example/dl"), std::nullopt,
                               {}, [&](const QString& m, bool ok) { confirmations.emplace_back(m, ok); }, &window);
  r->setGeometry(0, 0, 360, r->sizeHint().height());
  r->show();
  QTest::mouseClick(r, Qt::LeftButton, {}, r->copyArea().center().toPoint());
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return !confirmations.empty(); }, 1000ms));
  EXPECT_EQ(confirmations[0], std::make_pair(QStringLiteral("已复制主要地址"), true));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), shareLinkCopyText(QStringLiteral("https://a.example/dl"), std::nullopt));
}

TEST_F(RowFixture, TheCardHoldsTheBackupRowOnlyWhenThereIsABackupAddress) {
  const struct {
    const char* backup;
    std::vector<QString> labels;
    int dividers;
  } cases[] = {{"", {XbShareLinkRow::primaryLabel()}, 0},
               {"https://b.example/dl", {XbShareLinkRow::primaryLabel(), XbShareLinkRow::backupLabel()}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.backup);
    XbShareLinksCard card(QStringLiteral("https://a.example/dl"), QString::fromUtf8(c.backup), QStringLiteral("AB12"));
    std::vector<QString> labels;
    for (XbShareLinkRow* r : card.rows()) labels.push_back(r->label());
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(card.card()->dividerCount(), c.dividers);
    EXPECT_EQ(card.sizeHint().width(), 440);
  }
}

TEST_F(RowFixture, TheCardIsAtMost440WideAndCopiesEachAddressWithTheCode) {
  auto* card = new XbShareLinksCard(
      QStringLiteral("https://a.example/dl"), QStringLiteral("https://b.example/dl"), std::nullopt,
      [this](QString text) -> QCoro::Task<bool> {
        copied.push_back(text);
        co_return true;
      },
      [this](const QString& message, bool success) { confirmations.emplace_back(message, success); }, &window);
  window.resize(700, 200);
  card->setGeometry(0, 0, 680, card->heightForWidth(680));
  card->show();
  settle();
  EXPECT_EQ(card->card()->geometry().width(), 440);
  XbShareLinkRow* backup = card->rows().at(1);
  QTest::mouseClick(backup, Qt::LeftButton, {}, backup->copyArea().center().toPoint());
  settle();
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0], shareLinkCopyText(QStringLiteral("https://b.example/dl"), std::nullopt));
  EXPECT_EQ(confirmations.back(), std::make_pair(QStringLiteral("已复制备用地址"), true));
}

TEST(ShareLinkRow, ConfirmsWithAShortToastByDefault) {
  QWidget window;
  new brisel::Theme(&window, brisel::ThemeData::create({}));
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.resize(400, 300);
  window.show();
  XbShareLinksCard card(
      QStringLiteral("https://a.example/dl"), QString(), QStringLiteral("AB12"),
      [](QString) -> QCoro::Task<bool> { co_return true; }, {}, &window);
  card.setGeometry(0, 0, 380, card.heightForWidth(380));
  card.show();
  XbShareLinkRow* row = card.rows().front();
  QTest::mouseClick(row, Qt::LeftButton, {}, row->copyArea().center().toPoint());
  ASSERT_TRUE(::korvel::testing::processEventsUntil([] { return XbCenterToast::current() != nullptr; }, 1000ms));
  EXPECT_EQ(XbCenterToast::current()->accessibleName(), QStringLiteral("已复制下载链接与邀请码"));
  delete XbCenterToast::current();
}

}  // namespace
}  // namespace korvel::xboard
