#pragma once

#include "ZWPumpPacer.h"

#include <QTimer>
#include <optional>

class QProgressBar;
class TProgressDetails;
class TStatusBar;

// Shows the archive component's progress reports on the progress bar and the first three
// panels of the status bar. It serves every operation of the component: adds, extracts and
// the directory reads that choosing an archive starts.
//
// A restore of a mail store reports thousands of files a second; redrawing the panel and the
// bar for each one cost more than writing the files. The file number and the bar's position
// are therefore shown at most once per pacer tick: the latest of them waits and is shown at the
// next tick, at the next report of another kind (before that report's own effect, so the
// panels change in the order of the reports), or as soon as the window's messages run.
class TProgressDisplay {
public:
    TProgressDisplay(QProgressBar& bar, TStatusBar& statusBar);

    // A command begins: the bar goes back to 0, the panels of the last command's figures are
    // emptied, and its files are counted from the first again, however many batches (extracts)
    // it runs.
    void Restart();
    // A command failed or was refused: neither a full bar nor the figures of what it did before
    // it stopped, nor those of the command before it, may pass for work done.
    void Clear();
    void Show(const TProgressDetails& details);

private:
    // The reports that open, end or step outside a batch of files; shown at once.
    void ShowBatchReport(const TProgressDetails& details);
    void ShowInTime();
    void ShowWaiting();

    QProgressBar& m_bar;
    TStatusBar& m_statusBar;
    int m_filesBefore = 0; // files of the command's earlier batches
    int m_batchFiles = 0;  // files begun in the current batch
    std::optional<int> m_waitingNumber;
    std::optional<int> m_waitingPercent;
    TZWPumpPacer m_pacer;
    QTimer m_late; // shows what waits once the window's messages run
};
