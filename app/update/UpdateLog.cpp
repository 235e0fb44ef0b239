#include "UpdateLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

void AppendUpdateLog(const QString& folder, const QString& fileName, const QString& dateTimeFormat,
                     const QString& line) {
    // The log only helps support; a folder that cannot be written must not fail the check.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    QFile file(QDir(folder).filePath(fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QString stamp = QDateTime::currentDateTime().toString(dateTimeFormat);
    file.write((stamp + QStringLiteral("  ") + line + u'\n').toUtf8());
}
