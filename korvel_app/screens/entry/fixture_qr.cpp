#include <QResizeEvent>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/qr/qr_code_view.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

namespace {

constexpr int kQrEntryMargin = 32;
constexpr int kQrEntryCode = 240;
constexpr int kQrEntryGap = 40;
constexpr int kQrEntryCaptionGap = 16;
// Past what version 40 holds (2330 bytes with the UTF-8 header).
constexpr int kQrEntryTooLongBytes = 2340;

// A subscription link as the share dialog shows it, with its caption, beside a text too long
// for any code.
class QrEntryBody : public QWidget {
 public:
  QrEntryBody() : _watcher(new brisel::ScopeWatcher(this, [this] { refresh(); })) {
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    _code = new QrCodeView(QStringLiteral("https://sub.example.com/api/v1/client/subscribe?token=4f1c2d9e8b7a6350"),
                           kQrEntryCode, this);
    _caption = new EmojiText(texts.shareQrcodeTip(), std::nullopt, 3, TextOverflow::ellipsis, this);
    _caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Node names of three-byte characters: past the limit in fewer lines than ASCII.
    QString tooLong = QStringLiteral("https://sub.example.com/api/v1/client/subscribe?token=4f1c2d9e8b7a6350&remarks=");
    const QString regions[] = {QStringLiteral("香港"), QStringLiteral("日本"), QStringLiteral("新加坡"), QStringLiteral("美国")};
    for (int i = 0; tooLong.toUtf8().size() <= kQrEntryTooLongBytes; ++i)
      tooLong += regions[i % 4] + QStringLiteral("节点%1,").arg(i + 1, 2, 10, QLatin1Char('0'));
    _tooLong = new QrCodeView(tooLong, 1000, this);
    _watcher->refreshNow();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  void refresh() {
    _top = int(topInsetOf(*_watcher));
    place();
  }
  void place() {
    const int top = _top + kQrEntryMargin / 2;
    _code->setGeometry(kQrEntryMargin, top, kQrEntryCode, kQrEntryCode);
    const int captionTop = top + kQrEntryCode + kQrEntryCaptionGap;
    _caption->setGeometry(kQrEntryMargin, captionTop, kQrEntryCode, _caption->heightForWidth(kQrEntryCode));
    const int left = kQrEntryMargin + kQrEntryCode + kQrEntryGap;
    _tooLong->setGeometry(left, top, width() - left - kQrEntryMargin, height() - top - kQrEntryMargin / 2);
  }

  brisel::ScopeWatcher* _watcher;
  int _top = 0;
  QrCodeView* _code;
  EmojiText* _caption;
  QrCodeView* _tooLong;
};

}  // namespace

QWidget* makeQrPage() {
  auto* scaffold = new brisel::BriselScaffold;
  auto* bar = new brisel::ScaffoldBar(false);
  auto* appBar = new brisel::AppBar;
  appBar->setTitle(l10n::currentAppLocalizations().qrcode());
  bar->setContent(appBar);
  scaffold->setBar(bar);
  scaffold->setBody(new QrEntryBody);
  return scaffold;
}

}  // namespace korvel::screens::entry
