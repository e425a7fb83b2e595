#include "frame_hooks.h"

#include "controls.h"
#include "state_big.h"

#include "driver/bench_settings.h"
#include "driver/commands/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace frames {

void ReportMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

ReportMemo* addReportMemo(QWidget* parent, const char* name, const QRect& geometry) {
    auto* memo = new ReportMemo(parent);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setGeometry(geometry);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setFont(fontOf("Courier New", 11));
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    memo->setPalette(palette);
    return memo;
}

namespace {

class IncomeExpensePair : public FrameHook {
public:
    explicit IncomeExpensePair(CatalogueFrame& frame)
        : income_(frame.tick("CheckBox1")), expense_(frame.tick("CheckBox3")) {
        // The pair answers every change of state, the operator's and the
        // code's, so that a change made here reaches the other box as well.
        QObject::connect(income_, &QCheckBox::toggled, &frame,
                         [this] { expense_->setChecked(!income_->isChecked()); });
        QObject::connect(expense_, &QCheckBox::toggled, &frame,
                         [this] { income_->setChecked(!expense_->isChecked()); });
    }

private:
    QCheckBox* income_;
    QCheckBox* expense_;
};

class WideFontTick : public FrameHook {
public:
    explicit WideFontTick(CatalogueFrame& frame)
        : host_(frame.host()), wide_(frame.tick("CheckBox1")), kind_(frame.pickList("ComboBox1")),
          numberCaption_(frame.label("Label3")), number_(frame.pickList("ComboBox2")) {
        QObject::connect(wide_, &QCheckBox::toggled, &frame, [this] { wideChanged(); });
        QObject::connect(kind_, &QComboBox::activated, &frame, [this] { kindPicked(); });
    }

    // A showing offers the line number again, whatever the tick says.
    void prepared() override { number_->setEnabled(true); }

private:
    // From this line kind on, the line number applies instead of wide font.
    static constexpr int firstNumberedKind = 6;

    void kindPicked() {
        const bool numbered = kind_->currentIndex() >= firstNumberedKind;
        setTextColor(wide_, numbered ? grey : black);
        wide_->setEnabled(!numbered);
        setTextColor(numberCaption_, numbered ? black : grey);
        setTextColor(number_, numbered ? black : grey);
        number_->setEnabled(numbered);
    }

    void wideChanged() {
        if (driver::commands::putWideFont(host_, wide_->isChecked()))
            number_->setEnabled(wide_->isChecked());
    }

    driver::CommandHost& host_;
    QCheckBox* wide_;
    QComboBox* kind_;
    QLabel* numberCaption_;
    QComboBox* number_;
};

class StateReport : public FrameHook {
public:
    explicit StateReport(CatalogueFrame& frame) : memo_(frame.control<ReportMemo>("Memo1")) {
        QObject::connect(memo_, &ReportMemo::doubleClicked, &frame, [this] { openLargeCopy(); });
    }

    void clearReport() override { memo_->clear(); }
    void appendReportLine(const QString& line) override { memo_->appendPlainText(line); }
    void ran() override {
        // The report is read from its first line.
        memo_->moveCursor(QTextCursor::Start);
        memo_->ensureCursorVisible();
    }

private:
    void openLargeCopy() {
        auto* big = new TFormStateBig(memo_->window());
        big->Memo1->clear();
        const QString text = memo_->toPlainText();
        if (!text.isEmpty()) {
            for (const QString& line : text.split(QLatin1Char('\n')))
                big->Memo1->appendPlainText(line);
        }
        big->exec();
    }

    ReportMemo* memo_;
};

class ConfiguredPassword : public FrameHook {
public:
    explicit ConfiguredPassword(CatalogueFrame& frame) {
        const auto& field = *driver::findField(frame.command(), "Edit1");
        limit_ = static_cast<qsizetype>(field.maxLength);
        const auto configured = std::get<std::u16string>(driver::initialValue(field));
        if (static_cast<qsizetype>(configured.size()) > limit_)
            tooLong_ = static_cast<qsizetype>(configured.size());
    }

    std::optional<SettingProblem> settingProblem() const override {
        if (!tooLong_)
            return std::nullopt;
        const auto origin = driver::bench_settings::configuredOperatorPassword().origin;
        return SettingProblem{
            QStringLiteral("Пароль оператора в настройках длиннее %1 символов и не помещается в поле. "
                           "Поле пароля оставлено пустым.")
                .arg(limit_),
            "the operator password set in " + origin + " has " + std::to_string(*tooLong_) +
                " characters; the shift report's password field holds " + std::to_string(limit_) +
                ", so the field starts empty"};
    }

private:
    qsizetype limit_ = 0;
    // The length of a configured password the field cannot hold.
    std::optional<qsizetype> tooLong_;
};

} // namespace

std::unique_ptr<FrameHook> incomeExpensePair(CatalogueFrame& frame) {
    return std::make_unique<IncomeExpensePair>(frame);
}

std::unique_ptr<FrameHook> wideFontTick(CatalogueFrame& frame) {
    return std::make_unique<WideFontTick>(frame);
}

std::unique_ptr<FrameHook> stateReport(CatalogueFrame& frame) {
    return std::make_unique<StateReport>(frame);
}

std::unique_ptr<FrameHook> configuredPassword(CatalogueFrame& frame) {
    return std::make_unique<ConfiguredPassword>(frame);
}

} // namespace frames
