#pragma once
// Hands the main window's native id to the object factory once the window is
// shown, and again whenever its native window changes, so that a component in
// a host of its own shows its settings page over the bench
// (ObjectFactory::setOwnerWindow). Only where another process can own a page
// by the id (X11, Windows): a Wayland surface has no id to hand on.

class QWidget;

namespace automation {
class ObjectFactory;
}

namespace shell {

void handOwnerWindowToFactory(QWidget& window, automation::ObjectFactory& factory);

} // namespace shell
