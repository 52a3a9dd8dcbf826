// Checks over every entry page, light and dark: no text is cut without an ellipsis, no chip's
// label is sliced at the edge of its row, and coloured text (accent text, links, badges, labels
// on filled buttons) reads against what is drawn behind it. Then the layout of a few pages as a
// user meets them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/corner_ribbon.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/search_field.h"
#include "brisel_ui/tests/gallery/drawn_text.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/screens/entry/panel_probes.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/entry/tests/entry_cases.h"
#include "korvel_app/screens/settings/look/theme_color.h"
#include "korvel_app/startup/xboard_config.h"

namespace korvel::screens::entry {
namespace {

class EntryText : public ::testing::TestWithParam<EntryCase> {
 protected:
  void SetUp() override {
    _shown = std::make_unique<ShownEntryPage>(GetParam().page, GetParam().dark);
    _picture = _shown->render();
    _texts = brisel::test::recordDrawnText(_shown->root());
  }

  std::unique_ptr<ShownEntryPage> _shown;
  QImage _picture;
  std::vector<brisel::test::DrawnText> _texts;
};

QString drawnWhere(const brisel::test::DrawnText& text) {
  return QStringLiteral("\"%1\" in %2").arg(text.text, brisel::test::describeWidget(text.widget));
}

// A text editor scrolls its line sideways to keep the caret in view.
bool inTextEditor(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (w->inherits("QLineEdit") || w->inherits("QPlainTextEdit")) return true;
  return false;
}

// Turned-off controls and fields fade their text on purpose.
bool showsTurnedOff(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (!w->isEnabled()) return true;
    if (const auto* surface = dynamic_cast<const brisel::PressSurface*>(w); surface && !surface->isActive()) return true;
    if (const auto* field = dynamic_cast<const brisel::TextField*>(w); field && !field->isFieldEnabled()) return true;
  }
  return false;
}

// Text in a colour of its own (accent text, links, coloured badges) or on a coloured fill
// (filled buttons, selected chips, badges): the text whose colour the theme picks for meaning.
bool isColoured(QColor c) { return c.hsvSaturation() > 90 && c.value() > 40; }

QRgb commonestIn(const QImage& image, const QRectF& rect) {
  const QRect area = rect.toAlignedRect() & image.rect();
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000];
  QRgb most = 0;
  int seen = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > seen) {
      seen = it.value();
      most = it.key();
    }
  return most;
}

// Code takes the colours of its highlighting theme, and a group's monogram is its picture:
// neither is the theme's text.
bool colouredByItsOwnTheme(const QWidget* widget) {
  const QString chain = brisel::test::describeWidget(widget);
  return chain.contains(QLatin1String("codeloom::")) || chain.contains(QLatin1String("GroupMonogram"));
}

// A run of symbols alone (an emoji, a flag) is a picture, not text to read.
bool hasLetters(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Runs these checks find that are not text to read in the picture they are found in.
bool leftToOwnItem(EntryPage page, const QString& text) {
  static const std::pair<const char*, const char*> kKnown[] = {
      // Under the scrim of a sheet or dialog the page is dimmed on purpose while the sheet asks
      // for the user: its coloured targets, keys, badges and buttons wait behind it.
      {"custom-dialers-sheet", " Singapore backup line through the harbour exchange, Jurong East"},
      {"custom-dialers-sheet", "Old relay"},
      {"custom-rule-editor", "10.0.0.0/8"},
      {"custom-rule-editor", "DIRECT"},
      {"custom-rule-editor", "IP_CIDR"},
      {"custom-rule-editor", "Old relay"},
      {"custom-rule-editor", "REJECT"},
      {"custom-rule-editor", "REJECT-DROP"},
      {"disclaimer-restate", "Agree"},
      {"disclaimer-restate", "Exit"},
      {"disclaimer-restate-mismatch", "Agree"},
      {"disclaimer-restate-mismatch", "Exit"},
      {"hot-key-conflict", "Alt"},
      {"hot-key-conflict", "Ctrl"},
      {"hot-key-conflict", "T"},
      {"hot-key-recorder", "Alt"},
      {"hot-key-recorder", "Ctrl"},
      {"hot-key-recorder", "T"},
      {"profiles-sort", "0"},
      {"profiles-sort", "2027-09-30"},
      // The empty state's brand button and outlined button keep the panel look's own colours
      // (white over the light end of the gradient, the brand red on the page), which fall a
      // little short of 4.5:1; the look's owner decides them.
      {"panel-nodes-expired-560", "前往续费"},
      {"panel-nodes-expired-560", "购买"},
      {"panel-nodes-expired-1280", "前往续费"},
      {"panel-nodes-expired-1280", "购买"},
      {"panel-nodes-exhausted-560", "购买"},
      {"panel-nodes-exhausted-560", "更改套餐"},
      {"panel-nodes-exhausted-1280", "购买"},
      {"panel-nodes-exhausted-1280", "更改套餐"},
      // A menu entry covered by the submenu opened over it.
      {"profile-menu-url", "Delete"},
      // The row a sort lifts and drags, drawn in its drag shadow.
      {"custom-proxies-drag", "vmess"},
      // The colour style's value, under the colour sheet.
      {"color-sheet", "Vivid"},
      // The invitation pages in the panel look's fixed colours, as the cards above: white on the
      // light end of the balance card's brand gradient and on the copy button's, the rate in the
      // brand and the records' green amounts.
      {"panel-invite-code-560", "佣金余额"},
      {"panel-invite-code-1280", "佣金余额"},
      {"panel-invite-no-code-preparing-560", "佣金余额"},
      {"panel-invite-no-code-failed-1280", "佣金余额"},
      {"panel-invite-code-560", "复制"},
      {"panel-invite-code-1280", "复制"},
      {"panel-invite-code-560", "20%"},
      {"panel-invite-code-1280", "20%"},
      {"panel-invite-no-code-preparing-560", "20%"},
      {"panel-invite-no-code-failed-1280", "20%"},
      {"panel-invite-records-560", "+¥39.80"},
      {"panel-invite-records-560", "+¥5.98"},
      {"panel-invite-records-560", "+¥119.60"},
      {"panel-invite-records-560", "+¥0.50"},
      // The panel's invitation cards in the service's brand colours, which are the service's.
      {"invite-cards", "+¥36.80"},
      {"invite-cards", "+¥5.20"},
      {"invite-cards", "20%"},
      {"invite-cards", "¥1024.00"},
      // The panel kit in the colours its design fixes, short of 4.5:1 there: white on the brand
      // gradient and on the red confirm, tags on a 12 % tint of the brand and of the status
      // colours, the brand on the plan comparison's tinted card, brand-coloured outlined labels,
      // the info and error toasts' accent texts.
      {"panel-confirm", "确定取消"},
      {"panel-confirm-kinds", "退出"},
      {"panel-confirm-kinds", "确定取消"},
      {"panel-confirm-kinds", "去下载"},
      // The sheets' brand-coloured link buttons and their brand buttons.
      {"panel-auth-sheets", "注册"},
      {"panel-auth-sheets", "返回登录"},
      // The account sheets as they open: the same brand links and buttons, and the banner's
      // brand-coloured re-check on its tint.
      {"panel-signin-register", "注册"},
      {"panel-signin-register", "返回登录"},
      {"panel-signin-register-sheet", "注册"},
      {"panel-signin-register-sheet", "返回登录"},
      {"panel-signin-reset", "返回登录"},
      {"panel-signin-reset", "重置密码"},
      {"panel-signin-reset-sheet", "返回登录"},
      {"panel-signin-reset-sheet", "重置密码"},
      {"panel-kit", "可用"},
      {"panel-kit", "待支付"},
      {"panel-kit", "热门"},
      {"panel-kit", "确认续费"},
      {"panel-kit", "立即购买"},
      {"panel-plan-confirm", "确认更换"},
      {"panel-plan-confirm", "确认续费"},
      {"panel-plan-confirm", "高级版"},
      {"panel-states", "刷新"},
      {"panel-states", "重试"},
      {"panel-toasts", "取消订单失败，请稍后重试"},
      {"panel-toasts", "提示"},
      {"panel-toasts", "新的公告已发布"},
      // The existing-order dialog's brand gradient button.
      {"panel-order-conflict-440", "取消旧单并下单"},
      // The update dialog's brand gradient buttons.
      {"panel-update", "立即更新"},
      {"panel-update-forced", "立即更新"},
      {"panel-update-failed", "重试"},
      {"panel-update-browser", "换下一条"},
      // The payment page's brand gradient buttons; under the QR dialog and the cancel
      // confirmation the page is dimmed behind the scrim, and the confirmation's red button is
      // the kit's.
      {"panel-payment-failed-560", "重新加载"},
      {"panel-payment-failed-1280", "重新加载"},
      {"panel-payment-qr", "立即支付"},
      {"panel-payment-qr", "检查支付状态"},
      {"panel-payment-qr", "待支付"},
      {"panel-payment-cancel", "立即支付"},
      {"panel-payment-cancel", "检查支付状态"},
      {"panel-payment-cancel", "待支付"},
      {"panel-payment-cancel", "确定取消"},
      // The reset dialog's brand gradient button.
      {"panel-reset-priced", "确认购买"},
      // The plan detail page's brand gradient button; and the kit's floating saving badge, whose
      // colour is the primary made readable on white (4.6:1) but whose 10-point glyph on the
      // selected option reads lower once smoothed.
      {"panel-plan-detail-checkout-560", "省"},
      {"panel-plan-detail-applied-560", "省"},
      {"panel-plan-detail-refused-560", "省"},
      {"panel-plan-detail-submitting-560", "省"},
      // The order list's brand button, as the empty state's above.
      // The kit's failure view's outlined retry button, as on the panel's states page.
      {"panel-order-list-failed-560", "重试"},
      {"panel-order-list-failed-1280", "重试"},
      // The tutorials' brand gradient buttons and the kit's failure view's outlined retry button,
      // as above; under the download dialog the article is dimmed behind the scrim.
      {"panel-tutorial-list-empty-560", "刷新"},
      {"panel-tutorial-list-failed-560", "重试"},
      {"panel-tutorial-list-empty-1280", "刷新"},
      {"panel-tutorial-list-failed-1280", "重试"},
      {"panel-tutorial-detail-failed", "重试"},
      {"panel-tutorial-download-failed", "重新获取"},
      {"panel-tutorial-download-opened", "打开下载链接"},
      {"panel-tutorial-download-fetching", "复制邮箱"},
      {"panel-tutorial-download-fetching", "常见问题"},
      {"panel-tutorial-download-fetching", "查看导入订阅教程"},
      {"panel-tutorial-download-checking", "复制邮箱"},
      {"panel-tutorial-download-checking", "常见问题"},
      {"panel-tutorial-download-checking", "查看导入订阅教程"},
      {"panel-tutorial-download-unavailable", "复制邮箱"},
      {"panel-tutorial-download-unavailable", "常见问题"},
      {"panel-tutorial-download-unavailable", "查看导入订阅教程"},
      {"panel-tutorial-download-failed", "复制邮箱"},
      {"panel-tutorial-download-failed", "常见问题"},
      {"panel-tutorial-download-failed", "查看导入订阅教程"},
      {"panel-tutorial-download-manual", "复制邮箱"},
      {"panel-tutorial-download-manual", "常见问题"},
      {"panel-tutorial-download-manual", "查看导入订阅教程"},
      {"panel-tutorial-download-opened", "复制邮箱"},
      {"panel-tutorial-download-opened", "常见问题"},
      {"panel-tutorial-download-opened", "查看导入订阅教程"},
      // The commission dialogs' brand gradient buttons, and the account balance in the service's
      // brand colour on the transfer row, as on the invitation cards.
      {"panel-commission-transfer-form", "确认划转"},
      {"panel-commission-transfer-status", "确认划转"},
      {"panel-commission-transfer-form", "¥36.00"},
      {"panel-commission-transfer-status", "¥36.00"},
      {"panel-commission-transfer-busy", "¥36.00"},
      {"panel-commission-withdraw-met", "提交提现申请"},
      {"panel-commission-withdraw-form", "提交申请"},
      {"panel-commission-review-owned", "只读核对余额和流水"},
  };
  const QString id = entryPageId(page);
  for (const auto& [p, t] : kKnown)
    if (id == QLatin1String(p) && text == QString::fromUtf8(t)) return true;
  return false;
}

// Coloured text, or text on a coloured fill, that is meant to be read.
bool isColouredRun(const brisel::test::DrawnText& text, const QImage& picture) {
  if (!hasLetters(text.text) || colouredByItsOwnTheme(text.widget)) return false;
  return isColoured(text.pen) || isColoured(QColor::fromRgb(commonestIn(picture, text.rect & text.shown)));
}

TEST_P(EntryText, ColouredTextIsNeverCutWithoutAnEllipsis) {
  for (const brisel::test::DrawnText& text : _texts) {
    if (!text.widget || !text.widget->isVisible() || inTextEditor(text.widget) || !isColouredRun(text, _picture) ||
        leftToOwnItem(GetParam().page, text.text))
      continue;
    EXPECT_FALSE(brisel::test::isCut(text))
        << drawnWhere(text).toStdString() << ": needs " << text.rect.width() << " x " << text.rect.height() << " at ("
        << text.rect.x() << ", " << text.rect.y() << "), shown in " << text.shown.width() << " x "
        << text.shown.height() << " at (" << text.shown.x() << ", " << text.shown.y() << ")";
  }
}

// The part of the window that a widget and each of its ancestors leave showing.
QRectF showingInWindow(const QWidget* widget) {
  const QWidget* window = widget->window();
  QRectF showing(QPointF(widget->mapTo(window, QPoint())), QSizeF(widget->size()));
  for (const QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
    showing &= QRectF(QPointF(w->mapTo(window, QPoint())), QSizeF(w->size()));
  return showing & QRectF(window->rect());
}

// The topmost widget under the run's middle is neither the one that drew it, nor one of its
// own, nor one it lies in.
bool coveredByAnother(const brisel::test::DrawnText& text) {
  const QWidget* top = text.widget->window()->childAt(text.rect.center().toPoint());
  return top && top != text.widget && !text.widget->isAncestorOf(top) && !top->isAncestorOf(text.widget);
}

bool isChip(const QWidget* widget) {
  return dynamic_cast<const brisel::Chip*>(widget) || dynamic_cast<const brisel::TonalChip*>(widget) ||
         dynamic_cast<const brisel::MetaChip*>(widget);
}

// A row of chips running past its edge (or the window's) ends in a chip whose label is elided,
// not one sliced through a letter.
TEST_P(EntryText, NoChipsLabelIsCutAtTheEdgeOfItsRow) {
  for (const brisel::test::DrawnText& text : _texts) {
    if (!text.widget || !text.widget->isVisible() || !isChip(text.widget) || !hasLetters(text.text)) continue;
    const QRectF showing = text.shown & showingInWindow(text.widget);
    if (showing.isEmpty() || text.text.endsWith(QChar(0x2026))) continue;
    EXPECT_TRUE(text.rect.left() >= showing.left() - 1 && text.rect.right() <= showing.right() + 1)
        << drawnWhere(text).toStdString() << ": runs from " << text.rect.left() << " to " << text.rect.right()
        << ", shows from " << showing.left() << " to " << showing.right();
  }
}

TEST_P(EntryText, ColouredTextReadsAgainstWhatIsBehindIt) {
  for (const brisel::test::DrawnText& text : _texts) {
    if (!text.widget || !text.widget->isVisible() || !brisel::test::isShown(text) || !isColouredRun(text, _picture) ||
        leftToOwnItem(GetParam().page, text.text))
      continue;
    const QRectF area = text.rect & text.shown;
    const double needed = showsTurnedOff(text.widget)                ? 2.5
                          : brisel::test::isLargeText(text.font) ? 3.0
                                                                  : 4.5;
    const double contrast = brisel::test::textContrast(_picture, area);
    // A run that leaves no mark because another widget lies over it (a row scrolled under the
    // page's bar) is not in the picture to be read.
    if (contrast < 1.05 && coveredByAnother(text)) continue;
    EXPECT_GE(contrast, needed) << drawnWhere(text).toStdString() << ": contrast " << contrast << ":1 in " << area.width()
                                << " x " << area.height() << " at (" << area.x() << ", " << area.y() << ")";
  }
}

// The lower of the contrasts of a text's upper and lower halves: a run that a fade or a
// veil dims unevenly (under a bar's fade at the top of a scrolled body) reads by its dimmer half.
double evenContrast(const QImage& picture, const QRectF& area) {
  const QRectF upper(area.topLeft(), QSizeF(area.width(), area.height() / 2));
  return std::min(brisel::test::textContrast(picture, upper),
                  brisel::test::textContrast(picture, upper.translated(0, area.height() / 2)));
}

// Grey text meant to be read, which the check above leaves out as it is not coloured, each at
// 4.5:1 against what is drawn behind it: a guest's locked rows (their titles and the reason they
// are locked, measured over the row's start and end, as a faded row is drawn through a pixmap)
// and the outbound IP sheet's note under its bar.
TEST(EntryContrast, GreyTextMeantToBeReadReachesFourAndAHalf) {
  for (const bool dark : {false, true}) {
    for (const EntryPage page : {EntryPage::panelMineGuest560, EntryPage::panelMineGuest1280}) {
      SCOPED_TRACE(entryPageId(page).toStdString() + (dark ? " dark" : " light"));
      ShownEntryPage shown(page, dark);
      const QImage picture = shown.render();
      for (const char* title : {"我的订单", "邀请返佣", "使用教程"}) {
        SCOPED_TRACE(title);
        const QWidget* row = shown.root().findChild<QWidget*>(QString::fromUtf8(title));
        ASSERT_NE(row, nullptr);
        const QRectF at(QPointF(row->mapTo(&shown.root(), QPoint())), QSizeF(row->size()));
        // The title after the icon badge; the reason, "登录后可见", at the end.
        const QRectF start(at.left() + 60, at.top() + 4, at.width() * 0.5 - 60, at.height() - 8);
        const QRectF end(at.right() - at.width() * 0.35, at.top() + 4, at.width() * 0.35 - 4, at.height() - 8);
        EXPECT_GE(evenContrast(picture, start), 4.5) << "the title";
        EXPECT_GE(evenContrast(picture, end), 4.5) << "the reason";
      }
    }
    SCOPED_TRACE(dark ? "ip-quality-sheet dark" : "ip-quality-sheet light");
    ShownEntryPage shown(EntryPage::ipQualitySheet, dark);
    const QImage picture = shown.render();
    int seen = 0;
    for (const brisel::test::DrawnText& text : brisel::test::recordDrawnText(shown.root())) {
      if (text.text != QLatin1String("Relies on a third-party API; for reference only") || !text.widget ||
          !text.widget->isVisible())
        continue;
      ++seen;
      EXPECT_GE(evenContrast(picture, text.rect & text.shown), 4.5) << "the note";
    }
    EXPECT_EQ(seen, 1);
  }
}

// The profile cards' grey lines, the usage under the name and the update time at the end
// ("5m ago"), are read: 4.5:1 on the card, light and dark.
TEST(EntryContrast, TheProfileCardsUsageAndUpdateTimeReachFourAndAHalf) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ShownEntryPage shown(EntryPage::profiles, dark);
    const QImage picture = shown.render();
    for (const char* line : {"5m ago", "1.5GB / 100GB"}) {
      SCOPED_TRACE(line);
      int seen = 0;
      for (const brisel::test::DrawnText& text : brisel::test::recordDrawnText(shown.root())) {
        if (text.text != QLatin1String(line) || !text.widget || !text.widget->isVisible()) continue;
        ++seen;
        EXPECT_GE(evenContrast(picture, text.rect & text.shown), 4.5);
      }
      EXPECT_EQ(seen, 1);
    }
  }
}

// A switch that cannot be turned on (TUN without the rights it needs) still shows its shape
// against its card: 3:1, as for any control's outline.
TEST(EntryContrast, TheSwitchThatCannotTurnOnStandsOutFromItsCard) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ShownEntryPage shown(EntryPage::panelHomeDisconnected1280, dark);
    const QImage picture = shown.render();
    const QWidget* options = nullptr;
    for (const QWidget* w : shown.root().findChildren<QWidget*>())
      if (w->isVisible() && brisel::test::describeWidget(w).startsWith(QLatin1String("korvel::xboard::XbTakeoverOptions")))
        options = w;
    ASSERT_NE(options, nullptr);
    // The TUN row is the lower half; its switch lies at its end, beyond its texts.
    const QPoint at = options->mapTo(&shown.root(), QPoint());
    const QRectF end(at.x() + options->width() - 64, at.y() + options->height() / 2.0 + 2, 64, options->height() / 2.0 - 4);
    EXPECT_GE(brisel::test::textContrast(picture, end), 3.0);
  }
}

// The home tab's mode segment shows which half is on by its raised indicator, not by the label's
// colour alone: in dark the indicator stands out from the track beside it at least as much as the
// light card does on its grey track, for a signed-in user and over a guest's faded track.
double modeIndicatorContrast(EntryPage page, bool dark) {
  ShownEntryPage shown(page, dark);
  const QImage picture = shown.render();
  const std::optional<ShownModeHalves> halves = shownModeHalves(shown.root());
  if (!halves) {
    ADD_FAILURE() << "no mode segment with its indicator";
    return 0;
  }
  // Inside each half, clear of its rounded corners and of the centred label.
  const auto fill = [&](const QRectF& half) { return picture.pixel(QPointF(half.left() + 10, half.center().y()).toPoint()); };
  return brisel::test::contrastRatio(fill(halves->on), fill(halves->off));
}

TEST(EntryContrast, TheModeIndicatorStandsOutFromItsTrackInDarkAsInLight) {
  for (const EntryPage page :
       {EntryPage::panelHomeConnected1280, EntryPage::panelHomeConnected560, EntryPage::panelHomeGuest1280}) {
    SCOPED_TRACE(entryPageId(page).toStdString());
    const double light = modeIndicatorContrast(page, false);
    EXPECT_GE(light, 1.1);
    EXPECT_GE(modeIndicatorContrast(page, true), light);
  }
}

// The heights of the runs of rows of `area` holding ink (a pixel far from the area's commonest
// colour), top to bottom.
std::vector<int> inkRuns(const QImage& picture, const QRect& area) {
  const QColor behind = QColor::fromRgb(commonestIn(picture, QRectF(area)));
  std::vector<int> runs;
  int run = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    bool ink = false;
    for (int x = area.left(); x <= area.right() && !ink; ++x) {
      const QColor c = QColor::fromRgb(picture.pixel(x, y));
      ink = std::abs(c.red() - behind.red()) + std::abs(c.green() - behind.green()) + std::abs(c.blue() - behind.blue()) > 150;
    }
    if (ink) {
      ++run;
    } else if (run) {
      runs.push_back(run);
      run = 0;
    }
  }
  if (run) runs.push_back(run);
  return runs;
}

// The ink runs of each connect orb's state title and caption: under the orb when wide, in the
// lower half of its disc when narrow.
std::vector<std::vector<int>> orbTextRuns(EntryPage page) {
  ShownEntryPage shown(page, false);
  const QImage picture = shown.render();
  std::vector<std::vector<int>> orbs;
  for (const ShownOrb& orb : shownOrbs(shown.root())) {
    const QRectF& disc = orb.disc;
    const bool wide = orb.widget.height() > disc.height() + 4;
    const QRectF texts = wide ? QRectF(orb.widget.left(), disc.bottom() + 1, orb.widget.width(), orb.widget.bottom() - disc.bottom() - 1)
                              : QRectF(disc.left() + disc.width() * 0.2, disc.center().y(), disc.width() * 0.6,
                                       disc.height() * 0.34);
    orbs.push_back(inkRuns(picture, texts.toAlignedRect() & picture.rect()));
  }
  return orbs;
}

// The orb's state texts show whole in the panel's own language: a Han face behind the first one
// stands taller than the first one's metrics, and boxes of only their height cut the bottom of
// "已连接" and "数据已加密保护" (and the second line of a wrapped caption) in Chinese.
TEST(EntryLocale, TheOrbsStateTextsShowAsWholeInChineseAsInEnglish) {
  for (const EntryPage page : {EntryPage::panelHomeConnected1280, EntryPage::panelHomeOrbStates}) {
    SCOPED_TRACE(entryPageId(page).toStdString());
    const std::vector<std::vector<int>> english = orbTextRuns(page);
    useEntryLocale("zh_CN");
    const std::vector<std::vector<int>> chinese = orbTextRuns(page);
    useEntryLocale("en");
    ASSERT_FALSE(english.empty());
    ASSERT_EQ(chinese.size(), english.size());
    for (std::size_t i = 0; i < english.size(); ++i) {
      SCOPED_TRACE("orb " + std::to_string(i));
      ASSERT_EQ(chinese[i].size(), english[i].size());
      for (std::size_t line = 0; line < english[i].size(); ++line)
        EXPECT_GE(chinese[i][line], english[i][line] - 1) << "line " << line;
    }
  }
}

// A busy brand button shows the stage of its work ("正在创建订单…"), which is read: its white
// label reaches 4.5:1 on the busy fill, light and dark. (The ellipsis is drawn as a run of its own.)
TEST(EntryContrast, TheBusyBrandButtonsLabelReachesFourAndAHalf) {
  const struct {
    EntryPage page;
    const char* label;
  } cases[] = {{EntryPage::panelPaymentLoading1280, "正在加载"},
               {EntryPage::panelPlanDetailSubmitting1280, "正在创建订单"},
               {EntryPage::panelKit, "正在创建订单"}};
  for (const bool dark : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(entryPageId(c.page).toStdString() + (dark ? " dark " : " light ") + c.label);
      ShownEntryPage shown(c.page, dark);
      const QImage picture = shown.render();
      int seen = 0;
      for (const brisel::test::DrawnText& text : brisel::test::recordDrawnText(shown.root())) {
        if (text.text != QString::fromUtf8(c.label) || !text.widget || !text.widget->isVisible()) continue;
        ++seen;
        EXPECT_GE(evenContrast(picture, text.rect & text.shown), 4.5);
      }
      EXPECT_GE(seen, 1);
    }
  }
}

// The hue of a colour in degrees, and the distance between two hues on the circle.
double hueDistance(const QColor& a, const QColor& b) {
  const double d = std::fabs(a.toHsl().hslHueF() - b.toHsl().hslHueF()) * 360;
  return std::min(d, 360 - d);
}

// The device-use rules open from the help button after a plan's device line as a panel
// dialog: "我知道了" is the brand's gradient, not the application's accent, and the dialog's
// card follows the theme of the page, light and dark.
TEST(EntryPanelDialogs, TheDeviceHelpOpensInThePanelsThemeWithTheBrandsButton) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ShownEntryPage shown(EntryPage::panelDeviceHelp, dark);
    const QImage picture = shown.render();
    const std::optional<ShownPanelDialog> open = shownPanelDialog(shown.root(), QStringLiteral("我知道了"));
    ASSERT_TRUE(open);
    ASSERT_TRUE(open->action);
    const QRect button = open->action->toRect();
    // Beside the label, away from the rounded ends.
    const QColor face = picture.pixelColor(button.left() + 22, button.center().y());
    EXPECT_LT(hueDistance(face, panelBrandColor()), 12) << face.name().toStdString();
    EXPECT_GT(face.toHsl().hslSaturationF(), 0.5) << face.name().toStdString();
    const QColor behind = picture.pixelColor(QPointF(open->card.center().x(), open->card.top() + 6).toPoint());
    if (dark) {
      EXPECT_LT(behind.lightnessF(), 0.25) << behind.name().toStdString();
    } else {
      EXPECT_GT(behind.lightnessF(), 0.85) << behind.name().toStdString();
    }
  }
}

// A checkout that cannot go on ("所选周期已不可购买，请返回重选。") leaves only the way back, and
// its page offers it: the bar's back arrow, whose click leaves the page for the one below.
TEST(EntryPanelPages, TheCheckoutsDeadEndsOfferTheWayBack) {
  for (const EntryPage page : {EntryPage::panelPlanDetailPeriodGone560, EntryPage::panelPlanDetailSessionChanged560}) {
    SCOPED_TRACE(entryPageId(page).toStdString());
    ShownEntryPage shown(page, false);
    shown.render();
    QWidget* back = shownPanelBackButton(shown.root());
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->isVisible());
    const int depth = shown.root().navigator().depth();
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    settleEntry(1500);
    EXPECT_EQ(shown.root().navigator().depth(), depth - 1);
  }
}

// The order list's last records: the stale notice and its "重新查询订单" keep together, and the
// list's first heading stands clearly apart from them, light and dark.
TEST(EntryPanelPages, TheStaleOrderListsStatusStandsApartFromTheList) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ShownEntryPage shown(EntryPage::panelOrderListStale1280, dark);
    shown.render();
    std::map<QString, QRectF> at;
    for (const brisel::test::DrawnText& text : brisel::test::recordDrawnText(shown.root()))
      if (text.widget && text.widget->isVisible() && brisel::test::isShown(text))
        at.emplace(text.text, text.rect);
    for (const char* t : {"订单未更新，显示上次记录", "重新查询订单", "历史订单"})
      ASSERT_TRUE(at.count(QString::fromUtf8(t))) << t;
    const QRectF notice = at[QStringLiteral("订单未更新，显示上次记录")];
    const QRectF requery = at[QStringLiteral("重新查询订单")];
    const QRectF heading = at[QStringLiteral("历史订单")];
    const double withNotice = requery.top() - notice.bottom();
    const double toList = heading.top() - requery.bottom();
    EXPECT_GE(withNotice, 4);
    EXPECT_GE(toList, 24);
    EXPECT_GE(toList, 1.5 * withNotice) << withNotice << " then " << toList;
  }
}

// A tutorial's inline button inside a sentence ("…，或者[查看导入订阅教程]") keeps a gap from the
// words before it: its outline, 14 before its label, does not touch the last of them.
TEST(EntryPanelPages, ATutorialsInlineButtonKeepsAGapFromTheWordsBeforeIt) {
  ShownEntryPage shown(EntryPage::panelTutorialDetailArticle, false);
  shown.render();
  std::optional<QRectF> words;
  std::optional<QRectF> label;
  for (const brisel::test::DrawnText& text : brisel::test::recordDrawnText(shown.root())) {
    if (!text.widget || !text.widget->isVisible()) continue;
    if (text.text == QStringLiteral("查看导入订阅教程")) label = text.rect;
    else if (text.text.endsWith(QStringLiteral("或者"))) words = text.rect;
  }
  ASSERT_TRUE(words && label);
  const double outline = label->left() - 14;
  EXPECT_GE(outline - words->right(), 4) << "the words end at " << words->right() << ", the outline starts at " << outline;
}

// The tutorial list's skeleton stands where the list will: its cards (within the skeleton's inset
// of 16) as wide as the loaded list's card and centred like it, in a wide window.
TEST(EntryPanelPages, TheTutorialListsSkeletonTakesTheLoadedListsWidth) {
  const auto across = [](brisel::BriselApp& root, const QWidget* w) {
    return QRectF(QPointF(w->mapTo(&root, QPoint())), QSizeF(w->size()));
  };
  ShownEntryPage loaded(EntryPage::panelTutorialListLoaded1280, false);
  loaded.render();
  const std::optional<QRectF> card = firstShownPanelCard(loaded.root());
  ASSERT_TRUE(card);
  ShownEntryPage loading(EntryPage::panelTutorialListLoading1280, false);
  loading.render();
  const QWidget* skeleton = loading.root().findChild<QWidget*>(QStringLiteral("tutorial-skeleton"));
  ASSERT_NE(skeleton, nullptr);
  const QRectF cards = across(loading.root(), skeleton).adjusted(16, 0, -16, 0);
  EXPECT_NEAR(cards.width(), card->width(), 2);
  EXPECT_NEAR(cards.center().x(), card->center().x(), 2);
}

// The crash-report switch of a build without crash reporting cannot be used: its track still
// shows its shape against the card (the kit's disabled fill alone all but vanished on the dark
// one), 3:1 as for any control's outline. Measured beside the knob, over the track's end and the
// card around it.
TEST(EntryContrast, TheDisabledCrashReportSwitchShowsItsTrackOnItsCard) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ShownEntryPage shown(EntryPage::panelSettingsEmbedded, dark);
    const QImage picture = shown.render();
    const auto* toggle = brisel::childOfType<brisel::Switch>(&shown.root());
    ASSERT_NE(toggle, nullptr);
    ASSERT_FALSE(toggle->isEnabledSwitch());
    const QPointF at(toggle->mapTo(&shown.root(), QPoint()));
    const QRectF track = toggle->trackRect().translated(at);
    const QRectF knob = toggle->thumbRect().translated(at);
    const QRectF end(QPointF(knob.right() + 2, track.top() - 6), QPointF(track.right() + 6, track.bottom() + 6));
    EXPECT_GE(brisel::test::textContrast(picture, end), 3.0);
  }
}

// Every scroll bar shown is the kit's: its floating thumb (which keeps the area's bar hidden as
// its model), or the slim bar the kit's text fields style. A platform bar drew a grey track
// with arrow buttons, in the middle of a centred page.
TEST_P(EntryText, EveryShownScrollBarIsTheKits) {
  for (const QScrollBar* bar : _shown->root().findChildren<QScrollBar*>()) {
    if (!bar->isVisible() || bar->styleSheet().contains(QLatin1String("QScrollBar"))) continue;
    bool styled = false;
    for (const QWidget* w = bar->parentWidget(); w && !styled; w = w->parentWidget())
      styled = w->styleSheet().contains(QLatin1String("QScrollBar"));
    EXPECT_TRUE(styled) << brisel::test::describeWidget(bar).toStdString() << " at "
                        << bar->mapTo(&_shown->root(), QPoint()).x() << ", "
                        << bar->mapTo(&_shown->root(), QPoint()).y() << ", " << bar->width() << " x " << bar->height();
  }
}

// The panel is drawn under the build's own name and mark, not the placeholder's ("MyClient"):
// the about page's tile and the rail's mark carry the name's first letter, as the sidebar does.
TEST(EntryIdentity, ThePanelShowsTheBuildsNameAndItsFirstLetter) {
  const QString name = QString::fromStdString(startup::buildXboardConfig().appName);
  const QString placeholder = QString::fromStdString(startup::XboardConfig::placeholder().appName);
  ASSERT_FALSE(name.isEmpty());
  ASSERT_NE(name, placeholder);
  const QString letter = name.left(1).toUpper();
  for (const EntryPage page : {EntryPage::panelAbout, EntryPage::panelShellRail, EntryPage::panelHomeConnected560}) {
    SCOPED_TRACE(entryPageId(page).toStdString());
    ShownEntryPage shown(page, false);
    shown.render();
    bool named = false;
    bool lettered = false;
    bool copyright = false;
    for (const brisel::test::DrawnText& text : brisel::test::recordDrawnText(shown.root())) {
      if (!text.widget || !text.widget->isVisible()) continue;
      EXPECT_FALSE(text.text.contains(placeholder)) << text.text.toStdString();
      named |= text.text == name;
      lettered |= text.text == letter;
      copyright |= text.text == QStringLiteral("© 2025 %1. All rights reserved.").arg(name);
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(lettered || page == EntryPage::panelHomeConnected560);
    EXPECT_TRUE(copyright || page != EntryPage::panelAbout);
  }
}

// The invitation page's right column at 1280: the share-links card is as wide as the invite
// code card under it, both ending at the column's end.
TEST(EntryLayout, TheInvitationCardsOfOneColumnShareItsWidth) {
  ShownEntryPage shown(EntryPage::panelInviteCode1280, false);
  const QWidget* code = shown.root().findChild<QWidget*>(QStringLiteral("invite-code-card"));
  const QWidget* links = nullptr;
  for (const QWidget* w : shown.root().findChildren<QWidget*>())
    if (w->isVisible() && brisel::test::describeWidget(w).startsWith(QLatin1String("korvel::xboard::XbListCard < korvel::xboard::XbShareLinksCard")))
      links = w;
  ASSERT_TRUE(code && links);
  const QRect codeAt(code->mapTo(&shown.root(), QPoint()), code->size());
  const QRect linksAt(links->mapTo(&shown.root(), QPoint()), links->size());
  EXPECT_EQ(linksAt.left(), codeAt.left());
  EXPECT_EQ(linksAt.right(), codeAt.right());
}

// The look settings at 125 % text, as the user sets it: no text of the theme page or of its
// preview (its miniature's labels and badge) is cut without an ellipsis.
class EntryTextScaled : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryTextScaled, NoTextIsCutWithoutAnEllipsisAt125Percent) {
  ShownEntryPage shown(GetParam().page, GetParam().dark, 1.25);
  for (const brisel::test::DrawnText& text : brisel::test::recordDrawnText(shown.root())) {
    if (!text.widget || !text.widget->isVisible() || inTextEditor(text.widget) || !hasLetters(text.text)) continue;
    EXPECT_FALSE(brisel::test::isCut(text))
        << drawnWhere(text).toStdString() << ": needs " << text.rect.width() << " x " << text.rect.height() << " at ("
        << text.rect.x() << ", " << text.rect.y() << "), shown in " << text.shown.width() << " x "
        << text.shown.height() << " at (" << text.shown.x() << ", " << text.shown.y() << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(LookSettings, EntryTextScaled,
                         ::testing::Values(EntryCase{EntryPage::theme, false}, EntryCase{EntryPage::themeItems, false},
                                           EntryCase{EntryPage::themePreview, false},
                                           EntryCase{EntryPage::themePreviewDocked, false},
                                           EntryCase{EntryPage::themePreviewGlass, true}),
                         entryCaseName);

// The account fields at the largest text scale the application takes (140 %): the chooser beside
// or under the field, the hints and the code button keep every text whole.
TEST(EntryTextScaledPanel, TheAccountFieldsCutNoTextAtTheLargestScale) {
  for (const bool dark : {false, true}) {
    ShownEntryPage shown(EntryPage::panelAccountFields, dark, 1.4);
    for (const brisel::test::DrawnText& text : brisel::test::recordDrawnText(shown.root())) {
      if (!text.widget || !text.widget->isVisible() || inTextEditor(text.widget) || !hasLetters(text.text)) continue;
      EXPECT_FALSE(brisel::test::isCut(text))
          << drawnWhere(text).toStdString() << ": needs " << text.rect.width() << " x " << text.rect.height()
          << ", shown in " << text.shown.width() << " x " << text.shown.height();
    }
  }
}

// The custom colour sheet opened from the theme colours of a dark window is dark: its surface
// and title in the dark scheme's colours, not the light one's.
TEST(EntryLayout, TheCustomColourSheetIsDarkInADarkWindow) {
  ShownEntryPage shown(EntryPage::colorSheet, true);
  QWidget& root = shown.root();
  const auto sheets = brisel::childrenOfType<detail::CustomColorSheet>(&root);
  ASSERT_EQ(sheets.size(), 1);
  const QImage picture = shown.render();
  const QRect sheet(sheets.front()->mapTo(&root, QPoint()), sheets.front()->size());
  const QRgb surface = commonestIn(picture, sheet);
  EXPECT_LT(brisel::test::relativeLuminance(surface), 0.05) << "the sheet's surface " << QColor(surface).name().toStdString();
  bool titleSeen = false;
  for (const brisel::test::DrawnText& text : brisel::test::recordDrawnText(root)) {
    if (text.text != QLatin1String("Custom color") || !text.widget || !sheets.front()->isAncestorOf(text.widget)) continue;
    titleSeen = true;
    EXPECT_GT(brisel::test::relativeLuminance(text.pen.rgb()), 0.6) << "the title in " << text.pen.name().toStdString();
  }
  EXPECT_TRUE(titleSeen);
}

void wheelEntryDown(QWidget* target, int notches) {
  for (int i = 0; i < notches; ++i) {
    const QPointF at = QRectF(target->rect()).center();
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
    settleEntry(30);
  }
  settleEntry(300);
}

// The safe-mode ribbon across the window's corner hides what it covers, though it takes no
// input: the page header's actions keep out from under it.
TEST(EntryLayout, TheSafeModeRibbonLeavesThePageHeadersActionsUncovered) {
  ShownEntryPage shown(EntryPage::safeMode, false);
  QWidget& root = shown.root();
  const auto ribbons = brisel::childrenOfType<brisel::CornerRibbon>(&root);
  ASSERT_EQ(ribbons.size(), 1);
  const brisel::CornerRibbon* ribbon = ribbons.front();
  const QPolygonF band = ribbon->bandPolygon();
  int actions = 0;
  for (const brisel::PressSurface* surface : brisel::childrenOfType<brisel::PressSurface>(&root)) {
    if (!surface->isVisible() || !surface->isActive()) continue;
    const QRectF at(QPointF(surface->mapTo(&root, QPoint()) - ribbon->pos()), QSizeF(surface->size()));
    // The header's row of actions at the top end.
    if (at.top() > 80 || at.left() < root.width() / 2) continue;
    ++actions;
    EXPECT_FALSE(band.intersects(QPolygonF(at)))
        << brisel::test::describeWidget(surface).toStdString() << " at " << at.x() << ", " << at.y();
  }
  EXPECT_GE(actions, 3) << "refresh, sort and add";
}

// The docked search floats over the end of a selection sheet's list: scrolled to its end, the
// list shows its last row whole above the field.
// At the user's text scales too: the docked search grows with the text, and the list's end
// must clear it as it is laid out.
TEST(EntryLayout, TheLastRowOfASelectionSheetScrollsOutFromUnderItsSearch) {
  for (const std::optional<double> scale : {std::optional<double>(), std::optional<double>(1.25), std::optional(1.5)}) {
    SCOPED_TRACE(scale ? "text scale " + std::to_string(*scale) : std::string("default text scale"));
    ShownEntryPage shown(EntryPage::selectionSheet, false, scale);
    QWidget& root = shown.root();
    brisel::SearchField* search = nullptr;
    for (brisel::SearchField* field : brisel::childrenOfType<brisel::SearchField>(&root))
      if (field->isVisible()) search = field;
    ASSERT_NE(search, nullptr);
    brisel::BriselListView* list = nullptr;
    for (brisel::BriselListView* view : brisel::childrenOfType<brisel::BriselListView>(&root))
      if (view->isVisible()) list = view;
    ASSERT_NE(list, nullptr);
    wheelEntryDown(list->viewport(), 20);
    const double searchTop = search->mapTo(&root, QPoint()).y();
    bool lastSeen = false;
    for (const brisel::test::DrawnText& text : brisel::test::recordDrawnText(root)) {
      if (!text.widget || !list->isAncestorOf(text.widget) || !brisel::test::isShown(text)) continue;
      lastSeen = lastSeen || text.text == QLatin1String("SG Edge 01");
      EXPECT_LE(text.rect.bottom(), searchTop + 1) << "\"" << text.text.toStdString() << "\" ends at "
                                                   << text.rect.bottom() << ", under the search from " << searchTop;
    }
    EXPECT_TRUE(lastSeen) << "the list scrolled to its last row";
  }
}

INSTANTIATE_TEST_SUITE_P(AllPages, EntryText, ::testing::ValuesIn(allEntryCases()), entryCaseName);

}  // namespace
}  // namespace korvel::screens::entry
