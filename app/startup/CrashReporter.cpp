/*
 * Turns an error that escaped some work into a dated line in a log file and an error dialog. guard
 * runs a callable and hands any caught exception's text to report, which logs and then shows it.
 * appendToLog asks the folder callback anew on each report, and if that callback throws, mkpath
 * fails or the file won't open, it returns quietly so the dialog still appears.
 */
#include "CrashReporter.h"

#include "UserDialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <exception>

TCrashReporter::TCrashReporter(TUserDialogs& dialogs, std::function<QString()> logFolder)
    : m_dialogs(dialogs), m_logFolder(std::move(logFolder)) {
}

void TCrashReporter::report(const QString& message) {
    appendToLog(message);
    m_dialogs.showError("Kestrune", message);
}

bool TCrashReporter::guard(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        report(QString::fromUtf8(error.what()));
    } catch (...) {
        // A thrown value of a type not derived from std::exception carries no text, so a fixed
        // sentence stands in.
        report("An unknown error occurred.");
    }
    return false;
}

void TCrashReporter::appendToLog(const QString& message) {
    QString folder;
    try {
        folder = m_logFolder();
    } catch (const std::exception&) {
        return; // with no settings folder there is nowhere to log; the message is still shown
    }
    if (!QDir().mkpath(folder))
        return;
    QFile log(QDir(folder).filePath(LogFileName));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream out(&log);
    // An ISO date-time, a space, the message, then a newline. A message that contains newlines
    // spreads over several log lines.
    out << QDateTime::currentDateTime().toString(Qt::ISODate) << ' ' << message << '\n';
}
