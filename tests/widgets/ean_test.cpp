/*
 * Checks the barcode command: its layout, its sample code, which codes reach the component and
 * which are stopped with a message. Every test shows the frame on a new Bench and works on Edit1,
 * and those that run the command press Button1. The accepted and rejected rows together mark the
 * border of the frame's own check: a length of 8 or 13 characters first, then the characters
 * themselves. An accepted code must arrive unchanged, and a rejected one must not cause any access
 * to the component.
 */
#include "widget_support.h"

#include "frames/catalogue_frame.h"
#include "shell/drv_frame.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using automation::Variant;
using namespace testing_support;

namespace {

constexpr int eanButton = 15;

// The EAN-13 check digit of the first twelve digits: weights 1 and 3 from the left.
int checkDigit(const QString& firstTwelve) {
    // The text must hold at least twelve digits, which the caller checks first. For 460123456789
    // the weighted sum is 117, and 10 - 7 gives the check digit 3.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += firstTwelve[i].digitValue() * (i % 2 == 0 ? 1 : 3);
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
    return (10 - sum % 10) % 10;
}

// Both messages are compared whole with the text of the box, so a change of wording has to be made
// here and in the frame together.
const QString lengthMessage = QStringLiteral("Длина введеной строки не соответствует длине кода EAN!");
const QString valueMessage = QStringLiteral("Неккоректное значение EAN!");

} // namespace

class EanTest : public QObject {
    Q_OBJECT
private slots:
    void theFrameShowsItsControls() {
        Bench bench;
        auto* frame = bench.showCommand(eanButton);
        QCOMPARE(frame->size(), QSize(361, 161));
        QCOMPARE(child<QLabel>(frame, "Label2")->text(), QStringLiteral("Текст:"));
        QCOMPARE(child<QLabel>(frame, "Label2")->pos(), QPoint(16, 23));
        auto* code = child<QLineEdit>(frame, "Edit1");
        QCOMPARE(code->geometry(), QRect(16, 42, 169, 21));
        QCOMPARE(code->maxLength(), 33);
        auto* execute = child<QPushButton>(frame, "Button1");
        QCOMPARE(execute->geometry(), QRect(184, 134, 169, 25));
        // The button comes before the edit box in the focus order, although it stands lower on the
        // form.
        QCOMPARE(focusOrder(frame), (QWidgetList{execute, code}));
    }

    void theSampleCodeIsAValidEan13ThatPrints() {
        Bench bench;
        auto* frame = bench.showCommand(eanButton);
        const QString sample = child<QLineEdit>(frame, "Edit1")->text();
        // A wrong length ends the test here, before the thirteenth character is read below.
        QCOMPARE(sample.size(), 13);
        // isDigit also accepts decimal digits of other scripts, so the second condition narrows
        // the test to ASCII.
        for (const QChar digit : sample)
            QVERIFY(digit.isDigit() && digit.unicode() < 0x80);
        QCOMPARE(sample[12].digitValue(), checkDigit(sample.left(12)));
        click(child<QPushButton>(frame, "Button1"));
        QCOMPARE(bench.log(),
                 (QStringList{QStringLiteral("Выполняем... Ждите..."), QStringLiteral("Ок...")}));
    }

    void aCodeThatPassesIsSentAsTyped_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("EAN-8") << QStringLiteral("96385074");
        // The right last digit would be 3, so this row shows that the frame does not verify the
        // check digit.
        QTest::newRow("wrong check digit") << QStringLiteral("4601234567890");
        // Blanks in front count towards the length of 8 and are accepted, unlike the blank at the
        // end in the rejected rows.
        QTest::newRow("leading blanks") << QStringLiteral("   12345");
        QTest::newRow("negative") << QStringLiteral("-1234567");
        QTest::newRow("hexadecimal") << QStringLiteral("$1234abc");
        QTest::newRow("0x hexadecimal") << QStringLiteral("0x12345F");
        QTest::newRow("leading zeros") << QStringLiteral("0000000000001");
    }
    void aCodeThatPassesIsSentAsTyped() {
        QFETCH(QString, code);
        Bench bench;
        auto* frame = bench.showCommand(eanButton);
        retype(child<QLineEdit>(frame, "Edit1"), code);
        click(child<QPushButton>(frame, "Button1"));

        QCOMPARE(bench.log(),
                 (QStringList{QStringLiteral("Выполняем... Ждите..."), QStringLiteral("Ок...")}));
        QCOMPARE(memberSequence(), afterTheConnection({QStringLiteral("Text"), QStringLiteral("PrintEan")}));
        // The sequence check above makes this index sure to exist: four connection puts take 0 to
        // 3, so 4 is the put of Text.
        const auto text = bench.component().calls()[4];
        QVERIFY(text.isPut);
        QCOMPARE(text.args[0].vt, std::uint16_t{8});
        // The whole string is compared, so trimming the blanks or dropping leading zeros would
        // fail here.
        QVERIFY(text.args[0].value == Variant(code.toStdU16String()));
        QVERIFY(bench.boxes().boxes().empty());
    }

    void aRejectedCodeShowsOnlyAnInformationBox_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString() << lengthMessage;
        QTest::newRow("seven digits") << QStringLiteral("1234567") << lengthMessage;
        QTest::newRow("twelve digits") << QStringLiteral("123456789012") << lengthMessage;
        QTest::newRow("fourteen digits") << QStringLiteral("12345678901234") << lengthMessage;
        // The thirteen digits alone would pass; the blank makes fourteen characters, so the length
        // message wins.
        QTest::newRow("thirteen and a blank") << QStringLiteral("4601234567893 ") << lengthMessage;
        QTest::newRow("a letter among digits") << QStringLiteral("1234a678") << valueMessage;
        // With the blank this is eight characters long, so it gets past the length check and fails
        // on its content.
        QTest::newRow("seven digits and a blank") << QStringLiteral("1234567 ") << valueMessage;
        QTest::newRow("Cyrillic letters") << QStringLiteral("штрихкод") << valueMessage;
        QTest::newRow("two signs") << QStringLiteral("+-123456") << valueMessage;
        QTest::newRow("blanks only") << QStringLiteral("        ") << valueMessage;
    }
    void aRejectedCodeShowsOnlyAnInformationBox() {
        QFETCH(QString, code);
        QFETCH(QString, message);
        Bench bench;
        auto* frame = bench.showCommand(eanButton);
        auto* edit = child<QLineEdit>(frame, "Edit1");
        retype(edit, code);
        // A line is put into the log first, so that the empty log below proves the click cleared
        // it and did not merely add nothing.
        bench.logMemo()->appendPlainText(QStringLiteral("Ок..."));
        child<QPushButton>(frame, "Button1")->click(); // from code: the click itself keeps the focus

        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
        QCOMPARE(bench.boxes().boxes()[0].kind, shell::MessageBoxes::Kind::Information);
        QCOMPARE(bench.boxes().texts()[0], message);
        QVERIFY(bench.log().isEmpty());
        // Not even the connection settings may be sent for a rejected code.
        QVERIFY(bench.component().calls().empty());
        QVERIFY(edit->hasFocus());
        QCOMPARE(edit->text(), code);
        QCOMPARE(bench.disabledCommandButtons(), QList<int>{});
    }

    void nothingLongerThan33CharactersCanBeTyped() {
        Bench bench;
        auto* edit = child<QLineEdit>(bench.showCommand(eanButton), "Edit1");
        // The sample code would take 13 of the 33 places and leave room for only 20 typed
        // characters.
        edit->clear();
        edit->setFocus();
        typeText(edit, QString(40, QLatin1Char('7')));
        QCOMPARE(edit->text(), QString(33, QLatin1Char('7')));
    }
};

QTEST_MAIN(EanTest)
#include "ean_test.moc"
