#pragma once

#include "command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <string>

namespace app {

// The bench's options on Qt's own parser, which the application has already
// rid of Qt's standard options (-platform, -style, ...).
class CommandLineParser {
public:
    CommandLineParser();

    // `arguments` includes the program name first, as QCoreApplication::arguments() gives it.
    CommandLine parse(const QStringList& arguments);
    QString helpText() const { return parser_.helpText(); }

private:
    QCommandLineParser parser_;
    QCommandLineOption help_;
    QCommandLineOption version_;
    QCommandLineOption register_;
    QCommandLineOption unregister_;
    QCommandLineOption trace_;
    QCommandLineOption record_;
    QCommandLineOption inProcess_;
    QCommandLineOption progId_;
};

// Whether the arguments ask for something that opens no window (help,
// version, registry edits), so that it also works where no display is.
bool asksForNoWindow(int argc, const char* const* argv);

// Whether the raw command line asks for the component in the bench's own
// process (--in-process), before Qt has read it.
bool asksForInProcess(int argc, const char* const* argv);
// The ProgID the raw arguments ask for with --progid (the driver's when
// none), before Qt reads them, so that the component host can create it
// while the window starts; the parser checks it.
std::string progIdAskedFor(int argc, const char* const* argv);

} // namespace app
