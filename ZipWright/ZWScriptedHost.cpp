/*
 * Answers each dialog from a first-in-first-out queue filled by Answer and records every dialog
 * shown; an empty queue gives a default answer.
 */
#include "ZWScriptedHost.h"

void TZWScriptedHost::Answer(qint32 Result, const QString& Password) {
    Answers.append({Result, Password});
}

TZWDialogAnswer TZWScriptedHost::ShowDialog(const QString& Title, const QString& Text,
                                            TMsgDlgButtons Buttons, qint32 DialogValue) {
    Shown.append({Title, Text, Buttons, DialogValue});
    return Answers.isEmpty() ? TZWDialogAnswer{} : Answers.takeFirst();
}
