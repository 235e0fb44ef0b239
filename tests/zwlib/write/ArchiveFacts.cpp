/*
 * Collects what Python's zipfile reports about an archive by running an embedded script with
 * python3 and parsing its JSON output into ArchiveFacts, keyed by stored name. For each entry the
 * script seeks to the local header, reads its 30 fixed bytes to find the name and extra lengths,
 * and hashes that whole local record with the stored data after it. Comparing the hashes of two
 * runs shows whether an entry's bytes changed between two writes.
 */
#include "ArchiveFacts.h"

#include "ToolArchives.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Extra ids come from zipfile's ZipInfo.extra, walked as 4-byte id and size headers; the comment
// is decoded with replacement, so bytes that are not UTF-8 never make the script fail.
const char* kScript = R"PY(
import hashlib, json, struct, sys, zipfile
out = {"entries": {}}
with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[1], "rb") as raw:
    out["comment"] = z.comment.decode("utf-8", "replace")
    for i in z.infolist():
        raw.seek(i.header_offset)
        head = raw.read(30)
        n, m = struct.unpack("<HH", head[26:30])
        raw.seek(i.header_offset)
        record = raw.read(30 + n + m + i.compress_size)
        ids, pos = [], 0
        while pos + 4 <= len(i.extra):
            bid, size = struct.unpack("<HH", i.extra[pos:pos + 4])
            ids.append("%04x" % bid)
            pos += 4 + size
        out["entries"][i.filename] = {
            "method": i.compress_type, "flags": i.flag_bits, "host": i.create_system,
            "attr": i.external_attr,
            "extra": ",".join(ids), "hash": hashlib.sha256(record).hexdigest(),
            "time": "%04d-%02d-%02dT%02d:%02d:%02d" % i.date_time}
print(json.dumps(out))
)PY";

} // namespace

ArchiveFacts readArchiveFacts(const QString& archive) {
    ArchiveFacts facts;
    QString output;
    // On a non-zero exit ok stays false and error holds the tool's output, so callers must check
    // ok before trusting entries.
    if (runTool("python3", {"-c", kScript, archive}, ".", &output) != 0) {
        facts.error = output.toStdString();
        return facts;
    }
    const auto doc = QJsonDocument::fromJson(output.toUtf8()).object();
    facts.comment = doc["comment"].toString().toStdString();
    const auto entries = doc["entries"].toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const auto e = it.value().toObject();
        EntryFacts f;
        f.method = e["method"].toInt();
        f.flags = e["flags"].toInt();
        f.hostSystem = e["host"].toInt();
        f.externalAttr = uint32_t(e["attr"].toDouble());
        f.extraIds = e["extra"].toString().toStdString();
        f.recordHash = e["hash"].toString().toStdString();
        f.dosTime = e["time"].toString();
        facts.entries[it.key().toStdString()] = f;
    }
    facts.ok = true;
    return facts;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
