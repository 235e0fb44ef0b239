// A GUI host for tests: answers dialogs from a script and records what the
// engine asked of the user interface. Header-only, so that only the tests that
// use it compile it and the engine library never carries it.
#pragma once

#include "ZWGuiHost.h"

#include <QList>

struct TZWShownDialog {
    QString Title;
    QString Text;
    TMsgDlgButtons Buttons;
    qint32 DialogValue = 0;
};

class TZWScriptedHost : public TZWGuiHost {
public:
    // Queues the answer to the next dialog; without one a dialog answers mrNone.
    void Answer(qint32 Result, const QString& Password = {}) { Answers.append({Result, Password}); }

    TZWDialogAnswer ShowDialog(const QString& Title, const QString& Text, TMsgDlgButtons Buttons,
                               qint32 DialogValue) override {
        Shown.append({Title, Text, Buttons, DialogValue});
        return Answers.isEmpty() ? TZWDialogAnswer{} : Answers.takeFirst();
    }
    void BeginWaitCursor() override { ++CursorDepth; }
    void EndWaitCursor() override { --CursorDepth; }
    void ProcessMessages() override { ++MessagePumps; }
    QString ApplicationTitle() const override { return AppTitle; }
    bool IsMainThread() const override { return MainThread; }

    QList<TZWShownDialog> Shown;
    int CursorDepth = 0; // hourglasses begun and not yet ended
    int MessagePumps = 0;
    QString AppTitle = QStringLiteral("Kestrune");
    bool MainThread = true;

private:
    QList<TZWDialogAnswer> Answers;
};

// Registers a host for the lifetime of the guard, then restores the previous.
class TZWHostGuard {
public:
    explicit TZWHostGuard(TZWGuiHost& Host) : Previous(SetZWGuiHost(&Host)) {}
    ~TZWHostGuard() { SetZWGuiHost(Previous); }
    TZWHostGuard(const TZWHostGuard&) = delete;
    TZWHostGuard& operator=(const TZWHostGuard&) = delete;

private:
    TZWGuiHost* Previous;
};
