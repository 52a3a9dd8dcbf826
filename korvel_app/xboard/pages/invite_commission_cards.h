#pragma once

// The cards of the invitation page: the statistics grid and its tiles, the pending-commission
// tip, the commission flow, the boxed row, the balance transfer row and a commission record's
// row. Their texts are the panel's own Chinese texts. "Brand" is the theme's primary colour,
// which the panel's theme sets to the brand colour.

#include <QMarginsF>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/theme/text_style.h"
#include "korvel_app/xboard/models/xb_invite.h"

namespace brisel {
class ScopeWatcher;
}
namespace korvel::xboard {
struct XbTokens;
}

namespace korvel::xboard::detail {

// One statistic: the icon in a brand-tinted box and the label, over the value in large
// figures and its unit in small secondary text.
class StatTileBody : public QWidget {
 public:
  struct Props {
    brisel::GlyphPtr glyph;
    QString label;
    QString value;
    std::optional<QString> unit;
  };

  explicit StatTileBody(Props props, QWidget* parent = nullptr);
  const Props& props() const { return _props; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  Props _props;
  brisel::ScopeWatcher* _watcher;
  brisel::TextStyle _labelStyle;
  brisel::TextStyle _valueStyle;
  brisel::TextStyle _unitStyle;
  brisel::Color _brand;
};

// Two rows of two statistic tiles, each a panel card.
class StatsGrid : public QWidget {
 public:
  explicit StatsGrid(const XbInviteInfo& info, QWidget* parent = nullptr);
  // In reading order: registered users, pending commission, total commission, rate.
  const std::vector<StatTileBody*>& tiles() const { return _tiles; }
  // The tiles' texts for `info`, in reading order.
  static std::array<StatTileBody::Props, 4> tilesOf(const XbInviteInfo& info);

 private:
  std::vector<StatTileBody*> _tiles;
};

// A run of a wrapped sentence: emphasized runs are heavier, brand ones bold in brand.
struct TextSpan {
  QString text;
  bool emphasized = false;
  bool brand = false;
};

// The explanation of pending commission beside an information icon.
class PendingTip : public QWidget {
 public:
  explicit PendingTip(QWidget* parent = nullptr);
  static const QString& text();

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  brisel::ScopeWatcher* _watcher;
  brisel::TextStyle _style;
  brisel::Color _brand;
};

// How commission is earned: five steps joined by connectors, the last one highlighted, and
// below a divider the sentence with the commission rate.
class FlowBody : public QWidget {
 public:
  static constexpr int kStepCount = 5;

  explicit FlowBody(std::int64_t commissionRate, QWidget* parent = nullptr);

  // The circle of step `index` (0 … 4) in the widget.
  QRectF stepCircle(int index) const;
  // The sentence as spans: "下载", "注册" and "购买" emphasized, the rate in brand.
  static std::vector<TextSpan> sentenceOf(std::int64_t commissionRate);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  double stepsHeight() const;
  std::vector<double> stepCentres(double width) const;

  std::int64_t _rate;
  const XbTokens* _tokens = nullptr;
  brisel::ScopeWatcher* _watcher;
  brisel::TextStyle _labelStyle;
  brisel::TextStyle _sentenceStyle;
  brisel::Color _brand;
};

// The group label "返佣流程" above a panel card holding the flow.
class FlowSection : public QWidget {
 public:
  explicit FlowSection(std::int64_t commissionRate, QWidget* parent = nullptr);
  FlowBody* body() const { return _body; }

 private:
  FlowBody* _body;
};

// Its child centred in a rounded, outlined box at least 48 high on the muted fill.
class BoxedRow : public QWidget {
 public:
  explicit BoxedRow(QWidget* child, QWidget* parent = nullptr);
  QWidget* child() const { return _child; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _child;
  const XbTokens* _tokens = nullptr;
  brisel::ScopeWatcher* _watcher;
};

// The commission balance, an arrow, and the account balance in brand, each side half of the
// free width with its small label above its amount.
class TransferRow : public QWidget {
 public:
  TransferRow(double commissionBalanceYuan, double balanceYuan, QWidget* parent = nullptr);

  // The two sides' rectangles in the widget, left then right.
  std::array<QRectF, 2> sides() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  double _commissionBalance;
  double _balance;
  const XbTokens* _tokens = nullptr;
  brisel::ScopeWatcher* _watcher;
  brisel::TextStyle _labelStyle;
  brisel::TextStyle _amountStyle;
  brisel::Color _brand;
};

// One commission booking: the gift in a green square, the title over the booking's time, and
// "+" and the amount in green.
class RecordRow : public QWidget {
 public:
  explicit RecordRow(XbCommissionRecord record, QWidget* parent = nullptr);

  QString timeText() const;
  QString amountText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  XbCommissionRecord _record;
  brisel::ScopeWatcher* _watcher;
  brisel::TextStyle _titleStyle;
  brisel::TextStyle _timeStyle;
  brisel::TextStyle _amountStyle;
};

}  // namespace korvel::xboard::detail
