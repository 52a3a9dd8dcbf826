#pragma once

// The service's client-download addresses of the invitation and share pages: a card of rows, each
// a link icon in a 36×36 box, the row's label (the address itself is not shown) and a copy button
// that copies the download text (with the invite code when there is one) and confirms with a
// toast. While a copy runs the button reads "正在复制…" and ignores taps.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brisel_ui/colour/color.h"

namespace brisel {
class ScopeWatcher;
}

namespace korvel::xboard {

class XbListCard;
struct XbTokens;

// The text copied for `address`: the address, the advice to open it in a browser and, with an
// invite code, the line that asks to enter it on registering.
QString shareLinkCopyText(const QString& address, const std::optional<QString>& inviteCode);

class XbShareLinkRow : public QWidget {
 public:
  // Puts the text on the clipboard; false or a throw: it failed. Default: the system clipboard.
  using CopyText = std::function<QCoro::Task<bool>(QString)>;
  // The confirmation: the message and whether the copy succeeded. Default: a short toast.
  using Confirm = std::function<void(const QString& message, bool success)>;

  static const QString& primaryLabel();
  static const QString& backupLabel();

  XbShareLinkRow(QString label, QString address, std::optional<QString> inviteCode, CopyText copy = {},
                 Confirm confirm = {}, QWidget* parent = nullptr);

  // Copies as a tap on the button does; nothing while a copy runs.
  void copy();
  bool copying() const { return _copying; }
  // The copy button's area (38×38), or the busy text's while copying.
  QRectF copyArea() const;
  const QString& label() const { return _label; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QCoro::Task<> _copy();

  QString _label;
  QString _address;
  std::optional<QString> _inviteCode;
  CopyText _copyText;
  Confirm _confirm;
  bool _copying = false;
  brisel::ScopeWatcher* _watcher;
  const XbTokens* _tokens = nullptr;
  brisel::Color _brand;
};

// The primary address and, when `backupUrl` is not empty, the backup one below a divider, both
// copied with `inviteCode`; at most 440 wide, at the start of its line.
class XbShareLinksCard : public QWidget {
 public:
  XbShareLinksCard(QString url, QString backupUrl, std::optional<QString> inviteCode,
                   XbShareLinkRow::CopyText copy = {}, XbShareLinkRow::Confirm confirm = {}, QWidget* parent = nullptr);

  const std::vector<XbShareLinkRow*>& rows() const { return _rows; }
  XbListCard* card() const { return _card; }
  // Takes the whole width it is given, for a column of cards that share one width (the
  // invitation page's), instead of at most 440.
  void fillWidth();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<XbShareLinkRow*> _rows;
  XbListCard* _card;
  int _maxWidth;
};

}  // namespace korvel::xboard
