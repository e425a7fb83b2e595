#include "main_form.h"

#include "command_recorder.h"
#include "recording_command_host.h"
#include "window_command_host.h"

#include "drv_frame.h"
#include "input_drop.h"
#include "key_repeat_guard.h"
#include "message_boxes.h"
#include "owner_window.h"

#include "automation/component_exit_guard.h"
#include "automation/component_lookup.h"
#include "automation/error.h"
#include "automation/object_factory.h"
#include "driver/messages.h"

#include "frames/catalogue_frame.h"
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
// The command panel inside the client panel's bevel.
constexpr int panelBevel = 1;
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
    // The largest value, 4294967295, has ten digits, so a font whose digits are equally wide gives
    // "0000000000": a tie keeps the earlier digit.
    const QFontMetrics metrics(font);
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    return QString(unsignedText(std::numeric_limits<std::uint32_t>::max()).size(), widest);
}

// The length is passed along because a string view need not end in a null character.
QString toQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TForm1::TForm1(automation::ObjectFactory& factory, QWidget* parent)
    : QMainWindow(parent), factory_(factory), host_(std::make_unique<shell::WindowCommandHost>(*this)) {
    setObjectName(QStringLiteral("Form1"));
    shell::handOwnerWindowToFactory(*this, factory_);
    setFont(frames::formFont());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    settingsAction = menuBar()->addAction(QStringLiteral("Настройки подключения"));
    componentAction = menuBar()->addAction(QStringLiteral("Компонента"));
    versionAction = menuBar()->addAction(QStringLiteral("Версия"));
    settingsAction->setObjectName(QStringLiteral("N1"));
    componentAction->setObjectName(QStringLiteral("N2"));
    versionAction->setObjectName(QStringLiteral("N3"));
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    componentAction->setEnabled(false);
    connect(settingsAction, &QAction::triggered, this,
            [this] { guarded([this] { openConnectionSettings(); }); });
    connect(componentAction, &QAction::triggered, this, &TForm1::showCommandPanel);
    connect(versionAction, &QAction::triggered, this, [this] { guarded([this] { showDriverVersion(); }); });

    clientPanel = new QFrame(this);
    clientPanel->setObjectName(QStringLiteral("Panel1"));
    clientPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Tall enough for the whole column of the command panel.
    clientPanel->setFixedSize(clientWidth, TDrvFrame::neededHeight() + 2 * panelBevel);
    setCentralWidget(clientPanel);

    statusBarWidget = new QStatusBar(this);
    statusBarWidget->setObjectName(QStringLiteral("StatusBar1"));
    statusBarWidget->setSizeGripEnabled(false);
    statusBarWidget->setFixedHeight(statusBarHeight);
    const std::array<std::pair<int, const char*>, 4> panels{
        {{105, "СОМ порт:"}, {115, "Скорость:"}, {125, "Тайм-аут:"}, {50, "Зав.№:"}}};
    for (std::size_t i = 0; i < panels.size(); ++i) {
        auto* panel = new QLabel(QString::fromUtf8(panels[i].second), statusBarWidget);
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
        statusBarWidget->addWidget(panel, i + 1 == panels.size() ? 1 : 0);
        statusPanels_[i] = panel;
    }
    setStatusBar(statusBarWidget);
    // Single fixed border: the window keeps the size its contents need.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    makeMenuReachableByKeyboard();
    adjustSize();
    centreOnScreen();

    inputDrop_ = new shell::InputDrop(*this);
    new shell::KeyRepeatGuard(this);
}

TForm1::~TForm1() {
    releaseBusyCursor();
    const automation::component_exit_guard::ActivityScope releasing("the release of the driver object");
    driver_.reset();
}

// Centres the window with its title bar in the part of the screen that taskbars leave free. For a
// free area of 1920 by 1040 at the origin and a framed window of 525 by 560, the top left corner
// lands at 697, 240.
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
        menu->setActiveAction(settingsAction);
    });
}

// Ends keyboard use of the menu and returns the focus to where F10 found it. The QPointer turns
// null if that widget has been destroyed meanwhile; the menu bar then just gives the focus up.
void TForm1::leaveMenu() {
    menuBar()->setActiveAction(nullptr);
    if (focusBeforeMenu_)
        focusBeforeMenu_->setFocus(Qt::ShortcutFocusReason);
    else
        menuBar()->clearFocus();
}

// Handles the picking and leaving keys for menu bar entries that have no submenu. Other keys, such
// as the arrows, and keys pressed with no active entry return false and reach the menu bar as
// usual.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched != menuBar() || event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Fetched before leaveMenu, which clears the active action.
    QAction* active = menuBar()->activeAction();
    const bool pick = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (!(pick || key == Qt::Key_Escape) || !active || active->menu())
        return false;
    // The menu is left before the action runs, because the handler may open a modal box or the
    // settings page, and the focus should be back in its old place by then.
    leaveMenu();
    if (pick)
        active->trigger();
    // Swallows the key, so the menu bar does not act on it a second time.
    return true;
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        // Centred again now that the window has its final size.
        centreOnScreen();
        start();
    }
}

std::optional<std::string> TForm1::createDriver() {
    const automation::component_exit_guard::ActivityScope creating("the creation of " + progId_);
    try {
        driver_ = std::make_unique<driver::DriverObject>(factory_.create(progId_));
        return std::nullopt;
    } catch (const std::exception& error) {
        // The factory's message already names the ProgID.
        return std::string(error.what()) + '\n' + automation::componentLookupAccount(progId_);
    }
}

void TForm1::recordTo(std::unique_ptr<runner::SessionRecorder> recorder) {
    recorder_ = std::make_unique<shell::CommandRecorder>(std::move(recorder));
    recordingHost_ = std::make_unique<shell::RecordingCommandHost>(*host_, *recorder_);
}

driver::CommandHost& TForm1::commandHost() {
    if (recordingHost_)
        return *recordingHost_;
    return *host_;
}

void TForm1::start() {
    // Another object than the driver's is named, so that the window says what it tests.
    setWindowTitle(progId_ == driverProgId
                       ? QStringLiteral("Тест драйвера tarvik_v2019y.dll")
                       : QStringLiteral("Тест драйвера ") + QString::fromStdString(progId_));
    if (const auto failure = createDriver()) {
        // The box says only its four lines; the cause is for whoever
        // started the bench from a terminal, on standard error.
        std::cerr << "drvtest: " << *failure;
        shell::MessageBoxes::show(this, shell::MessageBoxes::Kind::Information, creationFailedText);
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }

    panel_ = new TDrvFrame(clientPanel);
    panel_->setGeometry(panelBevel, panelBevel, clientWidth - panelBevel, TDrvFrame::neededHeight());
    panel_->hide();
    connect(panel_, &TDrvFrame::commandChosen, this, &TForm1::showFrame);
    for (const auto& row : shell::commandColumn()) {
        auto* frame = new frames::CatalogueFrame(commandHost(), *row.command, panel_->frameHost());
        if (recorder_)
            connect(frame, &frames::CatalogueFrame::commandRan, this, &TForm1::recordCommand);
        frame->move(2, 2);
        frame->hide();
        frames_.push_back({&row, frame});
    }
    for (const auto& shown : frames_) {
        if (const auto problem = shown.frame->settingProblem())
            commandHost().output().showFailure(problem->text.toStdU16String(), problem->details);
    }

    try {
        const automation::component_exit_guard::ActivityScope reading(
            "the start-up reads of the connection settings");
        driver::readConnection(*driver_, connection_);
    } catch (const std::exception& error) {
        connection_ = driver::TCOM{};
        // A component that ended here, or broke the calling rules, is no
        // component to run commands with: the failure path, once the window
        // is up. Any other failure leaves the settings at their defaults.
        if (endsTheBench(error) || brokeTheCallingRules(error)) {
            QTimer::singleShot(0, this, [this, cause = std::string(error.what())] {
                driver::reportAutomationFailure(commandHost(), driver::messages::internalError, cause);
            });
        }
    }
    ShowConnectionSettings(connection_);
}

// The pointer form of dynamic_cast yields null for other exception types, so a failure that is no
// automation::Error simply answers false.
bool TForm1::endsTheBench(const std::exception& failure) {
    const auto* error = dynamic_cast<const automation::Error*>(&failure);
    return error != nullptr && automation::componentGone(error->status());
}

bool TForm1::brokeTheCallingRules(const std::exception& failure) {
    const auto* call = dynamic_cast<const driver::CallFailure*>(&failure);
    // The rule breach is recognised by how the description begins, so nothing may be put in front
    // of that text.
    return call != nullptr && call->description().starts_with(automation::callingRulesBroken);
}

void TForm1::failAndClose(const std::exception& failure) {
    // The command run's exception path, outside a command: its box, its
    // account on standard error, the window closes.
    driver::reportAutomationFailure(commandHost(), driver::messages::internalError, failure.what());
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

// Valid panels are 0 to 3. Any other number throws std::out_of_range; -1 does too, as the cast
// turns it into a huge index.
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
        commandHost().output().showFailure(driver::operatorText(error), error.what());
    }
}

void TForm1::openConnectionSettings() {
    const automation::component_exit_guard::ActivityScope during("the connection settings page");
    // The page is the component's own window, modal to ours as a dialog of
    // the bench would be: what the operator clicks or types here meanwhile is
    // dropped, never run once the page closes.
    inputDrop_->start();
    std::int32_t answer = 0;
    try {
        answer = driver_->callInt32("ShowPropPage");
    } catch (...) {
        inputDrop_->finish();
        throw;
    }
    inputDrop_->finish();
    if (answer != 0)
        return;
    driver::readConnection(*driver_, connection_);
    ShowConnectionSettings(connection_);
    componentAction->setEnabled(true);
    showCommandPanel();
}

void TForm1::showCommandPanel() {
    panel_->blink();
    if (panelArranged_)
        return;
    panel_->arrangeButtons();
    panel_->show();
    panelArranged_ = true;
}

void TForm1::showDriverVersion() {
    const automation::component_exit_guard::ActivityScope during("the version query");
    const auto path = driver_->readText("NameFileServer");
    const auto version = driver_->readText("VersionFileServer");
    QString text = QStringLiteral("Путь к файлу драйвера: ") + toQString(path) + QStringLiteral("\r\n") +
                   QStringLiteral("Текущая версия драйвера: ") + toQString(version);
    if (progId_ != driverProgId)
        text += QStringLiteral("\r\nProgID: ") + QString::fromStdString(progId_);
    shell::MessageBoxes::show(this, shell::MessageBoxes::Kind::Plain, text);
}

void TForm1::recordCommand(const driver::CatalogueEntry& command, const driver::FrameEntries& entries,
                           driver::Outcome outcome) {
    // recorder_ needs no check: the signal is connected only when a recorder exists. The box is
    // opened directly, not through showFailure, which would write it into the recording as if the
    // command had shown it.
    if (const auto failure = recorder_->commandRan(command, entries, outcome)) {
        std::cerr << "drvtest: " << *failure << '\n';
        shell::MessageBoxes::show(this, shell::MessageBoxes::Kind::Error, QString::fromStdString(*failure));
    }
}

void TForm1::SetCommandsEnabled(bool enabled) {
    panel_->setCommandButtonsEnabled(enabled);
    for (const auto& [row, frame] : frames_) {
        if (row->locked)
            frame->executeButton()->setEnabled(enabled);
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

frames::CatalogueFrame* TForm1::frame(std::string_view unit) const {
    for (const auto& [row, frame] : frames_) {
        if (row->unit == unit)
            return frame;
    }
    return nullptr;
}

void TForm1::showFrame(const shell::CommandRow& row) {
    auto* chosen = frame(row.unit);
    panel_->setHeader(row.header);
    if (currentFrame_)
        currentFrame_->hide();
    chosen->prepare();
    currentFrame_ = chosen;
    chosen->show();
    panel_->log().clear();
    QCoreApplication::processEvents();
}

void TForm1::closeByFailure() {
    closedByFailure_ = true;
    releaseBusyCursor();
    close();
}

// Clearing the flag makes a repeated call harmless: closeMainWindow and the destructor both come
// here, and the second finds nothing to restore.
void TForm1::releaseBusyCursor() {
    if (busyCursor_)
        QApplication::restoreOverrideCursor();
    busyCursor_ = false;
}
