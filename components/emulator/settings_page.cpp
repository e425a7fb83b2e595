#include "settings_page.h"

#include "automation/owner_window.h"
#include "checks.h"
#include "settings_form.h"
#include "tape.h"
#include "tape_viewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

namespace emulator {
namespace {

// The end of a long tape is what the operator wants to see.
constexpr qint64 tapeTailBytes = 64 * 1024;

QLineEdit* digitsEdit(const char* name, int maxDigits, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // The pattern accepts an empty text, so a field can be cleared before a new number is typed;
    // whether the final text will do is decided in readForm. The edit is the validator's parent
    // and deletes it.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,%1}").arg(maxDigits)), edit));
    return edit;
}

} // namespace

SettingsPage::SettingsPage(SettingsPageModel& component, QWidget* parent)
    : QDialog(parent), component_(component) {
    setObjectName(QStringLiteral("EmulatorSettingsPage"));
    setWindowTitle(QStringLiteral("Настройки ККТ (эмулятор)"));

    auto* connection = new QGroupBox(QStringLiteral("Подключение"), this);
    port_ = new QLineEdit(connection);
    port_->setObjectName(QStringLiteral("portEdit"));
    speed_ = new QComboBox(connection);
    speed_->setObjectName(QStringLiteral("speedBox"));
    for (int s : offeredSpeeds) {
        speed_->addItem(QString::number(s), s);
    }
    timeout_ = new QSpinBox(connection);
    timeout_->setObjectName(QStringLiteral("timeoutSpin"));
    timeout_->setRange(1, 60000);
    timeout_->setSuffix(QStringLiteral(" мс"));
    deviceNumber_ = digitsEdit("deviceNumberEdit", maxDeviceNumberDigits, connection);
    auto* connectionForm = new QFormLayout(connection);
    connectionForm->addRow(QStringLiteral("Порт:"), port_);
    connectionForm->addRow(QStringLiteral("Скорость:"), speed_);
    connectionForm->addRow(QStringLiteral("Таймаут:"), timeout_);
    connectionForm->addRow(QStringLiteral("Номер ККТ (0 - любая):"), deviceNumber_);

    auto* device = new QGroupBox(QStringLiteral("ККТ"), this);
    serial_ = digitsEdit("serialEdit", maxSerialDigits, device);
    inn_ = digitsEdit("innEdit", maxInnDigits, device);
    password_ = digitsEdit("passwordEdit", operatorPasswordMaxDigits, device);
    // The operator password is a secret: never shown on screen.
    password_->setEchoMode(QLineEdit::Password);
    fault_ = new QComboBox(device);
    fault_->setObjectName(QStringLiteral("faultBox"));
    for (Fault f : offeredFaults) {
        fault_->addItem(QString::fromUtf8(faultTitle(f)), static_cast<int>(f));
    }
    lineDelay_ = new QCheckBox(QStringLiteral("Задержка печати по скорости порта"), device);
    lineDelay_->setObjectName(QStringLiteral("lineDelayCheck"));
    auto* deviceForm = new QFormLayout(device);
    deviceForm->addRow(QStringLiteral("Заводской номер:"), serial_);
    deviceForm->addRow(QStringLiteral("ИНН:"), inn_);
    deviceForm->addRow(QStringLiteral("Пароль оператора:"), password_);
    deviceForm->addRow(QStringLiteral("Неисправность:"), fault_);
    deviceForm->addRow(lineDelay_);

    stateHealth_ = new QLabel(this);
    stateHealth_->setObjectName(QStringLiteral("stateHealthLabel"));
    stateHealth_->setWordWrap(true);
    discard_ = new QPushButton(QStringLiteral("Сбросить данные ККТ"), this);
    discard_->setObjectName(QStringLiteral("discardStateButton"));
    connect(discard_, &QPushButton::clicked, this, &SettingsPage::discardDamagedState);
    auto* health = new QHBoxLayout;
    health->addWidget(stateHealth_, 1);
    health->addWidget(discard_);

    tape_ = new QPlainTextEdit(this);
    tape_->setObjectName(QStringLiteral("tapeView"));
    tape_->setReadOnly(true);
    tape_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    tape_->setMinimumWidth(tape_->fontMetrics().horizontalAdvance(QString(tapeWidth + 4, QLatin1Char('W'))));

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("errorLabel"));
    error_->setStyleSheet(QStringLiteral("color: maroon"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsPage::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsPage::reject);

    auto* left = new QVBoxLayout;
    left->addWidget(connection);
    left->addWidget(device);
    left->addLayout(health);
    left->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    auto* tapeColumn = new QVBoxLayout;
    tapeColumn->addWidget(new QLabel(QStringLiteral("Чековая лента:"), this));
    tapeColumn->addWidget(tape_);
    // The whole tape, following the register as it prints, in a window of
    // its own that stays when the page closes.
    auto* showWholeTape = new QPushButton(QStringLiteral("Показать ленту"), this);
    showWholeTape->setObjectName(QStringLiteral("showTapeButton"));
    showWholeTape->setAutoDefault(false);
    connect(showWholeTape, &QPushButton::clicked, this, [this] {
        const QString why = startTapeViewer(component_.tapeFile().parent_path());
        if (!why.isEmpty())
            error_->setText(why);
    });
    auto* tapeButtons = new QHBoxLayout;
    tapeButtons->addStretch();
    tapeButtons->addWidget(showWholeTape);
    tapeColumn->addLayout(tapeButtons);
    columns->addLayout(tapeColumn, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(error_);
    layout->addWidget(buttons);

    showSettings(component_.settings());
    showStateHealth();
    showTape();
}

void SettingsPage::showSettings(const Settings& s) {
    const SettingsForm form = formOf(s);
    port_->setText(QString::fromStdString(form.port));
    // findData gives -1 for a value that is not listed, which would leave the box without a
    // selection; formOf has already replaced such a speed.
    speed_->setCurrentIndex(speed_->findData(form.speed));
    timeout_->setValue(s.timeout);
    deviceNumber_->setText(QString::fromStdString(form.deviceNumber));
    serial_->setText(QString::fromStdString(form.serial));
    inn_->setText(QString::fromStdString(form.inn));
    password_->setText(QString::fromStdString(form.password));
    fault_->setCurrentIndex(fault_->findData(static_cast<int>(form.fault)));
    lineDelay_->setChecked(form.lineDelay);
}

std::optional<Settings> SettingsPage::readSettings() {
    SettingsForm form;
    form.port = port_->text().toStdString();
    form.speed = speed_->currentData().toInt();
    // Taken from value() because the spin box's text carries the " мс" suffix, which readForm
    // would refuse as not a number.
    form.timeout = QString::number(timeout_->value()).toStdString();
    form.deviceNumber = deviceNumber_->text().toStdString();
    form.serial = serial_->text().toStdString();
    form.inn = inn_->text().toStdString();
    form.password = password_->text().toStdString();
    form.fault = static_cast<Fault>(fault_->currentData().toInt());
    form.lineDelay = lineDelay_->isChecked();
    // The current settings are asked for now, not remembered from when the page opened, so values
    // the form does not hold are up to date.
    const FormReading reading = readForm(form, component_.settings());
    if (reading.refusal) {
        // Indexed by FormField, so the order must match that enumeration: FormField::Serial is 4
        // and picks serial_. A new field needs its place in both.
        QWidget* const fields[] = {port_, speed_, timeout_, deviceNumber_, serial_, inn_, password_};
        error_->setText(QString::fromStdString(reading.refusal->reason));
        fields[static_cast<int>(reading.refusal->field)]->setFocus();
        return std::nullopt;
    }
    return reading.settings;
}

void SettingsPage::accept() {
    const auto settings = readSettings();
    // The reason is already on the page; returning without calling QDialog::accept() keeps the
    // dialog open for a correction.
    if (!settings) {
        return;
    }
    if (!component_.changeSettings(*settings)) {
        const std::string why = settingsFolderProblem(component_.settingsFile());
        error_->setText(why.empty() ? QStringLiteral("Настройки применены, но не сохранены в файл")
                                    : QStringLiteral("Настройки применены, но не сохранены: %1")
                                          .arg(QString::fromStdString(why)));
    }
    QDialog::accept();
}

void SettingsPage::showStateHealth() {
    const QString problem = QString::fromStdString(component_.healthProblem());
    switch (component_.health()) {
    case SettingsPageModel::Health::Damaged:
        // Both arguments go in with one arg() call, so a "%2" that happens to occur in the problem
        // text is not taken for a placeholder.
        stateHealth_->setText(QStringLiteral("Файл состояния ККТ повреждён (%1): %2. Команды не выполняются.")
                                  .arg(problem, QString::fromStdString(component_.stateFile().string())));
        break;
    case SettingsPageModel::Health::Unavailable:
        // Nothing was read, so there is nothing to reset: the cause is for
        // the operator to remove.
        stateHealth_->setText(
            QStringLiteral("Данные ККТ недоступны (%1). Команды не выполняются.").arg(problem));
        break;
    case SettingsPageModel::Health::Sound:
        stateHealth_->setText(QStringLiteral("Данные ККТ в порядке"));
        break;
    }
    // The model is asked on each call, so the button turns off once a discard has left the state
    // no longer damaged.
    discard_->setEnabled(component_.health() == SettingsPageModel::Health::Damaged);
}

void SettingsPage::discardDamagedState() {
    if (!component_.discardDamagedState()) {
        error_->setText(QStringLiteral("Не удалось убрать повреждённый файл состояния"));
    }
    // Done after a failed discard as well, so that the label and the button follow what the model
    // reports now.
    showStateHealth();
}

void SettingsPage::showTape() {
    QFile file(QString::fromStdString(component_.tapeFile().string()));
    // A tape that cannot be opened, for instance one that does not exist yet, shows as an empty
    // view and not as an error.
    if (!file.open(QIODevice::ReadOnly)) {
        tape_->setPlainText(QString());
        return;
    }
    if (file.size() > tapeTailBytes) {
        // The offset is counted in bytes and may fall inside a line or a multi-byte character: a
        // tape of 100000 bytes is read from 34464. Dropping the rest of that line also drops any
        // broken character.
        file.seek(file.size() - tapeTailBytes);
        file.readLine(); // start at a whole line
    }
    tape_->setPlainText(QString::fromUtf8(file.readAll()));
    tape_->moveCursor(QTextCursor::End);
}

namespace {

// For scripted runs and tests, where nobody is at the page: "accept" or
// "cancel" answers it as soon as it shows.
void answerWhenShownIfTold(SettingsPage& page) {
    // An unset variable reads as empty and matches neither word, so the page waits for the
    // operator. The zero timers fire once exec() runs the event loop, and "accept" still goes
    // through the field checks, so a refused field leaves the page open.
    const QByteArray answer = qgetenv("DRVTEST_EMULATOR_PAGE_ANSWER");
    if (answer == "accept")
        QTimer::singleShot(0, &page, &SettingsPage::accept);
    else if (answer == "cancel")
        QTimer::singleShot(0, &page, &SettingsPage::reject);
}

// Whether Qt has somewhere to show a window: without a platform named or a
// display, constructing an application would end the process.
bool hasDisplay() {
    // One non-empty variable is enough; whether the display can really be reached is not tested.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The bench's window that the component host names (automation/owner_window.h),
// where the platform can reach another process's window (X11, Windows; not
// Wayland); null when none is named.
std::unique_ptr<QWindow> ownerFromTheHost() {
    const auto window = automation::ownerWindow();
    const QString platform = QGuiApplication::platformName();
    if (!window || (platform != QLatin1String("xcb") && platform != QLatin1String("windows")))
        return nullptr;
    return std::unique_ptr<QWindow>(QWindow::fromWinId(static_cast<WId>(*window)));
}

int runPage(SettingsPageModel& component) {
    // The page belongs to the active window of its own process (the bench's,
    // in-process); with none, to the window the host names, so that the
    // window manager keeps the page above the bench. The owner outlives the
    // page.
    QWidget* const active = QApplication::activeWindow();
    const std::unique_ptr<QWindow> owner = active == nullptr ? ownerFromTheHost() : nullptr;
    SettingsPage page(component, active);
    if (owner) {
        page.winId(); // the page's native window, to be transient for the owner
        page.windowHandle()->setTransientParent(owner.get());
    }
    answerWhenShownIfTold(page);
    return page.exec() == QDialog::Accepted ? 0 : 1;
}

} // namespace

int showSettingsPage(SettingsPageModel& component) {
    if (QCoreApplication::instance() == nullptr && hasDisplay()) {
        // A process of the component's own (the bench's component host) has
        // no application: the page brings one for as long as it shows, as a
        // component's dialog does in a process of its own elsewhere.
        static int argc = 1;
        // QApplication keeps references to argc and argv for as long as it lives, hence static
        // storage; the name is an array because argv needs writable characters.
        static char name[] = "drvtest-emulator";
        static char* argv[] = {name, nullptr};
        // The page is local to runPage, so it is destroyed before the application, as widgets must
        // be.
        QApplication application(argc, argv);
        return runPage(component);
    }
    // The cast gives null both when there is no application and when there is one without widget
    // support; creating a widget in either case would abort the process.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return 1;
    }
    return runPage(component);
}

} // namespace emulator
