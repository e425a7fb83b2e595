#pragma once

#include "settings_page_model.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace emulator {

// The component's own settings page: connection, the device's serial number
// and INN, the operator password, a fault to inject, the line delay, the
// state file's health and the printed tape. Accepting it applies and keeps
// the settings.
class SettingsPage : public QDialog {
    Q_OBJECT
public:
    explicit SettingsPage(SettingsPageModel& component, QWidget* parent = nullptr);

    void accept() override;

private:
    void showSettings(const Settings& s);
    // The settings in the controls, or an empty optional with the reason
    // shown on the page.
    std::optional<Settings> readSettings();
    void showStateHealth();
    void showTape();
    void discardDamagedState();

    SettingsPageModel& component_;
    QLineEdit* port_;
    QComboBox* speed_;
    QSpinBox* timeout_;
    QLineEdit* deviceNumber_;
    QLineEdit* serial_;
    QLineEdit* inn_;
    QLineEdit* password_;
    QComboBox* fault_;
    QCheckBox* lineDelay_;
    QLabel* stateHealth_;
    QPushButton* discard_;
    QPlainTextEdit* tape_;
    QLabel* error_;
};

// Runs the page modally: 0 when accepted, 1 when cancelled. A process without
// an application (a component host) gets one for as long as the page shows;
// one with a non-widget application, or without a display, shows nothing
// and gets 1.
int showSettingsPage(SettingsPageModel& component);

} // namespace emulator
