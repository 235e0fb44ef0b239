#pragma once

class QProgressBar;
class TProgressDetails;
class TStatusBar;

// Shows the archive component's progress reports on the progress bar and the first three
// panels of the status bar. It serves every operation of the component: adds, extracts and
// the directory reads that choosing an archive starts.
class TProgressDisplay {
public:
    TProgressDisplay(QProgressBar& bar, TStatusBar& statusBar);

    void Show(const TProgressDetails& details);

private:
    QProgressBar& m_bar;
    TStatusBar& m_statusBar;
};
