/*
 * QSaveFile writes to a temporary file and renames it over the target only on commit.
 */
#include "FileReplacement.h"

#include <QSaveFile>

QString FileReplacement::ReplaceContent(const QString& path, const QByteArray& bytes) {
    QSaveFile target(path);
    if (target.open(QIODevice::WriteOnly) && target.write(bytes) == bytes.size() && target.commit())
        return {};
    return target.errorString();
}
