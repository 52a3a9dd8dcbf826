#include "korvel_app/screens/components/picker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QStringList>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/atomic_file.h"
#include "korvel_app/common/path.h"
#include "korvel_app/common/request.h"
#include "korvel_app/common/share_link.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/qr_reader.h"
#include "platform/async/background.h"
#include "platform/async/completer.h"
#include "platform/base/loaded_library.h"

namespace korvel::screens {

namespace {

// Every image format the toolkit can read, as a file-dialog filter.
QString pickerImageFilter() {
  QStringList patterns;
  for (const QByteArray& format : QImageReader::supportedImageFormats()) {
    patterns << QStringLiteral("*.") + QString::fromLatin1(format);
  }
  return l10n::currentAppLocalizations().localImage() + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

std::vector<std::string> pickerReadImageCodes(QString path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull()) return {};
  return readQrCodeTexts(image);
}

// What reading a picked file gave; plain data, so that it can come back from the background.
struct PickerFileRead {
  QByteArray bytes;
  bool tooLarge = false;
  std::optional<QString> error;
};

PickerFileRead pickerReadFile(QString path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return PickerFileRead{.error = file.errorString()};
  // The size may be unknown (a pipe) or change while reading: the read itself is bounded.
  PickerFileRead read{.bytes = file.read(kMaxPickedFileBytes + 1)};
  if (read.bytes.size() > kMaxPickedFileBytes) return PickerFileRead{.tooLarge = true};
  if (file.error() != QFileDevice::NoError) return PickerFileRead{.error = file.errorString()};
  return read;
}

}  // namespace

std::vector<std::string> readQrCodeTexts(const QImage& image) {
  if (image.isNull()) return {};
  static const ReadQrCodes read = [] {
    // Where the build and an installation put it: the libraries' folder beside the programs'.
    static const LoadedLibrary reader(
        QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/" KORVEL_QR_READER_MODULE))
            .toStdString());
    ReadQrCodes bound = nullptr;
    reader.bind(kReadQrCodesEntry, bound);
    return bound;
  }();
  const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
  std::vector<std::string> texts;
  const auto add = [](void* context, const char* text, std::size_t length) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(text, length);
  };
  if (read(gray.constBits(), gray.width(), gray.height(), int(gray.bytesPerLine()), add, &texts) != 0)
    throw std::runtime_error("the QR code reader failed");
  return texts;
}

std::string usableQrCodeText(const std::vector<std::string>& codes) {
  for (const std::string& code : codes) {
    const std::string text = QString::fromStdString(code).trimmed().toStdString();
    if (text.empty()) continue;
    if (common::isUrl(text) || common::isShareLinkText(text)) return text;
  }
  throw common::MessageException(l10n::currentAppLocalizations().pleaseUploadValidQrcode().toStdString());
}

QCoro::Task<QByteArray> readPickedFileBytes(QString path) {
  const QString name = QFileInfo(path).fileName();
  PickerFileRead read = co_await async::runInBackground(&pickerReadFile, std::move(path));
  if (read.tooLarge) {
    throw common::MessageException(
        l10n::currentAppLocalizations().mitmFileTooLarge(int(kMaxPickedFileBytes >> 20)).toStdString());
  }
  if (read.error) throw std::runtime_error("Cannot read " + name.toStdString() + ": " + read.error->toStdString());
  co_return std::move(read.bytes);
}

namespace {

// Opens `dialog` and answers its chosen file; none when it is cancelled, or closed with its
// window.
QCoro::Task<std::optional<QString>> chosenInFileDialog(QFileDialog* dialog) {
  async::Completer<std::optional<QString>> chosen;
  QObject::connect(dialog, &QDialog::finished, dialog, [chosen, dialog](int result) mutable {
    const QStringList files = dialog->selectedFiles();
    chosen.complete(result == QDialog::Accepted && !files.isEmpty() ? std::optional(files.front()) : std::nullopt);
  });
  QObject::connect(dialog, &QObject::destroyed, [chosen]() mutable { chosen.complete(std::nullopt); });
  // Not exec(): the event loop goes on, and the caller resumes when the dialog finishes.
  dialog->open();
  co_return co_await chosen;
}

// Where a file dialog opens: `preferred` when that folder exists, else the home folder (Qt
// opens the working folder for one that is missing).
QString fileDialogStartDirectory(const std::optional<QString>& preferred) {
  if (preferred && !preferred->isEmpty() && QFileInfo(*preferred).isDir()) return *preferred;
  return QDir::homePath();
}

}  // namespace

QCoro::Task<std::optional<QString>> chooseWithFileDialog(QPointer<QWidget> parent, QString nameFilter) {
  if (!parent) co_return std::nullopt;
  auto* dialog = new QFileDialog(parent->window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setDirectory(fileDialogStartDirectory(common::appPath().downloadDirPath()));
  if (!nameFilter.isEmpty()) dialog->setNameFilter(nameFilter);
  co_return co_await chosenInFileDialog(dialog);
}

Picker::Picker(ChooseFile choose) : _choose(std::move(choose)) {}

QCoro::Task<std::optional<PickedPath>> Picker::pickerFile(QPointer<QWidget> parent) {
  auto choosing = _choose(parent, QString());
  const std::optional<QString> path = co_await std::move(choosing);
  if (!path) co_return std::nullopt;
  PickedPath picked{.path = *path, .name = QFileInfo(*path).fileName()};
  co_return picked;
}

QCoro::Task<std::optional<std::string>> Picker::pickerConfigQRCode(QPointer<QWidget> parent) {
  auto choosing = _choose(parent, pickerImageFilter());
  const std::optional<QString> path = co_await std::move(choosing);
  if (!path) co_return std::nullopt;
  auto reading = async::runInBackground(&pickerReadImageCodes, *path);
  const std::vector<std::string> codes = co_await std::move(reading);
  co_return usableQrCodeText(codes);
}

Picker& picker() {
  static Picker instance;
  return instance;
}

QCoro::Task<std::optional<QString>> chooseSaveWithFileDialog(QPointer<QWidget> parent, QString suggestedName,
                                                             QString directory) {
  if (!parent) co_return std::nullopt;
  auto* dialog = new QFileDialog(parent->window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDirectory(fileDialogStartDirectory(directory));
  dialog->selectFile(suggestedName);
  co_return co_await chosenInFileDialog(dialog);
}

QCoro::Task<std::optional<QString>> saveFileWithDialog(QPointer<QWidget> parent, QString suggestedName,
                                                       QString sourcePath, ChooseSavePath choose) {
  // The source is a temporary file of ours: it goes, whatever the outcome.
  struct RemoveSource {
    QString path;
    ~RemoveSource() { QFile::remove(path); }
  } removeSource{sourcePath};
  const std::optional<QString>& downloads = common::appPath().downloadDirPath();
  auto choosing = choose(parent, suggestedName, downloads.value_or(QString()));
  const std::optional<QString> target = co_await std::move(choosing);
  if (!target) co_return std::nullopt;
  auto reading = readPickedFileBytes(sourcePath);
  const QByteArray bytes = co_await std::move(reading);
  auto writing = common::writeFileAtomically(target->toStdString(), bytes.toStdString());
  co_await std::move(writing);
  co_return target;
}

}  // namespace korvel::screens
