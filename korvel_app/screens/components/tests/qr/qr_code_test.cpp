// QR codes as a reader sees them: every code drawn by our painter is read back by zbarimg, the
// reader of zbar-tools, and must give the text's exact bytes.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <ostream>

#include "brisel_ui/text/text_field.h"
#include "korvel_app/screens/components/qr/qr_code_view.h"
#include "korvel_app/screens/components/qr/qr_matrix.h"

namespace korvel::screens {
namespace qr_code_test {

// The code painted by the view's painter at `pixels` per module, quiet zone included.
QImage imageOf(const QrMatrix& matrix, int pixels = 4) {
  const int side = (matrix.size() + 8) * pixels;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  detail::QrPainter painter(QrCodeView::defaultStyle());
  painter.setMatrix(std::make_shared<const QrMatrix>(matrix));
  QPainter canvas(&image);
  painter.paint(canvas, QRectF(0, 0, side, side));
  return image;
}

bool haveZbar() { return !QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty(); }

// What zbarimg reads from `image`, its closing newline dropped; none when it finds no code.
std::optional<QByteArray> readBack(const QImage& image) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("code.png"));
  if (!image.save(path)) return std::nullopt;
  QProcess zbar;
  zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
  if (!zbar.waitForFinished(60000) || zbar.exitStatus() != QProcess::NormalExit || zbar.exitCode() != 0)
    return std::nullopt;
  QByteArray out = zbar.readAllStandardOutput();
  if (out.endsWith('\n')) out.chop(1);
  return out;
}

// `length` bytes of a link-like ASCII text.
QString asciiText(int length) {
  QString text = QStringLiteral("https://sub.example.com/api/v1/client/subscribe?token=");
  for (int i = 0; text.size() < length; ++i) text += QChar(u"0123456789abcdefghijklmnopqrstuvwxyz"[(i * 7 + 3) % 36]);
  return text.left(length);
}

// The 15 format bits of level M for each mask, as the standard tabulates them.
constexpr std::uint32_t kFormatOfMask[8] = {0x5412, 0x5125, 0x5E7C, 0x5B4B, 0x45F9, 0x40CE, 0x4F97, 0x4AA0};

// Reads bit i of the format information from its first copy (around the top-left finder) and
// from its second (beside the other two).
std::pair<std::uint32_t, std::uint32_t> formatCopies(const QrMatrix& m) {
  const int s = m.size();
  std::uint32_t first = 0, second = 0;
  for (int i = 0; i < 15; ++i) {
    // First copy: column 8 upwards, then row 8 leftwards.
    const bool firstBit = i <= 5 ? m.isDark(i, 8) : i <= 7 ? m.isDark(i + 1, 8) : i == 8 ? m.isDark(8, 7) : m.isDark(8, 14 - i);
    // Second copy: row 8 from the right edge, then column 8 up from the bottom.
    const bool secondBit = i <= 7 ? m.isDark(8, s - 1 - i) : m.isDark(s - 15 + i, 8);
    first |= std::uint32_t(firstBit) << i;
    second |= std::uint32_t(secondBit) << i;
  }
  return {first, second};
}

struct ReadCase {
  const char* name;
  QString text;
  int version;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class QrReadBack : public ::testing::TestWithParam<ReadCase> {};

TEST_P(QrReadBack, ReadsBackAsItsTextInTheSmallestVersion) {
  const ReadCase& c = GetParam();
  const std::optional<QrMatrix> matrix = QrMatrix::encode(c.text);
  ASSERT_TRUE(matrix);
  EXPECT_EQ(matrix->version(), c.version);
  EXPECT_EQ(matrix->size(), 4 * c.version + 17);
  EXPECT_EQ(matrix->modules().size(), std::size_t(matrix->size() * matrix->size()));
  const auto [first, second] = formatCopies(*matrix);
  EXPECT_EQ(first, second) << "both copies of the format information";
  EXPECT_NE(std::find(std::begin(kFormatOfMask), std::end(kFormatOfMask), first), std::end(kFormatOfMask))
      << "level M with one of the eight masks: " << std::hex << first;
  EXPECT_TRUE(matrix->isDark(matrix->size() - 8, 8)) << "the dark module";
  if (!haveZbar()) GTEST_SKIP() << "zbarimg is not installed (package zbar-tools)";
  const std::optional<QByteArray> read = readBack(imageOf(*matrix));
  ASSERT_TRUE(read) << "zbarimg found no code";
  EXPECT_EQ(*read, c.text.toUtf8());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QrReadBack,
    ::testing::Values(ReadCase{"empty", QString(), 1}, ReadCase{"ascii14", asciiText(14), 1},
                      ReadCase{"ascii15", asciiText(15), 2},
                      // Version 9 is the last with an 8-bit count.
                      ReadCase{"ascii180", asciiText(180), 9}, ReadCase{"ascii181", asciiText(181), 10},
                      ReadCase{"ascii120", asciiText(120), 7}, ReadCase{"ascii2331", asciiText(2331), 40},
                      // UTF-8 with the ECI header: 15 bytes and the header need version 2.
                      ReadCase{"accentedLatin", QStringLiteral("Crème brûlée"), 2},
                      ReadCase{"cjkAndEmoji", QStringLiteral("节点订阅 🚀 Korvel"), 2},
                      ReadCase{"accentedAtVersion40", asciiText(2328) + QStringLiteral("é"), 40}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(QrMatrix, RefusesWhatVersion40CannotHold) {
  struct Case {
    QString text;
    bool fits;
  };
  const Case cases[] = {
      {asciiText(2331), true},
      {asciiText(2332), false},
      // The ECI header takes 12 bits more: one byte less.
      {asciiText(2328) + QStringLiteral("é"), true},
      {asciiText(2329) + QStringLiteral("é"), false},
      {QString(3000, QLatin1Char('x')), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QrMatrix::encode(c.text).has_value(), c.fits) << c.text.toUtf8().size() << " bytes";
  EXPECT_EQ(detail::qrDataCodewords(1), 16);
  EXPECT_EQ(detail::qrDataCodewords(40), 2334);
}

// From version 7 on, both version blocks hold the version's 18 bits as the standard
// tabulates them.
TEST(QrMatrix, CarriesTheVersionInformationFromVersion7) {
  struct Case {
    int length;
    int version;
    std::uint32_t bits;
  };
  for (const Case& c : {Case{120, 7, 0x07C94}, Case{2331, 40, 0x28C69}}) {
    const std::optional<QrMatrix> matrix = QrMatrix::encode(asciiText(c.length));
    ASSERT_TRUE(matrix);
    ASSERT_EQ(matrix->version(), c.version);
    const int s = matrix->size();
    std::uint32_t topRight = 0, bottomLeft = 0;
    for (int i = 0; i < 18; ++i) {
      topRight |= std::uint32_t(matrix->isDark(i / 3, s - 11 + i % 3)) << i;
      bottomLeft |= std::uint32_t(matrix->isDark(s - 11 + i % 3, i / 3)) << i;
    }
    EXPECT_EQ(topRight, c.bits) << "version " << c.version;
    EXPECT_EQ(bottomLeft, c.bits) << "version " << c.version;
  }
}

TEST(QrMatrix, IsPure) {
  const QString text = asciiText(300);
  EXPECT_EQ(QrMatrix::encode(text), QrMatrix::encode(text));
  EXPECT_NE(QrMatrix::encode(text), QrMatrix::encode(asciiText(299)));
}

// A pseudo-random matrix: the same generator in the reference the values below came from.
std::vector<std::uint8_t> randomModules(int size) {
  std::vector<std::uint8_t> modules;
  std::uint64_t x = 12345;
  for (int i = 0; i < size * size; ++i) {
    x = (x * 1103515245 + 12345) % (1ull << 31);
    modules.push_back((x >> 16) & 1 ? QrMatrix::kDark : QrMatrix::kLight);
  }
  return modules;
}

// Scores worked out by a plain reference implementation of the same rules.
TEST(QrPenalty, ScoresNeighbourhoodsBlocksFinderRunsAndBalance) {
  const auto plain = [](int size) { return std::vector<std::uint8_t>(std::size_t(size * size), QrMatrix::kLight); };
  std::vector<std::uint8_t> checker = plain(21);
  for (int r = 0; r < 21; ++r)
    for (int c = 0; c < 21; ++c)
      if ((r + c) % 2 == 0) checker[std::size_t(r * 21 + c)] = QrMatrix::kDark;
  const std::uint8_t run[7] = {2, 1, 2, 2, 2, 1, 2};
  const std::uint8_t broken[7] = {2, 1, 2, 2, 2, 1, 1};
  std::vector<std::uint8_t> across = plain(7), down = plain(7), brokenAcross = plain(7);
  for (int i = 0; i < 7; ++i) {
    across[std::size_t(3 * 7 + i)] = run[i];
    down[std::size_t(i * 7 + 2)] = run[i];
    brokenAcross[std::size_t(3 * 7 + i)] = broken[i];
  }
  struct Case {
    const char* name;
    std::vector<std::uint8_t> modules;
    int size;
    double score;
  };
  const Case cases[] = {
      {"all light", plain(21), 21, 3466.0},
      {"checkerboard", checker, 21, 0.22675736961451776},
      {"finder run across", across, 7, 291.59183673469386},
      {"finder run down", down, 7, 291.59183673469386},
      {"broken run", brokenAcross, 7, 264.6734693877551},
      {"random", randomModules(25), 25, 762.64},
  };
  for (const Case& c : cases) EXPECT_NEAR(detail::qrPenaltyScore(c.modules, c.size), c.score, 1e-9) << c.name;
}

// The view on an offscreen window, as a user sees it.
struct Shown {
  QWidget window;
  QrCodeView* view;

  explicit Shown(const QString& text, double maxWidth = 240, QSize size = {400, 300})
      : view(new QrCodeView(text, maxWidth, &window)) {
    window.resize(size);
    view->setGeometry(QRect(QPoint(0, 0), size));
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
};

TEST(QrCodeView, ShowsASquareCodeThatReadsBackAsItsText) {
  const QString link = QStringLiteral("https://sub.example.com/api/v1/client/subscribe?token=4f1c2d");
  Shown shown(link, 240, {400, 300});
  QrCodeView& view = *shown.view;
  ASSERT_TRUE(view.matrix());
  EXPECT_EQ(view.codeRect(), QRectF(80, 30, 240, 240)) << "at most the largest width, centred";
  EXPECT_EQ(view.heightForWidth(200), 200);
  EXPECT_EQ(view.heightForWidth(500), 240);
  EXPECT_EQ(view.accessibleName(), link);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Graphic);
  EXPECT_EQ(accessible->text(QAccessible::Name), link);

  const QImage picture = view.grab().toImage();
  const QPoint corner = view.codeRect().topLeft().toPoint();
  EXPECT_EQ(picture.pixelColor(corner + QPoint(20, 20)), QColor(Qt::white)) << "the quiet zone";
  EXPECT_EQ(picture.pixelColor(corner), view.palette().color(QPalette::Window)) << "a rounded corner";
  if (!haveZbar()) GTEST_SKIP() << "zbarimg is not installed (package zbar-tools)";
  const std::optional<QByteArray> read = readBack(picture);
  ASSERT_TRUE(read) << "zbarimg found no code";
  EXPECT_EQ(*read, link.toUtf8());
}

TEST(QrCodeView, EncodesAgainOnlyForAnotherText) {
  Shown shown(QStringLiteral("first"));
  QrCodeView& view = *shown.view;
  const std::shared_ptr<const QrMatrix> first = view.matrix();
  ASSERT_TRUE(first);
  view.setText(QStringLiteral("first"));
  view.resize(300, 300);
  view.setMaxWidth(220);
  EXPECT_EQ(view.matrix(), first) << "the same text keeps its matrix";
  view.setText(QStringLiteral("second"));
  ASSERT_TRUE(view.matrix());
  EXPECT_NE(view.matrix(), first);
  EXPECT_EQ(*view.matrix(), *QrMatrix::encode(QStringLiteral("second")));

  // The painter asks for a repaint only for another matrix object, equal or not.
  detail::QrPainter painter(QrCodeView::defaultStyle());
  EXPECT_TRUE(painter.setMatrix(first));
  EXPECT_FALSE(painter.setMatrix(first));
  EXPECT_TRUE(painter.setMatrix(std::make_shared<const QrMatrix>(*first)));
}

// A text beyond version 40 is shown as itself, centred and selectable; a text that fits
// again brings the code back.
TEST(QrCodeView, ShowsATextTooLongForACodeAsSelectableText) {
  const QString tooLong = asciiText(2332);
  Shown shown(tooLong, 600, {800, 700});
  QrCodeView& view = *shown.view;
  EXPECT_FALSE(view.matrix());
  EXPECT_TRUE(view.codeRect().isEmpty());
  brisel::SelectableText* text = view.fallbackText();
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->isVisible());
  EXPECT_EQ(text->text(), tooLong);
  EXPECT_EQ(text->geometry().width(), 600);
  EXPECT_EQ(text->geometry().center().x(), view.rect().center().x());
  EXPECT_EQ(view.accessibleName(), tooLong);

  // Select all and copy, by the keyboard.
  QTest::mouseClick(text->input(), Qt::LeftButton, {}, QPoint(20, 10));
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(text->input(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(text->input(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), tooLong);

  view.setText(QStringLiteral("short"));
  EXPECT_TRUE(view.matrix());
  EXPECT_FALSE(text->isVisible());
}

}  // namespace qr_code_test
}  // namespace korvel::screens
