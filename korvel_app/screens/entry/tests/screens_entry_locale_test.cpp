// The pages a user meets first, in each language that has a table beside English and Chinese:
// each matches its reference picture, light and dark, cuts no text without an ellipsis and
// shows no English text that the language's table words otherwise.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QSet>
#include <QToolTip>
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "brisel_ui/testing/screenshot.h"
#include "brisel_ui/tests/gallery/drawn_text.h"
#include "korvel_app/l10n/intl/messages_all.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {
namespace {

struct LocaleCase {
  EntryPage page;
  std::string locale;
  bool dark;
};

void PrintTo(const LocaleCase& c, std::ostream* out) {
  *out << entryPageId(c.page).toStdString() << ", " << c.locale << (c.dark ? ", dark" : ", light");
}

std::vector<LocaleCase> localeCases() {
  const EntryPage pages[] = {EntryPage::dashboard,   EntryPage::profiles,    EntryPage::dnsQueries,
                             EntryPage::general,     EntryPage::dnsSettings, EntryPage::disclaimer};
  std::vector<LocaleCase> cases;
  // The longest texts first: French and Russian.
  for (const char* locale : {"fr", "ru", "es", "ko", "ja"}) {
    if (!l10n::exactLocaleTable(locale)) continue;
    for (EntryPage page : pages)
      for (bool dark : {false, true}) cases.push_back({page, locale, dark});
  }
  return cases;
}

std::string localeCaseName(const ::testing::TestParamInfo<LocaleCase>& info) {
  QString name = entryPageId(info.param.page).replace(QLatin1Char('-'), QLatin1Char('_'));
  return name.toStdString() + "_" + info.param.locale + (info.param.dark ? "_dark" : "_light");
}

QString localeReferenceOf(const LocaleCase& c) {
  return QStringLiteral(KORVEL_SOURCE_DIR "/korvel_app/screens/entry/tests/data/") + entryPageId(c.page) +
         QLatin1Char('_') + QString::fromStdString(c.locale) +
         (c.dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png"));
}

// The English fixed texts that the table of `locale` words otherwise.
QSet<QString> englishOnlyTexts(const std::string& locale) {
  const l10n::MessageTable& english = l10n::englishTable();
  const l10n::MessageTable& table = *l10n::exactLocaleTable(locale);
  QSet<QString> texts;
  for (std::size_t i = 0; i < english.messages.size(); ++i) {
    const auto& theirs = english.messages[i];
    const auto& ours = table.messages[i];
    if (theirs->isFixed() && ours->fixed != theirs->fixed) texts.insert(theirs->fixed.trimmed());
  }
  // Texts that are also another key's translation are no sign of a missed one.
  for (const auto& ours : table.messages)
    if (ours->isFixed()) texts.remove(ours->fixed.trimmed());
  return texts;
}

bool scrollsInAnEditor(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (w->inherits("QLineEdit") || w->inherits("QPlainTextEdit")) return true;
  return false;
}

// Words of the language's own script: what a translation made longer than the English.
bool inOwnScript(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x7F && c.isLetter(); });
}

// Texts that read as English catalogue texts but are none: the DNS records' initiator and cache
// chips show the record's facet values, which the filters match as they stand, and a service's
// badge its two-letter monogram.
bool notCatalogueText(const QString& text) {
  static const QSet<QString> kFacets{QStringLiteral("App"), QStringLiteral("Rule"), QStringLiteral("Direct"),
                                     QStringLiteral("Proxies"), QStringLiteral("Other"), QStringLiteral("Cache")};
  return text.size() <= 2 || kFacets.contains(text);
}

class LocalePages : public ::testing::TestWithParam<LocaleCase> {
 protected:
  void SetUp() override {
    useEntryLocale(GetParam().locale);
    _shown = std::make_unique<ShownEntryPage>(GetParam().page, GetParam().dark);
    _picture = _shown->render();
    _texts = brisel::test::recordDrawnText(_shown->root());
  }
  void TearDown() override {
    _shown.reset();
    useEntryLocale("en");
  }

  std::unique_ptr<ShownEntryPage> _shown;
  QImage _picture;
  std::vector<brisel::test::DrawnText> _texts;
};

TEST_P(LocalePages, MatchTheirReferences) {
  const QString reference = localeReferenceOf(GetParam());
  if (qEnvironmentVariableIsSet("KORVEL_WRITE_REFERENCES")) {
    ASSERT_TRUE(brisel::screenshot::writePng(_picture, reference));
    return;
  }
  const brisel::screenshot::Verdict verdict = brisel::screenshot::checkAgainstReference(_picture, reference);
  EXPECT_TRUE(verdict.matches) << verdict.message.toStdString() << "\nredraw: KORVEL_WRITE_REFERENCES=1, or korvel_screens --render "
                               << reference.toStdString() << " --page " << entryPageId(GetParam().page).toStdString()
                               << " --locale " << GetParam().locale << (GetParam().dark ? " --dark" : "");
}

TEST_P(LocalePages, NoTextIsCutWithoutAnEllipsisAndNoneIsLeftInEnglish) {
  const QSet<QString> english = englishOnlyTexts(GetParam().locale);
  for (const brisel::test::DrawnText& text : _texts) {
    if (!text.widget || !text.widget->isVisible() || scrollsInAnEditor(text.widget)) continue;
    if (inOwnScript(text.text)) {
      EXPECT_FALSE(brisel::test::isCut(text)) << "\"" << text.text.toStdString() << "\" in "
                                              << brisel::test::describeWidget(text.widget).toStdString();
    }
    if (!notCatalogueText(text.text.trimmed())) {
      EXPECT_FALSE(english.contains(text.text.trimmed())) << "left in English: \"" << text.text.toStdString() << "\"";
    }
  }
}

// A text of the language cut with an ellipsis offers itself whole where the pointer rests on
// it: the widget under the pointer answers the platform's question with a tooltip that holds
// what the cut left out.
TEST_P(LocalePages, TextsCutWithAnEllipsisShowWholeInATooltip) {
  QWidget& window = _shown->root();
  for (const brisel::test::DrawnText& text : _texts) {
    if (!text.widget || !text.widget->isVisible() || scrollsInAnEditor(text.widget)) continue;
    if (!text.text.endsWith(QChar(0x2026)) || !inOwnScript(text.text)) continue;
    const QString kept = text.text.chopped(1).trimmed();
    const QPoint at = text.rect.intersected(text.shown).center().toPoint();
    QWidget* under = window.childAt(at);
    ASSERT_NE(under, nullptr);
    const QPoint global = window.mapToGlobal(at);
    QHelpEvent ask(QEvent::ToolTip, under->mapFromGlobal(global), global);
    QApplication::sendEvent(under, &ask);
    const QString tip = ask.isAccepted() ? QToolTip::text() : QString();
    EXPECT_TRUE(tip.contains(kept) && tip.size() > kept.size())
        << "\"" << text.text.toStdString() << "\" offers \"" << tip.toStdString() << "\" in "
        << brisel::test::describeWidget(text.widget).toStdString();
    QToolTip::hideText();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, LocalePages, ::testing::ValuesIn(localeCases()), localeCaseName);

// The dashboard and the main pages in each of the seven languages: a label of the catalogue is
// shown whole (one that does not fit gets a shorter wording or the room it needs, not an
// ellipsis), and a text holding a number never loses its end to the edge of its widget.
struct ClippingCase {
  EntryPage page;
  std::string locale;
};

void PrintTo(const ClippingCase& c, std::ostream* out) { *out << entryPageId(c.page).toStdString() << ", " << c.locale; }

std::vector<ClippingCase> clippingCases() {
  const EntryPage pages[] = {EntryPage::dashboard, EntryPage::dashboardStandard, EntryPage::dashboardProfiles,
                             EntryPage::proxies,   EntryPage::profiles,          EntryPage::requests,
                             EntryPage::dnsQueries, EntryPage::logs,             EntryPage::general};
  std::vector<ClippingCase> cases;
  for (const char* locale : {"en", "zh_CN", "fr", "ru", "es", "ko", "ja"})
    for (EntryPage page : pages) cases.push_back({page, locale});
  return cases;
}

std::string clippingCaseName(const ::testing::TestParamInfo<ClippingCase>& info) {
  return entryPageId(info.param.page).replace(QLatin1Char('-'), QLatin1Char('_')).toStdString() + "_" + info.param.locale;
}

// The fixed texts of a language's table.
QSet<QString> catalogueLabels(const std::string& locale) {
  const l10n::MessageTable* table = l10n::exactLocaleTable(locale);
  QSet<QString> labels;
  for (const auto& message : (table ? *table : l10n::englishTable()).messages)
    if (message->isFixed() && !message->fixed.trimmed().isEmpty()) labels.insert(message->fixed.trimmed());
  return labels;
}

bool holdsANumber(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

class LocaleClipping : public ::testing::TestWithParam<ClippingCase> {
 protected:
  void SetUp() override { useEntryLocale(GetParam().locale); }
  void TearDown() override { useEntryLocale("en"); }
};

TEST_P(LocaleClipping, NoLabelIsCutAndNoNumberIsCutAway) {
  ShownEntryPage shown(GetParam().page, false);
  shown.render();
  const QSet<QString> labels = catalogueLabels(GetParam().locale);
  // The run drawn just before in the same widget: an ellipsis that falls back to another face
  // than the script before it ("允许局域网" then "…") is a run of its own.
  const QWidget* lastWidget = nullptr;
  QString lastRun;
  for (const brisel::test::DrawnText& text : brisel::test::recordDrawnText(shown.root())) {
    if (!text.widget || !text.widget->isVisible() || scrollsInAnEditor(text.widget) || !brisel::test::isShown(text)) continue;
    const QString where = brisel::test::describeWidget(text.widget);
    const QString before = text.widget == lastWidget ? lastRun : QString();
    lastWidget = text.widget;
    lastRun = text.text;
    if (text.text.endsWith(QChar(0x2026))) {
      const QString kept = (text.text.trimmed() == QChar(0x2026) ? before + text.text : text.text).chopped(1).trimmed();
      const bool label = !kept.isEmpty() && std::any_of(labels.begin(), labels.end(), [&](const QString& whole) {
        return whole.size() > kept.size() && whole.startsWith(kept);
      });
      EXPECT_FALSE(label) << "a label cut: \"" << kept.toStdString() << "…\" in " << where.toStdString();
    } else if (brisel::test::isCut(text)) {
      EXPECT_FALSE(labels.contains(text.text.trimmed()) || holdsANumber(text.text))
          << "cut at its edge: \"" << text.text.toStdString() << "\" in " << where.toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, LocaleClipping, ::testing::ValuesIn(clippingCases()), clippingCaseName);

// Shown one after another in one process, as when the language row changes, each page still
// matches its reference: a language's text is drawn in its own faces, not in those of the
// language shown before it.
TEST(LocalePagesInTurn, MatchTheirReferencesWhicheverLanguageCameBefore) {
  const LocaleCase turns[] = {{EntryPage::dashboard, "ru", false},
                              {EntryPage::disclaimer, "ja", false},
                              {EntryPage::disclaimer, "ko", true},
                              {EntryPage::disclaimer, "ja", true}};
  for (const LocaleCase& turn : turns) {
    SCOPED_TRACE(::testing::PrintToString(turn));
    ASSERT_NE(l10n::exactLocaleTable(turn.locale), nullptr);
    useEntryLocale(turn.locale);
    const QImage picture = ShownEntryPage(turn.page, turn.dark).render();
    const brisel::screenshot::Verdict verdict = brisel::screenshot::checkAgainstReference(picture, localeReferenceOf(turn));
    EXPECT_TRUE(verdict.matches) << verdict.message.toStdString();
  }
  useEntryLocale("en");
}

}  // namespace
}  // namespace korvel::screens::entry
