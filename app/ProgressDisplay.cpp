/*
 * Turns each kind of report from the archive component into a change of the progress bar or of one
 * of the first three status panels.
 */
#include "ProgressDisplay.h"

#include "StatusBar.h"
#include "ZWProgress.h"

#include <QProgressBar>
#include <algorithm>

namespace {
enum StatusPanel { SizePanel = 0, CountPanel = 1, ItemPanel = 2 };
constexpr int FullBar = 100;
} // namespace

TProgressDisplay::TProgressDisplay(QProgressBar& bar, TStatusBar& statusBar)
    : m_bar(bar), m_statusBar(statusBar) {
}

void TProgressDisplay::Show(const TProgressDetails& details) {
    switch (details.ProgType()) {
    case ProgressType::NewFile:
        // The item panel shows the number the engine gives the file just begun.
        m_statusBar.setPanelText(ItemPanel, QString::number(details.ItemNumber()) + " done so far");
        break;
    case ProgressType::ProgressUpdate:
        // The engine does not cap its figure; a bar past its end would simply stop moving.
        m_bar.setValue(std::clamp(details.TotalPerCent(), 0, FullBar));
        break;
    case ProgressType::EndOfBatch:
        // The end of a batch empties the size and count panels; the item panel keeps its last
        // number.
        m_statusBar.setPanelText(SizePanel, QString());
        m_statusBar.setPanelText(CountPanel, QString());
        break;
    case ProgressType::TotalFiles2Process:
        m_statusBar.setPanelText(CountPanel, QString::number(details.TotalCount()) + " files");
        break;
    case ProgressType::TotalSize2Process:
        m_statusBar.setPanelText(
            SizePanel, "Total size: " + QString::number(details.TotalSize() / 1024) + " Kb");
        m_bar.setValue(1);
        break;
    case ProgressType::NewExtra:
        m_bar.setValue(FullBar);
        break;
    case ProgressType::ExtraUpdate:
        break;
    }
}
