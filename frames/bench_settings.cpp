/*
 * Looks up the operator password afresh on each call, trying the environment first and opening the
 * ini file only if that yields nothing.
 */
#include "bench_settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace frames::bench_settings {

QString settingsFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/drvtest/drvtest.ini");
}

QString operatorPassword() {
    // A variable that is set but empty counts as unset.
    if (const auto fromEnvironment = qEnvironmentVariable(operatorPasswordVariable);
        !fromEnvironment.isEmpty())
        return fromEnvironment;
    const QSettings file(settingsFilePath(), QSettings::IniFormat);
    return file.value(QString::fromLatin1(operatorPasswordKey), QString::fromLatin1(defaultOperatorPassword))
        .toString();
}

} // namespace frames::bench_settings
