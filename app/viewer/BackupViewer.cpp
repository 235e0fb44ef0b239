#include "BackupViewer.h"

#include "DKFileFinder.h"
#include "DataModule.h"
#include "OperationGuard.h"
#include "UserDialogs.h"
#include "WaitCursor.h"
#include "ZWDirEntry.h"
#include "ZipComboBox.h"
#include "ZipWrt.h"

#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

TBackupViewer::TBackupViewer(const TCommandContext& context, const TControls& controls)
    : m_context(context), m_controls(controls) {
}

QString TBackupViewer::SizeText(quint64 bytes, const QLocale& locale) {
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(double(bytes) / 1000.0, 'g', 15) + 'k';
}

QString TBackupViewer::CountText(qsizetype files) {
    if (files == 1)
        return "There is 1 file in this zip.";
    return QString("There are %1 files in this zip.").arg(files);
}

void TBackupViewer::btnViewZipClick() {
    const TOperationGuard::THolder operation = m_context.guard.tryStart();
    if (!operation)
        return;
    {
        const TWaitCursor hourglass;
        if (m_context.values.firstRun) {
            TTableCursor* defaults = m_context.data.tblDefaults;
            defaults->edit();
            defaults->setField("firstrun", false);
            defaults->post();
        }
        if (m_controls.onViewerPage())
            listArchive();
    }
    m_controls.showViewer();
}

void TBackupViewer::listArchive() {
    TCustomZipWright& zip = m_context.zip;
    // A cancelled picker lists the archive the component holds already.
    const auto chosen = m_context.dialogs.chooseFile(
        FileDialogTitle, m_context.values.defaultBackupDir, QStringLiteral("*"));
    // The list shows the archive being viewed and nothing else: the lines of archives viewed
    // before would pass for entries of this one, under this one's count.
    m_controls.list.clear();
    if (chosen && !readArchive(*chosen))
        return;
    // The files only: after a restore the component lists the archive's folder entries too.
    QList<const ZipDirEntry*> files;
    for (qint32 i = 0; i < zip.Count(); ++i) {
        if (!zip.DirEntry(i)->FileName.endsWith('/'))
            files << zip.DirEntry(i);
    }
    m_context.setStatus(CountText(files.size()));
    for (const ZipDirEntry* file : files) {
        const ZipDirEntry& entry = *file;
        // The two columns are set apart, so a name holding any character stays whole.
        auto* line = new QTreeWidgetItem(&m_controls.list);
        line->setText(0, entry.FileName);
        line->setText(1, SizeText(UncompressedSizeOf(entry)));
        line->setTextAlignment(1, Qt::AlignCenter);
    }
}

bool TBackupViewer::readArchive(const QString& archive) {
    TCustomZipWright& zip = m_context.zip;
    // Read without the engine's own box, which would not say which archive it means; the
    // failure is told once, naming it.
    const bool unattended = zip.Unattended();
    zip.SetUnattended(true);
    zip.SetZipFileName(archive);
    zip.SetUnattended(unattended);
    if (zip.ErrCode() == 0 && !zip.ZipFileName().isEmpty())
        return true;
    const QString reason =
        zip.ErrMessage().isEmpty() ? QString("error %1").arg(zip.ErrCode()) : zip.ErrMessage();
    QString text = QString(UnreadableText).arg(QDir::toNativeSeparators(archive), reason.trimmed());
    if (!text.endsWith('.'))
        text += '.';
    m_context.setStatus(text);
    m_context.dialogs.showError("Kestrune", text);
    return false;
}

void TBackupViewer::ZipComboBoxDropDown() {
    const TOperationGuard::THolder operation = m_context.guard.tryStart();
    if (!operation)
        return;
    TZipComboBox& box = m_controls.archiveBox;
    const QString& backupFolder = m_context.values.defaultBackupDir;
    box.clear();
    box.clearEditText();
    // Without a backup folder there is nowhere to look; the search never starts at the root.
    if (backupFolder.isEmpty())
        return;
    m_controls.finder.SetPath(backupFolder);
    m_controls.finder.FindFiles();
    // Each item keeps the full name of the archive it shows, so an archive found in a
    // subfolder is restored from where it lies.
    for (const QString& found : m_controls.finder.FilesFound())
        box.addItem(QFileInfo(found).fileName(), found);
    // Adding items picks none: the box's text stays empty until the user chooses.
    box.setCurrentIndex(-1);
}
