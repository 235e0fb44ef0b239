#pragma once

#include "BackupCommand.h"
#include "MainForm.h"
#include "ZipComboBox.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QList>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QTabBar>
#include <QTest>

// The Backup / Restore page driven as a user drives it: the installation chosen in the box's
// list, the archive picked from what the chooser finds, the items ticked, the button clicked.
namespace WindowRoad {

// Backs up the installation named in the Backup box's list into the default backup folder, on
// `day`; returns the archive it is to write, empty when the list does not hold the name.
inline QString BackUp(TMainForm& form, ScriptedDialogs& dialogs, const QString& name,
                      const QDate& day) {
    form.AdvToolBarPager1->setCurrentIndex(TMainForm::PageBackup);
    const int index = form.edtBackupVersion->findText(name);
    if (index < 0)
        return {};
    form.edtBackupVersion->setCurrentIndex(index);
    emit form.edtBackupVersion->activated(index);
    form.BackupCommand->Today = [day] { return day; };
    dialogs.folders << form.DefaultBackupDir;
    form.btnBackup->click();
    return form.DefaultBackupDir + '/' + name + '_' + day.toString("MM-dd-yyyy") + ".zip";
}

// Restores the archive into the installation named in the Restore box's list, with exactly the
// items ticked.
inline void Restore(TMainForm& form, const QString& name, const QString& archive,
                    const QList<int>& items) {
    form.AdvToolBarPager1->setCurrentIndex(TMainForm::PageBackup);
    const int index = form.edtRestoreVersion->findText(name);
    QVERIFY2(index >= 0, qPrintable(name));
    form.edtRestoreVersion->setCurrentIndex(index);
    emit form.edtRestoreVersion->activated(index);
    form.ZipComboBox->showPopup();
    form.ZipComboBox->hidePopup();
    const int found = form.ZipComboBox->findText(QFileInfo(archive).fileName());
    QVERIFY2(found >= 0, qPrintable(archive));
    form.ZipComboBox->setCurrentIndex(found);
    for (int item = 0; item < form.cbRestoreList->count(); ++item)
        form.cbRestoreList->item(item)->setCheckState(items.contains(item) ? Qt::Checked
                                                                           : Qt::Unchecked);
    form.btnStartRestore->click();
}

} // namespace WindowRoad
