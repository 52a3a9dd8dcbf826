#pragma once

// One share address of the invitation page: a link icon in a 36×36 box, the row's label over the
// address, and a copy button that copies the download text (with the invite code when there is
// one) and confirms with a toast. While a copy runs the button reads "正在复制…" and ignores taps.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "brisel_ui/colour/color.h"

namespace brisel {
class ScopeWatcher;
}

namespace korvel::xboard {

struct XbTokens;

// The text copied for `address`: the address, the advice to open it in a browser and, with an
// invite code, the line that asks to enter it on registering.
QString shareLinkCopyText(const QString& address, const std::optional<QString>& inviteCode);

class XbShareLinkRow : public QWidget {
 public:
  // Puts the text on the clipboard; false or a throw: it failed.
  using CopyText = std::function<QCoro::Task<bool>(QString)>;
  // The confirmation: the message and whether the copy succeeded.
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

}  // namespace korvel::xboard
