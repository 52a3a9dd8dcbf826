// The shared components' entry page: a settings page of sections built like every settings
// list, holding each kind of row.

#include <QEvent>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

namespace {

// The sections under the page's bar, padded as settings lists are; scrolled when taller than
// the page.
class SettingsSectionBody final : public QScrollArea {
 public:
  explicit SettingsSectionBody(std::vector<QWidget*> sections) : _column(new ListColumn) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    for (QWidget* section : sections) _column->addChild(section);
    // The kit's pages draw no scroll bar of the platform's; the wheel still scrolls.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _content = new QWidget;
    _column->setParent(_content);
    _column->installEventFilter(this);
    setWidget(_content);
    // The page's own background shows through (the scroll area fills its widget otherwise).
    _content->setAutoFillBackground(false);
    _watcher = new brisel::ScopeWatcher(this, [this] {
      const QMarginsF sheet = sheetPaddingOf(*_watcher);
      _padding = QMarginsF(sheet.left(), topInsetInsidePaddingOf(*_watcher), sheet.right(), sheet.bottom());
      relayout();
    });
    _watcher->refreshNow();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    relayout();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _column && event->type() == QEvent::LayoutRequest) relayout();
    return QScrollArea::eventFilter(watched, event);
  }

 private:
  void relayout() {
    const int width = viewport()->width();
    const int inner = std::max(0, int(width - _padding.left() - _padding.right()));
    const int height = _column->heightForWidth(inner);
    _column->setGeometry(int(_padding.left()), int(_padding.top()), inner, height);
    _content->resize(width, int(std::ceil(_padding.top() + height + _padding.bottom())));
  }

  ListColumn* _column;
  QWidget* _content;
  QMarginsF _padding;
  brisel::ScopeWatcher* _watcher;
};

QWidget* settingsGlyph(const brisel::GlyphPtr& glyph) { return new brisel::GlyphIcon({.glyph = glyph, .size = 24}); }

// A page that the open row pushes: its bar and nothing else.
QWidget* settingsChildPage(const QString& title) { return new BaseScaffold(title, new QWidget); }

}  // namespace

QWidget* makeSettingsSectionBody(std::vector<QWidget*> sections) { return new SettingsSectionBody(std::move(sections)); }

QWidget* makeSettingsSectionPage() {
  const auto& texts = l10n::currentAppLocalizations();
  const std::vector<QString> modes{texts.rule(), texts.global(), texts.direct()};

  std::vector<QWidget*> general{
      new ListItem(texts.autoRun(), {.leading = settingsGlyph(glyphs::pageGlyph(models::PageLabel::dashboard)),
                                     .subtitle = texts.autoRunDesc(),
                                     .trailing = new InfoMessageButton(texts.autoRunDesc()),
                                     .onTap = [] {}}),
      ListItem::open(texts.hotkeyManagement(),
                     [title = texts.hotkeyManagement()](ItemPageClose) { return settingsChildPage(title); },
                     {.leading = settingsGlyph(glyphs::pageGlyph(models::PageLabel::tools))}),
      ListItem::toggle(texts.allowLan(), true, [](bool) {},
                       {.leading = settingsGlyph(glyphs::pageGlyph(models::PageLabel::proxies))}),
  };
  std::vector<QWidget*> network{
      ListItem::input(texts.mixedPort(), QStringLiteral("7890"), texts.mixedPort(), QStringLiteral("7890"),
                      [](std::optional<QString>) {}, {.maxLength = 5}),
      ListItem::options<QString>(texts.outboundMode(), modes, modes.front(), [](const QString& mode) { return mode; },
                                 [](const QString&) {}),
      ListItem::toggle(texts.tcpConcurrent(), false),
      new ListItem(texts.unifiedDelay(), {.trailing = new EntryButton([] {}, true)}),
  };
  std::vector<QWidget*> language{
      ListItem::options<QString>(texts.language(), {QStringLiteral("English"), QStringLiteral("简体中文")},
                                 QStringLiteral("English"), [](const QString& name) { return name; },
                                 [](const QString&) {}),
  };

  return new BaseScaffold(texts.settings(), new SettingsSectionBody({
                                                 buildListSection(std::move(general), {.title = texts.general()}),
                                                 buildListSection(std::move(network), {.footer = texts.ipv6Desc()}),
                                                 buildListSection(std::move(language), {.title = texts.language(), .footer = texts.autoRunDesc()}),
                                             }));
}

}  // namespace korvel::screens::entry
