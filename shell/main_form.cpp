#include "main_form.h"

#include "command_recorder.h"

#include "drv_frame.h"
#include "input_drop.h"
#include "message_boxes.h"

#include "automation/component_exit_guard.h"
#include "automation/component_lookup.h"
#include "automation/error.h"
#include "automation/object_factory.h"
#include "driver/messages.h"

#include "frames/command_frame.h"
#include "frames/controls.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

#include <iostream>
#include <limits>

namespace {

constexpr int clientWidth = 525;
// Tall enough for the fifteen-button column of the command panel.
constexpr int panelHeight = 500;
constexpr int statusBarHeight = 19;

const QString creationFailedText =
    QStringLiteral("         Не удалось создать объект внешней компоненты!\r\n"
                   "Убедитесь, что компонента tarvik_v2019y.dll зарегистрированна в системе!\r\n"
                   "     За более детальной информацией обратитесь к описанию!\r\n"
                   "                       Приложение будет закрыто!");

QString unsignedText(std::uint32_t value) {
    return QString::number(value);
}

// The widest text a status number can have: as many of the font's widest
// digit as the largest value has digits.
QString widestNumberText(const QFont& font) {
    const QFontMetrics metrics(font);
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    return QString(unsignedText(std::numeric_limits<std::uint32_t>::max()).size(), widest);
}

QString toQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TForm1::TForm1(automation::ObjectFactory& factory, QWidget* parent) : QMainWindow(parent), factory_(factory) {
    setObjectName(QStringLiteral("Form1"));
    setFont(frames::formFont());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    N1 = menuBar()->addAction(QStringLiteral("Настройки подключения"));
    N2 = menuBar()->addAction(QStringLiteral("Компонента"));
    N3 = menuBar()->addAction(QStringLiteral("Версия"));
    N1->setObjectName(QStringLiteral("N1"));
    N2->setObjectName(QStringLiteral("N2"));
    N3->setObjectName(QStringLiteral("N3"));
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    N2->setEnabled(false);
    connect(N1, &QAction::triggered, this, [this] { guarded([this] { N1Click(); }); });
    connect(N2, &QAction::triggered, this, &TForm1::N2Click);
    connect(N3, &QAction::triggered, this, [this] { guarded([this] { N3Click(); }); });

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setFixedSize(clientWidth, panelHeight);
    setCentralWidget(Panel1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(statusBarHeight);
    const std::array<std::pair<int, const char*>, 4> panels{
        {{105, "СОМ порт:"}, {115, "Скорость:"}, {125, "Тайм-аут:"}, {50, "Зав.№:"}}};
    for (std::size_t i = 0; i < panels.size(); ++i) {
        auto* panel = new QLabel(QString::fromUtf8(panels[i].second), StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setMinimumWidth(panels[i].first);
        // The port and serial-number panels grow with their texts; the
        // speed and the time-out keep their widths and close their letters up
        // for the longest number they can show.
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // A framed label keeps half an x clear at its left; set outright,
        // so that the room for the text is known.
        const int indent = panel->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
        panel->setIndent(indent);
        if (i == 1 || i == 2) {
            panel->setFixedWidth(panels[i].first);
            frames::closeUpToFit(panel, panel->text() + QLatin1Char(' ') + widestNumberText(panel->font()),
                                 panel->contentsRect().width() - indent);
        }
        StatusBar1->addWidget(panel, i + 1 == panels.size() ? 1 : 0);
        statusPanels_[i] = panel;
    }
    setStatusBar(StatusBar1);
    // Single fixed border: the window keeps the size its contents need.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    makeMenuReachableByKeyboard();
    adjustSize();
    centreOnScreen();

    inputDrop_ = new shell::InputDrop(*this);
}

TForm1::~TForm1() {
    releaseBusyCursor();
    const automation::component_exit_guard::ActivityScope releasing("the release of the driver object");
    Driver.reset();
}

void TForm1::centreOnScreen() {
    const QRect area = screen()->availableGeometry();
    QRect placed(QPoint(), frameGeometry().size());
    placed.moveCenter(area.center());
    move(placed.topLeft());
}

void TForm1::makeMenuReachableByKeyboard() {
    auto* menu = menuBar();
    menu->installEventFilter(this);
    // F10 enters the menu bar as on the desktop the operator knows; the
    // arrows move along it, Enter picks, Escape leaves.
    auto* enterMenu = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(enterMenu, &QShortcut::activated, this, [menu, this] {
        focusBeforeMenu_ = QApplication::focusWidget();
        menu->setFocus(Qt::ShortcutFocusReason);
        menu->setActiveAction(N1);
    });
}

void TForm1::leaveMenu() {
    menuBar()->setActiveAction(nullptr);
    if (focusBeforeMenu_)
        focusBeforeMenu_->setFocus(Qt::ShortcutFocusReason);
    else
        menuBar()->clearFocus();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched != menuBar() || event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    QAction* active = menuBar()->activeAction();
    const bool pick = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (!(pick || key == Qt::Key_Escape) || !active || active->menu())
        return false;
    leaveMenu();
    if (pick)
        active->trigger();
    return true;
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        // Centred again now that the window has its final size.
        centreOnScreen();
        FormShow();
    }
}

std::optional<std::string> TForm1::createDriver() {
    const automation::component_exit_guard::ActivityScope creating("the creation of " + progId_);
    try {
        Driver = std::make_unique<driver::DriverObject>(factory_.create(progId_));
        return std::nullopt;
    } catch (const std::exception& error) {
        // The factory's message already names the ProgID.
        return std::string(error.what()) + '\n' + automation::componentLookupAccount(progId_);
    }
}

void TForm1::recordTo(std::unique_ptr<runner::SessionRecorder> recorder) {
    recorder_ = std::make_unique<shell::CommandRecorder>(std::move(recorder));
}

void TForm1::FormShow() {
    // Another object than the driver's is named, so that the window says what it tests.
    setWindowTitle(progId_ == driverProgId
                       ? QStringLiteral("Тест драйвера tarvik_v2019y.dll")
                       : QStringLiteral("Тест драйвера ") + QString::fromStdString(progId_));
    if (const auto failure = createDriver()) {
        // The box keeps its text; the cause is in its details and, for
        // whoever started the bench from a terminal, on standard error.
        std::cerr << "drvtest: " << *failure;
        shell::MessageBoxes::show(this, shell::MessageBoxes::Kind::Information, creationFailedText,
                                  QString::fromStdString(*failure));
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }

    DrvFrame = new TDrvFrame(Panel1);
    DrvFrame->setGeometry(1, 1, clientWidth - 1, panelHeight - 2);
    DrvFrame->hide();
    connect(DrvFrame, &TDrvFrame::commandChosen, this, &TForm1::showFrame);
    for (const auto& row : shell::commandTable()) {
        auto* frame = row.createFrame(*this, DrvFrame->frameHost());
        if (recorder_)
            connect(frame, &frames::CommandFrame::commandRan, this, &TForm1::recordCommand);
        frame->move(2, 2);
        frame->hide();
        frames_.push_back({&row, frame});
    }
    for (const auto& shown : frames_) {
        if (const auto problem = shown.frame->settingProblem())
            showFailure(problem->text.toStdU16String(), problem->details);
    }

    try {
        const automation::component_exit_guard::ActivityScope reading(
            "the start-up reads of the connection settings");
        driver::readConnection(*Driver, COM);
    } catch (const std::exception& error) {
        COM = driver::TCOM{};
        // A component that ended here, or broke the calling rules, is no
        // component to run commands with: the failure path, once the window
        // is up. Any other failure leaves the settings at their defaults.
        if (endsTheBench(error) || brokeTheCallingRules(error)) {
            QTimer::singleShot(0, this, [this, cause = std::string(error.what())] {
                driver::reportAutomationFailure(*this, driver::messages::internalError, cause);
            });
        }
    }
    ShowConnectionSettings(COM);
}

bool TForm1::endsTheBench(const std::exception& failure) {
    const auto* error = dynamic_cast<const automation::Error*>(&failure);
    return error != nullptr && automation::componentGone(error->status());
}

bool TForm1::brokeTheCallingRules(const std::exception& failure) {
    const auto* call = dynamic_cast<const driver::CallFailure*>(&failure);
    return call != nullptr && call->description().starts_with(automation::callingRulesBroken);
}

void TForm1::failAndClose(const std::exception& failure) {
    // The command run's exception path, outside a command: its box, its
    // account on standard error, the window closes.
    driver::reportAutomationFailure(*this, driver::messages::internalError, failure.what());
}

void TForm1::ShowConnectionSettings(const QString& port, const QString& speed, const QString& timeOut,
                                    const QString& serialNumber) {
    statusPanels_[0]->setText(QStringLiteral("СОМ порт: ") + port);
    statusPanels_[1]->setText(QStringLiteral("Скорость: ") + speed);
    statusPanels_[2]->setText(QStringLiteral("Тайм-аут: ") + timeOut);
    statusPanels_[3]->setText(QStringLiteral("Зав.№: ") + serialNumber);
}

void TForm1::ShowConnectionSettings(const driver::TCOM& settings) {
    ShowConnectionSettings(toQString(settings.NamePort), unsignedText(settings.SpeedPort),
                           unsignedText(settings.TimeOut), unsignedText(settings.NumKKM));
}

QString TForm1::statusPanelText(int panel) const {
    return statusPanels_.at(static_cast<std::size_t>(panel))->text();
}

template <typename Handler> void TForm1::guarded(Handler handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        if (endsTheBench(error)) {
            failAndClose(error);
            return;
        }
        showFailure(driver::operatorText(error), error.what());
    }
}

void TForm1::N1Click() {
    const automation::component_exit_guard::ActivityScope during("the connection settings page");
    if (Driver->callInt32("ShowPropPage") != 0)
        return;
    driver::readConnection(*Driver, COM);
    ShowConnectionSettings(COM);
    N2->setEnabled(true);
    N2Click();
}

void TForm1::N2Click() {
    DrvFrame->blink();
    if (PanelArranged)
        return;
    DrvFrame->ArrangeButtons();
    DrvFrame->show();
    PanelArranged = true;
}

void TForm1::N3Click() {
    const automation::component_exit_guard::ActivityScope during("the version query");
    const auto path = Driver->readText("NameFileServer");
    const auto version = Driver->readText("VersionFileServer");
    QString text = QStringLiteral("Путь к файлу драйвера: ") + toQString(path) + QStringLiteral("\r\n") +
                   QStringLiteral("Текущая версия драйвера: ") + toQString(version);
    if (progId_ != driverProgId)
        text += QStringLiteral("\r\nProgID: ") + QString::fromStdString(progId_);
    shell::MessageBoxes::show(this, shell::MessageBoxes::Kind::Plain, text);
}

driver::OperationLog& TForm1::log() {
    return commandLog_;
}

void TForm1::CommandLog::clear() {
    form_.DrvFrame->log().clear();
    if (form_.recorder_)
        form_.recorder_->logCleared();
}

void TForm1::CommandLog::append(std::u16string_view line) {
    form_.DrvFrame->log().append(line);
    if (form_.recorder_)
        form_.recorder_->logLine(line);
}

void TForm1::recordCommand(const driver::CatalogueEntry& command, const driver::FrameEntries& entries,
                           driver::Outcome outcome) {
    if (const auto failure = recorder_->commandRan(command, entries, outcome)) {
        std::cerr << "drvtest: " << *failure << '\n';
        shell::MessageBoxes::show(this, shell::MessageBoxes::Kind::Error, QString::fromStdString(*failure));
    }
}

void TForm1::SetCommandsEnabled(bool enabled) {
    DrvFrame->setCommandButtonsEnabled(enabled);
    for (const auto& [row, frame] : frames_) {
        if (row->locked)
            frame->Button1->setEnabled(enabled);
    }
    // The pointer tells the operator that the program is busy.
    if (enabled == busyCursor_) {
        if (enabled)
            QApplication::restoreOverrideCursor();
        else
            QApplication::setOverrideCursor(Qt::WaitCursor);
        busyCursor_ = !enabled;
    }
    QCoreApplication::processEvents();
}

frames::CommandFrame* TForm1::frame(std::string_view unit) const {
    for (const auto& [row, frame] : frames_) {
        if (row->unit == unit)
            return frame;
    }
    return nullptr;
}

void TForm1::showFrame(const shell::CommandRow& row) {
    auto* chosen = frame(row.unit);
    DrvFrame->setHeader(QString::fromUtf8(row.header));
    if (CurrentFrame)
        CurrentFrame->hide();
    chosen->Prepare();
    CurrentFrame = chosen;
    chosen->show();
    DrvFrame->log().clear();
    QCoreApplication::processEvents();
}

void TForm1::showMessage(driver::BoxKind kind, std::u16string_view text) {
    if (recorder_)
        recorder_->boxShown(text);
    // A box waits for the operator: no busy pointer over it.
    if (busyCursor_)
        QApplication::restoreOverrideCursor();
    shell::MessageBoxes::show(this, kind, toQString(text));
    if (busyCursor_)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TForm1::showFailure(std::u16string_view text, std::string_view details) {
    const std::string account(details);
    std::cerr << "drvtest: " << account << '\n';
    if (recorder_)
        recorder_->boxShown(text);
    shell::MessageBoxes::show(this, shell::MessageBoxes::Kind::Error, toQString(text),
                              QString::fromStdString(account));
}

void TForm1::reportCause(std::string_view cause) {
    driver::CommandHost::reportCause(cause);
    if (recorder_)
        recorder_->causeReported(cause);
}

void TForm1::closeMainWindow() {
    closedByFailure_ = true;
    releaseBusyCursor();
    close();
}

void TForm1::commandStarted() {
    // The command runs in the frame shown: its Button1, or Enter in its fields.
    automation::component_exit_guard::setActivity(CurrentFrame ? std::string(CurrentFrame->command().unit)
                                                               : std::string("a command"));
    if (recorder_)
        recorder_->commandStarted();
    inputDrop_->start();
}

void TForm1::commandFinished() {
    automation::component_exit_guard::setActivity({});
    inputDrop_->finish();
}

void TForm1::focusField(std::string_view control) {
    if (!CurrentFrame)
        return;
    const auto name = QString::fromLatin1(control.data(), static_cast<qsizetype>(control.size()));
    if (auto* field = CurrentFrame->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
        field->setFocus(Qt::OtherFocusReason);
}

void TForm1::clearReport() {
    if (recorder_)
        recorder_->reportCleared();
    if (CurrentFrame)
        CurrentFrame->clearReport();
}

void TForm1::appendReportLine(std::u16string_view line) {
    if (recorder_)
        recorder_->reportLine(line);
    if (CurrentFrame)
        CurrentFrame->appendReportLine(toQString(line));
}

void TForm1::releaseBusyCursor() {
    if (busyCursor_)
        QApplication::restoreOverrideCursor();
    busyCursor_ = false;
}
