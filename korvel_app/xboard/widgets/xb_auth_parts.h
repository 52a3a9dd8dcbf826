#pragma once

// Building blocks of the panel's sign-in, registration and password sheets: the row of account
// links under the form, the e-mail and code fields with their hint, and the line re-check hint.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brisel_ui/overlays/anchored_popup.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace brisel {
class ScopeWatcher;
class StyledButton;
class TextField;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

// A centred line that wraps: the prompt, then each link as a text button, the ones after the
// first behind a middle dot. A link without an action shows a disabled button.
class XbAuthLinks : public QWidget {
 public:
  struct Link {
    QString label;
    std::function<void()> action;
  };
  XbAuthLinks(QString prompt, std::vector<Link> links, QWidget* parent = nullptr);

  QWidget* prompt() const { return _groups.front().front(); }
  const std::vector<brisel::StyledButton*>& buttons() const { return _buttons; }
  // The middle dots, one before every link but the first.
  const std::vector<QWidget*>& dots() const { return _dots; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Lays the items out in lines `width` wide (placing them when `place`); the height taken.
  int layOut(int width, bool place) const;

  // Items that stay on one line together: the prompt, the first link, each dot with its link.
  std::vector<std::vector<QWidget*>> _groups;
  std::vector<brisel::StyledButton*> _buttons;
  std::vector<QWidget*> _dots;
};

// The allowed mail domains as used everywhere: each trimmed, one leading "@" removed,
// lower-cased; empty ones and ones holding white space, a control character or "@" dropped;
// the first of equal ones kept.
QStringList normalizeEmailSuffixes(const QStringList& suffixes);
// The chosen suffix when the list holds it (in normalised form), else the list's first; none
// for an empty list.
std::optional<QString> pickEmailSuffix(const QStringList& suffixes, const std::optional<QString>& chosen);
// The address the account field stands for: the trimmed text, with "@" and the picked suffix
// appended when it has no "@"; none unless it is one "@" between two parts without white space
// or control characters and, with a list, its domain is one of the list's.
std::optional<QString> composeEmailAddress(const QString& text, const QStringList& suffixes,
                                           const std::optional<QString>& chosen);
// What a sheet says of an address it refused.
QString emailSuffixRuleText(const QStringList& suffixes);

// A row of the sheets' form that places its parts itself: as tall as `layOut` makes it at the
// width it is given, measured again when a part grows.
class XbFormRow : public QWidget {
 public:
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return layOut(width, false); }

 protected:
  explicit XbFormRow(QWidget* parent);
  // Places the parts in `width` when `place`; the height taken.
  virtual int layOut(int width, bool place) const = 0;
  // Measures again and places the parts at the current width.
  void relayOut();
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

// The drop-down of the e-mail field: "@" and the chosen suffix; a press lists the others.
class XbEmailSuffixChooser : public QWidget {
 public:
  XbEmailSuffixChooser(QStringList suffixes, QString chosen, std::function<void(QString)> onChanged,
                       QWidget* parent = nullptr);

  const QStringList& suffixes() const { return _suffixes; }
  const QString& chosen() const { return _chosen; }
  // The drop-down while it is open.
  brisel::AnchoredPopup* popup() const { return _popup; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void open();

  QStringList _suffixes;
  QString _chosen;
  std::function<void(QString)> _onChanged;
  brisel::ScopeWatcher* _watcher;
  QPointer<brisel::AnchoredPopup> _popup;
};

// The e-mail field of the registration and password sheets: the sheet's text field with the
// suffix chooser beside it or, when the width or the text scale leaves too little room, under
// it. Typing an "@" hides the chooser. The field outlives each change of the chooser, keeping its
// text, caret and focus.
class XbEmailAccountField : public XbFormRow {
 public:
  static constexpr int kGap = 8;
  static constexpr int kChooserPadding = 64;
  static constexpr int kMinTextWidth = 112;

  struct Props {
    brisel::TextField* field = nullptr;
    QStringList suffixes;
    std::optional<QString> selectedSuffix;
    std::function<void(QString)> onSuffixChanged;
  };
  explicit XbEmailAccountField(Props props, QWidget* parent = nullptr);

  // The panel's list arrived or changed, or the sheet took a new choice.
  void setSuffixes(QStringList suffixes, std::optional<QString> selectedSuffix);

  brisel::TextField* field() const { return _props.field; }
  // Null while hidden.
  XbEmailSuffixChooser* chooser() const { return _chooser; }
  // Rebuilt from scratch whenever it changes.
  QString chooserKey() const { return _key; }
  // The chooser's width: "@" and the suffix in the field's body style, rounded up, plus 64.
  int chooserWidth() const;
  bool chooserBelow(int width) const;


 private:
  void rebuild();
  int layOut(int width, bool place) const override;

  Props _props;
  XbEmailSuffixChooser* _chooser = nullptr;
  QString _key;
  brisel::ScopeWatcher* _watcher;
};

// The hint line under the e-mail field: an information mark and the text, wrapping.
class XbEmailSuffixHint : public QWidget {
 public:
  static constexpr const char* kChooseText = "请选择注册时使用的邮箱后缀";
  static constexpr const char* kFromServerText = "邮箱后缀由服务端提供，请从列表中选择";
  static constexpr const char* kNotLoadedText = "邮箱后缀暂未加载，请输入完整邮箱；网络恢复后会重新获取。";

  explicit XbEmailSuffixHint(QString text, QWidget* parent = nullptr);

  QString text() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int iconSize() const;
  XbLabel* _label;
  brisel::ScopeWatcher* _watcher;
};

// The mailed code: the code input and its send button, which counts down while the sheet
// waits before another code may be asked for. The sheet owns the countdown.
class XbVerifyCodeField : public XbFormRow {
 public:
  static constexpr int kButtonHeight = 50;
  static constexpr int kGap = 8;
  static constexpr int kBelowGap = 4;
  static constexpr int kMinFieldWidth = 180;
  static constexpr int kSideBySideExtra = 56;

  struct Props {
    brisel::TextField* field = nullptr;
    int countdown = 0;
    std::function<void()> onSend;
  };
  explicit XbVerifyCodeField(Props props, QWidget* parent = nullptr);

  void setCountdown(int seconds);
  int countdown() const { return _props.countdown; }
  brisel::TextField* field() const { return _props.field; }
  brisel::StyledButton* button() const { return _button; }
  bool buttonBelow(int width) const;


 private:
  void restyle();
  int layOut(int width, bool place) const override;

  Props _props;
  brisel::StyledButton* _button;
  brisel::ScopeWatcher* _watcher;
};

// Under a sheet's form after a request went unsent for want of a network: races the panel's
// lines again and says whether one works, unless the sheet, the sign-in or the lines changed
// meanwhile.
class AuthNetworkHint : public XbFormRow {
 public:
  static constexpr const char* kCheckText = "重新检测线路";
  static constexpr const char* kCheckingText = "检测中…";
  static constexpr const char* kFoundText = "线路可用，请先核对上次操作结果。";
  static constexpr const char* kNoneText = "暂未找到可用线路，请稍后重试。";

  explicit AuthNetworkHint(container::ProviderContainer* container, QWidget* parent = nullptr);
  ~AuthNetworkHint() override;

  bool checking() const { return _checking; }
  const std::optional<QString>& message() const { return _message; }
  brisel::StyledButton* button() const { return _button; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  QCoro::Task<void> _check();
  void rebuild();
  int layOut(int width, bool place) const override;

  container::ProviderContainer* _container;
  bool _checking = false;
  std::optional<QString> _message;
  XbLabel* _label = nullptr;
  brisel::StyledButton* _button;
  brisel::ScopeWatcher* _watcher;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::xboard
