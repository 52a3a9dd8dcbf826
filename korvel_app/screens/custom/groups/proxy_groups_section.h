#pragma once

// The proxy groups of a custom profile as a section of its view: add, open, copy, delete and
// reorder them. Every change goes at once through the profile's groups notifier.

class QWidget;

namespace korvel::screens::custom {}  // namespace korvel::screens::custom
