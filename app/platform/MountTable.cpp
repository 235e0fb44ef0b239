#include "MountTable.h"

#include <QFile>
#include <QList>

namespace {

// A mount point as the table writes it: blanks, tabs, line breaks and backslashes as "\ooo".
QByteArray Unescaped(const QByteArray& Field) {
    QByteArray out;
    out.reserve(Field.size());
    const auto isOctal = [&Field](qsizetype at) { return Field[at] >= '0' && Field[at] <= '7'; };
    for (qsizetype i = 0; i < Field.size(); ++i) {
        if (Field[i] == '\\' && i + 3 < Field.size() && isOctal(i + 1) && isOctal(i + 2) &&
            isOctal(i + 3)) {
            out +=
                char((Field[i + 1] - '0') * 64 + (Field[i + 2] - '0') * 8 + (Field[i + 3] - '0'));
            i += 3;
        } else {
            out += Field[i];
        }
    }
    return out;
}

// Whether Path lies on or below the mount point Point, a whole folder name at a time.
bool Contains(const QByteArray& Point, const QByteArray& Path) {
    if (Point == "/")
        return Path.startsWith('/');
    return Path.startsWith(Point) && (Path.size() == Point.size() || Path[Point.size()] == '/');
}

} // namespace

std::optional<quint64> MountTable::MountIdOf(const QByteArray& Path, const QByteArray& Table) {
    std::optional<quint64> found;
    qsizetype foundLength = -1;
    for (const QByteArray& line : Table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        bool ok = false;
        const quint64 id = fields[0].toULongLong(&ok);
        if (!ok)
            continue;
        const QByteArray point = Unescaped(fields[4]);
        if (!Contains(point, Path) || point.size() < foundLength)
            continue;
        found = id;
        foundLength = point.size();
    }
    return found;
}

QByteArray MountTable::OwnTable() {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
}
