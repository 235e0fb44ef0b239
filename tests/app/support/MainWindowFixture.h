#pragma once

#include "DataModule.h"
#include "MainForm.h"
#include "ZWScriptedHost.h"
#include "support/ScriptedDialogs.h"
#include "support/SettingsSeed.h"
#include "support/TestHome.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <memory>

// The main window as the program's start opens it, for the GUI tests: over a new user's
// settings, with scripted user dialogs and a scripted engine host that records the engine's own
// boxes instead of showing them. A test class derives from it after QObject, calls beginTest()
// from init() and endTest() from cleanup(), and opens the window where a test needs it.
class MainWindowFixture {
protected:
    // FormCreate only, or also the activation that start-up brings when the window first
    // receives the focus.
    enum class Start { Created, Activated };

    void beginTest() {
        TestHome::clearUserFolders();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_host = std::make_unique<TZWScriptedHost>();
        m_hostGuard = std::make_unique<TZWHostGuard>(*m_host);
    }

    void endTest() {
        closeWindow();
        m_hostGuard.reset();
        m_host.reset();
        m_dialogs.reset();
    }

    // Stores the installation records and the defaults, then opens the window on them.
    void openWindow(const QList<SeedInstallation>& installations = {},
                    const QList<QPair<QString, QVariant>>& defaults = {},
                    Start start = Start::Created) {
        seedSettings(installations, defaults);
        openOnStoredSettings(start);
    }

    // Opens the window on the settings as they are stored.
    void openOnStoredSettings(Start start = Start::Created) {
        m_data = std::make_unique<TDataModule1>();
        m_form = std::make_unique<TMainForm>(*m_data, *m_dialogs);
        m_form->FormCreate();
        if (start == Start::Activated)
            m_form->FormActivate();
    }

    void closeWindow() {
        if (m_form)
            m_form->FormDestroy();
        m_form.reset();
        m_data.reset();
    }

    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TZWScriptedHost> m_host;
    std::unique_ptr<TDataModule1> m_data;
    std::unique_ptr<TMainForm> m_form;

private:
    std::unique_ptr<TZWHostGuard> m_hostGuard;
};
