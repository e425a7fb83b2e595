/*
 * Checks the frame that prints one line of text: its layout, the four puts that precede PrintText,
 * and how its controls switch each other on and off. The kind list reacts to a pick by enabling
 * either the wide font tick or the line number list, while a click on the tick puts AttrFont at
 * once, without the command's log lines. The tests therefore depend on the order of picks and
 * clicks, and some clear the scripted control's record in between to look at the calls of one step
 * alone.
 */
#include "receipt_expectations.h"

#include "frames/catalogue_frame.h"
#include "shell/drv_frame.h"

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

using automation::Variant;
using namespace testing_support;
using namespace receipt_expectations;

namespace {

constexpr int textButton = 2;
// Showing this command takes the text frame off, so that the next textFrame call goes through a
// real showing again.
constexpr int closeButton = 5;
constexpr int numberedKind = 6;

// The cast is unchecked: the button has to lead to a CatalogueFrame, whose lookups by control name
// the tests use.
frames::CatalogueFrame* textFrame(Bench& bench) {
    return static_cast<frames::CatalogueFrame*>(bench.showCommand(textButton));
}

// The position of an entry equals the number it starts with, and that index is what FlagTextReport
// receives. Inserting an entry in the middle would change the values sent for those after it.
const QStringList lineKinds{QStringLiteral("0 - чек"),
                            QStringLiteral("1 - отчет"),
                            QStringLiteral("2 - последняя строка"),
                            QStringLiteral("3 - строка с серией"),
                            QStringLiteral("4 - строка с ИТОГО"),
                            QStringLiteral("5 - широкий шрифт по центру (до 9 символов)"),
                            QStringLiteral("6 - маркировка товара 2D-barcod")};

// Index n holds the text n + 1, which is why the tests expect line + 1 in the put when they pick
// by index.
QStringList lineNumbers() {
    QStringList numbers;
    for (int line = 1; line <= 24; ++line)
        numbers << QString::number(line);
    return numbers;
}

// Lists the puts in the order in which the command makes them. The line is the printed number from
// 1 to 24, not the list index, while the kind is the index unchanged.
std::vector<Put> textPuts(std::int32_t font, std::int32_t line, std::int32_t kind, std::u16string text) {
    return {{"AttrFont", vtI4, Variant(font)},
            {"NumStr_V2019Y", vtI4, Variant(line)},
            {"FlagTextReport", vtI4, Variant(kind)},
            {"Text", vtText, Variant(std::move(text))}};
}

// Counts how often a widget was enabled or disabled: the busy lock's trace.
struct EnabledChanges : QObject {
    // The filter sees only changes made from here on. Qt drops it when this object is destroyed,
    // so a local watcher needs no cleanup.
    explicit EnabledChanges(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange)
            ++count;
        // False lets the event travel on, so the watched widget behaves as if nobody counted.
        return false;
    }
    int count = 0;
};

const QColor grey(128, 128, 128);
const QColor black(0, 0, 0);

} // namespace

class TextTest : public QObject {
    Q_OBJECT
private slots:
    void theControlsStandWhereTheFormPutsThem() {
        Bench bench;
        auto* frame = textFrame(bench);
        QCOMPARE(frame->size(), QSize(361, 161));
        QVERIFY(labelsStandAsPlaced(
            frame, {
                       {"Label6", {16, 8}, QStringLiteral("Внимание!")},
                       {"Label7", {16, 20}, QStringLiteral("Наименование не более 24 символов.")},
                       {"Label1", {16, 40}, QStringLiteral("Текст:")},
                       {"Label2", {16, 83}, QStringLiteral("Признак текста для отчета:")},
                       {"Label3", {223, 83}, QStringLiteral("Номер строки:")},
                   }));
        QCOMPARE(textColour(frame->label("Label7")), QColor(0x80, 0, 0));
        QCOMPARE(frame->edit("Edit1")->geometry(), QRect(16, 56, 201, 21));
        QCOMPARE(frame->edit("Edit1")->text(), QStringLiteral("ТЕКСТ НА ПЕЧАТЬ"));
        QCOMPARE(frame->edit("Edit1")->maxLength(), 24);
        QCOMPARE(frame->tick("CheckBox1")->geometry(), QRect(223, 60, 121, 17));
        QCOMPARE(frame->tick("CheckBox1")->text(), QStringLiteral("Широким шрифтом"));
        QVERIFY(!frame->tick("CheckBox1")->isChecked());
        QVERIFY(frame->tick("CheckBox1")->isEnabled());
        QCOMPARE(frame->pickList("ComboBox1")->geometry(), QRect(16, 99, 145, 22));
        QCOMPARE(itemsOf(frame->pickList("ComboBox1")), lineKinds);
        QCOMPARE(frame->pickList("ComboBox1")->currentIndex(), 0);
        QCOMPARE(frame->pickList("ComboBox2")->geometry(), QRect(223, 99, 130, 22));
        QCOMPARE(itemsOf(frame->pickList("ComboBox2")), lineNumbers());
        QCOMPARE(frame->pickList("ComboBox2")->currentIndex(), 0);
        QVERIFY(!frame->pickList("ComboBox2")->isEditable());
        QVERIFY(frame->pickList("ComboBox2")->isEnabled());
        QCOMPARE(frame->executeButton()->geometry(), QRect(184, 134, 169, 25));
        // Tab goes from the text straight to the button, and ComboBox2 comes before ComboBox1,
        // against their order from left to right.
        QCOMPARE(tabOrderFrom(frame, frame->edit("Edit1")),
                 (QStringList{"Edit1", "Button1", "CheckBox1", "ComboBox2", "ComboBox1"}));
    }

    void theLineGoesToTheDriver_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("text");
        QTest::newRow("defaults") << 0 << 0 << false << QStringLiteral("ТЕКСТ НА ПЕЧАТЬ");
        QTest::newRow("wide report line") << 1 << 0 << true << QStringLiteral("Итого за смену");
        // Index 23 is the last entry, so NumStr_V2019Y gets 24 and FlagTextReport gets 6, with
        // AttrFont 0.
        QTest::newRow("numbered marking line") << 6 << 23 << false << QStringLiteral("0104601234567893");
        // The tick set before the marking kind greyed the box still goes out.
        QTest::newRow("wide tick under the marking kind") << 6 << 4 << true << QStringLiteral("x");
        // An empty text doesn't stop the command: Text is still put, as an empty string, and
        // PrintText follows.
        QTest::newRow("empty text") << 5 << 0 << false << QString();
    }
    void theLineGoesToTheDriver() {
        QFETCH(int, kind);
        QFETCH(int, line);
        QFETCH(bool, wide);
        QFETCH(QString, text);
        Bench bench;
        auto* frame = textFrame(bench);
        // The line number list is still available right after showing.
        QVERIFY(pickWithKeys(frame->pickList("ComboBox2"), line));
        if (wide)
            click(frame->tick("CheckBox1"));
        // The kind has to be picked last. Its reaction disables the number list for a kind such as
        // 1 and the tick for kind 6, and a disabled control would no longer take the keys or the
        // click above.
        QVERIFY(pickWithKeys(frame->pickList("ComboBox1"), kind));
        frame->edit("Edit1")->setText(text);
        // A click on the tick has already put AttrFont by itself. Without the reset that put would
        // stand in front of the four expected from the command.
        scripted::control().reset();
        click(frame->executeButton());
        QVERIFY(
            receivedPutsThenCall(textPuts(wide ? 1 : 0, line + 1, kind, text.toStdU16String()), "PrintText"));
        QCOMPARE(bench.log(),
                 (QStringList{QStringLiteral("Выполняем... Ждите..."), QStringLiteral("Ок...")}));
    }

    void theLineNumberIsSentAlsoWhenItsListIsDisabled() {
        Bench bench;
        auto* frame = textFrame(bench);
        QVERIFY(pickWithKeys(frame->pickList("ComboBox1"), 2));
        QVERIFY(!frame->pickList("ComboBox2")->isEnabled());
        click(frame->executeButton());
        QVERIFY(receivedPutsThenCall(textPuts(0, 1, 2, u"ТЕКСТ НА ПЕЧАТЬ"), "PrintText"));
    }

    void theLineKindDecidesWhichInputApplies_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("numbered");
        QTest::newRow("receipt") << 0 << false;
        QTest::newRow("wide centred") << 5 << false;
        QTest::newRow("marking") << 6 << true;
    }
    void theLineKindDecidesWhichInputApplies() {
        QFETCH(int, kind);
        QFETCH(bool, numbered);
        Bench bench;
        auto* frame = textFrame(bench);
        click(frame->tick("CheckBox1")); // the tick survives every reaction
        // From the other side, so that the pick really changes the state.
        QVERIFY(pickWithKeys(frame->pickList("ComboBox1"), numbered ? 0 : numberedKind));
        // For the marking row this goes from 0 to 6, which disables the tick and enables the
        // numbers; for the receipt row it goes from 6 back to 0 and has to reverse both.
        QVERIFY(pickWithKeys(frame->pickList("ComboBox1"), kind));
        QCOMPARE(frame->tick("CheckBox1")->isEnabled(), !numbered);
        QCOMPARE(textColour(frame->tick("CheckBox1")), numbered ? grey : black);
        QCOMPARE(frame->pickList("ComboBox2")->isEnabled(), numbered);
        QCOMPARE(textColour(frame->label("Label3")), numbered ? black : grey);
        QCOMPARE(textColour(frame->pickList("ComboBox2")), numbered ? black : grey);
        QVERIFY(frame->tick("CheckBox1")->isChecked());
    }

    void showingAgainDoesNotReactToTheLineKind() {
        Bench bench;
        auto* frame = textFrame(bench);
        QVERIFY(pickWithKeys(frame->pickList("ComboBox1"), numberedKind));
        QVERIFY(pickWithKeys(frame->pickList("ComboBox2"), 9));
        bench.showCommand(closeButton);
        // The same frame object comes back, so whatever the showing doesn't reset explicitly
        // survives from before.
        QCOMPARE(textFrame(bench), frame);
        QCOMPARE(frame->pickList("ComboBox1")->currentIndex(), 0);
        QCOMPARE(frame->pickList("ComboBox2")->currentIndex(), 0);
        // The numbers must not be added a second time, which would leave 48 entries.
        QCOMPARE(itemsOf(frame->pickList("ComboBox2")), lineNumbers());
        // The kind is back at 0, yet the tick stays disabled and grey from kind 6. A reaction to
        // the reset would have enabled it and disabled the number list.
        QVERIFY(!frame->tick("CheckBox1")->isEnabled());
        QCOMPARE(textColour(frame->tick("CheckBox1")), grey);
        QVERIFY(frame->pickList("ComboBox2")->isEnabled());

        // Prepare enables the list again even after a reaction disabled it.
        QVERIFY(pickWithKeys(frame->pickList("ComboBox1"), 1));
        QVERIFY(!frame->pickList("ComboBox2")->isEnabled());
        bench.showCommand(closeButton);
        textFrame(bench);
        QVERIFY(frame->pickList("ComboBox2")->isEnabled());
        // Showing restores the enabled state but not the colour, so the grey set by kind 1 remains
        // on a usable list.
        QCOMPARE(textColour(frame->pickList("ComboBox2")), grey);
    }

    void wideFontIsPutAtOnceOutsideACommand_data() {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("attrFont");
        QTest::addColumn<bool>("listEnabled");
        QTest::newRow("ticked") << 1 << 1 << true;
        QTest::newRow("unticked") << 2 << 0 << false;
    }
    void wideFontIsPutAtOnceOutsideACommand() {
        QFETCH(int, clicks);
        QFETCH(int, attrFont);
        QFETCH(bool, listEnabled);
        Bench bench;
        auto* frame = textFrame(bench);
        QVERIFY(
            pickWithKeys(frame->pickList("ComboBox1"), 3)); // greys the line number, leaves the list disabled
        // Starts after the pick, so the count covers the clicks alone. Button 1 stands for the
        // panel here: a busy lock would disable and enable it again, giving at least two changes.
        EnabledChanges lockWatch(bench.panel().button(1));
        for (int i = 0; i < clicks; ++i) {
            // Clearing before each click leaves the calls of the last one: with two clicks the put
            // of 1 is dropped and the put of 0 remains.
            scripted::control().reset();
            click(frame->tick("CheckBox1"));
        }
        const auto calls = scripted::control().calls();
        // Exactly one call means that the put goes out without a connection sequence and without
        // PrintText.
        QCOMPARE(calls.size(), std::size_t{1});
        QCOMPARE(calls[0].member, std::string("AttrFont"));
        QVERIFY(calls[0].isPut);
        QCOMPARE(calls[0].args[0].vt, vtI4);
        QVERIFY(calls[0].args[0].value == Variant(std::int32_t{attrFont}));
        // The list follows the tick here, not the kind: one click enables it although kind 3 had
        // disabled it, and the second click disables it again.
        QCOMPARE(frame->pickList("ComboBox2")->isEnabled(), listEnabled);
        // The list is enabled, its text stays grey.
        QCOMPARE(textColour(frame->pickList("ComboBox2")), grey);
        QVERIFY(bench.log().isEmpty());
        QVERIFY(bench.boxes().boxes().empty());
        QCOMPARE(lockWatch.count, 0);
    }

    void aFailingWideFontPutShowsItsErrorAndRunsNothing() {
        Bench bench;
        auto* frame = textFrame(bench);
        QVERIFY(pickWithKeys(frame->pickList("ComboBox1"), 1));
        QVERIFY(!frame->pickList("ComboBox2")->isEnabled());
        // Set up before the click, because the click itself makes the put that has to fail.
        bench.component().failInvoke("AttrFont", automation::status::exception, u"Порт закрыт");
        click(frame->tick("CheckBox1"));

        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
        QCOMPARE(bench.boxes().boxes()[0].kind, shell::MessageBoxes::Kind::Error);
        QVERIFY2(bench.boxes().texts()[0].contains(QStringLiteral("Порт закрыт")),
                 qPrintable(bench.boxes().texts()[0]));
        // The failed put doesn't take the tick back, but it ends the reaction before the list is
        // enabled, so the two differ afterwards.
        QVERIFY(frame->tick("CheckBox1")->isChecked());
        QVERIFY(!frame->pickList("ComboBox2")->isEnabled());
        QCOMPARE(memberSequence(), QStringList{"AttrFont"});
        QVERIFY(bench.log().isEmpty());
        // The error stays within the click: the form remains open and the panel can be used for
        // the next command.
        QVERIFY(bench.form().isVisible());
        QVERIFY(bench.panel().button(1)->isEnabled());
    }
};

QTEST_MAIN(TextTest)
#include "text_test.moc"
