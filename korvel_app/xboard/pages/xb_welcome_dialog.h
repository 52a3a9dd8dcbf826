#pragma once

// The panel build's terms gate on a first start: three privacy and security points, links to
// the user agreement and the privacy policy, and the choice to start or to quit.

#include <QString>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

namespace korvel::xboard {

class XbGradientAction;

class XbWelcomeDialog {
 public:
  // Shows the dialog over the window of `context`; a tap outside does not close it. True only
  // for "同意并开始"; a dialog closed without an answer counts as false.
  static QCoro::Task<bool> show(QWidget* context);
};

// The dialog's card. A link pushes its page over the dialog through `openPage`.
class XbWelcomeDialogBody final : public QWidget {
 public:
  enum class Link { terms, privacy };
  explicit XbWelcomeDialogBody(std::function<void(Link)> openPage, QWidget* parent = nullptr);

  QWidget* exitButton() const { return _exit; }
  XbGradientAction* acceptButton() const { return _accept; }
  QWidget* consentLine() const { return _consent; }
  // Where a link stands in the consent line.
  QRect linkRect(Link link) const;
  void setOpener(std::function<void(Link)> openPage) { _openPage = std::move(openPage); }

 private:
  std::function<void(Link)> _openPage;
  QWidget* _exit;
  XbGradientAction* _accept;
  QWidget* _consent;
};

}  // namespace korvel::xboard
