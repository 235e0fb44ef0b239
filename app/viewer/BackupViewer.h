#pragma once

#include "CommandContext.h"

#include <QLocale>
#include <QString>
#include <functional>

class QTreeWidget;
class TDKFileFinder;
class TZipComboBox;

// The Backup Viewer and the archive chooser of the main window. The viewer lists a line for
// every entry of a chosen archive (its name and its real uncompressed size, which the ZIP64 field
// holds for an entry of 4 GiB or more) in the viewer list, in place of the archive shown before;
// the chooser fills the Restore box's
// archive list with the archives found under the default backup folder each time the list drops
// down.
class TBackupViewer {
public:
    static constexpr char FileDialogTitle[] = "Open";
    // An archive chosen that cannot be read: the archive, then the engine's reason.
    static constexpr char UnreadableText[] = "The archive \"%1\" cannot be read: %2";

    struct TControls {
        // The viewer list, which every view fills anew.
        QTreeWidget& list;
        // The Restore box's archive list, which the chooser fills.
        TZipComboBox& archiveBox;
        // Searches the default backup folder for archives.
        TDKFileFinder& finder;
        // True while the Viewer page, where the viewer's button lies, is the active page.
        std::function<bool()> onViewerPage;
        // Brings the viewer list's panel to the front.
        std::function<void()> showViewer;
    };

    TBackupViewer(const TCommandContext& context, const TControls& controls);

    void btnViewZipClick();
    void ZipComboBoxDropDown();

    // The size column: bytes in thousands, up to 15 significant digits, no trailing zeros, the
    // locale's decimal separator and no grouping, then "k" (1536 gives "1.536k").
    static QString SizeText(quint64 bytes, const QLocale& locale = QLocale());
    // The status text of a view: how many files the archive holds.
    static QString CountText(qsizetype files);

private:
    void listArchive();
    // Reads the chosen archive's directory; false, and said, when it cannot be read.
    bool readArchive(const QString& archive);

    TCommandContext m_context;
    TControls m_controls;
};
