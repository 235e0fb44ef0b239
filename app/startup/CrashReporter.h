#pragma once

#include <QString>
#include <functional>

class TUserDialogs;

// Reports an error that escaped a command: shows it to the user and appends it to the log
// file in the settings folder. The program goes on afterwards.
class TCrashReporter {
public:
    static constexpr char LogFileName[] = "kestrune-errors.log";

    // `logFolder` gives the folder of the log; it may itself fail, and then the error is only
    // shown.
    TCrashReporter(TUserDialogs& dialogs, std::function<QString()> logFolder);

    void report(const QString& message);
    // Runs `action`, reporting any exception that leaves it. True when it ran to its end.
    bool guard(const std::function<void()>& action);

private:
    void appendToLog(const QString& message);

    TUserDialogs& m_dialogs;
    std::function<QString()> m_logFolder;
};
