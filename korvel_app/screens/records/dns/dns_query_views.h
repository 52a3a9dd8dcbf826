#pragma once

// How one DNS query is drawn: the keyword chip that filters by one of its facets, the result
// cell of the table, the table row, the card of the narrow list, and the detail page with its
// copyable error row.

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "brisel_ui/colour/color.h"
#include "korvel_app/models/common.h"
#include "korvel_app/screens/components/record/record_table.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/records/dns/dns_query_list.h"

namespace brisel {
class BriselListView;
class ColorScheme;
class DecorationListItem;
class ScopeWatcher;
}  // namespace brisel

namespace korvel::screens {

class EmojiText;

// "12 ms".
QString dnsDelayText(std::int64_t delay);

// Opens the query's detail: a snap sheet on narrow layouts, else a side sheet.
void openDnsQueryDetail(QWidget* from, const DnsRecord& query);

namespace detail {

// A chip of one facet value; a tap adds its filter to the list's filter scope.
class DnsKeyword : public RecordLabel {
 public:
  DnsKeyword(models::RecordFilter filter, models::RecordTone tone, QWidget* parent = nullptr);
  const models::RecordFilter& filter() const { return _filter; }

 private:
  models::RecordFilter _filter;
};

// The chips of a query's facet filters: initiator (when asked for), cache, and the failed
// response code in the error tone.
std::vector<QWidget*> dnsKeywordsOf(const models::DnsQuery& query, bool withInitiator);

// One line of text in a record style, coloured as the query's result: the error colour for a
// failed query, else `fallback` of the scheme (none: the style's own).
class DnsResultText : public QWidget {
 public:
  enum class Look { cell, card };
  DnsResultText(const models::DnsQuery& query, Look look, QWidget* parent = nullptr);
  EmojiText* text() const { return _text; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  EmojiText* _text;
  brisel::ScopeWatcher* _watcher;
};

// The "Result" cell: the chips other than the initiator, then the result text in the space
// left.
class DnsResult : public QWidget {
 public:
  explicit DnsResult(const models::DnsQuery& query, QWidget* parent = nullptr);
  const std::vector<QWidget*>& keywords() const { return _keywords; }
  DnsResultText* text() const { return _text; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<QWidget*> _keywords;
  DnsResultText* _text = nullptr;
};

// A row of the wide table; a tap opens the detail.
class DnsQueryTableRow : public ChildHost {
 public:
  DnsQueryTableRow(const DnsRecord& query, const RecordTable<DnsRecord>& table, bool striped,
                   QWidget* parent = nullptr);
  RecordTableRow* row() const { return _row; }

 private:
  RecordTableRow* _row;
};

// The error of the detail, in the error colour; a tap copies it.
class ErrorRow : public ChildHost {
 public:
  explicit ErrorRow(const QString& error, QWidget* parent = nullptr);
  brisel::DecorationListItem* item() const { return _item; }

 private:
  brisel::DecorationListItem* _item;
};

}  // namespace detail

// The card of the narrow list: time, type and delay over the domain, the result and the chips.
class DnsQueryItem : public ChildHost {
 public:
  explicit DnsQueryItem(const DnsRecord& query, QWidget* parent = nullptr);
  RecordListItem& card() const { return *_card; }

 private:
  RecordListItem* _card;
};

// The detail page's list: basic info, the error when there is one, the answers when there
// are some.
brisel::BriselListView* makeDnsQueryDetailView(const models::DnsQuery& query);

}  // namespace korvel::screens
