/*
 * Puts the text into the status bar's message panel.
 */
#include "CommandContext.h"

#include "StatusBar.h"

void TCommandContext::setStatus(const QString& text) const {
    statusBar.setPanelText(MessagePanel, text);
}
