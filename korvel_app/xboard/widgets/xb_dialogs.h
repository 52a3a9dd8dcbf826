#pragma once

// The panel's confirmations: the confirm dialog, the plan renewal and change dialog with its
// comparison strip, and the cancel and confirm pair at the foot of a purchase decision.

#include <QString>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "brisel_ui/icons/glyph.h"

namespace korvel::xboard {

class XbGradientAction;

struct XbConfirmOptions {
  QString cancelLabel = QStringLiteral("取消");
  bool centered = false;
  bool destructive = false;
  brisel::GlyphPtr icon;
};

// The body of the confirm dialog; it closes its dialog with true or false.
class XbConfirmContent : public QWidget {
 public:
  XbConfirmContent(const QString& title, const QString& message, const QString& confirmLabel,
                   XbConfirmOptions options, QWidget* parent = nullptr);
  QWidget* confirmButton() const { return _confirm; }
  QWidget* cancelButton() const { return _cancel; }
  QWidget* titleLabel() const { return _title; }
  QWidget* messageLabel() const { return _message; }
  // Whether title and message are centred: with an icon or when asked.
  bool textCentred() const { return _centred; }

 private:
  QWidget* _confirm;
  QWidget* _cancel;
  QWidget* _title;
  QWidget* _message;
  bool _centred;
};

// Asks to confirm one action in the panel's look: true only from the confirm button; the cancel
// button and a tap outside answer false.
QCoro::Task<bool> showXbConfirmDialog(QWidget* context, const QString& title, const QString& message,
                                      const QString& confirmLabel, XbConfirmOptions options = {});

// The cancel and confirm halves at the foot of a purchase decision.
class XbPurchaseActions : public QWidget {
 public:
  struct Props {
    QString confirmLabel;
    std::function<void()> onConfirm;
    std::function<void()> onCancel;
    QString cancelLabel;
    double fontSize = 13;
    std::optional<QString> busyLabel;
  };
  explicit XbPurchaseActions(Props props, QWidget* parent = nullptr);
  XbGradientAction* confirmButton() const { return _confirm; }
  QWidget* cancelButton() const { return _cancel; }

 private:
  XbGradientAction* _confirm;
  QWidget* _cancel;
};

// The strip from the current plan to the new one.
class XbPlanComparison : public QWidget {
 public:
  XbPlanComparison(const QString& currentPlanName, const QString& newPlanName, QWidget* parent = nullptr);
};

// The dialog before a renewal of the plan the user still has (no new name) or a change to
// another plan; its buttons close it with true or false, the barrier with none.
class XbPlanConfirmation : public QWidget {
 public:
  static constexpr int kChangeWidth = 440;
  XbPlanConfirmation(QString currentPlanName, std::optional<QString> newPlanName, QString confirmLabel,
                     QWidget* parent = nullptr);

  bool isChange() const { return _change; }
  // The dialog's width on a screen `screenWidth` wide: 440 for a change from 600 on, else the
  // default (none).
  std::optional<int> dialogWidth(double screenWidth) const;
  XbPurchaseActions* actions() const { return _actions; }
  // The texts shown, top to bottom, for tests and the screens entry.
  QStringList texts() const;

 private:
  bool _change;
  XbPurchaseActions* _actions;
  QWidget* _note;
};

// Shows the plan confirmation over the window of `context`; true only from its confirm button.
// `shown`, when given, holds the dialog's content while it is open (to close it from outside).
QCoro::Task<bool> showXbPlanConfirmation(QWidget* context, const QString& currentPlanName,
                                         std::optional<QString> newPlanName, const QString& confirmLabel,
                                         QPointer<QWidget>* shown = nullptr);

}  // namespace korvel::xboard
