#pragma once
// Boxes that swap their child with a fade: fade-through, fade, and fade-scale.

class QWidget;

namespace brisel {

class PageTransitionSwitcher;

// 300 ms, none when the platform asks for no animations.
PageTransitionSwitcher* makeFadeThroughBox(QWidget* child, QWidget* parent = nullptr);
PageTransitionSwitcher* makeFadeBox(QWidget* child, QWidget* parent = nullptr);
// Always 300 ms.
PageTransitionSwitcher* makeFadeScaleBox(QWidget* child, QWidget* parent = nullptr);

}  // namespace brisel
