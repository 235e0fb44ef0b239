#include "ProgressDisplay.h"

#include "StatusBar.h"
#include "ZWProgress.h"

#include <QProgressBar>
#include <algorithm>
#include <utility>

namespace {
enum StatusPanel { SizePanel = 0, CountPanel = 1, ItemPanel = 2 };
constexpr int FullBar = 100;
} // namespace

TProgressDisplay::TProgressDisplay(QProgressBar& bar, TStatusBar& statusBar)
    : m_bar(bar), m_statusBar(statusBar) {
    m_late.setSingleShot(true);
    m_late.setInterval(0);
    QObject::connect(&m_late, &QTimer::timeout, [this] { ShowWaiting(); });
}

void TProgressDisplay::Restart() {
    m_waitingNumber.reset();
    m_waitingPercent.reset();
    m_late.stop();
    m_filesBefore = 0;
    m_batchFiles = 0;
    SetBar(0);
    for (const StatusPanel panel : {SizePanel, CountPanel, ItemPanel})
        m_statusBar.setPanelText(panel, QString());
}

void TProgressDisplay::Clear() {
    Restart();
}

void TProgressDisplay::Show(const TProgressDetails& details) {
    switch (details.ProgType()) {
    case ProgressType::NewFile:
        m_batchFiles = details.ItemNumber();
        m_waitingNumber = m_filesBefore + m_batchFiles;
        ShowLater();
        break;
    case ProgressType::ProgressUpdate:
        // The engine does not cap its figure; a bar past its end would simply stop moving.
        m_waitingPercent = std::clamp(details.TotalPerCent(), 0, FullBar);
        ShowLater();
        break;
    default:
        ShowWaiting();
        ShowBatchReport(details);
        break;
    }
}

void TProgressDisplay::ShowBatchReport(const TProgressDetails& details) {
    switch (details.ProgType()) {
    case ProgressType::EndOfBatch:
        m_statusBar.setPanelText(SizePanel, QString());
        m_statusBar.setPanelText(CountPanel, QString());
        break;
    case ProgressType::TotalFiles2Process:
        // A new batch of the same command: its files go on from those of the batch before.
        m_filesBefore += std::exchange(m_batchFiles, 0);
        m_statusBar.setPanelText(CountPanel, QString::number(details.TotalCount()) + " files");
        break;
    case ProgressType::TotalSize2Process:
        m_statusBar.setPanelText(
            SizePanel, "Total size: " + QString::number(details.TotalSize() / 1024) + " Kb");
        SetBar(1);
        break;
    case ProgressType::NewExtra:
        SetBar(FullBar);
        break;
    case ProgressType::NewFile:
    case ProgressType::ProgressUpdate:
    case ProgressType::ExtraUpdate:
        break;
    }
}

void TProgressDisplay::ShowLater() {
    if (!m_late.isActive())
        m_late.start();
}

void TProgressDisplay::ShowWaiting() {
    m_late.stop();
    if (const std::optional<int> number = std::exchange(m_waitingNumber, std::nullopt))
        m_statusBar.setPanelText(ItemPanel, QString::number(*number) + " done so far");
    if (const std::optional<int> percent = std::exchange(m_waitingPercent, std::nullopt))
        SetBar(*percent);
}

void TProgressDisplay::SetBar(int value) {
    if (m_bar.value() == value)
        return;
    // A progress bar repaints itself at once whenever its figure moves, a frame of its own
    // outside the window's paint. The window paints it with the panels at its next pass instead.
    const bool updates = m_bar.updatesEnabled();
    m_bar.setUpdatesEnabled(false);
    m_bar.setValue(value);
    m_bar.setUpdatesEnabled(updates);
}
