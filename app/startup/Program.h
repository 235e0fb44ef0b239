#pragma once

#include <QString>
#include <memory>

class TCrashReporter;
class TDataModule1;
class THiddenForm;
class TMainForm;
class TOneInstance;
class TSplashForm;
class TUserDialogs;

// The program's start-up and end: splash window, title, data module, main window with the
// single-instance guard, hidden form, the splash pause, and on the way out the database.
class TProgram {
public:
    static constexpr int SplashMs = 2000;

    TProgram(TUserDialogs& dialogs, TCrashReporter& reporter, int splashMs = SplashMs,
             const QString& instanceName = QString());
    ~TProgram();

    // Runs the start-up. True when the message loop should run; false for a later instance,
    // which has handed over to the running one.
    bool start();

    TSplashForm* SplashForm() const { return m_splash.get(); }
    TDataModule1* DataModule1() const { return m_dataModule.get(); }
    TMainForm* MainForm() const { return m_mainForm.get(); }
    THiddenForm* HiddenForm() const { return m_hiddenForm.get(); }

private:
    void waitWithSplash();

    TUserDialogs& m_dialogs;
    TCrashReporter& m_reporter;
    int m_splashMs;
    std::unique_ptr<TSplashForm> m_splash;
    std::unique_ptr<TDataModule1> m_dataModule;
    std::unique_ptr<TMainForm> m_mainForm;
    std::unique_ptr<TOneInstance> m_instance;
    std::unique_ptr<THiddenForm> m_hiddenForm;
};
