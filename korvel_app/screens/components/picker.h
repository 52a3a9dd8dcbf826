#pragma once

// Where the application asks the user for a file: any one file (profile, script, provider,
// icon or backup imports), or an image holding the QR code of a subscription.

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace korvel::screens {

// A file the user chose.
struct PickedPath {
  QString path;
  QString name;
};

// Files read after a pick are bounded: nothing the application imports comes near it.
inline constexpr std::int64_t kMaxPickedFileBytes = 64LL << 20;

// The texts of the QR codes in `image`, in the scanner's order; empty without any.
std::vector<std::string> readQrCodeTexts(const QImage& image);

// The first of `codes` that, trimmed, is a web address or a single-line share link, trimmed.
// Fails with the "Please upload a valid QR code" message (a MessageException) without one.
std::string usableQrCodeText(const std::vector<std::string>& codes);

// The bytes of a picked file, read in the background. Fails for a file that cannot be read
// or holds more than kMaxPickedFileBytes.
QCoro::Task<QByteArray> readPickedFileBytes(QString path);

// The toolkit's file-open dialog for one existing file, window-modal over the window of
// `parent` and limited to `nameFilter` ("" for any file), opening in the downloads folder (the
// home folder when that is missing); none when it is cancelled, closed, or there is no parent.
QCoro::Task<std::optional<QString>> chooseWithFileDialog(QPointer<QWidget> parent, QString nameFilter);

class Picker {
 public:
  // Asks for the path of one file, as chooseWithFileDialog does.
  using ChooseFile = std::function<QCoro::Task<std::optional<QString>>(QPointer<QWidget> parent, QString nameFilter)>;

  explicit Picker(ChooseFile choose = &chooseWithFileDialog);

  // One file of any kind; none when the user cancels.
  QCoro::Task<std::optional<PickedPath>> pickerFile(QPointer<QWidget> parent);
  // An image, and the first usable code text in it (usableQrCodeText); none when the user
  // cancels. An image that cannot be read counts as one without codes.
  QCoro::Task<std::optional<std::string>> pickerConfigQRCode(QPointer<QWidget> parent);

 private:
  ChooseFile _choose;
};

// The process-wide picker, over the toolkit's file dialog.
Picker& picker();

// The toolkit's save dialog, window-modal over the window of `parent`, opening in `directory`
// (the home folder when it is missing) with `suggestedName` filled in; none when it is
// cancelled, closed, or there is no parent.
QCoro::Task<std::optional<QString>> chooseSaveWithFileDialog(QPointer<QWidget> parent, QString suggestedName,
                                                             QString directory);

// Asks where to save, as chooseSaveWithFileDialog does.
using ChooseSavePath =
    std::function<QCoro::Task<std::optional<QString>>(QPointer<QWidget> parent, QString suggestedName, QString directory)>;

// Offers the file at `sourcePath` for saving as `suggestedName`, opening in the downloads
// directory; writes its bytes atomically to the chosen place and answers that place. The
// source file is deleted whether the user saves, cancels or the write fails; nothing is
// written when the user cancels (none then).
QCoro::Task<std::optional<QString>> saveFileWithDialog(QPointer<QWidget> parent, QString suggestedName,
                                                       QString sourcePath,
                                                       ChooseSavePath choose = &chooseSaveWithFileDialog);

}  // namespace korvel::screens
