/*
 * Checks the sale frame and the return frame, two near-identical forms, mostly by running each
 * test once per frame through a data table. A test builds its own Bench, brings up the frame by
 * its command button, changes controls, presses execute, and then compares the calls the scripted
 * component received, the log and the message boxes. The expected property puts come from one
 * helper, so the two frames are held to the same order, types and scaling. Where they differ, in
 * keyboard order, error reporting and locking of the execute button, the tables carry separate
 * rows.
 */
#include "receipt_expectations.h"

#include "frames/catalogue_frame.h"
#include "shell/drv_frame.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

using automation::Variant;
using namespace testing_support;
using namespace receipt_expectations;

namespace {

// The first two select the frame under test; closing is used only to leave that frame and come
// back to it.
constexpr int saleButton = 1;
constexpr int returnButton = 12;
constexpr int closeButton = 5;

// Columns every two-frame table starts with. They must be added before any row, and a test with
// more data adds its own columns after these.
void addFrameColumns() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("method");
}

// Fills just the two columns of addFrameColumns(), so it suits only tables without further
// columns. The name keeps the rows apart in the output: "layout" gives "sale layout" and "return
// layout".
void addBothFrames(const char* name) {
    QTest::newRow(qPrintable(QStringLiteral("sale %1").arg(QLatin1String(name))))
        << saleButton << QStringLiteral("Sale");
    QTest::newRow(qPrintable(QStringLiteral("return %1").arg(QLatin1String(name))))
        << returnButton << QStringLiteral("CashBack");
}

// The cast is unchecked, so `button` must be one whose command shows a CatalogueFrame: here the
// sale or the return. The frame stays owned by the window; callers keep the plain pointer only
// while the bench lives.
frames::CatalogueFrame* itemFrame(Bench& bench, int button) {
    return static_cast<frames::CatalogueFrame*>(bench.showCommand(button));
}

// The item properties that follow the connection settings.
std::vector<Put> itemPuts(std::u16string name, std::int32_t quantity, std::int32_t price,
                          std::int32_t section, std::uint8_t marked, std::int32_t attr,
                          std::int32_t payment) {
    // receivedPutsThenCall() compares by position, so this order is part of the expectation, and
    // so are the variant types: quantity and price go by reference (3 | 0x4000), the marking flag
    // as a byte, the rest by value. Quantity is in thousandths and price in hundredths, so 1.000
    // is 1000 and 100.00 is 10000. The tax group is fixed at 0 because its list is hidden and
    // stays on its first entry.
    return {{"NameGoods", vtText, Variant(std::move(name))},
            {"KolGoods", vtI4 | byRef, Variant(quantity)},
            {"PriceGoods", vtI4 | byRef, Variant(price)},
            {"Section", vtI4, Variant(section)},
            {"TaxGroup", vtI4, Variant(std::int32_t{0})},
            {"IsMark", vtByte, Variant(marked)},
            {"AttrRaschet", vtI4, Variant(attr)},
            {"TypeRaschet", vtI4, Variant(payment)}};
}

// In list order, which matters: the driver gets the index plus one, so "Полный расчет" at index 3
// is sent as 4.
const QStringList paymentMethods{QStringLiteral("Предоплата 100%"),
                                 QStringLiteral("Предоплата"),
                                 QStringLiteral("Аванс"),
                                 QStringLiteral("Полный расчет"),
                                 QStringLiteral("Част.расчет и кредит"),
                                 QStringLiteral("Передача в кредит"),
                                 QStringLiteral("Оплата кредита")};

} // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data and runs it once per row
// of that table.
class SaleReturnTest : public QObject {
    Q_OBJECT
private slots:
    void theControlsStandWhereTheFormPutsThem_data() {
        addFrameColumns();
        addBothFrames("layout");
    }
    // Pins position, size and initial text of the visible controls for both frames, then the
    // properties a picture would not show: length limit, hidden tax group and list contents.
    void theControlsStandWhereTheFormPutsThem() {
        QFETCH(int, button);
        Bench bench;
        auto* frame = itemFrame(bench, button);
        QCOMPARE(frame->size(), QSize(361, 161));

        QVERIFY(labelsStandAsPlaced(
            frame, {
                       {"Label6", {16, 8}, QStringLiteral("Внимание!")},
                       {"Label7", {16, 20}, QStringLiteral("Количество и цена вводятся через точку.")},
                       {"Label10", {309, 3}, QStringLiteral("v2019y")},
                       {"Label1", {16, 40}, QStringLiteral("Наименование:")},
                       {"Label2", {16, 80}, QStringLiteral("Кол-во:")},
                       {"Label3", {72, 80}, QStringLiteral("Цена:")},
                       {"Label4", {138, 80}, QStringLiteral("Секция:")},
                       {"Label11", {207, 80}, QStringLiteral("Способ расчета:")},
                       {"Label8", {16, 132}, QStringLiteral("Нажмите \"Выполнить\"")},
                       {"Label9", {16, 144}, QStringLiteral("для выполнения операции.")},
                   }));
        QVERIFY(frame->label("Label6")->font().bold());
        QCOMPARE(textColour(frame->label("Label7")), QColor(0x80, 0, 0));
        QVERIFY(frame->label("Label10")->font().bold());
        QCOMPARE(frame->label("Label10")->font().family(), QStringLiteral("Tahoma"));

        // Rectangles are x, y, width, height within the frame. The texts double as the default
        // values that the later tests expect to be sent.
        const std::tuple<const char*, QRect, QString> controls[] = {
            {"Edit1", {16, 56, 201, 21}, QStringLiteral("КОЛБАСА \"ДОКТОРСКАЯ\"")},
            {"CheckBox2", {223, 39, 127, 17}, QStringLiteral("Маркировка товара")},
            {"CheckBox1", {224, 60, 57, 17}, QStringLiteral("Приход")},
            {"CheckBox3", {288, 60, 57, 17}, QStringLiteral("Расход")},
            {"Edit2", {16, 96, 49, 21}, QStringLiteral("1.000")},
            {"Edit3", {72, 96, 60, 21}, QStringLiteral("100.00")},
            {"ComboBox1", {138, 96, 57, 21}, QStringLiteral("1")},
            {"ComboBox3", {207, 96, 144, 21}, QStringLiteral("Полный расчет")},
            {"Button1", {184, 134, 169, 25}, QStringLiteral("Выполнить")},
        };
        for (const auto& [name, geometry, text] : controls) {
            // The pointer is tested before isVisible(), so a missing control fails with its name
            // instead of crashing the test.
            auto* control = child(frame, name);
            QVERIFY2(control && control->isVisible(), name);
            QCOMPARE(control->geometry(), geometry);
            // A combo box keeps its shown text in "currentText", while edits, ticks and buttons
            // have it in "text"; reading through properties lets one table serve them all.
            QCOMPARE(control->property(qobject_cast<QComboBox*>(control) ? "currentText" : "text").toString(),
                     text);
        }
        QCOMPARE(frame->edit("Edit1")->maxLength(), 24);
        QVERIFY(!frame->tick("CheckBox2")->isChecked());
        // The tax group stays hidden at its first group.
        QVERIFY(!frame->pickList("ComboBox2")->isVisible());
        // The label must be hidden together with the list, or it would stand there describing
        // nothing.
        QVERIFY(!frame->label("Label5")->isVisible());
        QCOMPARE(frame->pickList("ComboBox2")->currentText(), QStringLiteral("Группа 0"));
        QCOMPARE(itemsOf(frame->pickList("ComboBox3")), paymentMethods);
        QCOMPARE(itemsOf(frame->pickList("ComboBox1")),
                 (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
    }

    // The frames look alike but are walked differently: after Edit3 the sale goes to ComboBox1,
    // the return to CheckBox2. ComboBox2 is listed although it is hidden, because tabOrderFrom()
    // looks at parent and focus policy, not at visibility.
    void theKeyboardOrderDiffersBetweenTheTwins_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("sale") << saleButton
                              << QStringList{"Edit1",   "Edit2",     "Edit3",     "ComboBox1", "ComboBox2",
                                             "Button1", "CheckBox1", "CheckBox2", "ComboBox3", "CheckBox3"};
        QTest::newRow("return") << returnButton
                                << QStringList{"Edit1",     "Edit2",     "Edit3",   "CheckBox2", "CheckBox1",
                                               "ComboBox1", "ComboBox2", "Button1", "ComboBox3", "CheckBox3"};
    }
    void theKeyboardOrderDiffersBetweenTheTwins() {
        QFETCH(int, button);
        QFETCH(QStringList, order);
        Bench bench;
        auto* frame = itemFrame(bench, button);
        // The focus chain is a ring, so the starting control decides how the list reads; both rows
        // begin at Edit1.
        QCOMPARE(tabOrderFrom(frame, frame->edit("Edit1")), order);
    }

    void theDefaultsGoToTheDriver_data() {
        addFrameColumns();
        addBothFrames("defaults");
    }
    void theDefaultsGoToTheDriver() {
        QFETCH(int, button);
        QFETCH(QString, method);
        Bench bench;
        click(itemFrame(bench, button)->executeButton());
        // Untouched controls give quantity 1.000 as 1000, price 100.00 as 10000, section 1, no
        // marking, income as 0 and payment method 4.
        QVERIFY(receivedPutsThenCall(itemPuts(u"КОЛБАСА \"ДОКТОРСКАЯ\"", 1000, 10000, 1, 0, 0, 4),
                                     qPrintable(method)));
        QCOMPARE(bench.log(),
                 (QStringList{QStringLiteral("Выполняем... Ждите..."), QStringLiteral("Ок...")}));
    }

    void theOperatorsChoicesGoToTheDriver_data() {
        addFrameColumns();
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("payment");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("expense");
        QTest::addColumn<int>("kolGoods");
        QTest::addColumn<int>("priceGoods");
        // Two rows per frame, chosen at the ends of the ranges. The first has a decimal comma,
        // 0,25 becoming 250, and a price with a third decimal that is cut and not rounded: 1.999
        // becomes 199. The second shows that a negative quantity and a zero price are accepted: -2
        // becomes -2000.
        for (const auto& [button, method] :
             {std::pair{saleButton, "Sale"}, std::pair{returnButton, "CashBack"}}) {
            const auto name = QString::fromLatin1(method);
            QTest::newRow(qPrintable(name + " last section, first method, expense, marked"))
                << button << name << QStringLiteral("0,25") << QStringLiteral("1.999") << 7 << 0 << true
                << true << 250 << 199;
            QTest::newRow(qPrintable(name + " last method, negative and zero"))
                << button << name << QStringLiteral("-2") << QStringLiteral("0") << 3 << 6 << false << false
                << -2000 << 0;
        }
    }
    void theOperatorsChoicesGoToTheDriver() {
        QFETCH(int, button);
        QFETCH(QString, method);
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(int, section);
        QFETCH(int, payment);
        QFETCH(bool, marked);
        QFETCH(bool, expense);
        QFETCH(int, kolGoods);
        QFETCH(int, priceGoods);
        Bench bench;
        auto* frame = itemFrame(bench, button);
        frame->edit("Edit2")->setText(quantity);
        frame->edit("Edit3")->setText(price);
        // The lists are driven by key presses, so this also fails if a list is disabled or too
        // short to reach the wanted index.
        QVERIFY(pickWithKeys(frame->pickList("ComboBox1"), section));
        QVERIFY(pickWithKeys(frame->pickList("ComboBox3"), payment));
        if (marked)
            click(frame->tick("CheckBox2"));
        // One click on the expense tick is enough, since the pair switches income off by itself.
        if (expense)
            click(frame->tick("CheckBox3"));
        click(frame->executeButton());
        // Both lists count from zero and the driver from one: index 7 is section 8, index 6 is
        // payment method 7.
        QVERIFY(receivedPutsThenCall(itemPuts(u"КОЛБАСА \"ДОКТОРСКАЯ\"", kolGoods, priceGoods, section + 1,
                                              marked ? 1 : 0, expense ? 1 : 0, payment + 1),
                                     qPrintable(method)));
    }

    // `expense` is the state expected after all the clicks, starting from income. Clicking the
    // income tick while it is on turns expense on, and clicking expense twice returns to income,
    // so the pair is never left with both ticks on or both off.
    void incomeAndExpenseStayOpposite_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<bool>("expense");
        for (int button : {saleButton, returnButton}) {
            const auto frame = button == saleButton ? QStringLiteral("sale ") : QStringLiteral("return ");
            QTest::newRow(qPrintable(frame + "expense")) << button << QStringList{"CheckBox3"} << true;
            QTest::newRow(qPrintable(frame + "ticked income")) << button << QStringList{"CheckBox1"} << true;
            QTest::newRow(qPrintable(frame + "expense then income"))
                << button << QStringList{"CheckBox3", "CheckBox1"} << false;
            QTest::newRow(qPrintable(frame + "expense twice"))
                << button << QStringList{"CheckBox3", "CheckBox3"} << false;
        }
    }
    void incomeAndExpenseStayOpposite() {
        QFETCH(int, button);
        QFETCH(QStringList, clicks);
        QFETCH(bool, expense);
        Bench bench;
        auto* frame = itemFrame(bench, button);
        // The ticks are clicked rather than set from code, so the frame reacts as it would to the
        // operator.
        for (const auto& name : clicks)
            click(child(frame, qPrintable(name)));
        QCOMPARE(frame->tick("CheckBox3")->isChecked(), expense);
        QCOMPARE(frame->tick("CheckBox1")->isChecked(), !expense);

        click(frame->executeButton());
        const auto attr = scripted::callsTo("AttrRaschet");
        // Exactly one put: switching the ticks sends nothing by itself, and the value goes out
        // only with the command.
        QCOMPARE(attr.size(), std::size_t{1});
        QVERIFY(attr[0].args[0].value == Variant(std::int32_t{expense ? 1 : 0}));

        // Coming back to the frame brings income back, through the pair's own handler.
        bench.showCommand(closeButton);
        bench.showCommand(button);
        QVERIFY(frame->tick("CheckBox1")->isChecked());
        QVERIFY(!frame->tick("CheckBox3")->isChecked());
    }

    void showingAgainResetsTheListsAndKeepsTheRest_data() {
        addFrameColumns();
        addBothFrames("again");
    }
    // Coming back to a frame refills and resets the two lists but leaves the edits and the marking
    // tick as the operator left them. Each control is first moved off its default, since otherwise
    // kept and reset would look the same.
    void showingAgainResetsTheListsAndKeepsTheRest() {
        QFETCH(int, button);
        Bench bench;
        auto* frame = itemFrame(bench, button);
        frame->edit("Edit1")->setText(QStringLiteral("ХЛЕБ"));
        frame->edit("Edit2")->setText(QStringLiteral("2"));
        frame->edit("Edit3")->setText(QStringLiteral("55.50"));
        click(frame->tick("CheckBox2"));
        QVERIFY(pickWithKeys(frame->pickList("ComboBox1"), 5));
        QVERIFY(pickWithKeys(frame->pickList("ComboBox3"), 0));

        bench.showCommand(closeButton);
        // The same frame object is shown again, not a new one, which is why the old pointer may
        // still be used below.
        QCOMPARE(itemFrame(bench, button), frame);
        // Comparing the whole list, not just the selection, catches a refill that adds to the old
        // items: that would give sixteen sections instead of eight.
        QCOMPARE(itemsOf(frame->pickList("ComboBox1")),
                 (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
        QCOMPARE(frame->pickList("ComboBox1")->currentIndex(), 0);
        QCOMPARE(itemsOf(frame->pickList("ComboBox3")), paymentMethods);
        // This list returns to its fourth entry, not to index 0 as the section list does.
        QCOMPARE(frame->pickList("ComboBox3")->currentText(), QStringLiteral("Полный расчет"));
        QCOMPARE(frame->edit("Edit1")->text(), QStringLiteral("ХЛЕБ"));
        QCOMPARE(frame->edit("Edit2")->text(), QStringLiteral("2"));
        QCOMPARE(frame->edit("Edit3")->text(), QStringLiteral("55.50"));
        QVERIFY(frame->tick("CheckBox2")->isChecked());
    }

    void theGoodsNameIsUpperCaseAndShort_data() {
        addFrameColumns();
        addBothFrames("name");
    }
    void theGoodsNameIsUpperCaseAndShort() {
        QFETCH(int, button);
        QFETCH(QString, method);
        Bench bench;
        auto* frame = itemFrame(bench, button);
        // The default name already takes 20 of the 24 characters, so without clearing only four
        // typed ones would fit.
        frame->edit("Edit1")->clear();
        frame->edit("Edit1")->setFocus();
        // Thirty characters are typed; the last six, "есовой", no longer fit and are dropped.
        typeText(frame->edit("Edit1"), QStringLiteral("сыр «пошехонский» 1 кг весовой"));
        const auto expected = QStringLiteral("СЫР «ПОШЕХОНСКИЙ» 1 КГ В");
        // Guards the expected text itself, so that an edit to it cannot quietly stop testing the
        // limit.
        QCOMPARE(expected.size(), 24);
        QCOMPARE(frame->edit("Edit1")->text(), expected);
        click(frame->executeButton());
        QVERIFY(receivedPutsThenCall(itemPuts(expected.toStdU16String(), 1000, 10000, 1, 0, 0, 4),
                                     qPrintable(method)));
    }

    // With both fields bad only the price is reported, so the price decides first. A trailing
    // space, as in "1.5 ", is enough to refuse a number. The largest whole quantity that fits is
    // 2147483: in thousandths 2147484 would be 2147484000, above the 32-bit limit of 2147483647.
    void rejectedInputSendsNothing_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        const auto badPrice = QStringLiteral("Неккоректное значение цены!");
        const auto badQuantity = QStringLiteral("Неккоректное значение количества!");
        for (int button : {saleButton, returnButton}) {
            const auto frame = button == saleButton ? QStringLiteral("sale ") : QStringLiteral("return ");
            QTest::newRow(qPrintable(frame + "both bad"))
                << button << QStringLiteral("много") << QStringLiteral("1.2.3") << badPrice << "Edit3";
            QTest::newRow(qPrintable(frame + "empty price"))
                << button << QStringLiteral("1") << QString() << badPrice << "Edit3";
            QTest::newRow(qPrintable(frame + "bad quantity"))
                << button << QStringLiteral("1.5 ") << QStringLiteral("10") << badQuantity << "Edit2";
            QTest::newRow(qPrintable(frame + "quantity too large"))
                << button << QStringLiteral("2147484") << QStringLiteral("10") << badQuantity << "Edit2";
        }
    }
    void rejectedInputSendsNothing() {
        QFETCH(int, button);
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(QString, message);
        QFETCH(QString, field);
        Bench bench;
        auto* frame = itemFrame(bench, button);
        frame->edit("Edit2")->setText(quantity);
        frame->edit("Edit3")->setText(price);
        // Focus starts on the button, so finding it on the faulty field afterwards proves that the
        // frame moved it there.
        frame->executeButton()->setFocus();
        click(frame->executeButton());

        // The message is the only log line: the "Выполняем..." line is not written for refused
        // input.
        QCOMPARE(bench.log(), QStringList{message});
        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
        QCOMPARE(bench.boxes().boxes()[0].kind, shell::MessageBoxes::Kind::Error);
        QCOMPARE(bench.boxes().texts()[0], message);
        QCOMPARE(frame->window()->focusWidget()->objectName(), field);
        // Nothing at all may have been called, not merely the method: the input is checked before
        // the first property is put.
        QVERIFY(memberSequence().isEmpty());
        QVERIFY(bench.panel().button(1)->isEnabled());
        QVERIFY(frame->executeButton()->isEnabled());
    }

    // The sale logs the method's own return value, reduced to its low byte (300 - 256 = 44), with
    // no description. The return asks the component instead, so its returned 5 is replaced by the
    // last error -3 and its text. `afterMethod` lists the calls from the method onward and so
    // shows which frame asks.
    void aFailureIsReportedAsEachTwinReportsIt_data() {
        addFrameColumns();
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("afterMethod");
        QTest::newRow("sale code 5") << saleButton << QStringLiteral("Sale") << 5
                                     << QStringLiteral("Ошибка: (5) ") << QStringList{"Sale"};
        QTest::newRow("sale code of 300") << saleButton << QStringLiteral("Sale") << 300
                                          << QStringLiteral("Ошибка: (44) ") << QStringList{"Sale"};
        QTest::newRow("return code 5")
            << returnButton << QStringLiteral("CashBack") << 5 << QStringLiteral("Ошибка: (-3) Нет бумаги")
            << QStringList{"CashBack", "GetDescriptionError", "DescriptionError", "GetLastErr"};
    }
    void aFailureIsReportedAsEachTwinReportsIt() {
        QFETCH(int, button);
        QFETCH(QString, method);
        QFETCH(int, value);
        QFETCH(QString, line);
        QFETCH(QStringList, afterMethod);
        Bench bench;
        bench.component().setResult(method.toStdString(), Variant(std::int32_t{value}));
        // Scripted for the sale rows too, so that the missing description there is the frame's
        // doing and not for want of an answer.
        bench.component().setResult("GetLastErr", Variant(std::int32_t{-3}));
        bench.component().setResult("DescriptionError", Variant(u"Нет бумаги"));
        click(itemFrame(bench, button)->executeButton());
        QCOMPARE(bench.log(), (QStringList{QStringLiteral("Выполняем... Ждите..."), line}));
        QCOMPARE(memberSequence(method), afterMethod);
        // An error code from the driver is only logged; message boxes are left to refused input
        // and automation failures.
        QVERIFY(bench.boxes().boxes().empty());
        QVERIFY(bench.panel().button(1)->isEnabled());
    }

    // The command column is locked in both frames while the command runs, but only the sale also
    // locks its own execute button.
    void onlyTheSalesExecuteButtonIsLocked_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("executeLocked");
        QTest::newRow("sale") << saleButton << true;
        QTest::newRow("return") << returnButton << false;
    }
    void onlyTheSalesExecuteButtonIsLocked() {
        QFETCH(int, button);
        QFETCH(bool, executeLocked);
        Bench bench;
        auto* execute = itemFrame(bench, button)->executeButton();
        // The lock is gone once the click has returned, so its state has to be captured by the
        // helper along the way.
        const auto seen = clickAndWatchTheLock(bench, execute);
        QVERIFY(!seen.columnEnabled);
        QCOMPARE(seen.executeEnabled, !executeLocked);
        // Checked for the return as well, where the button was not locked in the first place.
        QVERIFY(execute->isEnabled());
    }

    // `failing` is the member whose call breaks and `notSent` the one that would have come next.
    // When a property put fails the log holds only the error, while a failing method has the
    // "Выполняем..." line before it: that line is written between the last put and the call.
    void anAutomationFailureEndsTheProgramButUnlocks_data() {
        addFrameColumns();
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("notSent");
        const QStringList onlyError{QStringLiteral("Внутрення ошибка драйвера!")};
        QTest::newRow("sale price") << saleButton << QStringLiteral("Sale") << QStringLiteral("PriceGoods")
                                    << onlyError << QStringLiteral("Section");
        QTest::newRow("return marking")
            << returnButton << QStringLiteral("CashBack") << QStringLiteral("IsMark") << onlyError
            << QStringLiteral("AttrRaschet");
        QTest::newRow("return method")
            << returnButton << QStringLiteral("CashBack") << QStringLiteral("CashBack")
            << QStringList{QStringLiteral("Выполняем... Ждите..."),
                           QStringLiteral("Внутрення ошибка драйвера!")}
            << QStringLiteral("GetLastErr");
    }
    void anAutomationFailureEndsTheProgramButUnlocks() {
        QFETCH(int, button);
        QFETCH(QString, failing);
        QFETCH(QStringList, log);
        QFETCH(QString, notSent);
        Bench bench;
        auto* frame = itemFrame(bench, button);
        // Unlike an error code returned by a method, this makes the call itself fail, and the
        // program closes because of it.
        bench.component().failInvoke(failing.toStdString(), automation::status::exception, u"обрыв связи");
        click(frame->executeButton());
        QCOMPARE(bench.log(), log);
        QCOMPARE(bench.boxes().texts(), QStringList{QStringLiteral("Внутрення ошибка драйвера!")});
        QCOMPARE(bench.boxes().boxes()[0].kind, shell::MessageBoxes::Kind::Error);
        // The sequence must stop at the failure: after PriceGoods no Section, after a failed
        // CashBack no question about the last error.
        QVERIFY(!memberSequence().contains(notSent));
        // Retried while events are processed, because the form need not be hidden yet when the
        // click returns.
        QTRY_VERIFY(!bench.form().isVisible());
        // The locks must be released on this path too, even though the window is closing.
        QVERIFY(bench.panel().button(1)->isEnabled());
        QVERIFY(frame->executeButton()->isEnabled());
    }
};

QTEST_MAIN(SaleReturnTest)
#include "sale_return_test.moc"
