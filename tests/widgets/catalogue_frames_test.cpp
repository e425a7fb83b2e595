// Every frame is what its catalogue entry describes: the rows below are the
// catalogue's own fields, so a frame that drifts from its entry (another
// item, limit, initial value, caption, masking or capitals) fails here, and a
// new entry is checked without a line of its own.
#include "widget_support.h"

#include "driver/catalogue.h"
#include "driver/upper_case.h"
#include "frames/catalogue_frame.h"
#include "session/scenario/scenario.h"
#include "shell/command_column.h"
#include "shell/drv_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

using namespace testing_support;

namespace {

QString qText(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString latin(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList itemsOf(const driver::FieldSpec& field) {
    QStringList items;
    for (const auto item : field.items)
        items << qText(item);
    return items;
}

QStringList shownItems(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// Whether some label of the frame shows `caption`.
bool showsCaption(const QWidget* frame, const QString& caption) {
    const auto labels = frame->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    return std::any_of(labels.begin(), labels.end(),
                       [&](const QLabel* label) { return label->text() == caption; });
}

// Checks every field of `frame` against its catalogue entry, as the frame
// stands after a showing.
void compareWithTheCatalogue(const frames::CatalogueFrame& frame) {
    const auto& command = frame.command();
    for (const auto& field : command.fields) {
        const QString where = latin(command.unit) + QLatin1Char('.') + latin(field.control);
        const auto initial = driver::initialValue(field);
        switch (field.kind) {
        case driver::FieldKind::Text: {
            const auto* edit = frame.edit(field.control.data());
            QVERIFY2(edit, qPrintable(where));
            QCOMPARE(edit->maxLength(), static_cast<int>(field.maxLength));
            QCOMPARE(edit->text(), qText(std::get<std::u16string>(initial)));
            QCOMPARE(edit->echoMode(), field.secret ? QLineEdit::Password : QLineEdit::Normal);
            QCOMPARE(edit->validator() != nullptr, field.upperCase);
            QVERIFY2(showsCaption(&frame, qText(field.caption)), qPrintable(where));
            break;
        }
        case driver::FieldKind::Index: {
            const auto* list = frame.pickList(field.control.data());
            QVERIFY2(list, qPrintable(where));
            QCOMPARE(shownItems(list), itemsOf(field));
            QCOMPARE(list->currentIndex(), std::get<int>(initial));
            QVERIFY2(showsCaption(&frame, qText(field.caption)), qPrintable(where));
            break;
        }
        case driver::FieldKind::Tick: {
            const auto* box = frame.tick(field.control.data());
            QVERIFY2(box, qPrintable(where));
            QCOMPARE(box->isChecked(), std::get<bool>(initial));
            QCOMPARE(box->text(), qText(field.caption));
            break;
        }
        }
    }
    QVERIFY(frame.entries() == command.initialEntries());
}

// A command nobody designed a frame for: only its catalogue entry.
driver::CatalogueEntry newCommand() {
    return {
        .unit = "Receipt",
        .alias = "receipt-copy",
        .method = "PrintCopy",
        .fields = {{.control = "ComboBox1",
                    .kind = driver::FieldKind::Index,
                    .meaning = u"копия",
                    .name = "copy",
                    .caption = u"Копия:",
                    .items = {u"Последний чек", u"Чек по номеру"},
                    .initial = 1,
                    .member = "CopyKind"},
                   {.control = "Edit1",
                    .kind = driver::FieldKind::Text,
                    .meaning = u"номер",
                    .name = "number",
                    .caption = u"Номер чека:",
                    .initial = u"1",
                    .maxLength = 6,
                    .upperCase = true,
                    .member = "CopyNumber"},
                   {.control = "CheckBox1",
                    .kind = driver::FieldKind::Tick,
                    .meaning = u"дубликат",
                    .name = "duplicate",
                    .caption = u"Дубликат",
                    .initial = true,
                    .member = "IsDuplicate"}},
        .button = {.number = 17, .row = 15, .caption = u"Копия чека", .header = u"КОПИЯ ЧЕКА"},
        .run = [](driver::CommandHost&, const driver::FrameEntries&) { return driver::Outcome::Succeeded; }};
}

} // namespace

class CatalogueFramesTest : public QObject {
    Q_OBJECT
private slots:
    void everyFrameShowsItsCatalogueEntry_data() {
        QTest::addColumn<int>("button");
        for (const auto& row : shell::commandColumn())
            QTest::newRow(row.unit.data()) << row.button;
    }
    void everyFrameShowsItsCatalogueEntry() {
        QFETCH(int, button);
        Bench bench;
        const auto* row = shell::rowOfButton(button);
        QVERIFY(row);
        QCOMPARE(bench.panel().button(button)->text(), qText(row->command->button.caption));
        auto* frame = qobject_cast<frames::CatalogueFrame*>(bench.showCommand(button));
        QVERIFY(frame);
        QCOMPARE(&frame->command(), row->command);
        QCOMPARE(bench.panel().header->text(), qText(row->command->button.header));
        compareWithTheCatalogue(*frame);
        // A second showing resets what the showing resets, to the same values.
        QVERIFY(bench.showCommand(button) == frame);
        compareWithTheCatalogue(*frame);
    }

    // The column holds every command, in its catalogue order of rows, and the
    // window is as tall as the column needs.
    void theColumnComesFromTheCatalogue() {
        Bench bench;
        const auto column = shell::commandColumn();
        QCOMPARE(column.size(), driver::catalogue().size());
        int previousRow = -1;
        for (const auto& row : column) {
            QVERIFY(row.command->button.row > previousRow);
            previousRow = row.command->button.row;
            QVERIFY2(bench.panel().button(row.button)->geometry().bottom() <
                         bench.panel().buttonColumn->height(),
                     qPrintable(row.caption));
        }
        QCOMPARE(bench.panel().buttonColumn->height(), shell::columnHeight());
        QCOMPARE(bench.panel().height(), TDrvFrame::neededHeight());
    }

    // A command with no layout table of its own gets a frame from its entry
    // alone: every field under its caption, with its items, limit, capitals
    // and initial value, read back as the entry's initial entries.
    void aNewCommandNeedsOnlyItsEntry() {
        const auto command = newCommand();
        Bench bench;
        frames::CatalogueFrame frame(bench.form().commandHost(), command, nullptr);
        QCOMPARE(frame.objectName(), QStringLiteral("ReceiptFrame"));
        QCOMPARE(frame.size(), QSize(361, 161));
        QCOMPARE(frame.executeButton()->geometry(), QRect(184, 134, 169, 25));
        frame.prepare();
        compareWithTheCatalogue(frame);
        const QRect strip(0, 130, 361, 31);
        for (const auto* control : frame.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control != frame.executeButton() && control->objectName() != QStringLiteral("Label8") &&
                control->objectName() != QStringLiteral("Label9"))
                QVERIFY2(!control->geometry().intersects(strip), qPrintable(control->objectName()));
        }
    }

    // A layout table must show every field of its command, and only those.
    void aLayoutThatDriftsFromItsEntryIsRefused() {
        const auto command = newCommand();
        Bench bench;
        auto layout = frames::plainLayout(command);
        layout.rows.pop_back();
        QVERIFY_THROWS_EXCEPTION(
            std::logic_error, frames::CatalogueFrame(bench.form().commandHost(), command, layout, nullptr));
        layout = frames::plainLayout(command);
        layout.rows.push_back({.name = "Edit2",
                               .kind = frames::LayoutRow::Kind::Edit,
                               .geometry = QRect(192, 92, 97, 21),
                               .field = "Edit2"});
        QVERIFY_THROWS_EXCEPTION(
            std::logic_error, frames::CatalogueFrame(bench.form().commandHost(), command, layout, nullptr));
    }

    // One upper-casing: the driver layer's is the window's toolkit's, for
    // every code point, a letter that becomes two letters included.
    void theUpperCasingIsTheToolkitsForEveryLetter() {
        int differing = 0;
        for (char32_t letter = 0; letter <= 0x10FFFF; ++letter) {
            if (letter >= 0xD800 && letter <= 0xDFFF)
                continue;
            std::u16string encoded;
            if (letter < 0x10000) {
                encoded += static_cast<char16_t>(letter);
            } else {
                encoded += static_cast<char16_t>(0xD800 + ((letter - 0x10000) >> 10));
                encoded += static_cast<char16_t>(0xDC00 + ((letter - 0x10000) & 0x3FF));
            }
            const QString text = qText(encoded);
            const auto ours = qText(driver::upperCased(encoded));
            if (ours != text.toUpper() && ++differing <= 5)
                qWarning("U+%04X: %s, the toolkit %s", static_cast<unsigned>(letter), qPrintable(ours),
                         qPrintable(text.toUpper()));
        }
        QCOMPARE(differing, 0);
        // A lone surrogate stays as it is.
        QCOMPARE(driver::upperCased(u"a\xD800z"), std::u16string(u"A\xD800Z"));
    }

    // What the operator types into the goods name and what a scenario gives
    // as the name reach the driver as the same text.
    void theWindowAndTheRunnerSendTheSameCapitals_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("sharp s") << QStringLiteral("straße") << QStringLiteral("STRASSE");
        QTest::newRow("cyrillic") << QStringLiteral("ёлка и щи") << QStringLiteral("ЁЛКА И ЩИ");
        QTest::newRow("ukrainian") << QStringLiteral("їжак ґанок") << QStringLiteral("ЇЖАК ҐАНОК");
        QTest::newRow("latin accents") << QStringLiteral("café ǆ") << QStringLiteral("CAFÉ Ǆ");
        QTest::newRow("greek final sigma") << QStringLiteral("λόγος") << QStringLiteral("ΛΌΓΟΣ");
        QTest::newRow("ligature") << QStringLiteral("ﬁle") << QStringLiteral("FILE");
    }
    void theWindowAndTheRunnerSendTheSameCapitals() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Bench bench;
        auto* frame = qobject_cast<frames::CatalogueFrame*>(bench.showCommand(1));
        QVERIFY(frame);
        auto* name = frame->edit("Edit1");
        name->clear();
        name->setFocus();
        typeText(name, typed);
        QCOMPARE(name->text(), shown);

        const auto scenario = runner::parseScenario(R"({"steps": [{"command": "sale", "fields": {"name": ")" +
                                                    typed.toStdString() + R"("}}]})");
        QCOMPARE(qText(std::get<runner::CommandStep>(scenario.steps.at(0).kind).entries().text("Edit1")),
                 shown);
    }
};

QTEST_MAIN(CatalogueFramesTest)
#include "catalogue_frames_test.moc"
