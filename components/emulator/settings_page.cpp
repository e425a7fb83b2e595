#include "settings_page.h"

#include "checks.h"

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
#include <QVBoxLayout>

namespace emulator {
namespace {

constexpr int speeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr Fault faults[] = {Fault::None, Fault::NoLink, Fault::PaperOut, Fault::FiscalStorage};
// The end of a long tape is what the operator wants to see.
constexpr qint64 tapeTailBytes = 64 * 1024;

QString faultTitle(Fault f) {
    switch (f) {
    case Fault::NoLink:
        return QStringLiteral("Нет связи");
    case Fault::PaperOut:
        return QStringLiteral("Нет бумаги");
    case Fault::FiscalStorage:
        return QStringLiteral("Ошибка фискального накопителя");
    case Fault::None:
        break;
    }
    return QStringLiteral("Нет");
}

QLineEdit* digitsEdit(const char* name, int maxDigits, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,%1}").arg(maxDigits)), edit));
    return edit;
}

} // namespace

SettingsPage::SettingsPage(EmulatorComponent& component, QWidget* parent)
    : QDialog(parent), component_(component) {
    setObjectName(QStringLiteral("EmulatorSettingsPage"));
    setWindowTitle(QStringLiteral("Настройки ККТ (эмулятор)"));

    auto* connection = new QGroupBox(QStringLiteral("Подключение"), this);
    port_ = new QLineEdit(connection);
    port_->setObjectName(QStringLiteral("portEdit"));
    speed_ = new QComboBox(connection);
    speed_->setObjectName(QStringLiteral("speedBox"));
    for (int s : speeds) {
        speed_->addItem(QString::number(s), s);
    }
    timeout_ = new QSpinBox(connection);
    timeout_->setObjectName(QStringLiteral("timeoutSpin"));
    timeout_->setRange(1, 60000);
    timeout_->setSuffix(QStringLiteral(" мс"));
    deviceNumber_ = digitsEdit("deviceNumberEdit", 10, connection);
    auto* connectionForm = new QFormLayout(connection);
    connectionForm->addRow(QStringLiteral("Порт:"), port_);
    connectionForm->addRow(QStringLiteral("Скорость:"), speed_);
    connectionForm->addRow(QStringLiteral("Таймаут:"), timeout_);
    connectionForm->addRow(QStringLiteral("Номер ККТ (0 - любая):"), deviceNumber_);

    auto* device = new QGroupBox(QStringLiteral("ККТ"), this);
    serial_ = digitsEdit("serialEdit", 10, device);
    inn_ = digitsEdit("innEdit", 12, device);
    password_ = digitsEdit("passwordEdit", operatorPasswordMaxDigits, device);
    // The operator password is a secret: never shown on screen.
    password_->setEchoMode(QLineEdit::Password);
    fault_ = new QComboBox(device);
    fault_->setObjectName(QStringLiteral("faultBox"));
    for (Fault f : faults) {
        fault_->addItem(faultTitle(f), static_cast<int>(f));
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
    port_->setText(QString::fromStdString(s.port));
    const int speedIndex = speed_->findData(s.speed);
    speed_->setCurrentIndex(speedIndex >= 0 ? speedIndex : speed_->findData(Settings{}.speed));
    timeout_->setValue(s.timeout);
    deviceNumber_->setText(QString::number(s.deviceNumber));
    serial_->setText(QString::number(s.serialNumber));
    inn_->setText(QString::fromStdString(s.inn));
    // Loaded settings keep every rule, so each value shown fits its field
    // and can be edited.
    password_->setText(QString::number(s.operatorPassword));
    fault_->setCurrentIndex(fault_->findData(static_cast<int>(s.fault)));
    lineDelay_->setChecked(s.lineDelay);
}

std::optional<Settings> SettingsPage::readSettings() {
    const auto refuse = [this](const QString& why, QWidget* field) {
        error_->setText(why);
        field->setFocus();
        return std::optional<Settings>{};
    };
    Settings s = component_.settings();
    s.port = port_->text().trimmed().toStdString();
    if (!isValidPortName(s.port)) {
        return refuse(QStringLiteral("Неверное имя порта (COM1..COM256 или /dev/tty...)"), port_);
    }
    s.speed = speed_->currentData().toInt();
    s.timeout = timeout_->value();
    bool ok = false;
    const qulonglong serial = serial_->text().toULongLong(&ok);
    if (!ok || serial == 0 || serial > 0x7FFFFFFFu) {
        return refuse(QStringLiteral("Неверный заводской номер"), serial_);
    }
    s.serialNumber = static_cast<std::uint32_t>(serial);
    const qulonglong deviceNumber = deviceNumber_->text().toULongLong(&ok);
    if (!ok || (deviceNumber != 0 && deviceNumber != serial)) {
        return refuse(QStringLiteral("Номер ККТ: 0 или заводской номер"), deviceNumber_);
    }
    s.deviceNumber = static_cast<std::uint32_t>(deviceNumber);
    s.inn = inn_->text().toStdString();
    if (!hasValidInnCheckDigits(s.inn)) {
        return refuse(QStringLiteral("Неверный ИНН (10 или 12 цифр с контрольными цифрами)"), inn_);
    }
    const qlonglong password = password_->text().toLongLong(&ok);
    if (!ok || !isValidOperatorPassword(password)) {
        return refuse(QStringLiteral("Пароль оператора: от 1 до 10 цифр, не больше 2147483647"), password_);
    }
    s.operatorPassword = static_cast<std::int32_t>(password);
    s.fault = static_cast<Fault>(fault_->currentData().toInt());
    s.lineDelay = lineDelay_->isChecked();
    return s;
}

void SettingsPage::accept() {
    const auto settings = readSettings();
    if (!settings) {
        return;
    }
    if (!component_.changeSettings(*settings)) {
        error_->setText(QStringLiteral("Настройки применены, но не сохранены в файл"));
    }
    QDialog::accept();
}

void SettingsPage::showStateHealth() {
    const Device& device = component_.device();
    if (device.isDamaged()) {
        stateHealth_->setText(QStringLiteral("Файл состояния ККТ повреждён (%1): %2. Команды не выполняются.")
                                  .arg(QString::fromStdString(device.damageProblem()),
                                       QString::fromStdString(component_.files().state.string())));
    } else {
        stateHealth_->setText(QStringLiteral("Данные ККТ в порядке"));
    }
    discard_->setEnabled(device.isDamaged());
}

void SettingsPage::discardDamagedState() {
    if (!component_.device().discardDamagedState()) {
        error_->setText(QStringLiteral("Не удалось убрать повреждённый файл состояния"));
    }
    showStateHealth();
}

void SettingsPage::showTape() {
    QFile file(QString::fromStdString(component_.files().tape.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        tape_->setPlainText(QString());
        return;
    }
    if (file.size() > tapeTailBytes) {
        file.seek(file.size() - tapeTailBytes);
        file.readLine(); // start at a whole line
    }
    tape_->setPlainText(QString::fromUtf8(file.readAll()));
    tape_->moveCursor(QTextCursor::End);
}

int showSettingsPage(EmulatorComponent& component) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return 1;
    }
    SettingsPage page(component, QApplication::activeWindow());
    return page.exec() == QDialog::Accepted ? 0 : 1;
}

} // namespace emulator
