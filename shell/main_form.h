#pragma once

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

class QAction;
class QFrame;
class QLabel;
class QStatusBar;
class TDrvFrame;
class TSaleFrame;
class TTextFrame;
class TDiscontFrame;
class TCloseFrame;
class TCancelFrame;
class TStateFrame;
class TWnesenieFrame;
class TWyplataFrame;
class TWozwratFrame;
class TTelEmailFrame;
class TInnFrame;
class TEanFrame;
class TOpenSmenFrame;
class TSmenReportFrame;
class TOpenCheckFrame;

namespace automation {
class ObjectFactory;
}
namespace frames {
class CommandFrame;
}

// The ProgID under which the driver component is registered.
inline constexpr const char* driverProgId = "AddIn.tarvik_v2019y";

// The main window: owns the driver object, the connection settings, the
// command panel and every command frame; offers the settings, component and
// version menu commands; shows the connection settings in the status bar.
class TForm1 : public QMainWindow, public driver::CommandHost {
    Q_OBJECT
public:
    explicit TForm1(automation::ObjectFactory& factory, QWidget* parent = nullptr);
    ~TForm1() override;

    // Whether the driver object exists (start-up created it).
    bool hasDriver() const { return Driver != nullptr; }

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
    driver::OperationLog& log() override { return *log_; }
    void SetCommandsEnabled(bool enabled) override;
    void showMessage(driver::BoxKind kind, std::u16string_view text) override;
    void showFailure(std::u16string_view text, std::string_view details) override;
    void closeMainWindow() override;

    QAction* N1;
    QAction* N2;
    QAction* N3;
    QFrame* Panel1;
    QStatusBar* StatusBar1;

    QWidget* CurrentPanel = nullptr;
    frames::CommandFrame* CurrentFrame = nullptr;
    TDrvFrame* DrvFrame = nullptr;
    TSaleFrame* SaleFrame = nullptr;
    TTextFrame* TextFrame = nullptr;
    TDiscontFrame* DiscontFrame = nullptr;
    TCloseFrame* CloseFrame = nullptr;
    TCancelFrame* CancelFrame = nullptr;
    TStateFrame* StateFrame = nullptr;
    TWnesenieFrame* WnesenieFrame = nullptr;
    TWyplataFrame* WyplataFrame = nullptr;
    TWozwratFrame* WozwratFrame = nullptr;
    TTelEmailFrame* TelEmailFrame = nullptr;
    TInnFrame* InnFrame = nullptr;
    TEanFrame* EanFrame = nullptr;
    TOpenSmenFrame* OpenSmenFrame = nullptr;
    TSmenReportFrame* SmenReportFrame = nullptr;
    TOpenCheckFrame* OpenCheckFrame = nullptr;
    driver::TCOM COM;
    std::unique_ptr<driver::DriverObject> Driver;
    std::uint8_t OperationCode = 0;
    // The command panel has been arranged and shown once.
    bool PanelArranged = false;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    // Creates the driver object; on failure returns the technical account
    // of why (the cause, the registries searched, how to register).
    std::optional<std::string> createDriver();
    void centreOnScreen();
    void makeMenuReachableByKeyboard();
    void leaveMenu();
    void releaseBusyCursor();
    void ShowConnectionSettings(const driver::TCOM& settings);
    template <typename Frame> Frame* createFrame();
    // Runs a menu handler; a driver failure inside it is shown in an error
    // box and ends the handler.
    template <typename Handler> void guarded(Handler handler);

    automation::ObjectFactory& factory_;
    std::unique_ptr<driver::OperationLog> log_;
    std::array<QLabel*, 4> statusPanels_{};
    bool shown_ = false;
    bool busyCursor_ = false;
    QPointer<QWidget> focusBeforeMenu_;
};
