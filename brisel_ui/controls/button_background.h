#pragma once

// A button's background under its content: a glass pane, a goo pane, or only the hover
// wrapper of tonal buttons. One builder serves many buttons; what it keeps for one button
// lives on that button.

#include <memory>
#include <typeinfo>

class QPainter;
class QRectF;

namespace brisel {

class StyledButton;
struct WidgetStates;

class ButtonBackgroundBuilder {
 public:
  virtual ~ButtonBackgroundBuilder() = default;
  // The button takes this background (on) or lets it go (off).
  virtual void attach(StyledButton& /*button*/, bool /*on*/) const {}
  // After every change of the button's states or style.
  virtual void update(StyledButton& /*button*/, const WidgetStates& /*states*/) const {}
  // Under the content, inside the surface rect.
  virtual void paint(QPainter& /*painter*/, StyledButton& /*button*/, const QRectF& /*surface*/,
                     const WidgetStates& /*states*/) const {}
  // The button reports its hover to the group's hover mark or the elastic press above it.
  virtual bool hoverSlot() const { return false; }
  // Builders of one kind share what they keep on a button: a new builder of the same kind
  // takes over without letting go first.
  virtual const std::type_info& kind() const { return typeid(*this); }
};
using ButtonBackground = std::shared_ptr<const ButtonBackgroundBuilder>;

// `inner` (none for nothing) inside the tonal hover wrapper.
ButtonBackground hoverWrapped(ButtonBackground inner);

}  // namespace brisel
