/*
 * Finds the tape viewer's executable and starts it detached on the given folder; a failed search
 * or start comes back as a message in Russian, and an empty string means success.
 */
#include "tape_viewer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <dlfcn.h>

namespace emulator {
namespace {

// The folder of the module this code is in (the settings page's module).
QString moduleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&startTapeViewer), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

QString viewerProgram() {
    // A non-empty environment value is returned unchecked, so a wrong path there shows up only
    // when the start fails.
    const QString named = qEnvironmentVariable("DRVTEST_TAPE");
    if (!named.isEmpty())
        return named;
    const QString folder = moduleFolder();
    // The two places are tried in order and the first regular file with execute permission wins;
    // with neither, the empty result becomes the "not found" message.
    for (const QString& candidate : {folder + QStringLiteral("/drvtest-tape"),
                                     folder + QStringLiteral("/" DRVTEST_TAPE_FROM_MODULE "/drvtest-tape")}) {
        const QFileInfo program(candidate);
        if (program.isFile() && program.isExecutable())
            return QDir::cleanPath(program.absoluteFilePath());
    }
    return {};
}

} // namespace

QString startTapeViewer(const std::filesystem::path& folder) {
    const QString program = viewerProgram();
    if (program.isEmpty())
        return QStringLiteral("Программа просмотра ленты drvtest-tape не найдена рядом с %1")
            .arg(moduleFolder());
    if (!QProcess::startDetached(program, {QString::fromStdString(folder.string())}))
        return QStringLiteral("Программа просмотра ленты %1 не запускается").arg(program);
    return {};
}

} // namespace emulator
