#pragma once

#include "driver/catalogue.h"
#include "driver/command_run.h"
#include "driver/connection.h"
#include "driver/driver_object.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QStatusBar;
class TDrvFrame;

namespace shell {
class InputDrop;
}

namespace automation {
class ObjectFactory;
}
namespace frames {
class CatalogueFrame;
}
namespace runner {
class SessionRecorder;
}
namespace shell {
class CommandRecorder;
class RecordingCommandHost;
class WindowCommandHost;
struct CommandRow;
} // namespace shell

using driver::driverProgId;

// The main window: owns the driver object, the connection settings, the
// command panel and every command frame; shows the frame of the command the
// panel says was chosen; offers the settings, component and version menu
// commands; shows the connection settings in the status bar. The commands
// reach it through its command host (shell::WindowCommandHost), which the
// session recorder decorates under drvtest --record.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(automation::ObjectFactory& factory, QWidget* parent = nullptr);
    ~TForm1() override;

    // Whether the driver object exists (start-up created it).
    bool hasDriver() const { return driver_ != nullptr; }
    // Whether an automation failure closed the window.
    bool closedByFailure() const { return closedByFailure_; }

    // drvtest --record: every command the frames run is appended to the
    // recorder's scenario. Called before the window is shown.
    void recordTo(std::unique_ptr<runner::SessionRecorder> recorder);

    // Writes the four status-bar panels.
    void ShowConnectionSettings(const QString& port, const QString& speed, const QString& timeOut,
                                const QString& serialNumber);
    QString statusPanelText(int panel) const;

    // The menu's commands: the component's settings page (accepted, it
    // unlocks and shows the command panel), the panel itself (it blinks
    // once shown), the driver's file path and version.
    void openConnectionSettings();
    void showCommandPanel();
    void showDriverVersion();

    // The host the frames run their commands on.
    driver::CommandHost& commandHost();
    driver::TCOM& connection() { return connection_; }
    // The busy lock: the command buttons, the locked frames' execute
    // buttons and the busy pointer.
    void SetCommandsEnabled(bool enabled);

    // For tests and tools: the command panel (null until start-up made it),
    // the frame shown now, and the frame of a catalogue unit.
    TDrvFrame* commandPanel() const { return panel_; }
    frames::CatalogueFrame* currentFrame() const { return currentFrame_; }
    frames::CatalogueFrame* frame(std::string_view unit) const;

    // Object names are the designer names: the menu items N1 ("Настройки
    // подключения"), N2 ("Компонента"), N3 ("Версия"), the client panel
    // Panel1 and the status bar StatusBar1.
    QAction* settingsAction;
    QAction* componentAction;
    QAction* versionAction;
    QFrame* clientPanel;
    QStatusBar* statusBarWidget;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class shell::WindowCommandHost;

    struct ShownFrame {
        const shell::CommandRow* row;
        frames::CatalogueFrame* frame;
    };

    void start();
    // Creates the driver object; on failure returns the technical account
    // of why (the cause, the registries searched, how to register).
    std::optional<std::string> createDriver();
    void centreOnScreen();
    void makeMenuReachableByKeyboard();
    void leaveMenu();
    void releaseBusyCursor();
    void ShowConnectionSettings(const driver::TCOM& settings);
    // Shows the frame of a chosen command in the panel's frame host.
    void showFrame(const shell::CommandRow& row);
    // drvtest --record: a frame ran its command.
    void recordCommand(const driver::CatalogueEntry& command, const driver::FrameEntries& entries,
                       driver::Outcome outcome);
    void closeByFailure();
    // Runs a menu handler; a driver failure inside it is shown in an error
    // box and ends the handler.
    template <typename Handler> void guarded(Handler handler);
    // Whether a driver failure means the component is gone (its process
    // ended): nothing can be done with it any more.
    static bool endsTheBench(const std::exception& failure);
    // Whether the component host found the component breaking the calling
    // rules: it can no more be trusted than one that ended.
    static bool brokeTheCallingRules(const std::exception& failure);
    // The automation-failure path for a failure outside a command run.
    void failAndClose(const std::exception& failure);

    automation::ObjectFactory& factory_;
    shell::InputDrop* inputDrop_;
    TDrvFrame* panel_ = nullptr;
    std::vector<ShownFrame> frames_; // in the command table's order
    frames::CatalogueFrame* currentFrame_ = nullptr;
    driver::TCOM connection_;
    std::unique_ptr<driver::DriverObject> driver_;
    // The command panel has been arranged and shown once.
    bool panelArranged_ = false;
    std::array<QLabel*, 4> statusPanels_{};
    bool shown_ = false;
    bool closedByFailure_ = false;
    std::unique_ptr<shell::WindowCommandHost> host_;
    std::unique_ptr<shell::CommandRecorder> recorder_;
    std::unique_ptr<shell::RecordingCommandHost> recordingHost_;
    bool busyCursor_ = false;
    QPointer<QWidget> focusBeforeMenu_;
};
