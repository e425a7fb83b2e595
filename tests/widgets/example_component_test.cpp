// The example component in C, reached as the bench reaches any component:
// through the registry (DRVTEST_COMPONENTS names it) and the module ABI.
#include "widget_support.h"

#include "frames/catalogue_frame.h"
#include "shell/drv_frame.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace testing_support;

// Covers the way from the form to a component behind the module ABI and back: the settings read at
// the start, then one sale that the component accepts and one that it refuses.
class ExampleComponentTest : public QObject {
    Q_OBJECT
private slots:
    void startsWithTheExamplesSettings() {
        Bench bench;
        QVERIFY(bench.form().hasDriver());
        QCOMPARE(bench.form().statusPanelText(0), QStringLiteral("СОМ порт: COM1"));
        QCOMPARE(bench.form().statusPanelText(1), QStringLiteral("Скорость: 19200"));
        QVERIFY(bench.panel().isVisible()); // its settings page accepted
    }

    void aSaleIsAcceptedOrRefused_data() {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("one piece") << QStringLiteral("1.000")
                                   << QStringList{QStringLiteral("Выполняем... Ждите..."),
                                                  QStringLiteral("Ок...")};
        // A quantity of zero is answered with error code 1. Nothing follows the code, so the
        // expected line ends in a blank that must be kept.
        QTest::newRow("nothing") << QStringLiteral("0")
                                 << QStringList{QStringLiteral("Выполняем... Ждите..."),
                                                QStringLiteral("Ошибка: (1) ")};
    }
    void aSaleIsAcceptedOrRefused() {
        QFETCH(QString, quantity);
        QFETCH(QStringList, log);
        Bench bench;
        auto* frame = static_cast<frames::CatalogueFrame*>(bench.showCommand(1));
        // Only the quantity is set; the other fields keep what the frame shows at first.
        child<QLineEdit>(frame, "Edit2")->setText(quantity);
        click(frame->executeButton());
        QCOMPARE(bench.log(), log);
        // A refusal is an ordinary answer: it is logged, but opens no box and leaves the window
        // open.
        QVERIFY(bench.boxes().boxes().empty());
        // The picture is saved only if DRVTEST_SCREENSHOT_DIR is set. That folder must already
        // exist, because save does not create it and its false result fails the test.
        QVERIFY(bench.form().isVisible());
        // The picture in the README is this window after the accepted sale.
        if (const QString folder = qEnvironmentVariable("DRVTEST_SCREENSHOT_DIR");
            !folder.isEmpty() && bench.log().last() == QStringLiteral("Ок..."))
            QVERIFY(bench.form().grab().save(folder + QStringLiteral("/screenshot.png")));
    }
};

QTEST_MAIN(ExampleComponentTest)
#include "example_component_test.moc"
