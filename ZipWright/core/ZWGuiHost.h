// The engine's only road to the user interface. The application registers one
// host for the whole program; without one the engine runs headless.
#pragma once

#include "ZWDlgTypes.h"

#include <QString>

struct TZWDialogAnswer {
    qint32 Result = mrNone; // the modal result; mrNone when nothing could be shown
    QString Password;       // what was typed into a password dialog
};

class TZWGuiHost {
public:
    virtual ~TZWGuiHost() = default;

    // Shows one modal dialog; DialogValue carries the kind and the context
    // number. The title is never empty.
    virtual TZWDialogAnswer ShowDialog(const QString& Title, const QString& Text,
                                       TMsgDlgButtons Buttons, qint32 DialogValue) = 0;
    // The hourglass: Begin saves the cursor in force, End brings it back.
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // Lets pending user-interface events run (only called on the main thread).
    virtual void ProcessMessages() = 0;
    virtual QString ApplicationTitle() const = 0;
    virtual bool IsMainThread() const = 0;
};

// For command-line use and tests: no dialog can be shown, so every dialog is
// answered as if dismissed with Escape (its cancel button, or mrNone).
class TZWHeadlessHost : public TZWGuiHost {
public:
    TZWDialogAnswer ShowDialog(const QString& Title, const QString& Text, TMsgDlgButtons Buttons,
                               qint32 DialogValue) override;
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void ProcessMessages() override;
    QString ApplicationTitle() const override;
    bool IsMainThread() const override;
};

// The registered host; a shared headless one while none is registered.
TZWGuiHost& ZWGuiHost();
// Registers the application's host (not owned); nullptr goes back to headless.
// Returns the host registered before.
TZWGuiHost* SetZWGuiHost(TZWGuiHost* Host);
