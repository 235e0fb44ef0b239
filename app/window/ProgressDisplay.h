#pragma once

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
// bar for each one cost more than writing the files, and on a real display every redraw is a
// frame sent to the display server. The file number and the bar's position therefore wait and
// are shown when the window's messages run (the engine lets them run at its pump pace), so that
// the window draws them together in one frame; or at the next report of another kind, before
// that report's own effect, so that the panels change in the order of the reports and the last
// number of a batch is always shown. Nothing here paints at once: what changes is drawn at the
// window's next paint.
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
    void ShowLater();
    void ShowWaiting();
    void SetBar(int value);

    QProgressBar& m_bar;
    TStatusBar& m_statusBar;
    int m_filesBefore = 0; // files of the command's earlier batches
    int m_batchFiles = 0;  // files begun in the current batch
    std::optional<int> m_waitingNumber;
    std::optional<int> m_waitingPercent;
    QTimer m_late; // shows what waits once the window's messages run
};
