#pragma once

#include <QApplication>

class TCrashReporter;

// The application object: an exception that escapes an event handler goes to the crash
// reporter instead of ending the program.
class TKestruneApplication : public QApplication {
    Q_OBJECT
public:
    TKestruneApplication(int& argc, char** argv);

    void setCrashReporter(TCrashReporter* reporter) { m_reporter = reporter; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    TCrashReporter* m_reporter = nullptr;
};
