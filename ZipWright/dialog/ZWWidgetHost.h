// The GUI host of a Qt Widgets application: the engine's dialog box, the
// application's override cursor and its event loop.
#pragma once

#include "ZWGuiHost.h"

class TZWWidgetHost : public TZWGuiHost {
public:
    TZWDialogAnswer ShowDialog(const QString& Title, const QString& Text, TMsgDlgButtons Buttons,
                               qint32 DialogValue) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void ProcessMessages() override;
    QString ApplicationTitle() const override;
    bool IsMainThread() const override;
};
