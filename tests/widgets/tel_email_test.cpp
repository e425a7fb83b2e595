/*
 * Opens the frame behind command button 13 through a Bench and checks it from its layout and
 * default texts to the calls that reach the driver component. A command test sets the kind and
 * types the text, clicks Button1, then reads the recorded calls, the log and the message boxes.
 * The input has to be complete before the click, because the calls carry what the controls hold at
 * that moment. Each slot builds its own Bench, so edits don't carry over.
 */
#include "widget_support.h"

#include "frames/catalogue_frame.h"
#include "shell/drv_frame.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using automation::Variant;
using namespace testing_support;

namespace {

constexpr int contactButton = 13;

} // namespace

class TelEmailTest : public QObject {
    Q_OBJECT
private slots:
    void theFrameShowsItsControls() {
        Bench bench;
        auto* frame = bench.showCommand(contactButton);
        QCOMPARE(frame->size(), QSize(361, 161));

        auto* edition = child<QLabel>(frame, "Label10");
        QCOMPARE(edition->text(), QStringLiteral("v2019y"));
        QCOMPARE(edition->pos(), QPoint(311, 3));
        QVERIFY(edition->font().bold());
        QCOMPARE(edition->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(edition->palette().color(QPalette::WindowText),
                 frame->palette().color(QPalette::WindowText));
        QVERIFY(edition->isVisible());
        // right() is left plus width minus one, so the label that starts at x 311 has to end
        // within the 361 pixel frame.
        QVERIFY(edition->geometry().right() < frame->width());

        QCOMPARE(child<QLabel>(frame, "Label1")->text(), QStringLiteral("Признак:"));
        QCOMPARE(child<QLabel>(frame, "Label1")->pos(), QPoint(16, 16));
        QCOMPARE(child<QLabel>(frame, "Label2")->text(), QStringLiteral("Текст:"));
        QCOMPARE(child<QLabel>(frame, "Label2")->pos(), QPoint(16, 63));

        auto* kind = child<QComboBox>(frame, "ComboBox1");
        QCOMPARE(kind->geometry(), QRect(16, 35, 145, 22));
        QVERIFY(!kind->isEditable());
        QCOMPARE(kind->count(), 2);
        QCOMPARE(kind->itemText(0), QStringLiteral("Ном. телефона"));
        QCOMPARE(kind->itemText(1), QStringLiteral("E-mail"));
        QCOMPARE(kind->currentIndex(), 0);
        QCOMPARE(kind->view()->sizeHintForRow(0), 16);

        auto* text = child<QLineEdit>(frame, "Edit1");
        QCOMPARE(text->geometry(), QRect(16, 82, 337, 21));
        QCOMPARE(text->maxLength(), 33);
        QCOMPARE(text->text(), QStringLiteral("ТЕКСТ"));

        auto* execute = child<QPushButton>(frame, "Button1");
        QCOMPARE(execute->geometry(), QRect(184, 134, 169, 25));
        // The button takes focus first although it stands at the bottom, so this order can't be
        // derived from the positions.
        QCOMPARE(focusOrder(frame), (QWidgetList{execute, kind, text}));
    }

    void theKindGoesByValueAndTheTextAsTyped_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("phone") << 0 << QStringLiteral("+79001234567");
        QTest::newRow("e-mail") << 1 << QStringLiteral("покупатель@пример.рф");
        QTest::newRow("empty e-mail") << 1 << QString();
        // The text isn't checked against the kind: these ten characters go out with kind 0, outer
        // spaces included.
        QTest::newRow("phone that is no number") << 0 << QStringLiteral(" не номер ");
        QTest::newRow("33 characters") << 1 << QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэю");
    }
    void theKindGoesByValueAndTheTextAsTyped() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        Bench bench;
        auto* frame = bench.showCommand(contactButton);
        child<QComboBox>(frame, "ComboBox1")->setCurrentIndex(kind);
        auto* edit = child<QLineEdit>(frame, "Edit1");
        // The field starts with ТЕКСТ; left in place, it would mix with the typed text and use up
        // five of the 33 characters.
        edit->clear();
        edit->setFocus();
        typeText(edit, text);
        click(child<QPushButton>(frame, "Button1"));

        QCOMPARE(bench.log(),
                 (QStringList{QStringLiteral("Выполняем... Ждите..."), QStringLiteral("Ок...")}));
        QCOMPARE(memberSequence(), afterTheConnection({QStringLiteral("TypeTelEmail"), QStringLiteral("Text"),
                                                       QStringLiteral("InputTelEmail")}));
        const auto calls = bench.component().calls();
        // The connection accounts for calls 0 to 3, so 4 puts TypeTelEmail and 5 puts Text; a
        // longer connection sequence would shift both indexes.
        QVERIFY(calls[4].isPut && calls[5].isPut);
        // Type 3 marks a 32-bit integer and 8 a string, as in COM variants. The kind is the list
        // index itself, so E-mail goes out as 1.
        QCOMPARE(calls[4].args[0].vt, std::uint16_t{3});
        QVERIFY(calls[4].args[0].value == Variant(std::int32_t{kind}));
        QCOMPARE(calls[5].args[0].vt, std::uint16_t{8});
        QVERIFY(calls[5].args[0].value == Variant(text.toStdU16String()));
        QVERIFY(bench.boxes().boxes().empty());
    }

    void nothingLongerThan33CharactersCanBeTyped() {
        Bench bench;
        auto* frame = bench.showCommand(contactButton);
        auto* edit = child<QLineEdit>(frame, "Edit1");
        edit->clear();
        edit->setFocus();
        const QString typed = QStringLiteral("очень.длинный.адрес.покупателя@пример.рф");
        typeText(edit, typed);
        // The input has 40 characters, so the last seven keystrokes have no effect and the field
        // ends in @пр.
        QCOMPARE(edit->text(), typed.left(33));
        click(child<QPushButton>(frame, "Button1"));
        QVERIFY(bench.component().calls()[5].args[0].value == Variant(typed.left(33).toStdU16String()));
    }
};

QTEST_MAIN(TelEmailTest)
#include "tel_email_test.moc"
