#pragma once

// Display pieces of the plan screens: a plan's description drawn from its HTML with a help
// button after the device line, the device-use rules dialog it opens, and the tinted one-line
// notice card of the shell's plan states.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/icons/glyph.h"
#include "korvel_app/xboard/widgets/xb_notices.h"

namespace brisel {
class ScopeWatcher;
}  // namespace brisel

namespace korvel::xboard {

class XbHtmlView;
struct XbTokens;

// The device-use and sharing rules in a panel dialog over the window of `context`, in the panel
// theme around it; "我知道了" closes it.
void showDeviceHelpDialog(QWidget* context);

// A plan's description under a divider, nothing when it is blank. Links open through
// openNoticeLink against the panel's address.
class XbPlanDetails : public QWidget {
 public:
  XbPlanDetails(std::optional<std::string> description, bool compact, std::optional<QString> apiBase,
                UrlLauncher launch, QWidget* parent = nullptr);

  XbHtmlView* view() const { return _view; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _build();

  QString _description;
  bool _compact;
  std::optional<QString> _apiBase;
  UrlLauncher _launch;
  XbHtmlView* _view = nullptr;
  brisel::ScopeWatcher* _watcher;
  const XbTokens* _tokens = nullptr;
};

// The tinted notice: an icon box, a title over a message, and an action chip; a tap anywhere
// runs the action, and without one the card is inert and its chip neutral.
class XbPlanNoticeCard : public QWidget {
 public:
  struct Props {
    QString title;
    QString message;
    QString actionLabel;
    brisel::GlyphPtr icon;
    bool critical = false;
    bool compact = false;
    std::function<void()> onAction;
  };
  explicit XbPlanNoticeCard(Props props, QWidget* parent = nullptr);

  // The card's box inside the widget (13 below it stays free).
  QRectF box() const;
  QRectF chipRect() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Props _props;
  brisel::ScopeWatcher* _watcher;
  const XbTokens* _tokens = nullptr;
  brisel::Color _surface;
};

}  // namespace korvel::xboard
