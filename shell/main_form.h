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
class CommandFrame;
}
namespace runner {
class SessionRecorder;
}
namespace shell {
class CommandRecorder;
}
namespace shell {
struct CommandRow;
}

using driver::driverProgId;

// The main window: owns the driver object, the connection settings, the
// command panel and every command frame; shows the frame of the command the
// panel says was chosen; offers the settings, component and version menu
// commands; shows the connection settings in the status bar.
class TForm1 : public QMainWindow, public driver::CommandHost {
    Q_OBJECT
public:
    explicit TForm1(automation::ObjectFactory& factory, QWidget* parent = nullptr);
    ~TForm1() override;

    // Whether the driver object exists (start-up created it).
    bool hasDriver() const { return Driver != nullptr; }
    // Whether an automation failure closed the window.
    bool closedByFailure() const { return closedByFailure_; }

    // drvtest --record: every command the frames run is appended to the
    // recorder's scenario. Called before the window is shown.
    void recordTo(std::unique_ptr<runner::SessionRecorder> recorder);
    // drvtest --progid: the object to create instead of the driver's; the
    // title and the version box name it. Called before the window is shown.
    void useProgId(std::string progId) { progId_ = std::move(progId); }

    // Writes the four status-bar panels.
    void ShowConnectionSettings(const QString& port, const QString& speed, const QString& timeOut,
                                const QString& serialNumber);
    QString statusPanelText(int panel) const;

    void N1Click();
    void N2Click();
    void N3Click();

    // driver::CommandHost
    driver::DriverObject& driver() override { return *Driver; }
    driver::TCOM& connection() override { return COM; }
    driver::OperationLog& log() override;
    void SetCommandsEnabled(bool enabled) override;
    void showMessage(driver::BoxKind kind, std::u16string_view text) override;
    void showFailure(std::u16string_view text, std::string_view details) override;
    void closeMainWindow() override;
    void reportCause(std::string_view cause) override;
    void commandStarted() override;
    void commandFinished() override;
    void focusField(std::string_view control) override;
    void clearReport() override;
    void appendReportLine(std::u16string_view line) override;

    // For tests and tools: the command panel (null until start-up made it),
    // the frame shown now, and the frame of a catalogue unit.
    TDrvFrame* commandPanel() const { return DrvFrame; }
    frames::CommandFrame* currentFrame() const { return CurrentFrame; }
    frames::CommandFrame* frame(std::string_view unit) const;

    QAction* N1;
    QAction* N2;
    QAction* N3;
    QFrame* Panel1;
    QStatusBar* StatusBar1;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The operation log as the commands write it: the command panel's log,
    // which the recorder hears while recording.
    class CommandLog : public driver::OperationLog {
    public:
        explicit CommandLog(TForm1& form) : form_(form) {}
        void clear() override;
        void append(std::u16string_view line) override;

    private:
        TForm1& form_;
    };

    struct ShownFrame {
        const shell::CommandRow* row;
        frames::CommandFrame* frame;
    };

    void FormShow();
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
    std::string progId_ = driverProgId;
    shell::InputDrop* inputDrop_;
    TDrvFrame* DrvFrame = nullptr;
    std::vector<ShownFrame> frames_; // in the command table's order
    frames::CommandFrame* CurrentFrame = nullptr;
    driver::TCOM COM;
    std::unique_ptr<driver::DriverObject> Driver;
    // The command panel has been arranged and shown once.
    bool PanelArranged = false;
    std::array<QLabel*, 4> statusPanels_{};
    bool shown_ = false;
    bool closedByFailure_ = false;
    std::unique_ptr<shell::CommandRecorder> recorder_;
    CommandLog commandLog_{*this};
    bool busyCursor_ = false;
    QPointer<QWidget> focusBeforeMenu_;
};
