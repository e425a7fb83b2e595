// drvtest-tape: the emulated cash register's printed tape as a paper strip,
// following the emulator as it prints.
#include "state_folder.h"
#include "tape_window.h"

#include "platform/console.h"
#include "session/environment.h"
#include "shell/first_frame.h"
#include "shell/fonts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>
#include <iostream>

namespace {

#ifndef Q_OS_WIN
// Help and version open no window, so they also work where no display is.
// (Windows always has its window system.)
bool asksForNoWindow(int argc, char* argv[]) {
    // Works on argv because QApplication does not exist yet. Only these exact spellings match; for
    // others, such as "-hv", the platform is left to Qt.
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}
#endif

// Becomes the parser's application description; only the lines on the default folder differ
// between platforms.
const char* const description =
    "Shows the printed tape of the bench's cash-register emulator as a paper strip: the register's\n"
    "32 columns in a monospace font, documents separated like torn paper, wide-font lines wide, the\n"
    "newest document at the bottom. The window follows the emulator as it prints, whichever program\n"
    "drives it (the bench's window, drvtest-run, a script), and reads earlier documents as you\n"
    "scroll back. The Tape menu copies the selected lines (or the last document) and saves them, or\n"
    "the whole tape, as text, or as a PNG picture of the strip.\n"
    "\n"
    "STATE_FOLDER is the register's data folder, where the emulator keeps emulator-tape.txt, or a\n"
    "register kept by drvtest-run --keep-device DIR. Without it, the default register's folder:\n"
#ifdef Q_OS_WIN
    "%LOCALAPPDATA%\\drvtest.\n"
#else
    "$XDG_DATA_HOME/drvtest (~/.local/share/drvtest when XDG_DATA_HOME is not set).\n"
#endif
    "\n"
    "The emulator's settings page opens this window with its button \"Показать ленту\".\n"
    "\n"
    "Exit status: 0 when the window was closed, 2 for a usage error or a folder that does not exist.";

void installTranslations(QApplication& application) {
    // The application owns the translator, which has to outlive its installation. When the file
    // cannot be loaded, Qt's own texts stay untranslated.
    auto* qtTexts = new QTranslator(&application);
    if (qtTexts->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTexts);
}

// Qt's help names the program by the path it was started by; the manual
// page made from it, and a reader, want its name.
std::string helpText(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    const QString usage = text.left(lineEnd);
    // The 7 below is the length of "Usage: ". In "Usage: ./bin/drvtest-tape [options]" the match
    // is at 25, so the 18 characters of the path are replaced. A first line of another form is
    // left alone.
    const qsizetype options = usage.indexOf(QStringLiteral(" [options]"));
    if (usage.startsWith(QStringLiteral("Usage: ")) && options > 0)
        text.replace(7, options - 7, QStringLiteral("drvtest-tape"));
    return text.toStdString();
}

} // namespace

int main(int argc, char* argv[]) {
    // Called before anything is written to std::cerr or std::cout.
    platform::useParentConsole();
    session::Environment environment;
    try {
        // Read before QApplication is built, so a bad environment ends with status 2 even where no
        // display is, and before qputenv() below changes it.
        environment = session::readProcessEnvironment();
    } catch (const session::EnvironmentError& error) {
        std::cerr << "drvtest-tape: " << error.what() << '\n';
        return 2;
    }
#ifndef Q_OS_WIN
    // Has to precede QApplication, whose constructor loads the platform plugin. A platform the
    // user has set is kept.
    if (asksForNoWindow(argc, argv) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("drvtest-tape"));
    QApplication::setApplicationVersion(QStringLiteral(DRVTEST_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(description));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("STATE_FOLDER"),
        QStringLiteral("The register's data folder (default: the default register's)."),
        QStringLiteral("[STATE_FOLDER]"));
    // parse() only reports, whereas process() would print and exit by itself, bypassing helpText()
    // and status 2. Errors are looked at first, so --help next to an unknown option is still a
    // usage error.
    if (!parser.parse(QApplication::arguments())) {
        std::cerr << "drvtest-tape: " << parser.errorText().toStdString() << "\n\n" << helpText(parser);
        return 2;
    }
    // addHelpOption() returns the option for -h and --help, so --help-all is asked for by name.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::cout << helpText(parser);
        return 0;
    }
    if (parser.isSet(version)) {
        std::cout << "drvtest-tape " << DRVTEST_VERSION << '\n';
        return 0;
    }
    const QStringList folders = parser.positionalArguments();
    if (folders.size() > 1) {
        std::cerr << "drvtest-tape: one folder at most, got " << folders.size() << "\n\n" << helpText(parser);
        return 2;
    }
    std::optional<std::filesystem::path> named;
    // Stays unset without an argument, which chooseStateFolder() takes as the default register.
    // The path is not passed through a narrow string, which could lose characters on Windows.
    if (!folders.isEmpty())
        named = QFileInfo(folders.first()).filesystemFilePath();
    const tape::ChosenFolder chosen = tape::chooseStateFolder(named);
    // A folder that exists but has no tape yet is not a problem here, and the window still opens.
    if (!chosen.problem.empty()) {
        std::cerr << "drvtest-tape: " << chosen.problem << '\n';
        return 2;
    }

    // Installed before the window is built, so texts and fonts looked up during its construction
    // already use them.
    installTranslations(application);
    shell::installFontSubstitutions();
    tape::TapeWindow window(chosen.folder);
    // Set up before show(), since the first frame can come at any time after it.
    shell::quitAfterFirstFrameWhenAsked(window, environment.quitAfterFirstFrame);
    window.show();
    // By default Qt leaves the loop with status 0 when the last window closes. `window` is
    // declared after `application`, so it is destroyed first, as widgets require.
    return QApplication::exec();
}
