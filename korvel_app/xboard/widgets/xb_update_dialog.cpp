#include "korvel_app/xboard/widgets/xb_update_dialog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/providers/xb_exit_ip_provider.h"
#include "korvel_app/xboard/providers/xb_update_providers.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/xb_update_probe.h"
#include "korvel_app/xboard/services/xb_update_region.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::xboard {

namespace {

using brisel::Color;
using DialogState = detail::UpdateDialog::DialogState;

const QString kTitle = QStringLiteral("🎉 发现新版本");
const QString kLater = QStringLiteral("以后再说");
const QString kUpdateNow = QStringLiteral("立即更新");
const QString kForcedNote = QStringLiteral("此为重要更新，必须更新后使用");
const QString kSelecting = QStringLiteral("选择线路中…");
const QString kBrowserDownload = QStringLiteral("浏览器下载");
const QString kRetry = QStringLiteral("重试");
const QString kReopen = QStringLiteral("重新打开");
const QString kOpening = QStringLiteral("正在打开…");
const QString kNext = QStringLiteral("换下一条");
const QString kSwitching = QStringLiteral("正在切换线路…");
const QString kOfflineUpdate = QStringLiteral("当前无网络，请联网后重试。");
const QString kOfflineBrowser = QStringLiteral("当前无网络，请联网后再打开浏览器下载。");
const QString kPrepareFailed = QStringLiteral("无法准备更新，请重试");
const QString kNoLine = QStringLiteral("无法打开下载链接，请重试");
const QString kBrowserOpening = QStringLiteral("正在打开浏览器…");
const QString kHandedOver = QStringLiteral("已交给浏览器；若下载失败，可换一条线路");
const QString kLaunchFailed = QStringLiteral("未能打开浏览器，可重试或换线路");
const QString kPillText = QStringLiteral("🎉 有新版本啦");

constexpr Color kForcedColor{0xFFE08A1E};
constexpr Color kPillInk{0xFF2E8B57};
constexpr Color kPillFill{0x142E8B57};
constexpr Color kPillOutline{0x382E8B57};

// The design's accent as text: moved toward the body text until it reads on `background` at
// 6:1 as a flat colour, since thin strokes draw lighter than their colour.
Color readableOn(Color accent, Color background, Color body) {
  Color ink = accent;
  for (int step = 1; step <= 20 && html::contrastRatioOver(ink.toQColor(), background.toQColor()) < 6.0; ++step)
    ink = Color::lerp(accent, body, step / 20.0);
  return ink;
}

struct DialogStyle {
  int inset = 20;
  int notesMaxHeight = 160;
  double notesRadius = 12;
  int buttonHeight = 44;
  int gap = 12;
};
constexpr DialogStyle kStyle;

struct PillStyle {
  double smallText = 12;
  double largeText = 14;
  QMargins smallInset{10, 4, 10, 4};
  QMargins largeInset{14, 7, 14, 7};
};
constexpr PillStyle kPill;

// The release notes in a rounded box that scrolls beyond 160. No layout of its own: a layout
// would answer for its height in place of heightForWidth.
class NotesBox : public XbPainted {
 public:
  explicit NotesBox(const QString& notes) {
    _text = new XbEmojiText(notes);
    _scroll = makeXbScrollArea(_text);
    _scroll->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _watcher = new brisel::ScopeWatcher(this, [this] {
      const XbTokens& t = XbTokens::of(*_watcher);
      _text->setStyle(xbTextStyle(brisel::Theme::of(*_watcher), screens::measureIn(*_watcher), 12.5, 400,
                                  t.textSecondary, 2.0));
      updateGeometry();
    });
    _watcher->refreshNow();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const int inner = _text->heightForWidth(std::max(0, width - kInset.left() - kInset.right()));
    return std::min(kStyle.notesMaxHeight, inner + kInset.top() + kInset.bottom());
  }
  QSize sizeHint() const override { return {kNaturalWidth, heightForWidth(kNaturalWidth)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::lerp(tokens().surface, tokens().muted, 0.6).toQColor());
    painter.drawRoundedRect(rect(), kStyle.notesRadius, kStyle.notesRadius);
  }
  void resizeEvent(QResizeEvent*) override { _scroll->setGeometry(rect().marginsRemoved(kInset)); }

 private:
  static constexpr QMargins kInset{12, 8, 12, 8};
  static constexpr int kNaturalWidth = detail::UpdateDialog::kWidth - 2 * kStyle.inset;
  XbEmojiText* _text;
  QScrollArea* _scroll;
  brisel::ScopeWatcher* _watcher;
};

// The second choice: outlined, its label in the text colour `ink`.
brisel::OutlinedButton* outlined(const QString& label, std::function<void()> onPressed, Color ink) {
  auto* button = new brisel::OutlinedButton(label);
  button->setStyle(brisel::buttonStyleFrom({.foregroundColor = ink}));
  button->setOnPressed(std::move(onPressed));
  button->setEnabled(true);
  button->setMinimumHeight(kStyle.buttonHeight);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

XbGradientAction* primary(const QString& label, std::function<void()> onPressed,
                          std::optional<QString> busyLabel = std::nullopt) {
  return new XbGradientAction({.onPressed = std::move(onPressed),
                               .label = label,
                               .busyLabel = std::move(busyLabel),
                               .height = double(kStyle.buttonHeight),
                               .inset = {8, 0, 8, 0},
                               .radius = 14});
}

QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  for (QWidget* button : buttons) row->addWidget(button, 1);
  return row;
}

}  // namespace

XbBrowserLauncher systemBrowserLauncher() {
  return [](QUrl url) -> QCoro::Task<bool> { co_return QDesktopServices::openUrl(url); };
}

const container::Provider<bool> xbInAppUpdateSupportedProvider("xbInAppUpdateSupportedProvider",
                                                               [](container::Ref) { return false; });

QCoro::Task<void> showXbUpdateDialog(QWidget* context, panelkit::AppUpdateModel update, XbUpdateDialogContext dialog) {
  auto body = std::make_shared<QPointer<detail::UpdateDialog>>();
  XbDialogFrame frame;
  frame.mayDismiss = [body] { return !*body || (*body)->mayClose(); };
  const bool forced = update.force;
  auto shown = showXbDialog(
      context,
      [body, update = std::move(update), dialog = std::move(dialog)] {
        auto* made = new detail::UpdateDialog(update, dialog);
        *body = made;
        return made;
      },
      xbBrandColor(), !forced, std::move(frame));
  co_await std::move(shown);
}

namespace detail {

UpdateDialog::UpdateDialog(panelkit::AppUpdateModel info, XbUpdateDialogContext context, QWidget* parent)
    : QWidget(parent), _info(std::move(info)), _context(std::move(context)) {
  setFixedWidth(kWidth);
  // Everything scrolls, title included, when the window is too low for it: in every state, so
  // that the buttons of each stay within reach.
  _content = new QWidget;
  _scroll = makeXbScrollArea(_content);
  _content->installEventFilter(this);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(_scroll);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(kStyle.inset, kStyle.inset + 4, kStyle.inset, kStyle.inset);
  column->setSpacing(0);
  auto* title = new XbEmojiText(kTitle);
  column->addWidget(title);
  _watcher = new brisel::ScopeWatcher(this, [this, title] {
    title->setStyle(xbTextStyle(brisel::Theme::of(*_watcher), screens::measureIn(*_watcher), 18, 700,
                                XbTokens::of(*_watcher).textPrimary));
    // The controls take their colours when built: a dialog built before it joined its sheet
    // (or one whose theme changed) builds them again.
    if (_body) _rebuild();
  });
  _watcher->refreshNow();
  column->addSpacing(4);
  column->addWidget(new XbLabel(QString::fromStdString(_info.versionName) + QStringLiteral(" 可用"),
                                {.size = 13, .ink = XbInk::textSecondary}));
  if (!_info.changelog.empty()) {
    column->addSpacing(kStyle.gap);
    column->addWidget(new NotesBox(QString::fromStdString(_info.changelog)));
  }
  _body = new QWidget;
  column->addWidget(_body);
  _rebuild();
}

UpdateDialog::~UpdateDialog() {
  *_alive = false;
  if (_regionLookup) _regionLookup->cancel();
  if (_sourceProbe) _sourceProbe->cancel();
}

bool UpdateDialog::mayClose() const { return !_busy() && !_browserOpening; }

bool UpdateDialog::_isOffline() const {
  if (!_context.container) return false;
  const container::AsyncValue<InterfaceKinds> kinds = _context.container->read(xboardConnectivityProvider);
  const InterfaceKinds* list = kinds.valueOrNull();
  if (!list || list->empty()) return false;
  return std::all_of(list->begin(), list->end(), [](const std::string& kind) { return kind == "none"; });
}

QString UpdateDialog::lineText() const {
  if (_state != DialogState::browser || _browserSources.empty()) return {};
  const QUrl current(QString::fromStdString(_browserSources[std::size_t(_browserIndex)]));
  return QStringLiteral("线路 %1/%2 · %3").arg(_browserIndex + 1).arg(_browserSources.size()).arg(current.host());
}

QWidget* UpdateDialog::button(const QString& label) const {
  for (QWidget* child : _body->findChildren<QWidget*>()) {
    if (auto* action = dynamic_cast<XbGradientAction*>(child)) {
      if (action->props().busyLabel.value_or(action->props().label) == label) return action;
    } else if (auto* plain = dynamic_cast<brisel::StyledButton*>(child); plain && plain->text() == label) {
      return plain;
    }
  }
  return nullptr;
}

QStringList UpdateDialog::statusTexts() const {
  QStringList texts;
  for (QWidget* child : _body->findChildren<QWidget*>())
    if (auto* label = dynamic_cast<XbLabel*>(child)) texts << label->text();
    else if (auto* emoji = dynamic_cast<XbEmojiText*>(child)) texts << emoji->text();
  return texts;
}

bool UpdateDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _content && event->type() == QEvent::LayoutRequest) {
    const bool handled = QWidget::eventFilter(watched, event);
    // Once the content's layout has the new controls, up to the dialog's frame, which gives
    // the card the new height.
    _content->layout()->activate();
    for (QWidget* w = this; w && !w->isWindow(); w = w->parentWidget()) w->updateGeometry();
    return handled;
  }
  return QWidget::eventFilter(watched, event);
}

QSize UpdateDialog::sizeHint() const { return {kWidth, heightForWidth(kWidth)}; }

int UpdateDialog::heightForWidth(int width) const { return _content->layout()->heightForWidth(width); }

void UpdateDialog::_setState(DialogState state) {
  _state = state;
  _rebuild();
}

void UpdateDialog::_rebuild() {
  // A button of the old controls may be the one being clicked: it goes after its event.
  auto* fresh = new QWidget;
  delete _content->layout()->replaceWidget(_body, fresh);
  // Shown now, not on the layout's queued show: the frame measures the dialog with it.
  fresh->show();
  _body->hide();
  _body->deleteLater();
  _body = fresh;
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(0, kStyle.gap + 4, 0, 0);
  column->setSpacing(kStyle.gap);
  const Color ink = XbTokens::of(*_watcher).textPrimary;
  // The design's amber, moved toward the text colour where it would not read on the sheet.
  const auto forcedInk = [this] {
    const XbTokens& t = brisel::Theme::colorSchemeOf(*_watcher).isDark() ? XbTokens::dark : XbTokens::light;
    return readableOn(kForcedColor, t.surface, t.textPrimary);
  };
  const auto run = [this](QCoro::Task<void> (UpdateDialog::*step)()) {
    return [this, step] { async::detach((this->*step)()); };
  };
  switch (_state) {
    case DialogState::initial: {
      auto* update = primary(kUpdateNow, run(&UpdateDialog::_onUpdate));
      if (_info.force) {
        column->addLayout(buttonRow({update}));
        column->addWidget(new XbEmojiText(kForcedNote,
                                          xbTextStyle(brisel::Theme::of(*_watcher), screens::measureIn(*_watcher), 12,
                                                      500, forcedInk()),
                                          0, Qt::AlignHCenter));
      } else {
        column->addLayout(buttonRow({outlined(kLater, [this] { closeXbSheet(this); }, ink), update}));
      }
      break;
    }
    case DialogState::selecting: {
      auto* row = new QHBoxLayout;
      row->setSpacing(8);
      row->addStretch(1);
      row->addWidget(new XbSpinner(brisel::Theme::colorSchemeOf(*_watcher).primary, 16, 2));
      row->addWidget(new XbLabel(kSelecting, {.size = 13, .ink = XbInk::textSecondary}));
      row->addStretch(1);
      column->addLayout(row);
      break;
    }
    case DialogState::failed:
      if (_error) column->addWidget(new XbLabel(*_error, {.size = 13, .ink = XbInk::error}));
      column->addLayout(buttonRow({outlined(kBrowserDownload, run(&UpdateDialog::_fallbackToBrowser), ink),
                                   primary(kRetry, run(&UpdateDialog::_onUpdate))}));
      break;
    case DialogState::browser: {
      column->addWidget(new XbLabel(lineText(), {.size = 13, .weight = 600, .maxLines = 2}));
      if (_browserMessage) column->addWidget(new XbLabel(*_browserMessage, {.size = 12.5, .ink = XbInk::textSecondary}));
      const bool idle = !_busy() && !_browserOpening;
      auto* reopen = outlined(_browserOpening && !_switching ? kOpening : kReopen,
                              idle ? std::function<void()>([this] { async::detach(_launchBrowser()); }) : nullptr, ink);
      reopen->setEnabled(idle);
      const bool canSwitch = idle && _browserSources.size() >= 2;
      auto* next = primary(kNext, canSwitch ? std::function<void()>(run(&UpdateDialog::_nextBrowserSource)) : nullptr,
                           _browserOpening && _switching ? std::optional<QString>(kSwitching) : std::nullopt);
      column->addLayout(buttonRow({reopen, next}));
      break;
    }
  }
  _body->updateGeometry();
}

QCoro::Task<void> UpdateDialog::_onUpdate() {
  if (_busy() || _browserOpening) co_return;
  if (_isOffline()) {
    _error = kOfflineUpdate;
    _setState(DialogState::failed);
    co_return;
  }
  _error.reset();
  _setState(DialogState::selecting);
  const std::shared_ptr<bool> alive = _alive;
  try {
    auto finding = _candidateUrls();
    std::vector<std::string> addresses = co_await std::move(finding);
    if (!*alive) co_return;
    auto opening = _openSourcesInBrowser(std::move(addresses));
    co_await std::move(opening);
  } catch (const std::exception&) {
    if (!*alive) co_return;
    _error = kPrepareFailed;
    _setState(DialogState::failed);
  }
}

QCoro::Task<void> UpdateDialog::_fallbackToBrowser() {
  if (_busy() || _browserOpening) co_return;
  if (_isOffline()) {
    _error = kOfflineBrowser;
    _rebuild();
    co_return;
  }
  _error.reset();
  _setState(DialogState::selecting);
  const std::shared_ptr<bool> alive = _alive;
  auto finding = _candidateUrls();
  std::vector<std::string> addresses = co_await std::move(finding);
  if (!*alive) co_return;
  auto opening = _openSourcesInBrowser(std::move(addresses));
  co_await std::move(opening);
}

QCoro::Task<std::vector<std::string>> UpdateDialog::_candidateUrls() {
  const std::shared_ptr<bool> alive = _alive;
  std::optional<std::string> country;
  if (_context.container) {
    const std::shared_ptr<XbUpdateRegionLookup> lookup = _context.container->read(xbUpdateRegionLookupFactoryProvider)();
    _regionLookup = lookup;
    auto looking = lookup->lookup();
    country = co_await std::move(looking);
    if (!*alive) co_return {};
    if (_regionLookup == lookup) _regionLookup.reset();
  }
  const panelkit::RandomIndex random = _context.random ? _context.random : panelkit::systemRandomIndex();
  std::vector<std::string> addresses = _info.orderedDownloads(country, random, _context.allowLoopbackHttp);
  if (addresses.empty() || !_context.container) co_return addresses;
  const std::shared_ptr<XbUpdateSourceProbe> probe = _context.container->read(xbUpdateSourceProbeFactoryProvider)();
  _sourceProbe = probe;
  auto probing = probe->start(std::move(addresses));
  std::vector<std::string> ordered = co_await std::move(probing);
  if (*alive && _sourceProbe == probe) _sourceProbe.reset();
  co_return ordered;
}

QCoro::Task<void> UpdateDialog::_openSourcesInBrowser(std::vector<std::string> addresses) {
  if (addresses.empty()) {
    _error = kNoLine;
    _setState(DialogState::failed);
    co_return;
  }
  _browserSources = std::move(addresses);
  _browserIndex = 0;
  auto launching = _launchBrowser(false, true);
  co_await std::move(launching);
}

QCoro::Task<void> UpdateDialog::_launchBrowser(bool switching, bool tryFollowing) {
  if (_browserOpening || _browserSources.empty()) co_return;
  _browserOpening = true;
  _switching = switching;
  _browserMessage = kBrowserOpening;
  _setState(DialogState::browser);
  const std::shared_ptr<bool> alive = _alive;
  const XbBrowserLauncher launch = _context.launch ? _context.launch : systemBrowserLauncher();
  const std::vector<std::string> sources = _browserSources;
  const std::size_t last = tryFollowing ? sources.size() : std::size_t(_browserIndex) + 1;
  bool opened = false;
  for (std::size_t i = std::size_t(_browserIndex); i < last && !opened; ++i) {
    if (!*alive) co_return;
    if (_browserIndex != int(i)) {
      _browserIndex = int(i);
      _rebuild();
    }
    const QUrl url(QString::fromStdString(sources[i]), QUrl::StrictMode);
    // Only the lines the safe form lets through were listed; a broken one is a failed try.
    if (!url.isValid()) continue;
    try {
      auto asking = launch(url);
      opened = co_await std::move(asking);
    } catch (...) {
      opened = false;
    }
  }
  if (!*alive) co_return;
  _browserOpening = false;
  _browserMessage = opened ? kHandedOver : kLaunchFailed;
  _rebuild();
}

QCoro::Task<void> UpdateDialog::_nextBrowserSource() {
  if (_busy() || _browserOpening || _browserSources.size() < 2) co_return;
  _browserIndex = int((std::size_t(_browserIndex) + 1) % _browserSources.size());
  auto launching = _launchBrowser(true, false);
  co_await std::move(launching);
}

HomeUpdatePill::HomeUpdatePill(XbUpdateDialogContext context, bool large, QWidget* parent)
    : QWidget(parent), _context(std::move(context)), _large(large) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    updateGeometry();
    update();
  });
  _watcher->refreshNow();
  if (_context.container) {
    _available = _context.container->listen(
        availableUpdateProvider,
        [this](const AvailableUpdateState& state) {
          _update = state.update;
          // Shown only inside its parent: a pill of its own would open as a window.
          if (!_update) hide();
          else if (parentWidget()) show();
          updateGeometry();
          update();
        },
        true);
  }
  if (!_update) hide();
}

HomeUpdatePill::~HomeUpdatePill() = default;

QFont HomeUpdatePill::_font() const {
  return xbTextStyle(brisel::Theme::of(*_watcher), screens::measureIn(*_watcher),
                     _large ? kPill.largeText : kPill.smallText, 600, kPillInk)
      .toFont();
}

QSize HomeUpdatePill::sizeHint() const {
  if (!_update) return {0, 0};
  const QFontMetrics metrics(_font());
  const QMargins inset = _large ? kPill.largeInset : kPill.smallInset;
  return {metrics.horizontalAdvance(kPillText) + inset.left() + inset.right() + 2,
          metrics.height() + inset.top() + inset.bottom()};
}

void HomeUpdatePill::paintEvent(QPaintEvent*) {
  if (!_update) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(kPillOutline.toQColor(), 1));
  painter.setBrush(kPillFill.toQColor());
  painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  painter.setFont(_font());
  // Over the page the home tab lays it on.
  const XbTokens& t = XbTokens::of(*_watcher);
  painter.setPen(readableOn(kPillInk, Color::alphaBlend(kPillFill, t.surface), t.textPrimary).toQColor());
  painter.drawText(rect(), Qt::AlignCenter, kPillText);
}

void HomeUpdatePill::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !_update) return;
  async::detach(_open());
}

QCoro::Task<void> HomeUpdatePill::_open() {
  if (_opening || !_update) co_return;
  _opening = true;
  QPointer<HomeUpdatePill> self(this);
  auto shown = showXbUpdateDialog(this, *_update, _context);
  co_await std::move(shown);
  if (self) self->_opening = false;
}

}  // namespace detail

}  // namespace korvel::xboard
