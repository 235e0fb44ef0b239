/*
 * Sets up the application, the engine's widget host, the dialogs and crash reporting, then starts
 * the program and runs the event loop.
 */
#include "CrashReporter.h"
#include "KestruneApplication.h"
#include "MainForm.h"
#include "Program.h"
#include "QtUserDialogs.h"
#include "WinDocs.h"
#include "ZWWidgetHost.h"

int main(int argc, char** argv) {
    TKestruneApplication application(argc, argv);
    // The archive engine's dialogs, hourglass and message processing go through the widgets.
    TZWWidgetHost engineHost;
    SetZWGuiHost(&engineHost);
    TQtUserDialogs dialogs;
    TWinDocs docs;
    TCrashReporter reporter(dialogs, [&docs] { return docs.GetDataFolder(); });
    application.setCrashReporter(&reporter);

    TProgram program(dialogs, reporter);
    // When start returns false the process ends with code 0 and no event loop runs.
    if (!program.start())
        return 0;
    dialogs.setParentWindow(program.MainForm());
    return application.exec();
}
