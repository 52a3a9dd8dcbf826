// The file and QR-code pickers: what an image's codes answer, and the dialog the user works.

#include "korvel_app/screens/components/picker.h"

#include <gtest/gtest.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <functional>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/screens/components/interface_seams.h"
#include "korvel_app/screens/components/tests/file_dialog_support.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::screens {
namespace {

using korvel::testing::TaskProbe;

constexpr char kMessage[] = "Please upload a valid QR code";

// A QR code of `text`, 4 pixels a module, with its quiet zone.
QImage qrImage(const std::string& text) {
  const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(text, 0, 0);
  constexpr int kModule = 4;
  QImage image(matrix.width() * kModule, matrix.height() * kModule, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int y = 0; y < matrix.height(); ++y) {
    for (int x = 0; x < matrix.width(); ++x) {
      if (matrix.get(x, y)) painter.fillRect(x * kModule, y * kModule, kModule, kModule, Qt::black);
    }
  }
  return image;
}

// The codes of `texts` side by side, in order, on one white image.
QImage codesSideBySide(const std::vector<std::string>& texts) {
  std::vector<QImage> codes;
  int width = 0;
  int height = 0;
  for (const auto& text : texts) {
    codes.push_back(qrImage(text));
    width += codes.back().width() + 40;
    height = std::max(height, codes.back().height());
  }
  QImage image(std::max(width, 200), std::max(height, 200) + 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  int x = 20;
  for (const QImage& code : codes) {
    painter.drawImage(x, 20, code);
    x += code.width() + 40;
  }
  return image;
}

std::string failureText(const std::function<void()>& run) {
  try {
    run();
  } catch (const common::MessageException& e) {
    return e.what();
  }
  return "<no message>";
}

TEST(QrCodeImport, AnswersTheFirstUsableCodeOfAnImage) {
  const std::string subscription = "https://sub.example.com/api/v1/client/subscribe?token=0123456789abcdef";
  const QImage two = codesSideBySide({"hello", subscription});
  EXPECT_EQ(readQrCodeTexts(two).size(), 2u);
  EXPECT_EQ(usableQrCodeText(readQrCodeTexts(two)), subscription);

  struct Case {
    const char* name;
    std::vector<std::string> codes;
    std::optional<std::string> answer;  // none: refused with the message
  };
  const Case cases[] = {
      {"a share link with spaces around it", {"  ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#hk \n"},
       "ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#hk"},
      {"blank and plain codes before an address", {"", "   ", "hello", "ftp://files.example.org/a"},
       "ftp://files.example.org/a"},
      {"the first of two usable codes", {"vless://id@h:443#a", "https://example.com/sub"}, "vless://id@h:443#a"},
      {"share links on several lines", {"ss://YWVz@1.2.3.4:1#a\nss://YWVz@1.2.3.4:2#b"}, std::nullopt},
      {"an address without a host", {"https://"}, std::nullopt},
      {"an unknown scheme", {"mailto://someone"}, std::nullopt},
      {"no codes", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.answer) {
      EXPECT_EQ(usableQrCodeText(c.codes), *c.answer);
    } else {
      EXPECT_EQ(failureText([&] { usableQrCodeText(c.codes); }), kMessage);
    }
  }
}

TEST(QrCodeImport, ReadsTheTextsOfTheCodesInAnImage) {
  const std::string link = "  trojan://secret@example.com:443#tokyo  ";
  EXPECT_EQ(readQrCodeTexts(codesSideBySide({link})), std::vector<std::string>{link});
  const std::string lines = "ss://YWVz@1.2.3.4:1#a\nss://YWVz@1.2.3.4:2#b";
  EXPECT_EQ(readQrCodeTexts(codesSideBySide({lines})), std::vector<std::string>{lines});

  QImage blank(300, 300, QImage::Format_RGB32);
  blank.fill(Qt::white);
  EXPECT_TRUE(readQrCodeTexts(blank).empty());
  EXPECT_TRUE(readQrCodeTexts(QImage()).empty());
}

// A picker whose dialog answers what the test says, and notes the filters it was asked with.
struct ScriptedChoice {
  std::optional<QString> answer;
  std::vector<QString> filters;
  Picker picker{[this](QPointer<QWidget>, QString filter) -> QCoro::Task<std::optional<QString>> {
    filters.push_back(filter);
    // A copy: the compiler would move a member named in co_return.
    std::optional<QString> copy = answer;
    co_return copy;
  }};
};

TEST(Picker, AnswersNothingWhenTheChoiceIsCancelled) {
  ScriptedChoice choice;
  EXPECT_EQ(korvel::testing::runUntilComplete(choice.picker.pickerConfigQRCode(nullptr)), std::nullopt);
  EXPECT_FALSE(korvel::testing::runUntilComplete(choice.picker.pickerFile(nullptr)).has_value());
  ASSERT_EQ(choice.filters.size(), 2u);
  // Only images are offered for a QR code; any file otherwise.
  EXPECT_TRUE(choice.filters[0].contains(QStringLiteral("*.png"))) << choice.filters[0].toStdString();
  EXPECT_TRUE(choice.filters[1].isEmpty());
}

TEST(Picker, ReadsTheChosenImageOrRefusesIt) {
  korvel::testing::TempDir dir;
  const QString code = dir.filePath(QStringLiteral("code.png"));
  ASSERT_TRUE(codesSideBySide({"hello", "https://example.com/s"}).save(code));
  const QString text = dir.filePath(QStringLiteral("notes.png"));
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not an image");
  file.close();

  ScriptedChoice choice;
  choice.answer = code;
  EXPECT_EQ(korvel::testing::runUntilComplete(choice.picker.pickerConfigQRCode(nullptr)), "https://example.com/s");
  const std::optional<PickedPath> picked = korvel::testing::runUntilComplete(choice.picker.pickerFile(nullptr));
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->path, code);
  EXPECT_EQ(picked->name, QStringLiteral("code.png"));

  for (const QString& refused : {text, dir.filePath(QStringLiteral("gone.png"))}) {
    choice.answer = refused;
    EXPECT_EQ(failureText([&] { korvel::testing::runUntilComplete(choice.picker.pickerConfigQRCode(nullptr)); }),
              kMessage);
  }
}

TEST(Picker, ReadsAPickedFileUpToItsBound) {
  korvel::testing::TempDir dir;
  const QString small = dir.filePath(QStringLiteral("profile.yaml"));
  QFile file(small);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("mode: rule\n");
  file.close();
  EXPECT_EQ(korvel::testing::runUntilComplete(readPickedFileBytes(small)), QByteArray("mode: rule\n"));

  // A sparse file one byte over the bound costs no disk.
  const QString large = dir.filePath(QStringLiteral("large.bin"));
  QFile big(large);
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(kMaxPickedFileBytes + 1));
  big.close();
  EXPECT_EQ(failureText([&] { korvel::testing::runUntilComplete(readPickedFileBytes(large)); }),
            "The file is larger than 64 MB");
  EXPECT_THROW(korvel::testing::runUntilComplete(readPickedFileBytes(dir.filePath(QStringLiteral("gone")))),
               std::runtime_error);
}

// The dialog that a choice over `window` opened, once it is shown.
TEST(FileDialog, TheUserChoosesAFileOrCancels) {
  korvel::testing::TempDir dir;
  const QString path = dir.filePath(QStringLiteral("backup.zip"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("PK");
  file.close();
  QWidget window;
  window.resize(800, 600);
  window.show();

  // Escape cancels: none, and the dialog is gone.
  TaskProbe<std::optional<QString>> cancelled(chooseWithFileDialog(&window, QString()));
  QFileDialog* dialog = korvel::testing::shownFileDialog(window);
  ASSERT_TRUE(dialog);
  QTest::keyClick(dialog, Qt::Key_Escape);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return cancelled.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(cancelled.get(), std::nullopt);

  // The file chosen in the dialog and Return pick it; the seam reads it.
  TaskProbe<std::optional<providers::PickedFile>> picking(pickFileOver(&window));
  dialog = korvel::testing::shownFileDialog(window);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(korvel::testing::chooseInFileDialog(dialog, path));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return picking.done(); }, korvel::testing::kSafetyTimeout));
  const std::optional<providers::PickedFile> picked = picking.get();
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->name, "backup.zip");
  EXPECT_EQ(picked->bytes, QByteArray("PK"));

  // A dialog that goes with its window answers none; so does a choice without a window.
  TaskProbe<std::optional<QString>> closed(chooseWithFileDialog(&window, QString()));
  dialog = korvel::testing::shownFileDialog(window);
  ASSERT_TRUE(dialog);
  delete dialog;
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return closed.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(closed.get(), std::nullopt);
  EXPECT_EQ(korvel::testing::runUntilComplete(chooseWithFileDialog(nullptr, QString())), std::nullopt);
}

TEST(InterfaceSeams, HandThePickersToTheActions) {
  providers::ActionEnvironment environment;
  wireInterfaceSeams(environment, [] { return nullptr; });
  ASSERT_TRUE(environment.pickFile);
  ASSERT_TRUE(environment.pickQrCodeText);
  // Without a window nothing is shown and nothing is picked.
  EXPECT_FALSE(korvel::testing::runUntilComplete(environment.pickFile()).has_value());
  EXPECT_EQ(korvel::testing::runUntilComplete(environment.pickQrCodeText()), std::nullopt);
}

}  // namespace
}  // namespace korvel::screens
