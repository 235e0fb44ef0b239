// Builds the main window's controls: caption strip, page bar and page toolbars, the five
// content panels and the status bar.
#include "CaptionStrip.h"
#include "CheckListBox.h"
#include "DBNavigator.h"
#include "DataAwareControls.h"
#include "DataModule.h"
#include "DriveComboBox.h"
#include "MainForm.h"
#include "MemoEditor.h"
#include "RestoreItems.h"
#include "StatusBar.h"
#include "ZipComboBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

namespace {

// Returns the same pointer with its own type kept, so a widget can be made, named and stored in
// its typed member in one expression.
template <typename T> T* named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

// The button is parented to the given widget, which owns it from here on; the caller still has to
// place it in a layout.
QPushButton* pushButton(QWidget* parent, const char* name, const QString& text) {
    return named(new QPushButton(text, parent), name);
}

// One toolbar of a page: a captioned group around its controls.
QGroupBox* toolbar(QWidget* page, const QString& caption,
                   std::initializer_list<QWidget*> controls) {
    // Adds the group to the end of the page's layout, so the order of toolbar calls gives the
    // left-to-right order. The page must already have a layout, as toolbarPage gives it. Each
    // control is reparented into the group by the layout.
    auto* group = new QGroupBox(caption, page);
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(4, 2, 4, 2);
    for (QWidget* control : controls)
        layout->addWidget(control);
    page->layout()->addWidget(group);
    return group;
}

// Each page is appended to the stack, so its index is its position in the calls: buildPageToolbars
// makes Backup, Viewer, Setup and Donation as indexes 0 to 3, the same order as the Page enum.
QWidget* toolbarPage(QStackedWidget* stack) {
    auto* page = new QWidget(stack);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 2, 4, 2);
    stack->addWidget(page);
    return page;
}

// The cast relies on the page's layout being the QHBoxLayout that toolbarPage made. The stretch
// goes after the last group and keeps the groups packed to the left; a toolbar added after it
// would sit at the far right.
void endToolbarPage(QWidget* page) {
    static_cast<QHBoxLayout*>(page->layout())->addStretch();
}

} // namespace

// The four pages must be made in this order for their stack indexes to match Page values.
QWidget* TMainForm::buildPageToolbars() {
    pageToolbars = named(new QStackedWidget(this), "pageToolbars");

    QWidget* pageBackup = toolbarPage(pageToolbars);
    btnBackup = pushButton(pageBackup, "btnBackup", "Start Backup");
    btnStartRestore = pushButton(pageBackup, "btnStartRestore", "Start Restore");
    btnExit = pushButton(pageBackup, "btnExit", "Quit");
    toolbar(pageBackup, "Backup", {btnBackup});
    toolbar(pageBackup, "Restore", {btnStartRestore});
    toolbar(pageBackup, "Exit", {btnExit});
    endToolbarPage(pageBackup);

    QWidget* pageViewer = toolbarPage(pageToolbars);
    btnViewZip = pushButton(pageViewer, "btnViewZip", "Backup Viewer");
    // A push button makes room for its menu arrow beside the caption.
    AdvGlowMenuButton1 = pushButton(pageViewer, "AdvGlowMenuButton1", "Load/Edit File");
    // The menu is a child of its button, so it is deleted with the button.
    popLoadViewer = named(new QMenu(AdvGlowMenuButton1), "popLoadViewer");
    AdvGlowMenuButton1->setMenu(popLoadViewer);
    btnSaveChanges = pushButton(pageViewer, "btnSaveChanges", "Save Changes");
    // Starts disabled; nothing in this builder enables it.
    btnSaveChanges->setEnabled(false);
    toolbar(pageViewer, "Choose zip file", {btnViewZip});
    toolbar(pageViewer, "View/Edit", {AdvGlowMenuButton1});
    toolbar(pageViewer, "Save Changes", {btnSaveChanges});
    endToolbarPage(pageViewer);

    QWidget* pageSetup = toolbarPage(pageToolbars);
    // The Setup page takes its bar directly, with no captioned group around it.
    pageSetup->layout()->addWidget(buildSetupPageToolbar());
    endToolbarPage(pageSetup);

    QWidget* pageDonation = toolbarPage(pageToolbars);
    btnDonate2 = pushButton(pageDonation, "btnDonate2", "Donate");
    toolbar(pageDonation, "Donation", {btnDonate2});
    endToolbarPage(pageDonation);
    return pageToolbars;
}

QWidget* TMainForm::buildSetupPageToolbar() {
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    // Shows tblMain's Opera_Version field for the current record; it is read-only here, so the
    // version is not typed in on this bar.
    DBEdit1 = named(new TDBEdit(DataModule1.tblMain, "Opera_Version", bar), "DBEdit1");
    DBEdit1->setReadOnly(true);
    wwDBNavigator1 = named(new TDBNavigator(DataModule1.tblMain, Dialogs, bar), "wwDBNavigator1");
    // OperationGuard is read at this moment, so it must already be set before buildPageToolbars
    // runs, or the navigator is handed a null pointer.
    wwDBNavigator1->setOperationGuard(OperationGuard);
    layout->addWidget(new QLabel("Opera Version:", bar));
    layout->addWidget(DBEdit1);
    layout->addWidget(wwDBNavigator1);
    return bar;
}

QWidget* TMainForm::buildBackupPanel() {
    pnlBackup = named(new QWidget(this), "pnlBackup");
    auto* backupGroup = new QGroupBox("Backup", pnlBackup);
    // The Backup chooser is bound to tblBackup, while the Restore chooser below uses tblRestore,
    // so the two versions are chosen independently.
    edtBackupVersion =
        named(new TDBLookupComboBox(DataModule1.tblBackup, "Opera_Version", backupGroup),
              "edtBackupVersion");
    auto* backupLayout = new QVBoxLayout(backupGroup);
    backupLayout->addWidget(new QLabel("Select the Opera version to backup.", backupGroup));
    backupLayout->addWidget(edtBackupVersion);
    backupLayout->addStretch();

    auto* restoreGroup = new QGroupBox("Restore", pnlBackup);
    edtRestoreVersion =
        named(new TDBLookupComboBox(DataModule1.tblRestore, "Opera_Version", restoreGroup),
              "edtRestoreVersion");
    ZipComboBox = named(new TZipComboBox(restoreGroup), "ZipComboBox");
    DriveComboBox1 = named(new TDriveComboBox(restoreGroup), "DriveComboBox1");
    cbRestoreList = named(new TCheckListBox(restoreGroup), "cbRestoreList");
    // One checkable line per caption, in the order of RestoreItems::Captions, all unchecked at
    // start, so a line's row equals its caption's index.
    for (const char* item : RestoreItems::Captions) {
        auto* line = new QListWidgetItem(item, cbRestoreList);
        line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
        line->setCheckState(Qt::Unchecked);
    }
    DriveComboBox1->setToolTip(RestoreVolumeHint);
    auto* restoreLayout = new QGridLayout(restoreGroup);
    // Each chooser takes two grid rows, its caption and then the chooser itself. With three
    // choosers they fill rows 0 to 5, and row ends at 6.
    const std::pair<const char*, QComboBox*> choosers[] = {
        {RestoreVersionLabel, edtRestoreVersion},
        {RestoreArchiveLabel, ZipComboBox},
        {RestoreVolumeLabel, DriveComboBox1},
    };
    int row = 0;
    for (const auto& [caption, chooser] : choosers) {
        auto* label = new QLabel(caption, restoreGroup);
        // Ties each caption to its chooser.
        label->setBuddy(chooser);
        restoreLayout->addWidget(label, row++, 0);
        restoreLayout->addWidget(chooser, row++, 0);
    }
    // With row at 6 the list spans rows 0 to 6, including the stretch row, so it stands beside all
    // three choosers and takes the extra height below them.
    restoreLayout->addWidget(cbRestoreList, 0, 1, row + 1, 1);
    restoreLayout->setRowStretch(row, 1);

    AdvProgressBar1 = named(new QProgressBar(pnlBackup), "AdvProgressBar1");
    // The bar shows a percentage from 0 to 100.
    AdvProgressBar1->setRange(0, 100);
    // The two groups sit side by side in row 0; the caption and the bar span both columns beneath
    // them.
    auto* layout = new QGridLayout(pnlBackup);
    layout->addWidget(backupGroup, 0, 0);
    layout->addWidget(restoreGroup, 0, 1);
    layout->addWidget(new QLabel("Total Progress", pnlBackup), 1, 0, 1, 2);
    layout->addWidget(AdvProgressBar1, 2, 0, 1, 2);
    return pnlBackup;
}

QWidget* TMainForm::buildViewerPanel() {
    pnlViewer = named(new QWidget(this), "pnlViewer");
    ListBox1 = named(new QTreeWidget(pnlViewer), "ListBox1");
    ListBox1->setHeaderLabels({"File Name", "Uncompressed Size"});
    // Items have no children, so no branch indent is drawn and the tree reads as a flat two-column
    // list.
    ListBox1->setRootIsDecorated(false);
    ListBox1->setAlternatingRowColors(true);
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With the last section not stretching, the size column stays at 175 pixels and never shrinks
    // below that minimum, while the name column takes all the remaining width.
    ListBox1->header()->setStretchLastSection(false);
    ListBox1->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListBox1->header()->setMinimumSectionSize(175);
    ListBox1->header()->resizeSection(1, 175);
    ListBox1->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    auto* layout = new QVBoxLayout(pnlViewer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListBox1);
    return pnlViewer;
}

QWidget* TMainForm::buildSetupPanel() {
    pnlSetup = named(new QWidget(this), "pnlSetup");
    // The three installation folders are fields of tblMain; the backup folder and the sub-dir
    // checkbox are fields of tblDefaults.
    TTableCursor* main = DataModule1.tblMain;
    TTableCursor* defaults = DataModule1.tblDefaults;
    edtOperaLocalFolder =
        named(new TDBEdit(main, "OperaLocalFolder", pnlSetup), "edtOperaLocalFolder");
    editOperaRoamingFolder =
        named(new TDBEdit(main, "OperaRoamingFolder", pnlSetup), "editOperaRoamingFolder");
    editOperaProgramFolder =
        named(new TDBEdit(main, "OperaProgramFolder", pnlSetup), "editOperaProgramFolder");
    editDefaultBackupDir =
        named(new TDBEdit(defaults, "default_zip_directory", pnlSetup), "editDefaultBackupDir");
    sbOperaLocalFolder = named(new QToolButton(pnlSetup), "sbOperaLocalFolder");
    sbOperaDocFolder = named(new QToolButton(pnlSetup), "sbOperaDocFolder");
    sbOperaProgramFolder = named(new QToolButton(pnlSetup), "sbOperaProgramFolder");
    sbDefaultBackupDir = named(new QToolButton(pnlSetup), "sbDefaultBackupDir");
    cbOverrideSubDir = named(new TDBCheckBox("Override sub-dir creation:", defaults,
                                             "override_subdir_creation", pnlSetup),
                             "cbOverrideSubDir");
    DriveComboBox2 = named(new TDriveComboBox(pnlSetup), "DriveComboBox2");
    BitBtn1 = pushButton(pnlSetup, "BitBtn1", "Auto Setup");

    // The picker buttons are paired with their edits exactly as listed; the order of this table is
    // the order of the rows on screen.
    const struct {
        const char* label;
        QLineEdit* edit;
        QToolButton* button;
    } rows[] = {
        {"Opera Local Folder", edtOperaLocalFolder, sbOperaLocalFolder},
        {"Opera Roaming Folder", editOperaRoamingFolder, sbOperaDocFolder},
        {"Opera Program File Folder (/usr/lib/opera)", editOperaProgramFolder,
         sbOperaProgramFolder},
        {"Default Backup Directory", editDefaultBackupDir, sbDefaultBackupDir},
    };
    auto* layout = new QGridLayout(pnlSetup);
    int line = 0;
    for (const auto& row : rows) {
        row.button->setText("...");
        layout->addWidget(new QLabel(row.label, pnlSetup), line++, 0, 1, 2);
        layout->addWidget(row.edit, line, 0);
        layout->addWidget(row.button, line++, 1);
    }
    layout->addWidget(cbOverrideSubDir, line++, 0, 1, 2);
    // The drive chooser and Auto Setup sit in columns 2 and 3 of rows 0 and 1, beside the first
    // folder row rather than below the folders.
    layout->addWidget(
        new QLabel("Select the drive that Opera is installed on and then click Auto Setup:",
                   pnlSetup),
        0, 2, 1, 2);
    layout->addWidget(DriveComboBox2, 1, 2);
    layout->addWidget(BitBtn1, 1, 3);
    // Row 9 takes the spare height, so the rows keep their size and stay at the top.
    layout->setRowStretch(line, 1);
    // Columns 0 and 2 divide the extra width three to one, so the folder edits get most of it.
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(2, 1);
    return pnlSetup;
}

QWidget* TMainForm::buildDonatePanel() {
    pnlDonate = named(new QWidget(this), "pnlDonate");
    auto* layout = new QVBoxLayout(pnlDonate);
    layout->addWidget(new QLabel("If you want to help keep this product going please donate "
                                 "$5.00 by clicking on the Donate button.",
                                 pnlDonate));
    layout->addWidget(new QLabel("Thank you for your support.", pnlDonate));
    layout->addStretch();
    return pnlDonate;
}

QWidget* TMainForm::buildURLFilterPanel() {
    pnlURLFilter = named(new QWidget(this), "pnlURLFilter");
    URLFilterMemo = named(new TMemoEditor(pnlURLFilter), "URLFilterMemo");
    // A long path wraps rather than widening the window; the user may select and copy it.
    lblEditedFile = named(new QLabel(pnlURLFilter), "lblEditedFile");
    // A path is shown literally, never read as rich text.
    lblEditedFile->setTextFormat(Qt::PlainText);
    lblEditedFile->setWordWrap(true);
    lblEditedFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblEditedFile->setContentsMargins(4, 2, 4, 0);
    auto* layout = new QVBoxLayout(pnlURLFilter);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(lblEditedFile);
    layout->addWidget(URLFilterMemo);
    return pnlURLFilter;
}

void TMainForm::buildSkinMenu() {
    // The menu belongs to the caption strip, so CaptionStrip must be built before this runs.
    pmSkins = CaptionStrip->pmSkins;
    for (int value = 0; value < Skins::Count; ++value) {
        const TSkinItem& item = Skins::item(value);
        QAction* action = pmSkins->addAction(item.caption);
        action->setObjectName(item.name);
        // The action's Tag holds the skin's index from 0 to Skins::Count - 1, so the skin can be
        // read back from the action itself rather than from its caption.
        action->setProperty("Tag", value);
    }
}
