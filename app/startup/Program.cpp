#include "Program.h"

#include "CrashReporter.h"
#include "DataModule.h"
#include "HiddenForm.h"
#include "MainForm.h"
#include "OneInstance.h"
#include "SplashForm.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

TProgram::TProgram(TUserDialogs& dialogs, TCrashReporter& reporter, int splashMs,
                   const QString& instanceName)
    : m_dialogs(dialogs), m_reporter(reporter), m_splashMs(splashMs),
      m_instance(std::make_unique<TOneInstance>(
          instanceName.isEmpty() ? TOneInstance::defaultServerName() : instanceName)) {
}

TProgram::~TProgram() {
    m_hiddenForm.reset();
    if (m_mainForm)
        m_reporter.guard([this] { m_mainForm->FormDestroy(); });
    m_mainForm.reset();
    m_dataModule.reset();
}

bool TProgram::start() {
    m_splash = std::make_unique<TSplashForm>();
    m_splash->show();
    m_splash->repaint();
    QCoreApplication::processEvents();
    QCoreApplication::setApplicationName("Kestrune");
    QCoreApplication::setApplicationVersion(KESTRUNE_VERSION);

    m_dataModule = std::make_unique<TDataModule1>();
    m_mainForm = std::make_unique<TMainForm>(*m_dataModule, m_dialogs);
    const bool firstInstance = m_instance->claim();
    if (firstInstance) {
        QObject::connect(m_instance.get(), &TOneInstance::activationRequested, m_mainForm.get(),
                         &TMainForm::restoreAndActivate);
    }
    // A failure here stops the opening of the settings; the window is still created.
    m_reporter.guard([this] { m_mainForm->FormCreate(); });
    m_hiddenForm = std::make_unique<THiddenForm>();

    waitWithSplash();
    m_splash->hide();
    m_splash.reset();
    if (firstInstance) {
        m_mainForm->show();
        // Ask for the focus: without a window manager nobody else hands it over, and the
        // first activation is what loads the settings into the window.
        m_mainForm->activateWindow();
    }
    return firstInstance;
}

void TProgram::waitWithSplash() {
    // The splash stays painted while the program waits.
    QEventLoop pause;
    QTimer::singleShot(m_splashMs, &pause, &QEventLoop::quit);
    pause.exec(QEventLoop::ExcludeUserInputEvents);
}
