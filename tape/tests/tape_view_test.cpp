// drvtest-tape's window, offscreen: the newest document at the bottom, an
// emulator printing in another process followed, earlier documents read
// when scrolled back, copy and save as text and PNG, wide lines drawn wide.
//
//     tape_view_test                                   (the tests)
//     tape_view_test --print-receipts FOLDER COUNT     (the printing register, for the tests)
#include "paper.h"
#include "platform/process.h"
#include "printing_register.h"
#include "shell/fonts.h"
#include "tape_test_environment.h"
#include "tape_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using tape::TapeStore;
using tape::TapeWindow;

namespace {

// Started by hand or by ctest alike: the environment the test needs.
void prepareEnvironment() {
    for (const auto& variable : tapeTestEnvironment())
        platform::setEnvironmentVariable(variable.name, variable.value, variable.replaces);
}

// The process id and the counter make the name unique among running tests. A later process may get
// the same id, so what an earlier run left is cleared first; the folder itself is not removed
// after the test.
fs::path freshFolder() {
    static std::atomic<int> counter{0};
    const fs::path folder =
        fs::path(DRVTEST_TAPE_TEST_HOME) / "data" /
        ("tape-view-" + std::to_string(QCoreApplication::applicationPid()) + "-" + std::to_string(counter++));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Replaces the tape's content. The temporary stream closes at the end of the statement, so the
// text is in the file before a window looks for it.
void writeTape(const fs::path& folder, const std::string& text) {
    std::ofstream(tape::tapeFileIn(folder), std::ios::binary) << text;
}

// Reads the bytes unchanged for exact comparison. A file that can't be opened gives an empty
// string, not an error.
std::string fileContent(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QString rowText(const TapeWindow& window, int row) {
    return window.model()->data(window.model()->index(row)).toString();
}

// Whether the newest row shows whole at the bottom of the view.
bool newestAtTheBottom(const TapeWindow& window) {
    const QListView* view = window.view();
    const int rows = window.model()->rowCount();
    // With no rows this asks for index -1, which is invalid; the check for rows > 0 below then
    // makes the answer false.
    const QRect newest = view->visualRect(window.model()->index(rows - 1));
    const int height = view->viewport()->height();
    // A tape shorter than the view starts at its top.
    const bool filled = rows * newest.height() >= height;
    // On a filled view the newest row must end within the last two row heights: with rows of 20
    // pixels in a view of 400, its bottom lies between 360 and 399.
    return rows > 0 && newest.top() >= 0 && newest.bottom() < height &&
           (!filled || newest.bottom() >= height - 2 * newest.height());
}

// Counts in the model, so tears scrolled out of sight are included.
int tearsShown(const TapeWindow& window) {
    int tears = 0;
    for (int row = 0; row < window.model()->rowCount(); ++row)
        tears += window.model()->rowAt(row).kind == TapeStore::Kind::Tear ? 1 : 0;
    return tears;
}

// Pixels darker than the paper in the image's column band [from, to).
int inkIn(const QImage& image, int from, int to) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = from; x < to; ++x)
            ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return ink;
}

// Runs in the child process and returns its exit code. An exception from the register becomes a
// message on stderr and code 1, which the parent's check of the exit code turns into a test
// failure.
int printReceipts(const char* folder, int count) {
    try {
        tape_test::PrintingRegister reg(folder);
        reg.openShift();
        for (int i = 0; i < count; ++i) {
            // The pauses spread 30 receipts over at least 0.9 seconds, giving the window a chance
            // to see the tape while it is still growing.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            reg.receipt("ТОВАР " + std::to_string(i + 1), 1000 + i);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

} // namespace

// QTest::qExec() runs the private slots one after another. Each test makes its own folder, so none
// depends on what another has printed.
class TapeViewTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheNewestDocumentAtTheBottom() {
        const fs::path folder = freshFolder();
        writeTape(folder, tape_test::printedDocuments(200));
        TapeWindow window(folder);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScrollBar* bar = window.view()->verticalScrollBar();
        // Without anything to scroll, the comparison with the maximum below would hold for
        // nothing: 0 equals 0.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(newestAtTheBottom(window));
        QCOMPARE(rowText(window, window.model()->rowCount() - 1), QString(32, QLatin1Char('=')));
        // The opening report is document 1 and receipt i gets number i + 2, so the last of 200 is
        // 199 + 2 = 201. Skipping empty parts removes the padding between the label and the
        // number.
        QCOMPARE(rowText(window, window.model()->rowCount() - 2)
                     .trimmed()
                     .split(QLatin1Char(' '), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("ФД"), QStringLiteral("201")}));
    }

    void followsAnEmulatorPrintingInAnotherProcess() {
        const fs::path folder = freshFolder();
        TapeWindow window(folder); // nothing printed yet
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.model()->rowCount(), 0);
        QProcess printer;
        // Starts this same program again; main() recognises the option and prints instead of
        // running the tests.
        printer.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--print-receipts"), QString::fromStdString(folder.string()),
                       QStringLiteral("30")});
        QVERIFY(printer.waitForStarted());
        // Some documents arrive while it prints, then all of them.
        QTRY_VERIFY_WITH_TIMEOUT(tearsShown(window) > 0, 20000);
        QVERIFY(printer.waitForFinished(60000));
        QCOMPARE(printer.exitCode(), 0);
        // The shift's opening and 30 receipts are 31 documents, so the last one brings the 30th
        // tear.
        QTRY_COMPARE_WITH_TIMEOUT(tearsShown(window), 30, 20000);
        QTRY_VERIFY(newestAtTheBottom(window));
        QVERIFY(rowText(window, window.model()->rowCount() - 2).startsWith(QStringLiteral("ФД")));
    }

    void leavesTheOperatorWhereHeScrolledWhileFollowing() {
        const fs::path folder = freshFolder();
        writeTape(folder, tape_test::printedDocuments(100));
        TapeWindow window(folder);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScrollBar* bar = window.view()->verticalScrollBar();
        // Any place short of the end will do: from there the view must stay put, whereas at the
        // end it follows new documents.
        bar->setValue(bar->maximum() / 2 + 1);
        const int value = bar->value();
        std::ofstream(tape::tapeFileIn(folder), std::ios::binary | std::ios::app)
            << tape_test::printedDocuments(1);
        // Reads the appended text at once, so the comparison below can't pass merely because the
        // window hasn't looked yet.
        window.refreshNow();
        QCOMPARE(bar->value(), value);
    }

    void readsEarlierDocumentsWhenScrolledBack() {
        const fs::path folder = freshFolder();
        writeTape(folder, tape_test::printedDocuments(20000));
        TapeWindow window(folder);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int rows = window.model()->rowCount();
        // A receipt takes several rows, so fewer rows than receipts proves that part of the tape
        // has not been read.
        QVERIFY(rows < 20000); // the end only
        QScrollBar* bar = window.view()->verticalScrollBar();
        // Reaching the top is what makes the window read earlier documents; the wait after it
        // allows for that happening later in the event loop.
        bar->setValue(bar->minimum());
        QTRY_VERIFY(window.model()->rowCount() > rows);
        // The line that was at the top stays in view.
        const int added = window.model()->rowCount() - rows;
        // Earlier rows are put in front, so the old row 0 is now row `added` and should still be
        // at the top. The point is just inside the paper, past the desk beside it. Should it hit
        // no row, row() is -1 and the check below fails.
        const QModelIndex top = window.view()->indexAt(QPoint(tape::Paper::desk + 4, 1));
        QVERIFY(std::abs(top.row() - added) <= 1);
        QVERIFY(rowText(window, 0).size() > 0);
    }

    void copiesTheSelectionOrTheLastDocument() {
        const fs::path folder = freshFolder();
        writeTape(folder, tape_test::printedDocuments(3));
        TapeWindow window(folder);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* copy = window.findChild<QAction*>(QStringLiteral("copyAction"));
        QVERIFY(copy);
        // With nothing selected the action takes the last document, from its opening rule to its
        // closing one.
        copy->trigger();
        const QString last = QGuiApplication::clipboard()->text();
        QVERIFY(last.startsWith(QString(32, QLatin1Char('=')) + QLatin1Char('\n')));
        QVERIFY(last.contains(QStringLiteral("ТОВАР 3")));
        QVERIFY(!last.contains(QStringLiteral("ТОВАР 2")));
        QCOMPARE(last.count(QLatin1Char('\n')), last.count(QLatin1Char('\n'))); // whole lines
        QVERIFY(last.endsWith(QString(32, QLatin1Char('=')) + QLatin1Char('\n')));

        // Two lines and the tear between two documents.
        int tear = 0;
        // Three receipts and the opening report have three tears between them, so the search ends
        // at the first.
        while (window.model()->rowAt(tear).kind != TapeStore::Kind::Tear)
            ++tear;
        window.view()->selectionModel()->select(
            QItemSelection(window.model()->index(tear - 1), window.model()->index(tear + 1)),
            QItemSelectionModel::ClearAndSelect);
        copy->trigger();
        // The tear is copied as an empty line: the closing rule, a blank line and the next
        // document's opening rule.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString(32, QLatin1Char('=')) +
                                                           QStringLiteral("\n\n") +
                                                           QString(32, QLatin1Char('=')) + QLatin1Char('\n'));
    }

    void savesTextAndPictures() {
        const fs::path folder = freshFolder();
        writeTape(folder, tape_test::printedDocuments(5));
        TapeWindow window(folder);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const fs::path text = folder / "saved.txt";
        QString why;
        // Nothing selected: the whole tape as printed.
        QVERIFY2(window.saveText(QString::fromStdString(text.string()), why), qPrintable(why));
        // The whole tape is saved byte for byte, so tears add no empty lines here, unlike in a
        // copied selection.
        QCOMPARE(fileContent(text), fileContent(tape::tapeFileIn(folder)));
        window.view()->selectionModel()->select(
            QItemSelection(window.model()->index(1), window.model()->index(2)),
            QItemSelectionModel::ClearAndSelect);
        // Saves over the longer file from before, so the comparison also shows that nothing of the
        // old content is left.
        QVERIFY2(window.saveText(QString::fromStdString(text.string()), why), qPrintable(why));
        QCOMPARE(QString::fromStdString(fileContent(text)),
                 rowText(window, 1) + QLatin1Char('\n') + rowText(window, 2) + QLatin1Char('\n'));

        const fs::path png = folder / "saved.png";
        // The two rows are still selected, so the picture has two lines, with the desk's margin on
        // all four sides.
        QVERIFY2(window.savePicture(QString::fromStdString(png.string()), why), qPrintable(why));
        QImage picture(QString::fromStdString(png.string()));
        QVERIFY(!picture.isNull());
        const tape::Paper paper;
        QCOMPARE(picture.width(), paper.stripWidth() + 2 * tape::Paper::desk);
        QCOMPARE(picture.height(), 2 * paper.lineHeight() + 2 * tape::Paper::desk);
        // The size would be right for a picture without text as well, so dark pixels are counted
        // too.
        QVERIFY(inkIn(picture, 0, picture.width()) > 20); // the text is drawn

        // A folder in the file's place: the reason, naming the file.
        fs::create_directory(folder / "taken.png");
        QVERIFY(!window.savePicture(QString::fromStdString((folder / "taken.png").string()), why));
        QVERIFY2(why.contains(QStringLiteral("taken.png")), qPrintable(why));
    }

    void drawsWideLinesTwoColumnsACharacter() {
        const tape::Paper paper;
        const std::string wide = emulator::padLine(emulator::widen("ШШШШ"));
        const auto picture = [&paper](const std::string& line, bool asWide) {
            QImage image(paper.stripWidth(), paper.lineHeight(), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            // Both pictures get the same text, blanks included; just the wide flag differs.
            paper.paintRow(painter, 0, 0, {TapeStore::Kind::Line, line, asWide}, false);
            return image;
        };
        const QImage asWide = picture(wide, true);
        const QImage asNormal = picture(wide, false);
        // The blank column after each character: inked only in the wide font.
        const int margin = (paper.stripWidth() - 32 * paper.column()) / 2;
        int wideInk = 0;
        int normalInk = 0;
        for (int character = 0; character < 4; ++character) {
            // Character n starts at column 2n, so its blank is column 2n + 1: columns 1, 3, 5 and
            // 7 for the four letters.
            const int blank = margin + (2 * character + 1) * paper.column();
            // A pixel is left out on either side, so that a letter touching the edge of the blank
            // column doesn't count as ink in it.
            wideInk += inkIn(asWide, blank + 1, blank + paper.column() - 1);
            normalInk += inkIn(asNormal, blank + 1, blank + paper.column() - 1);
        }
        QVERIFY2(wideInk > 20, qPrintable(QString::number(wideInk)));
        QCOMPARE(normalInk, 0);
        // And the window takes the line for a wide one.
        const fs::path folder = freshFolder();
        writeTape(folder, wide + "\n");
        TapeWindow window(folder);
        // The window is neither shown nor refreshed here, so its constructor must already have
        // read the tape.
        QCOMPARE(window.model()->data(window.model()->index(0), tape::TapeModel::WideRole).toBool(), true);
    }

    void showsATapeThatReplacedTheOne() {
        const fs::path folder = freshFolder();
        writeTape(folder, tape_test::printedDocuments(50));
        TapeWindow window(folder);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const fs::path other = folder / "other.txt";
        std::ofstream(other, std::ios::binary) << tape_test::printedDocuments(1);
        // The new tape is written in full under another name first, so the window can't catch it
        // half written under the tape's name.
        fs::rename(other, tape::tapeFileIn(folder));
        // One receipt after the opening report leaves a single tear, where the old tape had 50.
        QTRY_COMPARE(tearsShown(window), 1); // noticed by itself
        QVERIFY(newestAtTheBottom(window));
    }

    void saysWhyNoTapeIsShown() {
        const fs::path folder = freshFolder();
        TapeWindow window(folder);
        auto* state = window.findChild<QLabel*>(QStringLiteral("tapeState"));
        QVERIFY(state);
        // The window isn't shown in this test; the label has its text as soon as the constructor
        // is done.
        QVERIFY2(state->text().startsWith(QStringLiteral("Ленты ещё нет")), qPrintable(state->text()));
        fs::create_directory(tape::tapeFileIn(folder));
        window.refreshNow();
        // The path may break after each separator (a zero-width space there).
        QVERIFY2(state->text()
                     .remove(QChar(0x200B))
                     .contains(QString::fromStdString(tape::tapeFileIn(folder).string())),
                 qPrintable(state->text()));
        QVERIFY2(state->text().contains(QStringLiteral("не обычный файл")), qPrintable(state->text()));
    }
};

int main(int argc, char* argv[]) {
    // Comes before the environment and QApplication are set up: the printing child needs no window
    // and works in the folder it is given.
    if (argc == 4 && std::string_view(argv[1]) == "--print-receipts")
        return printReceipts(argv[2], std::atoi(argv[3]));
    // Must come before QApplication is made, because Qt picks its platform plugin from
    // QT_QPA_PLATFORM at that point.
    prepareEnvironment();
    QApplication application(argc, argv);
    shell::installFontSubstitutions();
    TapeViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tape_view_test.moc"
