// What the stand-in library calls in the test program: the test sets a player
// for each command; the player calls back through the record and returns the
// command's result.
#pragma once

#include <ZWLib179.h>

#include <QList>
#include <QString>

#include <functional>

struct TFakeLibrary {
    static inline std::function<int32_t(ZipCmdRec*)> PlayZip;
    static inline std::function<int32_t(UnzipCmdRec*)> PlayUnz;
    static inline QList<quint32> Aborts;

    // The folder of one variant of the stand-in: good, v178, v301, nopath, notlib.
    static QString Folder(const char* Variant) {
        return QStringLiteral(FAKE_ZWLIB_ROOT "/") + QString::fromLatin1(Variant);
    }
    static QString File(const char* Variant) {
        return Folder(Variant) + QStringLiteral("/libZWLib179.so");
    }
    static void Reset() {
        PlayZip = nullptr;
        PlayUnz = nullptr;
        Aborts.clear();
    }
};

// One callback from inside a player.
template <typename Rec> int32_t FakeCallBack(Rec* Command, ZipCallbackRec& Callback) {
    return Command->Callback(Command->Caller, &Callback);
}
