#include "widget_support.h"

#include "automation/error.h"
#include "frames/catalogue_frame.h"
#include "shell/drv_frame.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using automation::Variant;
using namespace testing_support;

namespace {

// All four values differ from those in defaultStatus, so a test can tell a successful read from
// the fallback: COM7 against COM1, 115200 against 19200.
void scriptConnection(scripted::Control& component) {
    component.setResult("NamePort", Variant(std::u16string(u"COM7")));
    component.setResult("SpeedPort", Variant(std::int32_t{115200}));
    component.setResult("TimeOut", Variant(std::int32_t{3000}));
    // This is the largest unsigned 32-bit number. It does not fit std::int32_t, and narrowing it
    // to a signed 32-bit value on the way to the status panel would show -1.
    component.setResult("NumKKM", Variant(std::int64_t{4294967295LL}));
}

QStringList statusTexts(const TForm1& form) {
    return {form.statusPanelText(0), form.statusPanelText(1), form.statusPanelText(2),
            form.statusPanelText(3)};
}

// Shown as a whole when any one of the four start-up reads fails. The texts correspond to a
// default-constructed driver::TCOM, so a change to those defaults has to be repeated here.
const QStringList defaultStatus{QStringLiteral("СОМ порт: COM1"), QStringLiteral("Скорость: 19200"),
                                QStringLiteral("Тайм-аут: 7500"), QStringLiteral("Зав.№: 0")};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void missingComponentShowsTheBoxAndCloses() {
        // The recorder has to exist before the form, because the box has already been raised by
        // the time show() returns.
        BoxRecorder boxes;
        MissingComponentFactory factory;
        TForm1 form(factory);
        form.show();
        QCOMPARE(boxes.boxes().size(), std::size_t{1});
        QCOMPARE(boxes.boxes()[0].kind, shell::MessageBoxes::Kind::Information);
        QCOMPARE(boxes.boxes()[0].text,
                 QStringLiteral("         Не удалось создать объект внешней компоненты!\r\n"
                                "Убедитесь, что компонента tarvik_v2019y.dll зарегистрированна в системе!\r\n"
                                "     За более детальной информацией обратитесь к описанию!\r\n"
                                "                       Приложение будет закрыто!"));
        // Closing is waited for through the event loop, so the form may still be visible right
        // after show().
        QTRY_VERIFY(!form.isVisible());
        QVERIFY(!form.hasDriver());
        QVERIFY(form.commandPanel() == nullptr);
    }

    void startUpShowsTheComponentsSettings() {
        Bench bench(Bench::Start::SettingsOnly, scriptConnection);
        QCOMPARE(statusTexts(bench.form()),
                 (QStringList{QStringLiteral("СОМ порт: COM7"), QStringLiteral("Скорость: 115200"),
                              QStringLiteral("Тайм-аут: 3000"), QStringLiteral("Зав.№: 4294967295")}));
        QCOMPARE(bench.form().windowTitle(), QStringLiteral("Тест драйвера tarvik_v2019y.dll"));
        QVERIFY(!bench.form().componentAction->isEnabled());
        QVERIFY(!bench.panel().isVisible());
    }

    // One row per member shows that the fallback is all or nothing: in the NumKKM row the other
    // three members have good values, yet the port still reads COM1.
    void aFailingConnectionReadGivesTheDefaults_data() {
        QTest::addColumn<QString>("member");
        for (const char* member : {"NamePort", "SpeedPort", "TimeOut", "NumKKM"})
            QTest::newRow(member) << QString::fromLatin1(member);
    }
    void aFailingConnectionReadGivesTheDefaults() {
        QFETCH(QString, member);
        Bench bench(Bench::Start::SettingsOnly, [&](scripted::Control& component) {
            scriptConnection(component);
            // This comes after scriptConnection, which has just given the same member a good
            // result.
            component.failInvoke(member.toStdString(), automation::status::exception, u"нет связи");
        });
        QCOMPARE(statusTexts(bench.form()), defaultStatus);
        QCOMPARE(bench.form().connection(), driver::TCOM{});
        // A failed read at start-up is silent, unlike one after the settings page was accepted,
        // which raises a box.
        QVERIFY(bench.boxes().boxes().empty());
    }

    void aConnectionValueThatDoesNotConvertGivesTheDefaults() {
        Bench bench(Bench::Start::SettingsOnly, [](scripted::Control& component) {
            scriptConnection(component);
            // The call itself succeeds here; only the conversion of the text to a number fails.
            // The other three values are discarded as well.
            component.setResult("TimeOut", Variant(std::u16string(u"долго")));
        });
        QCOMPARE(statusTexts(bench.form()), defaultStatus);
    }

    void rejectedSettingsChangeNothing() {
        Bench bench(Bench::Start::SettingsOnly, scriptConnection);
        const auto before = statusTexts(bench.form());
        bench.component().setResult("ShowPropPage", Variant(std::int32_t{1}));
        bench.component().setResult("NamePort", Variant(std::u16string(u"COM9")));
        bench.form().settingsAction->trigger();
        QCOMPARE(statusTexts(bench.form()), before);
        QCOMPARE(bench.form().connection().NamePort, std::u16string(u"COM7"));
        QVERIFY(!bench.form().componentAction->isEnabled());
        QVERIFY(!bench.panel().isVisible());
        QCOMPARE(memberSequence(QStringLiteral("ShowPropPage")), QStringList{QStringLiteral("ShowPropPage")});
    }

    void acceptedSettingsUnlockAndArrangeThePanel() {
        Bench bench(Bench::Start::SettingsOnly, scriptConnection);
        bench.component().setResult("ShowPropPage", Variant(std::int32_t{0}));
        bench.component().setResult("NamePort", Variant(std::u16string(u"COM3")));
        bench.form().settingsAction->trigger();

        QVERIFY(bench.form().componentAction->isEnabled());
        QVERIFY(bench.panel().isVisible());
        QCOMPARE(bench.form().statusPanelText(0), QStringLiteral("СОМ порт: COM3"));
        QCOMPARE(bench.panel().header->text(), QStringLiteral("v2019y"));
        QVERIFY(bench.form().currentFrame() == nullptr);
        QVERIFY(bench.log().isEmpty());

        struct Place {
            int number;
            int top;
            const char* caption;
        };
        const Place column[] = {
            {8, 8, "Запрос состояния"},  {1, 36, "Продажа"},        {12, 64, "Возврат"},
            {10, 92, "Внесение"},        {11, 120, "Выплата"},      {13, 148, "Тел. или E-mail"},
            {14, 176, "ИНН клиента"},    {15, 204, "Печать EAN"},   {2, 232, "Текст"},
            {3, 260, "Скидка/Надбавка"}, {5, 288, "Закрыть чек"},   {4, 316, "Отмена чека"},
            {6, 344, "Открыть смену"},   {7, 372, "Сменный отчет"}, {16, 400, "Открыть чек"},
        };
        for (const auto& place : column) {
            auto* button = bench.panel().button(place.number);
            QCOMPARE(button->text(), QString::fromUtf8(place.caption));
            QCOMPARE(button->pos(), QPoint(8, place.top));
            QVERIFY2(button->isVisible(), place.caption);
            QVERIFY(button->geometry().bottom() < bench.panel().buttonColumn->height());
        }
        QVERIFY(!bench.panel().button(9)->isVisible());
    }

    void aSecondAcceptOnlyBlinksThePanel() {
        Bench bench;
        bench.showCommand(16);
        bench.component().setResult("ShowPropPage", Variant(std::int32_t{0}));
        bench.form().settingsAction->trigger();
        QCOMPARE(bench.panel().header->text(), QStringLiteral("ОТКРЫТЬ ЧЕК"));
        QVERIFY(bench.form().frame("OpenCheck")->isVisible());
        QCOMPARE(bench.panel().button(4)->pos(), QPoint(8, 316));
    }

    void theComponentItemBlinksWithoutRebuilding() {
        Bench bench;
        bench.showCommand(8);
        bench.form().componentAction->trigger();
        QVERIFY(bench.panel().buttonColumn->isVisible());
        QCOMPARE(bench.panel().header->text(), QStringLiteral("ЗАПРОС СОСТОЯНИЯ"));
    }

    void aFailingSettingsPageIsReportedAndStopsTheHandler() {
        Bench bench(Bench::Start::SettingsOnly, scriptConnection);
        bench.component().failInvoke("ShowPropPage", automation::status::exception, u"порт занят");
        bench.form().settingsAction->trigger();
        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
        QCOMPARE(bench.boxes().boxes()[0].kind, shell::MessageBoxes::Kind::Error);
        QVERIFY(bench.boxes().boxes()[0].text.contains(QStringLiteral("порт занят")));
        QVERIFY(!bench.form().componentAction->isEnabled());
        QVERIFY(bench.form().isVisible());
    }

    void aFailingReadAfterAcceptKeepsWhatWasRead() {
        Bench bench(Bench::Start::SettingsOnly, scriptConnection);
        bench.component().setResult("ShowPropPage", Variant(std::int32_t{0}));
        bench.component().setResult("NamePort", Variant(std::u16string(u"COM5")));
        bench.component().failInvoke("TimeOut", automation::status::exception, u"нет");
        bench.form().settingsAction->trigger();
        QCOMPARE(bench.form().connection().NamePort, std::u16string(u"COM5"));
        QCOMPARE(bench.form().connection().SpeedPort, 115200u);
        QCOMPARE(bench.form().connection().TimeOut, 3000u);
        QVERIFY(!bench.form().componentAction->isEnabled());
        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
    }

    void theVersionBoxNamesFileAndVersion() {
        Bench bench(Bench::Start::SettingsOnly, [](scripted::Control& component) {
            component.setResult("NameFileServer", Variant(std::u16string(u"/opt/драйвер/driver.so")));
            component.setResult("VersionFileServer", Variant(std::u16string(u"2.0.19")));
        });
        bench.form().versionAction->trigger();
        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
        QCOMPARE(bench.boxes().boxes()[0].kind, shell::MessageBoxes::Kind::Plain);
        QCOMPARE(bench.boxes().texts()[0], QStringLiteral("Путь к файлу драйвера: /opt/драйвер/driver.so\r\n"
                                                          "Текущая версия драйвера: 2.0.19"));
        QCOMPARE(memberSequence(QStringLiteral("NameFileServer")),
                 (QStringList{QStringLiteral("NameFileServer"), QStringLiteral("VersionFileServer")}));
    }

    void aRealBoxIsAnsweredByTheOperator() {
        auto factory = makeObjectFactory();
        scripted::control().reset();
        scripted::control().setResult("NameFileServer", Variant(std::u16string(u"x")));
        scripted::control().setResult("VersionFileServer", Variant(std::u16string(u"1")));
        TForm1 form(*factory);
        form.show();
        QString shownText;
        QTimer::singleShot(0, [&shownText] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            shownText = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        form.versionAction->trigger();
        QCOMPARE(shownText, QStringLiteral("Путь к файлу драйвера: x\nТекущая версия драйвера: 1"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
