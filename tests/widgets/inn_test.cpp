#include "widget_support.h"

#include "frames/catalogue_frame.h"
#include "shell/drv_frame.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using automation::Variant;
using namespace testing_support;

namespace {

// The automation flag for a value passed by reference, combined with the type code: 17 becomes
// 0x4011 and 20 becomes 0x4014.
constexpr std::uint16_t byRef = 0x4000;
constexpr int innButton = 14;

} // namespace

class InnTest : public QObject {
    Q_OBJECT
private slots:
    void theFrameShowsItsControls() {
        Bench bench;
        auto* frame = bench.showCommand(innButton);
        QCOMPARE(frame->size(), QSize(361, 161));
        const std::tuple<const char*, QString, QPoint> labels[] = {
            {"Label1", QStringLiteral("Признак наличия наименования:"), {16, 10}},
            {"Label2", QStringLiteral("Наименование:"), {16, 53}},
            {"Label3", QStringLiteral("ИНН:"), {16, 92}}};
        for (const auto& [name, text, position] : labels) {
            QCOMPARE(child<QLabel>(frame, name)->text(), text);
            QCOMPARE(child<QLabel>(frame, name)->pos(), position);
        }

        auto* hasName = child<QComboBox>(frame, "ComboBox1");
        QCOMPARE(hasName->geometry(), QRect(16, 27, 116, 22));
        QVERIFY(!hasName->isEditable());
        QCOMPARE(hasName->count(), 2);
        QCOMPARE(hasName->itemText(0), QStringLiteral("Нет"));
        QCOMPARE(hasName->itemText(1), QStringLiteral("Есть"));
        QCOMPARE(hasName->currentIndex(), 0);
        QCOMPARE(hasName->view()->sizeHintForRow(0), 16);

        auto* name = child<QLineEdit>(frame, "Edit1");
        QCOMPARE(name->geometry(), QRect(16, 69, 337, 21));
        QCOMPARE(name->maxLength(), 24);
        // Only the prefix and the length of the preset name are fixed; the rest of the text may
        // change without breaking the test.
        QVERIFY(name->text().startsWith(QStringLiteral("ИП ")));
        QVERIFY(name->text().size() <= 24);

        auto* inn = child<QLineEdit>(frame, "Edit2");
        QCOMPARE(inn->geometry(), QRect(16, 107, 116, 21));
        QCOMPARE(inn->maxLength(), 12);
        QCOMPARE(inn->text(), QStringLiteral("123456789012"));

        auto* execute = child<QPushButton>(frame, "Button1");
        QCOMPARE(execute->geometry(), QRect(184, 134, 169, 25));
        // The button comes first in tab order although it is the lowest control of the frame.
        QCOMPARE(focusOrder(frame), (QWidgetList{execute, hasName, name, inn}));
    }

    void theCustomerGoesWithTheInnAs64BitsByReference_data() {
        QTest::addColumn<int>("hasName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("inn");
        QTest::addColumn<qint64>("value");
        QTest::newRow("twelve digits")
            << 1 << QStringLiteral("ООО Ромашка") << QStringLiteral("123456789012") << qint64{123456789012};
        QTest::newRow("leading blanks")
            << 0 << QStringLiteral("ИП Петров") << QStringLiteral("   123") << qint64{123};
        QTest::newRow("zero") << 1 << QString() << QStringLiteral("0") << qint64{0};
        QTest::newRow("negative") << 0 << QString() << QStringLiteral("-5") << qint64{-5};
        QTest::newRow("hexadecimal") << 1 << QStringLiteral("Имя") << QStringLiteral("$1F") << qint64{31};
        QTest::newRow("0x hexadecimal")
            << 0 << QStringLiteral("Имя") << QStringLiteral("0xFFFFFFFF") << qint64{0xFFFFFFFF};
        QTest::newRow("leading zeros")
            << 0 << QStringLiteral("Имя") << QStringLiteral("007700000001") << qint64{7700000001};
    }
    void theCustomerGoesWithTheInnAs64BitsByReference() {
        QFETCH(int, hasName);
        QFETCH(QString, name);
        QFETCH(QString, inn);
        QFETCH(qint64, value);
        Bench bench;
        auto* frame = bench.showCommand(innButton);
        child<QComboBox>(frame, "ComboBox1")->setCurrentIndex(hasName);
        retype(child<QLineEdit>(frame, "Edit1"), name);
        retype(child<QLineEdit>(frame, "Edit2"), inn);
        click(child<QPushButton>(frame, "Button1"));

        QCOMPARE(bench.log(),
                 (QStringList{QStringLiteral("Выполняем... Ждите..."), QStringLiteral("Ок...")}));
        QCOMPARE(memberSequence(),
                 afterTheConnection({QStringLiteral("IsInn"), QStringLiteral("Text"),
                                     QStringLiteral("Inn_V2019Y"), QStringLiteral("InputInnClient")}));
        const auto calls = bench.component().calls();
        QVERIFY(calls[4].isPut && calls[5].isPut && calls[6].isPut);
        QCOMPARE(calls[4].args[0].vt, std::uint16_t{17 | byRef});
        QVERIFY(calls[4].args[0].value == Variant(static_cast<std::uint8_t>(hasName)));
        QCOMPARE(calls[5].args[0].vt, std::uint16_t{8});
        QVERIFY(calls[5].args[0].value == Variant(name.toStdU16String()));
        QCOMPARE(calls[6].args[0].vt, std::uint16_t{20 | byRef});
        QVERIFY(calls[6].args[0].value == Variant(std::int64_t{value}));
        QVERIFY(bench.boxes().boxes().empty());
        QCOMPARE(child<QLineEdit>(frame, "Edit2")->text(), inn);
    }

    void aRejectedInnChangesNothingButTheBox_data() {
        QTest::addColumn<QString>("inn");
        QTest::newRow("empty") << QString();
        QTest::newRow("trailing blank") << QStringLiteral("123 ");
        QTest::newRow("sign alone") << QStringLiteral("-");
        QTest::newRow("dollar alone") << QStringLiteral("$");
        QTest::newRow("0x alone") << QStringLiteral("0x");
        QTest::newRow("two signs") << QStringLiteral("+-1");
        // Eleven valid digits and then a letter, twelve characters in all, so the edit does not
        // cut it; a parser that stopped at the letter would wrongly accept it.
        QTest::newRow("letters") << QStringLiteral("12345678901Z");
        QTest::newRow("blanks only") << QStringLiteral("   ");
    }
    void aRejectedInnChangesNothingButTheBox() {
        QFETCH(QString, inn);
        Bench bench;
        auto* frame = bench.showCommand(innButton);
        auto* execute = child<QPushButton>(frame, "Button1");
        click(execute); // a first command whose lines must survive
        const QStringList previous = bench.log();
        QCOMPARE(previous.size(), 2);
        retype(child<QLineEdit>(frame, "Edit2"), inn);
        auto* name = child<QLineEdit>(frame, "Edit1");
        // Puts the focus on a control other than the rejected edit, so the check at the end can
        // tell whether the rejection moves it.
        name->setFocus();
        // Drops the accesses of the first command, which would otherwise spoil the check that the
        // rejected one makes none.
        bench.component().reset();

        bool panelEnabledAtTheBox = false;
        QStringList logAtTheBox;
        std::vector<Box> boxes;
        // Samples the panel and the log while the box is being shown. Looking only after the click
        // would miss a command that locked the panel or changed the log and then restored it.
        shell::MessageBoxes::setAnswer(
            [&](shell::MessageBoxes::Kind kind, const QString& text, const QString& details) {
                boxes.push_back({kind, text, details});
                panelEnabledAtTheBox = bench.panel().button(innButton)->isEnabled();
                logAtTheBox = bench.log();
            });
        execute->click(); // from code, so the click itself does not move the focus

        QCOMPARE(boxes.size(), std::size_t{1});
        QCOMPARE(boxes[0].kind, shell::MessageBoxes::Kind::Error);
        QCOMPARE(boxes[0].text, QStringLiteral("Неккоректное значение ИНН!"));
        QVERIFY(panelEnabledAtTheBox);
        QCOMPARE(logAtTheBox, previous);
        QCOMPARE(bench.log(), previous);
        QVERIFY(bench.component().calls().empty());
        QVERIFY(name->hasFocus());
        QCOMPARE(child<QLineEdit>(frame, "Edit2")->text(), inn);
    }
};

QTEST_MAIN(InnTest)
#include "inn_test.moc"
