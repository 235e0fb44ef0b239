#pragma once

#include <QLocale>
#include <QString>

class TMainForm;

// The Backup Viewer and the archive chooser of the main window. The viewer appends a line for
// every entry of a chosen archive (its name and its uncompressed size) to the viewer list; the
// chooser fills the Restore box's archive list with the archives found under the default
// backup folder each time the list drops down.
class TBackupViewer {
public:
    static constexpr char FileDialogTitle[] = "Open";

    explicit TBackupViewer(TMainForm& form);

    void btnViewZipClick();
    void ZipComboBoxDropDown();

    // The size column: bytes in thousands, up to 15 significant digits, no trailing zeros, the
    // locale's decimal separator and no grouping, then "k" (1536 gives "1.536k").
    static QString SizeText(quint32 bytes, const QLocale& locale = QLocale());

private:
    void listArchive();

    TMainForm& m_form;
};
