#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/frame_clock.h"
#include "codeloom/renderer.h"
#include "codeloom/tests/editor_fixture.h"

namespace korvel::codeloom {

// The renderer's caches as tests see them.
class CodeFieldRendererProbe {
 public:
  explicit CodeFieldRendererProbe(CodeFieldRenderer& renderer) : _r(&renderer) {}

  // Cached paragraphs by line, with the text each was laid out for.
  std::vector<std::pair<std::int64_t, QString>> paragraphs() const {
    std::vector<std::pair<std::int64_t, QString>> result;
    for (const auto& [line, paragraph] : _r->_paragraphs) result.emplace_back(line, paragraph.text);
    std::sort(result.begin(), result.end());
    return result;
  }
  bool highlighted(std::int64_t line) const {
    const auto it = _r->_paragraphs.find(line);
    return it != _r->_paragraphs.end() && it->second.highlighted;
  }
  const QString& lineText(std::int64_t line) const { return _r->lineText(line); }
  bool truncated(std::int64_t line) const { return _r->isTruncated(line); }
  double wrapWidth() const { return _r->_wrapWidth; }
  // UTF-16 units of the drawn piece of a chunked line; -1 without a chunk.
  qsizetype chunkLength(std::int64_t line) const {
    const auto it = _r->_chunks.find(line);
    return it == _r->_chunks.end() ? -1 : it->second.end - it->second.start;
  }

 private:
  CodeFieldRenderer* _r;
};

namespace testing {

// Blocks from a line ending in "{" to the line closing it.
inline std::optional<FoldRange> braceBlocks(const CodeLoomController& controller, std::int64_t line) {
  if (!controller.getLineText(line).trimmed().endsWith(QLatin1Char('{'))) return std::nullopt;
  int depth = 0;
  for (std::int64_t l = line; l < controller.lineCount(); ++l) {
    for (const QChar c : controller.getLineText(l)) {
      if (c == QLatin1Char('{')) ++depth;
      if (c == QLatin1Char('}')) --depth;
    }
    if (depth <= 0) return l > line ? std::optional(FoldRange{line, l}) : std::nullopt;
  }
  return std::nullopt;
}

// A code field in an off-screen window, on the fixture's manual clock.
class RendererFixture : public EditorFixture {
 protected:
  RendererFixture() : frames(clock), previousFrames(brisel::FrameClock::setInstance(&frames)) {}
  ~RendererFixture() override {
    window.reset();
    brisel::FrameClock::setInstance(previousFrames);
  }

  void show(const QString& text, CodeFieldConfig config = {}, QSize size = {600, 400}) {
    open(text);
    window = std::make_unique<QWidget>();
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->resize(size);
    renderer = new CodeFieldRenderer(controller, vertical, horizontal, std::move(config), window.get(), clock);
    renderer->setFoldDetector(braceBlocks);
    renderer->setGeometry(0, 0, size.width(), size.height());
    window->show();
    QApplication::setActiveWindow(window.get());
    renderer->setFocus();
    settle();
    paint();
  }

  QImage paint() {
    QImage image(renderer->size(), QImage::Format_ARGB32);
    renderer->render(&image);
    settle();
    return image;
  }

  static void settle() {
    for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
  }

  // Lets time pass frame by frame.
  void advance(std::chrono::milliseconds span) {
    for (auto left = span; left.count() > 0; left -= std::chrono::milliseconds(16)) {
      clock.advance(std::min(left, std::chrono::milliseconds(16)));
      settle();
    }
  }

  // A point just right of the start of the character at `offset`.
  QPoint pointAt(std::int64_t offset) {
    const QRectF row = renderer->offsetRect(offset);
    return QPoint(qRound(row.left() + 1), qRound(row.center().y()));
  }
  QPoint gutterPointOf(std::int64_t line) {
    const QRectF row = renderer->offsetRect(controller.lineStart(line));
    return QPoint(4, qRound(row.center().y()));
  }
  QPoint foldMarkerOf(std::int64_t line) {
    const QRectF row = renderer->offsetRect(controller.lineStart(line));
    return QPoint(qRound(renderer->gutterWidth() - 6), qRound(row.center().y()));
  }

  brisel::FrameClock frames;
  brisel::FrameClock* previousFrames;
  ScrollController vertical{frames};
  ScrollController horizontal{frames};
  std::unique_ptr<QWidget> window;
  CodeFieldRenderer* renderer = nullptr;
};

inline QString numberedLines(int count, const QString& prefix = QStringLiteral("line ")) {
  QStringList lines;
  for (int i = 0; i < count; ++i) lines << prefix + QString::number(i);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace testing
}  // namespace korvel::codeloom
