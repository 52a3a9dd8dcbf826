// The disclaimer page over a real container in a shown kit root: how typed text stands against
// the key sentence, the restatement dialog driven by keys and an input method, and the consent
// page's answers.

#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QTest>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/routes/navigator.h"
#include "korvel_app/l10n/intl/messages_all.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/components/tests/language_switch.h"
#include "korvel_app/screens/settings/disclaimer/disclaimer_view.h"
#include "korvel_app/screens/settings/disclaimer/restate_dialog.h"
#include "korvel_app/screens/settings/disclaimer/statement_panel.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using detail::ComposingRange;
using detail::RestateDialog;
using detail::Restatement;
using korvel::testing::processEventsUntil;
using korvel::testing::TaskProbe;

QString statement() { return l10n::currentAppLocalizations().disclaimerNoServiceStatement(); }

TEST(ClassifyRestatement, FollowsTheStatementFromItsStart) {
  const QString s = statement();
  struct Case {
    const char* name;
    QString text;
    std::optional<ComposingRange> composing;
    Restatement expected;
  };
  const QString typed = s.left(20);
  const Case cases[] = {
      {"empty", QString(), std::nullopt, Restatement::partial},
      {"first words", typed, std::nullopt, Restatement::partial},
      {"leading blanks before the first words", QStringLiteral("  \n") + typed, std::nullopt, Restatement::partial},
      {"one wrong character", typed + QStringLiteral("#"), std::nullopt, Restatement::diverged},
      {"the whole statement with blanks around it", QStringLiteral("  ") + s + QStringLiteral(" \n"), std::nullopt,
       Restatement::complete},
      {"without its final full stop", s.chopped(1), std::nullopt, Restatement::partial},
      {"a word still composed at the end", typed + QStringLiteral("xq"), ComposingRange{20, 22}, Restatement::partial},
      {"a composed word completing it", s, ComposingRange{int(s.size()) - 4, int(s.size())}, Restatement::complete},
      {"a range past the text is not a composition", typed + QStringLiteral("xq"), ComposingRange{20, 40},
       Restatement::diverged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detail::classifyRestatement(c.text, c.composing, s), c.expected);
  }
}

struct DisclaimerHolder {
  container::ProviderContainer container;
  Subscription keepApp = container.listen(providers::appSettingProvider, [](const auto&...) {});
};

class DisclaimerViewTest : public DisclaimerHolder, public KitRootTest {
 protected:
  void SetUp() override {
    KitRootTest::SetUp();
    setViewWidth(1000);
  }
  void setViewWidth(double width) {
    container.read(providers::viewSizeProvider.notifier())->setState(providers::Size{.width = width, .height = 720});
  }
  static void settle() { processEventsUntil([] { return false; }, 20ms); }

  // The consent page as the start-up gate pushes it.
  DisclaimerView* pushConsent() {
    consent.emplace(askDisclaimerConsent(container));
    DisclaimerView* page = nullptr;
    processEventsUntil([&] { return (page = dynamic_cast<DisclaimerView*>(root.navigator().currentPage())) != nullptr; },
                       2s);
    settle();
    return page;
  }
  static brisel::StyledButton* buttonOn(QWidget* page, const QString& label) {
    for (auto* button : brisel::childrenOfType<brisel::StyledButton>(page))
      if (button->text() == label && button->isVisibleTo(page)) return button;
    return nullptr;
  }
  // "Agree" (in the current language) clicked: the restatement dialog once it stands.
  RestateDialog* agreeOn(DisclaimerView* page) {
    brisel::StyledButton* agree = buttonOn(page, l10n::currentAppLocalizations().agree());
    if (!agree) return nullptr;
    clickCentre(agree);
    brisel::AlertRoute* alert = standingAlert();
    if (!alert) return nullptr;
    auto dialogs = brisel::childrenOfType<RestateDialog>(alert);
    if (dialogs.empty()) return nullptr;
    RestateDialog* dialog = dialogs.front();
    dialog->field()->input()->setFocus();
    return dialog;
  }
  static std::optional<QString> errorOf(RestateDialog* dialog) {
    const auto& decoration = dialog->field()->decoration();
    return decoration ? decoration->errorText : std::nullopt;
  }
  bool consentAnswered() {
    return processEventsUntil([&] { return consent->done(); }, 3s);
  }
  // The field holds the whole statement: it is complete, and confirming answers yes.
  void confirmWholeStatement(RestateDialog* dialog) {
    EXPECT_EQ(dialog->field()->text(), statement());
    EXPECT_EQ(dialog->restatement(), Restatement::complete);
    ASSERT_TRUE(dialog->confirmButton()->isActive());
    clickCentre(dialog->confirmButton());
    ASSERT_TRUE(consentAnswered());
    EXPECT_EQ(consent->get(), true);
  }

  std::optional<TaskProbe<std::optional<bool>>> consent;
};

TEST_F(DisclaimerViewTest, TypingJudgesTheFieldAndOnlyTheWholeStatementConfirms) {
  DisclaimerView* page = pushConsent();
  ASSERT_NE(page, nullptr);
  RestateDialog* dialog = agreeOn(page);
  ASSERT_NE(dialog, nullptr);
  QWidget* input = dialog->field()->input();
  EXPECT_EQ(dialog->restatement(), Restatement::partial);
  EXPECT_EQ(errorOf(dialog), std::nullopt) << "an empty field is no mismatch";
  EXPECT_FALSE(dialog->confirmButton()->isActive());

  QTest::keyClicks(input, statement().left(24));
  EXPECT_EQ(dialog->restatement(), Restatement::partial);
  EXPECT_EQ(errorOf(dialog), std::nullopt);
  QTest::keyClicks(input, QStringLiteral("#"));
  EXPECT_EQ(dialog->restatement(), Restatement::diverged);
  EXPECT_EQ(errorOf(dialog), QStringLiteral("Does not match the statement"));
  QTest::keyClick(input, Qt::Key_Backspace);
  EXPECT_EQ(dialog->restatement(), Restatement::partial);
  EXPECT_EQ(errorOf(dialog), std::nullopt);
  EXPECT_FALSE(dialog->confirmButton()->isActive());

  QTest::keyClicks(input, statement().mid(24));
  EXPECT_EQ(dialog->restatement(), Restatement::complete);
  // The field grew over several lines, and the card with it: nothing of it is cut.
  QWidget* content = dialog->field()->parentWidget();
  EXPECT_TRUE(processEventsUntil([&] { return content->height() >= content->heightForWidth(content->width()); }, 2s));
  EXPECT_GT(dialog->field()->shownLines(), 3);
  EXPECT_GE(content->parentWidget()->height(), content->height()) << "the scroll area shows all of the content";
  ASSERT_TRUE(dialog->confirmButton()->isActive());
  clickCentre(dialog->confirmButton());
  ASSERT_TRUE(consentAnswered());
  EXPECT_EQ(consent->get(), true);
  EXPECT_TRUE(processEventsUntil([&] { return root.navigator().depth() == 1; }, 3s)) << "the consent page closed";
}

// Types `text` key by key as a keyboard of its script does: a letter beyond ASCII comes as a key
// event that carries it as its text.
void typeKeys(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x80) {
      QTest::keyClick(widget, char(c.unicode()));
    } else {
      QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

// In every language with a table, the statement typed key by key completes the restatement.
TEST_F(DisclaimerViewTest, TypingTheStatementCompletesItInEveryLanguage) {
  for (const l10n::LocaleEntry& entry : l10n::registeredLocales()) {
    SCOPED_TRACE(entry.name);
    l10n::AppLocalizations::load(entry.name);
    DisclaimerView* page = pushConsent();
    ASSERT_NE(page, nullptr);
    RestateDialog* dialog = agreeOn(page);
    ASSERT_NE(dialog, nullptr);
    typeKeys(dialog->field()->input(), statement());
    confirmWholeStatement(dialog);
    ASSERT_TRUE(processEventsUntil([&] { return root.navigator().depth() == 1; }, 3s));
  }
  l10n::AppLocalizations::load("en");
}

TEST_F(DisclaimerViewTest, AWordStillComposedIsNoMismatch) {
  DisclaimerView* page = pushConsent();
  ASSERT_NE(page, nullptr);
  RestateDialog* dialog = agreeOn(page);
  ASSERT_NE(dialog, nullptr);
  QWidget* input = dialog->field()->input();
  QTest::keyClicks(input, statement().left(24));
  // The input method shows letters that are not the statement's yet.
  QInputMethodEvent compose(QStringLiteral("qzx"), {});
  QApplication::sendEvent(input, &compose);
  EXPECT_EQ(dialog->restatement(), Restatement::partial);
  EXPECT_EQ(errorOf(dialog), std::nullopt);
  EXPECT_FALSE(dialog->confirmButton()->isActive());
  // Once committed they are text, and they do not match.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("qzx"));
  QApplication::sendEvent(input, &commit);
  EXPECT_EQ(dialog->restatement(), Restatement::diverged);
  EXPECT_EQ(errorOf(dialog), QStringLiteral("Does not match the statement"));
}

// A Hangul input method's steps for one syllable: the leading consonant, the open syllable, then
// the syllable with its final consonant. What it shows is preedit until the next syllable starts.
QStringList hangulStages(QChar syllable) {
  static const char16_t kLeads[] = u"ㄱㄲㄴㄷㄸㄹㅁㅂㅃㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎ";
  const int index = syllable.unicode() - 0xAC00;
  QStringList stages{QString(QChar(kLeads[index / 588]))};
  stages << QString(QChar(char16_t(0xAC00 + index - index % 28)));
  if (index % 28 != 0) stages << QString(syllable);
  return stages;
}

bool isHangulSyllable(QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; }

// Types `text` as a Korean input method delivers it: each syllable composed in the preedit and
// committed when the next one starts or a space or mark follows. Answers where the field first
// showed the mismatch, if it did.
std::optional<std::string> composeKorean(QWidget* input, const QString& text, RestateDialog* dialog) {
  QString pending;
  QString committed;
  std::optional<std::string> mismatch;
  const auto send = [&](const QString& commit, const QString& preedit) {
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit);
    QApplication::sendEvent(input, &event);
    committed += commit;
    if (!mismatch && dialog->restatement() == Restatement::diverged) mismatch = (committed + preedit).toStdString();
  };
  for (const QChar c : text) {
    if (!isHangulSyllable(c)) {
      send(pending + c, QString());
      pending.clear();
      continue;
    }
    const QStringList stages = hangulStages(c);
    send(pending, stages.front());
    for (const QString& stage : stages.mid(1)) send(QString(), stage);
    pending = c;
  }
  send(pending, QString());
  return mismatch;
}

// Korean as its input method delivers it: no syllable in composition shows the mismatch, and the
// last commit completes the statement.
TEST_F(DisclaimerViewTest, KoreanComposedSyllableBySyllableCompletesTheStatement) {
  LanguageSwitch language(root);
  language.to("ko");
  ASSERT_EQ(l10n::currentTableName(), "ko");
  DisclaimerView* page = pushConsent();
  ASSERT_NE(page, nullptr);
  RestateDialog* dialog = agreeOn(page);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(composeKorean(dialog->field()->input(), statement(), dialog), std::nullopt);
  confirmWholeStatement(dialog);
}

TEST_F(DisclaimerViewTest, CancelKeepsTheConsentPageAndExitAnswersNo) {
  DisclaimerView* page = pushConsent();
  ASSERT_NE(page, nullptr);
  RestateDialog* dialog = agreeOn(page);
  ASSERT_NE(dialog, nullptr);
  QTest::keyClicks(dialog->field()->input(), statement());
  // Neither a tap outside the card nor Escape closes it.
  clickCentre(&root, QPoint(8, 8));
  QTest::keyClick(dialog->field()->input(), Qt::Key_Escape);
  settle();
  ASSERT_EQ(brisel::childrenOfType<RestateDialog>(&root).size(), 1u);
  EXPECT_FALSE(consent->done());
  clickCentre(dialog->cancelButton());
  EXPECT_TRUE(processEventsUntil([&] { return brisel::childrenOfType<RestateDialog>(&root).empty(); }, 3s));
  settle();
  EXPECT_FALSE(consent->done());
  EXPECT_EQ(root.navigator().currentPage(), page);

  // Opened again, the field starts empty.
  dialog = agreeOn(page);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->field()->text().isEmpty());
  clickCentre(dialog->cancelButton());
  EXPECT_TRUE(processEventsUntil([&] { return brisel::childrenOfType<RestateDialog>(&root).empty(); }, 3s));

  clickCentre(buttonOn(page, QStringLiteral("Exit")));
  ASSERT_TRUE(consentAnswered());
  EXPECT_EQ(consent->get(), false);
}

TEST_F(DisclaimerViewTest, ConsentPageTakesTheFormOfTheViewMode) {
  DisclaimerView* page = pushConsent();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(brisel::childrenOfType<Scaffold>(page).empty()) << "wide: no page bar, the title in the column";
  EXPECT_NE(buttonOn(page, QStringLiteral("Exit")), nullptr);
  setViewWidth(400);
  processEventsUntil([&] { return !brisel::childrenOfType<Scaffold>(page).empty(); }, 2s);
  ASSERT_EQ(brisel::childrenOfType<Scaffold>(page).size(), 1u);
  brisel::StyledButton* exit = buttonOn(page, QStringLiteral("Exit"));
  brisel::StyledButton* agree = buttonOn(page, QStringLiteral("Agree"));
  ASSERT_TRUE(exit && agree);
  settle();
  EXPECT_EQ(exit->width(), agree->width()) << "compact: half the row each";
  clickCentre(exit);
  ASSERT_TRUE(consentAnswered());
  EXPECT_EQ(consent->get(), false);
}

TEST_F(DisclaimerViewTest, ReadingPageShowsTheTermsWithoutButtons) {
  auto* page = new DisclaimerView(container, false);
  root.navigator().push(page);
  processEventsUntil([&] { return !root.navigator().isMoving(); }, 2s);
  settle();
  ASSERT_EQ(brisel::childrenOfType<Scaffold>(page).size(), 1u);
  EXPECT_EQ(brisel::childrenOfType<Scaffold>(page).front()->options().title, QStringLiteral("Disclaimer"));
  for (auto* button : brisel::childrenOfType<brisel::StyledButton>(page))
    EXPECT_TRUE(button->text() != QStringLiteral("Exit") && button->text() != QStringLiteral("Agree"));
  // The paragraphs in order: the introduction, then term 1's two (its content and the key
  // sentence) ahead of the rest.
  const auto texts = brisel::childrenOfType<detail::StatementText>(page);
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0]->text(), t.disclaimerDesc());
  EXPECT_EQ(texts[1]->text(), t.disclaimerSoftwareContent());
  EXPECT_EQ(texts[2]->text(), t.disclaimerNoServiceStatement());
  EXPECT_EQ(texts.back()->text(), t.disclaimerAcceptContent());
  EXPECT_TRUE(root.navigator().maybePop()) << "an ordinary page: back leaves it";
}

}  // namespace
}  // namespace korvel::screens
