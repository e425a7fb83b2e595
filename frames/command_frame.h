#pragma once

#include "driver/catalogue.h"

#include <QFrame>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;

namespace frames {

// A command frame: a 361 x 161 panel shown in the command panel's frame
// host, ending in the same strip ("Нажмите "Выполнить"", "для выполнения
// операции." and the execute button Button1). Subclasses add their controls
// under the designer names the command's catalogue entry reads; the execute
// button collects those controls into FrameEntries and hands them to the
// entry, which runs the command.
class CommandFrame : public QFrame {
    Q_OBJECT
public:
    static constexpr int frameWidth = 361;
    static constexpr int frameHeight = 161;

    // Called by the window before every showing. Frames that reset their
    // lists on showing override it.
    virtual void Prepare() {}

    // A setting the frame cannot take as it stands, told once when the window
    // starts: the operator's text and the technical account.
    struct SettingProblem {
        QString text;
        std::string details;
    };
    virtual std::optional<SettingProblem> settingProblem() const { return std::nullopt; }

    // The state report's lines, for frames that show one.
    virtual void clearReport() {}
    virtual void appendReportLine(const QString& line) { (void)line; }

    // What the operator set in the controls the command reads.
    driver::FrameEntries entries() const;
    const driver::CatalogueEntry& command() const { return command_; }

    // The execute handler: runs the command with the frame's entries.
    void Button1Click();

signals:
    // The command has run with these entries (the session recorder listens).
    void commandRan(const driver::CatalogueEntry& command, const driver::FrameEntries& entries,
                    driver::Outcome outcome);

public:
    QLabel* Label8;
    QLabel* Label9;
    QPushButton* Button1;

protected:
    // `unit` names the catalogue entry; the frame's object name is the unit
    // followed by "Frame".
    CommandFrame(driver::CommandHost& host, std::string_view unit, QWidget* parent, int executeTop = 134);

    // An edit's text as the command starts from it.
    QString initialText(std::string_view control) const;

    void keyPressEvent(QKeyEvent* event) override;
    // Whether Enter with the focus on `focus` runs the command: only in one of
    // the frame's one-line text fields or on its execute button.
    bool enterRunsFrom(const QWidget* focus) const;
    // Called after every run of the command, whatever its outcome.
    virtual void afterRun() {}

    driver::CommandHost& host;

private:
    const driver::CatalogueEntry& command_;
};

} // namespace frames
