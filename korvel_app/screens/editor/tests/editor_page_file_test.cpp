// A large profile file opened through the page, edited with real keys and saved back: the
// bytes on disk are the edit and the rest of the file, unchanged.

#include <gtest/gtest.h>

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <memory>

#include "codeloom/rope.h"
#include "korvel_app/screens/editor/tests/editor_page_fixture.h"

namespace korvel::screens::testing {
namespace {

using Document = EditorPage::Document;

QCoro::Task<Document> openProfileFile(QString path) {
  std::unique_ptr<codeloom::Rope> rope = co_await codeloom::Rope::openFile(path);
  co_return std::make_shared<codeloom::CodeLoomDocument>(std::move(rope), std::nullopt);
}

QCoro::Task<> writeProfileFile(QString path, EditorContentPtr content, std::shared_ptr<int> saves) {
  const QByteArray bytes = co_await content->readBytes();
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error("cannot write " + path.toStdString());
  ++*saves;
}

// About 10 MB of a proxy list, with a multi-byte name now and then.
QByteArray largeProfile() {
  QByteArray text = "proxies:\n";
  for (int i = 0; text.size() < 10 * 1024 * 1024; ++i) {
    text += "  - {name: \"node-" + QByteArray::number(i) + (i % 97 == 0 ? " 香港" : "") +
            "\", type: ss, server: 192.0.2." + QByteArray::number(i % 250) +
            ", port: 8388, cipher: aes-128-gcm, password: pass}\n";
  }
  return text;
}

class EditorPageFileTest : public EditorPageFixture {};

TEST_F(EditorPageFileTest, ALargeFileOpenedEditedAndSavedKeepsEveryOtherByte) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("profile.yaml");
  const QByteArray original = largeProfile();
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(original), original.size());
  }

  auto saves = std::make_shared<int>(0);
  QPointer<EditorPage> page = open({.title = "profile",
                                    .loader = [path] { return openProfileFile(path); },
                                    .language = Language::yaml,
                                    .onSave = [path, saves](QWidget*, QString, EditorContentPtr content) {
                                      return writeProfileFile(path, std::move(content), saves);
                                    }});
  ASSERT_TRUE(page);
  ASSERT_NE(page->controller(), nullptr);
  EXPECT_GE(page->controller()->charCount(), codeloom::kLongTextThreshold);

  typeInEditor(page, "# edited ");
  EXPECT_TRUE(page->barState().isDirty);
  command(Qt::Key_S);
  ASSERT_TRUE(waitUntil([&] { return *saves == 1 && !page->isSaving(); }, std::chrono::seconds(30)));

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray saved = file.readAll();
  ASSERT_EQ(saved.size(), original.size() + 9);
  EXPECT_TRUE(saved.startsWith("# edited proxies:\n"));
  EXPECT_TRUE(saved.mid(9) == original) << "every byte after the edit is the file's own";
}

}  // namespace
}  // namespace korvel::screens::testing
