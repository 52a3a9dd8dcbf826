#include "korvel_app/screens/records/dns/dns_query_views.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/list_row.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/theme/theme_data.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/small_views.h"

namespace korvel::screens {

namespace {

struct DnsViewsStyle {
  double chipGap = 6;
  double runGap = 4;
  double bodyGap = 4;
  int resultLinesInCard = 2;
  int errorLines = 6;
};
constexpr DnsViewsStyle kDnsViews;

QString dnsQs(const std::string& text) { return QString::fromStdString(text); }

models::RecordTone dnsToneOf(const models::RecordFilter& filter) {
  return filter.kind == models::RecordFacetKind::rcode ? models::RecordTone::error : models::RecordTone::neutral;
}

// Chips and texts laid out in runs: left to right, a new run when the next does not fit, each
// run's items centred across it.
int dnsArrangeWrap(const std::vector<QWidget*>& items, int width, bool place, bool rtl) {
  struct Placed {
    QWidget* widget;
    int x;
    QSize size;
  };
  int y = 0;
  int x = 0;
  int runHeight = 0;
  std::vector<Placed> run;
  const auto endRun = [&] {
    if (place)
      for (const Placed& p : run) {
        const int top = y + (runHeight - p.size.height()) / 2;
        p.widget->setGeometry(rtl ? width - p.x - p.size.width() : p.x, top, p.size.width(), p.size.height());
      }
    run.clear();
  };
  for (QWidget* item : items) {
    const QSize size = item->sizeHint().boundedTo(QSize(width, QWIDGETSIZE_MAX));
    if (x > 0 && x + size.width() > width) {
      endRun();
      y += runHeight + int(kDnsViews.runGap);
      x = 0;
      runHeight = 0;
    }
    run.push_back({item, x, size});
    x += size.width() + int(kDnsViews.chipGap);
    runHeight = std::max(runHeight, size.height());
  }
  endRun();
  return items.empty() ? 0 : y + runHeight;
}

// The body of a card: the domain, the result, then the chips and the upstream.
class DnsQueryItemBody final : public QWidget {
 public:
  explicit DnsQueryItemBody(const models::DnsQuery& query) {
    _domain = new detail::RecordStyledText(dnsQs(query.domain),
                                           [](brisel::ScopeWatcher& watcher) { return RecordTextStyles::of(watcher).title; });
    _domain->setParent(this);
    if (!query.resultText().empty()) _result = new detail::DnsResultText(query, detail::DnsResultText::Look::card, this);
    _wrap = detail::dnsKeywordsOf(query, true);
    if (!query.upstream.empty())
      _wrap.push_back(new detail::RecordStyledText(dnsQs(query.upstream), [](brisel::ScopeWatcher& watcher) {
        return RecordTextStyles::of(watcher).footnote;
      }));
    for (QWidget* item : _wrap) item->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  QSize sizeHint() const override {
    int width = _domain->sizeHint().width();
    if (_result) width = std::max(width, _result->sizeHint().width());
    return {width, arrange(std::max(width, 1), false)};
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(width, false); }

 protected:
  void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

 private:
  int arrange(int width, bool place) const {
    int y = 0;
    const auto put = [&](QWidget* w, int height) {
      if (y > 0) y += int(kDnsViews.bodyGap);
      if (place) w->setGeometry(0, y, width, height);
      y += height;
    };
    put(_domain, _domain->sizeHint().height());
    if (_result) put(_result, _result->heightForWidth(width));
    if (!_wrap.empty()) {
      if (y > 0) y += int(kDnsViews.bodyGap);
      if (place) {
        // The wrap lies in a band of its own from `y`.
        const int top = y;
        const int height = dnsArrangeWrap(_wrap, width, false, false);
        dnsArrangeWrap(_wrap, width, true, layoutDirection() == Qt::RightToLeft);
        for (QWidget* item : _wrap) item->move(item->x(), item->y() + top);
        y += height;
      } else {
        y += dnsArrangeWrap(_wrap, width, false, false);
      }
    }
    return y;
  }

  QWidget* _domain;
  detail::DnsResultText* _result = nullptr;
  std::vector<QWidget*> _wrap;
};

}  // namespace


QString dnsDelayText(std::int64_t delay) { return QString::number(delay) + QStringLiteral(" ms"); }

void openDnsQueryDetail(QWidget* from, const DnsRecord& query) {
  if (!from || !query) return;
  auto* page = new BaseScaffold(l10n::currentAppLocalizations().details(QStringLiteral("DNS")),
                                makeDnsQueryDetailView(*query));
  brisel::showSideSheet(from, page);
}

namespace detail {

DnsKeyword::DnsKeyword(models::RecordFilter filter, models::RecordTone tone, QWidget* parent)
    : RecordLabel(dnsQs(filter.value), tone, {}, parent), _filter(std::move(filter)) {
  setOnTap([this] { RecordFilterScope::addFilter(this, _filter); });
}

std::vector<QWidget*> dnsKeywordsOf(const models::DnsQuery& query, bool withInitiator) {
  std::vector<QWidget*> chips;
  for (const models::RecordFilter& filter : models::facetFilters(query)) {
    if (!withInitiator && filter.kind == models::RecordFacetKind::initiator) continue;
    const models::RecordTone tone = dnsToneOf(filter);
    chips.push_back(new DnsKeyword(filter, tone));
  }
  return chips;
}

DnsResultText::DnsResultText(const models::DnsQuery& query, Look look, QWidget* parent)
    : QWidget(parent),
      _text(new EmojiText(dnsQs(query.resultText()), std::nullopt, look == Look::card ? kDnsViews.resultLinesInCard : 1,
                          TextOverflow::ellipsis, this)) {
  const bool isError = query.isError();
  _watcher = new brisel::ScopeWatcher(this, [this, look, isError] {
    const RecordTextStyles styles = RecordTextStyles::of(*_watcher);
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    brisel::TextStyle style = look == Look::card ? styles.footnote : styles.body;
    if (look == Look::card) {
      if (auto color = recordToneColor(isError ? models::RecordTone::error : models::RecordTone::neutral, scheme))
        style.color = *color;
    } else {
      style.color = isError ? scheme.error : scheme.onSurfaceVariant;
    }
    _text->setStyle(style);
    _text->setTextScaled(false);
    updateGeometry();
  });
  _watcher->refreshNow();
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize DnsResultText::sizeHint() const { return _text->sizeHint(); }
int DnsResultText::heightForWidth(int width) const {
  return _text->hasHeightForWidth() ? _text->heightForWidth(width) : _text->sizeHint().height();
}
void DnsResultText::resizeEvent(QResizeEvent*) { _text->setGeometry(rect()); }

DnsResult::DnsResult(const models::DnsQuery& query, QWidget* parent)
    : QWidget(parent), _keywords(dnsKeywordsOf(query, false)) {
  for (QWidget* chip : _keywords) chip->setParent(this);
  if (!query.resultText().empty()) _text = new DnsResultText(query, DnsResultText::Look::cell, this);
  setAttribute(Qt::WA_TransparentForMouseEvents, _keywords.empty());
}

QSize DnsResult::sizeHint() const {
  int width = 0;
  int height = 0;
  for (QWidget* chip : _keywords) {
    width += chip->sizeHint().width() + int(kDnsViews.chipGap);
    height = std::max(height, chip->sizeHint().height());
  }
  if (_text) {
    width += _text->sizeHint().width();
    height = std::max(height, _text->sizeHint().height());
  } else if (!_keywords.empty()) {
    width -= int(kDnsViews.chipGap);
  }
  return {width, height};
}

void DnsResult::resizeEvent(QResizeEvent*) {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  int x = 0;
  const auto put = [&](QWidget* w, int w0) {
    const int h = std::min(height(), w->sizeHint().height());
    const int clamped = std::max(0, std::min(w0, width() - x));
    w->setGeometry(rtl ? width() - x - clamped : x, (height() - h) / 2, clamped, h);
    x += clamped + int(kDnsViews.chipGap);
  };
  for (QWidget* chip : _keywords) put(chip, chip->sizeHint().width());
  if (_text) put(_text, width() - x);
}

DnsQueryTableRow::DnsQueryTableRow(const DnsRecord& query, const RecordTable<DnsRecord>& table, bool striped,
                                   QWidget* parent)
    : ChildHost(parent),
      _row(makeRecordTableRow(table, query, striped, [this, query] { openDnsQueryDetail(this, query); })) {
  setChild(_row);
}

ErrorRow::ErrorRow(const QString& error, QWidget* parent) : ChildHost(parent), _item(new brisel::DecorationListItem({})) {
  setChild(_item);
  // Errors run long: the whole text wraps, up to a few lines.
  auto* text = new ErrorText(error, kDnsViews.errorLines);
  text->setTextScaled(false);
  _item->row().setTitle(text);
  _item->setOnTap([self = QPointer<ErrorRow>(this), error] {
    QGuiApplication::clipboard()->setText(error);
    if (self) brisel::showBanner(l10n::currentAppLocalizations().copySuccess());
  });
}

}  // namespace detail

DnsQueryItem::DnsQueryItem(const DnsRecord& query, QWidget* parent) : ChildHost(parent) {
  std::vector<QWidget*> chips{new RecordTimestamp(recordTimeText(query->time)),
                              new detail::DnsKeyword({models::RecordFacetKind::type, query->type},
                                                     models::RecordTone::neutral)};
  auto* header = new RecordHeader(std::move(chips), dnsDelayText(query->delay));
  _card = new RecordListItem(header, new DnsQueryItemBody(*query), [this, query] { openDnsQueryDetail(this, query); });
  setChild(_card);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

brisel::BriselListView* makeDnsQueryDetailView(const models::DnsQuery& query) {
  std::vector<DetailSectionList::SectionOf> sections;
  sections.push_back([query] {
    const auto& texts = l10n::currentAppLocalizations();
    const QString initiator = query.initiator ? dnsQs(models::dnsQueryInitiatorLabel(*query.initiator)) : QString();
    std::vector<QWidget*> rows;
    for (DetailRow* row : detailRowsOf({{texts.time(), recordTimeText(query.time)},
                                        {texts.domain(), dnsQs(query.domain)},
                                        {texts.recordType(), dnsQs(query.type)},
                                        {texts.initiator(), initiator},
                                        {texts.source(), dnsQs(query.upstream)},
                                        {texts.cache(), query.cached ? texts.yes() : texts.no()},
                                        {texts.responseCode(), dnsQs(query.rcode)},
                                        {texts.delay(), dnsDelayText(query.delay)}}))
      rows.push_back(row);
    return buildListSection(std::move(rows), {.title = texts.basicInfo()});
  });
  if (!query.error.empty())
    sections.push_back([error = dnsQs(query.error)] {
      return buildListSection({new detail::ErrorRow(error)}, {.title = l10n::currentAppLocalizations().error()});
    });
  if (!query.answers.empty())
    sections.push_back([answers = query.answers] {
      std::vector<QWidget*> rows;
      for (const std::string& answer : answers) rows.push_back(new DetailRow(dnsQs(answer), std::nullopt, dnsQs(answer)));
      return buildListSection(std::move(rows), {.title = l10n::currentAppLocalizations().answers()});
    });

  return new DetailSectionList(std::move(sections));
}

}  // namespace korvel::screens
