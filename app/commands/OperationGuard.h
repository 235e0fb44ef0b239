#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// "An operation is running": one per main window. The archive engine and the file finder
// process window messages while they work, so a second click, a page command or Quit can
// arrive in the middle of a command. Every command that works on the settings, an archive or
// the profile folders takes the guard for its whole run; while one holds it, every other is
// refused and the refusal is shown on the status bar.
//
// How a command takes it (a method of the main window):
//
//     void TMainForm::btnBackupClick() {
//         const TOperationGuard::THolder operation = OperationGuard->tryStart();
//         if (!operation)
//             return; // another operation runs; the status bar says so
//         operation.setCancel([this] { ...ask the running work to stop... });  // optional
//         ...the command's steps, which may pump window messages...
//     } // leaving the scope, by return or by exception, releases the guard
//
// A command built as a class of its own is handed the main window's guard
// (`TMainForm::OperationGuard`) and takes it the same way; the window shows every refusal on
// the status bar's fourth panel, so the command only returns.
//
// The cancel callback is what a close request calls: Quit or the caption's close while an
// operation runs asks the operation to stop (when it registered a callback) or else waits
// for it, and the window closes once the guard is released. An operation that registers a
// question with its callback (a backup, a restore: stopping one leaves work half done) is
// stopped only when the user answers it Yes. A command's own dialogs (the reminder's "Don't
// show", a question it asks) run inside its holder and take nothing.
class TOperationGuard : public QObject {
    Q_OBJECT
public:
    static constexpr char RefusedText[] =
        "Another operation is still running. Please wait until it has finished.";

    // The guard as one command holds it. Move-only; empty (false) when the guard was refused.
    class THolder {
    public:
        THolder() = default;
        THolder(THolder&& other) noexcept;
        THolder& operator=(THolder&& other) noexcept;
        THolder(const THolder&) = delete;
        THolder& operator=(const THolder&) = delete;
        ~THolder();

        explicit operator bool() const { return !m_guard.isNull(); }
        // What a close request calls to stop this operation early. It runs on the GUI thread,
        // from inside the operation's own message processing, so it should only set a flag
        // or ask the engine to abort, and let the operation end by itself. `stopQuestion`, when
        // given, is asked before a close stops the operation: it says what stopping leaves.
        void setCancel(std::function<void()> cancel, const QString& stopQuestion = {}) const;
        // Gives the guard back before the end of the scope.
        void release();

    private:
        friend class TOperationGuard;
        explicit THolder(TOperationGuard* guard) : m_guard(guard) {}

        QPointer<TOperationGuard> m_guard;
    };

    explicit TOperationGuard(QObject* parent = nullptr);

    // The guard for one command, or an empty holder (and the signal `refused`) when another
    // operation holds it.
    [[nodiscard]] THolder tryStart();
    bool isRunning() const { return m_running; }
    // What the running operation asks before a close stops it; empty when it asks nothing.
    QString stopQuestion() const { return m_stopQuestion; }

    // Asks the running operation to stop, through the callback it registered; true when it
    // had one. Repeated requests call it again.
    bool requestCancel();

signals:
    // A command was refused; `text` is what the user should be told.
    void refused(const QString& text);
    // The running operation gave the guard back.
    void released();

private:
    void release();

    bool m_running = false;
    std::function<void()> m_cancel;
    QString m_stopQuestion;
};
