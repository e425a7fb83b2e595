/*
 * Reports a window's native id through an event filter. The filter must be installed before the
 * window is first shown, as installing it reports nothing by itself.
 */
#include "owner_window.h"

#include "automation/object_factory.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>

#include <cstdint>

namespace shell {

namespace {

// Owned by the window it watches; the factory must stay alive for as long as that window can send
// events.
class OwnerWindowWatch : public QObject {
public:
    OwnerWindowWatch(QWidget& window, automation::ObjectFactory& factory)
        : QObject(&window), window_(window), factory_(factory) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // internalWinId() is zero while there is no native window and, unlike winId(), does not
        // create one.
        if (watched == &window_ && (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) &&
            window_.internalWinId() != 0) {
            factory_.setOwnerWindow(static_cast<std::uint64_t>(window_.internalWinId()));
        }
        return false;
    }

private:
    QWidget& window_;
    automation::ObjectFactory& factory_;
};

} // namespace

void handOwnerWindowToFactory(QWidget& window, automation::ObjectFactory& factory) {
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("windows"))
        return;
    window.installEventFilter(new OwnerWindowWatch(window, factory));
}

} // namespace shell
