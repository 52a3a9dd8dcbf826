#include "korvel_app/xboard/shell/xb_shell_tabs.h"

#include <QPainter>

#include "brisel_ui/core/scope.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard {

const container::Provider<bool> xbIsMobileViewProvider(
    "xbIsMobileViewProvider", [](container::Ref ref) { return ref.watch(providers::isMobileViewProvider); });

namespace {

// Stands where a tab will be: its name on the panel background.
class PlaceholderPage final : public QWidget {
 public:
  explicit PlaceholderPage(QString title) : _title(std::move(title)) {
    _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
  }
  void hold(Subscription subscription) { _held = std::move(subscription); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const XbThemeData* theme = XbThemeScope::of(*_watcher);
    const XbTokens& tokens = theme ? *theme->tokens : XbTokens::light;
    QPainter painter(this);
    painter.fillRect(rect(), tokens.background.toQColor());
    QFont font = theme ? theme->text.titleMedium.toFont() : painter.font();
    painter.setFont(font);
    painter.setPen(tokens.textSecondary.toQColor());
    painter.drawText(rect(), Qt::AlignCenter, _title);
  }

 private:
  QString _title;
  brisel::ScopeWatcher* _watcher;
  Subscription _held;
};

}  // namespace

XbShellTabPages XbShellTabPages::placeholders() {
  return {
      .home = [](XbHomeTabArgs) -> QWidget* { return new PlaceholderPage(QStringLiteral("首页")); },
      .nodes = [](XbNodesTabArgs) -> QWidget* { return new PlaceholderPage(QStringLiteral("节点")); },
      .shop = [](XbShopTabArgs args) -> QWidget* {
        auto* page = new PlaceholderPage(QStringLiteral("商店"));
        // An intent has nothing to act on here yet; it is taken so that it does not stay pending.
        page->hold(args.changed([args] {
          const XbShopTabState state = args.state();
          if (state.active && state.pendingIntent) args.consumeIntent(state.pendingIntent);
        }));
        return page;
      },
      .mine = [](XbMineTabArgs) -> QWidget* { return new PlaceholderPage(QStringLiteral("我的")); },
  };
}

}  // namespace korvel::xboard
