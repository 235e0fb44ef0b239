#include "BackupViewer.h"

#include "DKFileFinder.h"
#include "DataModule.h"
#include "MainForm.h"
#include "OperationGuard.h"
#include "StatusBar.h"
#include "UserDialogs.h"
#include "WaitCursor.h"
#include "ZWDirEntry.h"
#include "ZipComboBox.h"
#include "ZipWrt.h"

#include <QFileInfo>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>

TBackupViewer::TBackupViewer(TMainForm& form) : m_form(form) {
}

QString TBackupViewer::SizeText(quint32 bytes, const QLocale& locale) {
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(double(bytes) / 1000.0, 'g', 15) + 'k';
}

void TBackupViewer::btnViewZipClick() {
    const TOperationGuard::THolder operation = m_form.OperationGuard->tryStart();
    if (!operation)
        return;
    {
        const TWaitCursor hourglass;
        if (m_form.FirstRun) {
            TTableCursor* defaults = m_form.DataModule1.tblDefaults;
            defaults->edit();
            defaults->setField("firstrun", false);
            defaults->post();
        }
        if (m_form.AdvToolBarPager1->currentIndex() == TMainForm::PageViewer)
            listArchive();
    }
    m_form.panels->setCurrentWidget(m_form.pnlViewer);
}

void TBackupViewer::listArchive() {
    // A cancelled picker lists the archive the component holds already.
    if (const auto chosen = m_form.Dialogs.chooseFile(FileDialogTitle, m_form.DefaultBackupDir,
                                                      QStringLiteral("*")))
        m_form.ZipWright1->SetZipFileName(*chosen);
    const qint32 count = m_form.ZipWright1->Count();
    m_form.StatusBar1->setPanelText(3, QString("There are %1 files in this zip.").arg(count));
    for (qint32 i = 0; i < count; ++i) {
        const ZipDirEntry& entry = *m_form.ZipWright1->DirEntry(i);
        // The two columns are set apart, so a name holding any character stays whole.
        auto* line = new QTreeWidgetItem(m_form.ListBox1);
        line->setText(0, entry.FileName);
        line->setText(1, SizeText(entry.UncompressedSize));
        line->setTextAlignment(1, Qt::AlignCenter);
    }
}

void TBackupViewer::ZipComboBoxDropDown() {
    const TOperationGuard::THolder operation = m_form.OperationGuard->tryStart();
    if (!operation)
        return;
    m_form.ZipComboBox->clear();
    m_form.ZipComboBox->clearEditText();
    // Without a backup folder there is nowhere to look; the search never starts at the root.
    if (m_form.DefaultBackupDir.isEmpty())
        return;
    m_form.FileFinder1->SetPath(m_form.DefaultBackupDir);
    m_form.FileFinder1->FindFiles();
    // Each item keeps the full name of the archive it shows, so an archive found in a
    // subfolder is restored from where it lies.
    for (const QString& found : m_form.FileFinder1->FilesFound())
        m_form.ZipComboBox->addItem(QFileInfo(found).fileName(), found);
    // Adding items picks none: the box's text stays empty until the user chooses.
    m_form.ZipComboBox->setCurrentIndex(-1);
}
