/*
 * Checks the discount command from its form to the driver. Every test starts a Bench of its own
 * and gets the frame through discountFrame, so no choice leaks from one test to the next. One test
 * pins down the layout, one follows the entered values to the component's puts and the Discount
 * call, and one leaves the frame and comes back to see that the entries are kept.
 */
#include "receipt_expectations.h"

#include "frames/catalogue_frame.h"
#include "shell/drv_frame.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using automation::Variant;
using namespace testing_support;
using namespace receipt_expectations;

namespace {

constexpr int discountButton = 3;
constexpr int closeButton = 5;

// The cast is unchecked, so discountButton has to stay the number of a command whose frame really
// is a CatalogueFrame. Asking again on the same bench gives the same frame back, which
// theChoicesPersistBetweenShowings relies on.
frames::CatalogueFrame* discountFrame(Bench& bench) {
    return static_cast<frames::CatalogueFrame*>(bench.showCommand(discountButton));
}

} // namespace

class DiscountTest : public QObject {
    Q_OBJECT
private slots:
    void theControlsStandWhereTheFormPutsThem() {
        Bench bench;
        auto* frame = discountFrame(bench);
        QCOMPARE(frame->size(), QSize(361, 161));
        QVERIFY(labelsStandAsPlaced(frame,
                                    {
                                        {"Label6", {16, 8}, QStringLiteral("Внимание!")},
                                        {"Label7", {16, 20}, QStringLiteral("Ставка вводится через точку.")},
                                        {"Label4", {16, 40}, QStringLiteral("Тип:")},
                                        {"Label1", {96, 40}, QStringLiteral("Аттрибут:")},
                                        {"Label2", {192, 40}, QStringLiteral("Ставка (%) или сумма:")},
                                    }));
        QVERIFY(frame->label("Label6")->font().bold());
        QCOMPARE(textColour(frame->label("Label6")), QColor(0x80, 0, 0));
        QCOMPARE(frame->pickList("ComboBox1")->geometry(), QRect(16, 56, 73, 21));
        QCOMPARE(itemsOf(frame->pickList("ComboBox1")),
                 (QStringList{QStringLiteral("Скидка"), QStringLiteral("Надбавка")}));
        // This list is 22 pixels high where its neighbours are 21, so the three fields cannot
        // share one size.
        QCOMPARE(frame->pickList("ComboBox2")->geometry(), QRect(96, 56, 89, 22));
        QCOMPARE(itemsOf(frame->pickList("ComboBox2")),
                 (QStringList{QStringLiteral("Продажа"), QStringLiteral("Итог")}));
        QCOMPARE(frame->edit("Edit2")->geometry(), QRect(192, 56, 145, 21));
        QCOMPARE(frame->executeButton()->geometry(), QRect(184, 134, 169, 25));
        // Tabbing does not follow the screen from left to right: ComboBox2 stands second in the
        // row but comes last.
        QCOMPARE(tabOrderFrom(frame, frame->edit("Edit2")),
                 (QStringList{"Edit2", "ComboBox1", "Button1", "ComboBox2"}));
    }

    void theChoicesGoToTheDriver_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("attribute");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<int>("codeDiscount");
        QTest::addColumn<int>("stavka");
        QTest::addColumn<int>("attrDiscount");
        // A type of -1 leaves the form untouched, so this row pins down what the frame offers when
        // first shown: 0, 500 and 1.
        QTest::newRow("defaults") << -1 << -1 << QString() << 0 << 500 << 1;
        // The list positions go out as the codes, and the rate goes out in hundredths: 12,5 with a
        // decimal comma becomes 1250.
        QTest::newRow("surcharge on the sale") << 1 << 0 << QStringLiteral("12,5") << 1 << 1250 << 0;
        QTest::newRow("whole number") << 0 << 1 << QStringLiteral("10") << 0 << 1000 << 1;
        // The sign and both decimals survive the scaling: -150.05 becomes -15005.
        QTest::newRow("negative sum") << 0 << 0 << QStringLiteral("-150.05") << 0 << -15005 << 0;
    }
    void theChoicesGoToTheDriver() {
        QFETCH(int, type);
        QFETCH(int, attribute);
        QFETCH(QString, rate);
        QFETCH(int, codeDiscount);
        QFETCH(int, stavka);
        QFETCH(int, attrDiscount);
        Bench bench;
        auto* frame = discountFrame(bench);
        // Only the type is tested, so a row must give all three entries or none of them.
        if (type >= 0) {
            QVERIFY(pickWithKeys(frame->pickList("ComboBox1"), type));
            QVERIFY(pickWithKeys(frame->pickList("ComboBox2"), attribute));
            frame->edit("Edit2")->setText(rate);
        }
        click(frame->executeButton());
        // The rate is the one put expected by reference; the two codes go by value.
        QVERIFY(receivedPutsThenCall({{"CodeDiscount", vtI4, Variant(std::int32_t{codeDiscount})},
                                      {"StavkaDiscount", vtI4 | byRef, Variant(std::int32_t{stavka})},
                                      {"AttrDiscount", vtI4, Variant(std::int32_t{attrDiscount})}},
                                     "Discount"));
        QCOMPARE(bench.log(),
                 (QStringList{QStringLiteral("Выполняем... Ждите..."), QStringLiteral("Ок...")}));
    }

    void theChoicesPersistBetweenShowings() {
        Bench bench;
        auto* frame = discountFrame(bench);
        // These entries differ from the defaults 0, 1 and 500 of the data above, so a frame that
        // was reset would not pass.
        QVERIFY(pickWithKeys(frame->pickList("ComboBox1"), 1));
        QVERIFY(pickWithKeys(frame->pickList("ComboBox2"), 0));
        frame->edit("Edit2")->setText(QStringLiteral("7"));
        bench.showCommand(closeButton);
        // Comparing pointers shows that the frame was kept and not built anew with the same
        // values.
        QCOMPARE(discountFrame(bench), frame);
        QCOMPARE(frame->pickList("ComboBox1")->currentText(), QStringLiteral("Надбавка"));
        QCOMPARE(frame->pickList("ComboBox2")->currentText(), QStringLiteral("Продажа"));
        QCOMPARE(frame->edit("Edit2")->text(), QStringLiteral("7"));
    }
};

QTEST_MAIN(DiscountTest)
#include "discount_test.moc"
