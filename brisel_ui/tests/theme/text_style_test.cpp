#include "brisel_ui/theme/text_style.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "brisel_ui/colour/dynamic_color.h"
#include "brisel_ui/theme/theme_data.h"
#include "platform/records/record.h"

namespace brisel {
namespace {

// iOS has distinct display and text faces, so the face chosen shows in the family.
const ThemeData& iosTheme() {
  static const ThemeData theme({.platform = TargetPlatform::iOS});
  return theme;
}

TEST(TextStyleForSize, SmallSizesUseTheTextFaceWithAnExactLineHeight) {
  const TextStyle style = textStyleForSize(iosTheme(), 500, 14.5, 10);
  EXPECT_EQ(style.fontFamily, QStringLiteral("CupertinoSystemText"));
  EXPECT_EQ(style.fontSize, 10);
  EXPECT_DOUBLE_EQ(*style.height, 1.45);
  EXPECT_DOUBLE_EQ(*style.lineHeight(), 14.5);
  EXPECT_EQ(style.fontWeight, 500);
  EXPECT_EQ(style.letterSpacing, 0);
  EXPECT_EQ(style.color, iosTheme().colorScheme().onSurface);
}

TEST(TextStyleForSize, TheTitle3SizeAndUpUseTheDisplayFace) {
  const double title3 = appTextStyleMetrics(AppTextStyle::title3).fontSize;
  for (double size : {title3, 34.0, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(textStyleForSize(iosTheme(), 400, 25, size).fontFamily, QStringLiteral("CupertinoSystemDisplay")) << size;
  EXPECT_EQ(textStyleForSize(iosTheme(), 400, 25, std::nextafter(title3, 0)).fontFamily,
            QStringLiteral("CupertinoSystemText"));
}

TEST(AppTextStyles, ResolveOnTheirFaceWithTheirMetrics) {
  const TextStyle body = resolveAppTextStyle(AppTextStyle::body, iosTheme());
  EXPECT_EQ(body.fontFamily, QStringLiteral("CupertinoSystemText"));
  EXPECT_EQ(body.fontSize, 17);
  EXPECT_DOUBLE_EQ(*body.lineHeight(), 22);
  EXPECT_EQ(body.fontWeight, 400);
  EXPECT_EQ(resolveAppTextStyle(AppTextStyle::body, iosTheme(), true).fontWeight, 600);
  const TextStyle title = resolveAppTextStyle(AppTextStyle::pageTitle, iosTheme(), true);
  EXPECT_EQ(title.fontFamily, QStringLiteral("CupertinoSystemDisplay"));
  EXPECT_EQ(title.fontWeight, 700);
}

struct FaceCase {
  TargetPlatform platform;
  // Null for the platform's general UI face.
  const char* family;
  QStringList fallback;
};

class PlatformFaces : public ::testing::TestWithParam<FaceCase> {};

TEST_P(PlatformFaces, ComeFromThePlatformUnlessTheThemeNamesOne) {
  const FaceCase& c = GetParam();
  const ThemeData theme({.platform = c.platform});
  // The general face as the font database resolves it: an alias would not load.
  const QString family = c.family ? QString::fromLatin1(c.family)
                                  : QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
  EXPECT_FALSE(family.isEmpty());
  if (!c.family) {
    EXPECT_TRUE(QFontDatabase::hasFamily(family)) << family.toStdString();
  }
  EXPECT_EQ(theme.bodyTextStyle().fontFamily, family);
  if (!c.family) {
    EXPECT_EQ(theme.displayTextStyle().fontFamily, family) << "one face for display and text";
  }
  EXPECT_EQ(theme.bodyTextStyle().fontFamilyFallback, c.fallback);
  EXPECT_EQ(&theme.bodyTextStyle(), &theme.bodyTextStyle()) << "made once and kept";

  const ThemeData named({.fontFamily = QStringLiteral("DejaVu Sans"), .fontFamilyFallback = QStringList{"Noto Sans"},
                         .platform = c.platform});
  EXPECT_EQ(named.displayTextStyle().fontFamily, QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(named.displayTextStyle().fontFamilyFallback, QStringList{"Noto Sans"});
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, PlatformFaces,
    ::testing::Values(FaceCase{TargetPlatform::android, "Roboto", {}}, FaceCase{TargetPlatform::fuchsia, "Roboto", {}},
                      FaceCase{TargetPlatform::iOS, "CupertinoSystemText", {}},
                      FaceCase{TargetPlatform::macOS, nullptr, {}},
                      FaceCase{TargetPlatform::windows, "Segoe UI", {}},
                      FaceCase{TargetPlatform::linux,
                               "Roboto",
                               {"Ubuntu", "Cantarell", "DejaVu Sans", "Liberation Sans", "Arial"}}),
    [](const auto& info) { return std::string(korvel::records::enumName(info.param.platform)); });

TEST(TextStyle, BecomesAFontOfItsFamilySizeAndWeight) {
  TextStyle style;
  style.fontFamily = QStringLiteral("DejaVu Sans");
  style.fontFamilyFallback = {QStringLiteral("Noto Sans")};
  style.fontSize = 15;
  style.fontWeight = 700;
  const QFont font = style.toFont();
  EXPECT_EQ(font.families(), (QStringList{"DejaVu Sans", "Noto Sans"}));
  EXPECT_EQ(font.pixelSize(), 15);
  EXPECT_EQ(font.weight(), QFont::Bold);
}

// The ink of a run of the label, as its text is drawn alone in the label's font at its place.
double inkOf(const QFont& font, const QString& label, int from, int length) {
  const QFontMetricsF metrics(font);
  QImage image(int(std::ceil(metrics.horizontalAdvance(label))) + 8, int(std::ceil(metrics.height())) + 8,
               QImage::Format_Grayscale8);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(4 + metrics.horizontalAdvance(label.left(from)), 4 + metrics.ascent()),
                     label.mid(from, length));
  }
  double ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += 255 - qGray(image.pixel(x, y));
  return ink;
}

// A label of Han and Latin in one weight draws both scripts in one stroke weight: a semi-bold
// that one face has as bold and the other only as regular drew half the label bold.
TEST(TextStyle, AMixedHanAndLatinLabelDrawsBothScriptsInOneWeight) {
  const QString label = QString::fromUtf8("新加坡 01 Windows 客户端");
  struct Run {
    const char* name;
    int from, length;
  };
  const Run runs[] = {{"Han", 0, 3}, {"digits", 4, 2}, {"Latin", 7, 7}, {"Han after Latin", 15, 3}};
  for (const QStringList& faces : {QStringList{"DejaVu Sans"}, QStringList{"DejaVu Sans", "Noto Sans CJK SC"}}) {
    for (const int weight : {500, 600}) {
      const auto font = [&](int w) {
        TextStyle style;
        style.fontFamily = faces.front();
        style.fontFamilyFallback = faces.mid(1);
        style.fontSize = 15;
        style.fontWeight = w;
        return style.toFont();
      };
      // Heavier than halfway from the regular to the bold: drawn bold.
      std::vector<bool> bold;
      for (const Run& run : runs) {
        const double regular = inkOf(font(400), label, run.from, run.length);
        const double heavy = inkOf(font(700), label, run.from, run.length);
        ASSERT_GT(heavy, regular * 1.1) << run.name << " has no bold to tell apart";
        bold.push_back(inkOf(font(weight), label, run.from, run.length) > (regular + heavy) / 2);
      }
      for (std::size_t i = 1; i < bold.size(); ++i)
        EXPECT_EQ(bold[i], bold[0]) << faces.join(", ").toStdString() << " at " << weight << ": " << runs[i].name
                                    << (bold[i] ? " bold" : " regular") << ", " << runs[0].name
                                    << (bold[0] ? " bold" : " regular");
    }
  }
  // A face of one weight beside them (emoji, a Han face without a bold) takes no weight away.
  TextStyle withEmoji;
  withEmoji.fontFamily = QStringLiteral("DejaVu Sans");
  withEmoji.fontFamilyFallback = {QStringLiteral("Noto Color Emoji"), QStringLiteral("WenQuanYi Micro Hei")};
  withEmoji.fontWeight = 700;
  EXPECT_EQ(withEmoji.toFont().weight(), QFont::Bold);
}

// The fonts of a style are shared, so that the faces they resolved stay held between paints;
// a change of the application font or a font made on another thread is never served a stale one.
TEST(TextStyle, ItsFontIsSharedAndFollowsTheApplicationFont) {
  TextStyle style;
  style.fontFamily = QStringLiteral("DejaVu Sans");
  style.fontSize = 15.2;
  const QFont first = style.toFont();
  EXPECT_TRUE(style.toFont().isCopyOf(first));
  style.fontSize = 14.8;
  EXPECT_TRUE(style.toFont().isCopyOf(first)) << "the same whole pixel size";
  style.letterSpacing = 0.5;
  EXPECT_FALSE(style.toFont().isCopyOf(first));
  style.letterSpacing = 0;

  const QFont before = QGuiApplication::font();
  QFont changed = before;
  changed.setHintingPreference(before.hintingPreference() == QFont::PreferNoHinting ? QFont::PreferFullHinting
                                                                                    : QFont::PreferNoHinting);
  QGuiApplication::setFont(changed);
  const QFont after = style.toFont();
  QGuiApplication::setFont(before);
  EXPECT_FALSE(after.isCopyOf(first));
  EXPECT_EQ(after.hintingPreference(), changed.hintingPreference());
  EXPECT_EQ(after.families(), QStringList{QStringLiteral("DejaVu Sans")});
  EXPECT_EQ(style.toFont().hintingPreference(), before.hintingPreference());

  QFont elsewhere;
  std::thread([&] { elsewhere = style.toFont(); }).join();
  EXPECT_FALSE(elsewhere.isCopyOf(first));
  EXPECT_EQ(elsewhere, style.toFont());
}

// The weights a family's faces have are read once per family; a face added to the system since
// counts from then on. The faces are DejaVu Sans's regular and bold under a family of their own.
TEST(TextStyle, TheWeightsOfItsFacesFollowTheFontDatabase) {
  const auto renamed = [](const char* file) {
    QFile face(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(file));
    if (!face.open(QIODevice::ReadOnly)) return QByteArray();
    QByteArray bytes = face.readAll();
    // The names of the face, in its one-byte and its UTF-16 entries alike.
    bytes.replace(QByteArray("DejaVu Sans"), QByteArray("Korvel Test"));
    bytes.replace(QByteArray("D\0e\0j\0a\0V\0u\0 \0S\0a\0n\0s", 21), QByteArray("K\0o\0r\0v\0e\0l\0 \0T\0e\0s\0t", 21));
    return bytes;
  };
  const QByteArray regular = renamed("DejaVuSans.ttf"), bold = renamed("DejaVuSans-Bold.ttf");
  if (regular.isEmpty() || bold.isEmpty()) GTEST_SKIP() << "needs DejaVu Sans (fonts-dejavu-core)";
  TextStyle style;
  style.fontFamily = QStringLiteral("Korvel Test");
  style.fontSize = 15;
  style.fontWeight = 600;
  ASSERT_FALSE(QFontDatabase::hasFamily(style.fontFamily));
  EXPECT_EQ(style.toFont().weight(), 600) << "a family the system lacks takes the weight asked";

  const int first = QFontDatabase::addApplicationFontFromData(regular);
  const int second = QFontDatabase::addApplicationFontFromData(bold);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_TRUE(QFontDatabase::hasFamily(style.fontFamily));
  style.fontSize = 16;
  EXPECT_EQ(style.toFont().weight(), 700) << "the nearest of its regular and bold, the heavier on a tie";
  QFontDatabase::removeApplicationFont(first);
  QFontDatabase::removeApplicationFont(second);
  style.fontSize = 17;
  EXPECT_EQ(style.toFont().weight(), 600);
}

TEST(ThemeData, TheElevatedThemeIsTheSameObjectWithoutAnElevatedScheme) {
  const ThemeDataPtr plain = ThemeData::create();
  EXPECT_EQ(ThemeData::elevated(plain), plain);

  const auto elevatedScheme =
      std::make_shared<const ColorScheme>(ColorScheme::fromSeed(Brightness::dark, Color(0xFF4CAF50)));
  const ThemeDataPtr theme =
      ThemeData::create({.elevatedColorScheme = elevatedScheme, .tapTargetSize = TapTargetSize::padded});
  const ThemeDataPtr elevated = ThemeData::elevated(theme);
  EXPECT_EQ(elevated->colorSchemePtr(), elevatedScheme);
  EXPECT_EQ(elevated->scaffoldBackgroundColor(), elevatedScheme->surface) << "background from the elevated scheme";
  EXPECT_EQ(elevated->tapTargetSize(), TapTargetSize::padded);
}

TEST(ThemeData, IconsWithoutAColourAreBlackOnLightAndWhiteOnDark) {
  EXPECT_EQ(defaultIconColor(*ThemeData::defaultScheme(Brightness::light)), Color(0xDD000000));
  EXPECT_EQ(defaultIconColor(*ThemeData::defaultScheme(Brightness::dark)), Color(0xFFFFFFFF));
}

TEST(ThemeEnums, PrintAsTypeDotValue) {
  EXPECT_EQ(korvel::records::textOf(ColorStyle::tinted), "ColorStyle.tinted");
  EXPECT_EQ(korvel::records::textOf(TonePolarity::nearer), "TonePolarity.nearer");
  EXPECT_EQ(korvel::records::textOf(Variant::tonalSpot), "Variant.tonalSpot");
  EXPECT_EQ(korvel::records::textOf(ThemeMode::system), "ThemeMode.system");
  EXPECT_EQ(korvel::records::textOf(detail::HanVariant::traditional), "HanVariant.traditional");
}

}  // namespace
}  // namespace brisel
