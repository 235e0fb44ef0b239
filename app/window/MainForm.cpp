#include "MainForm.h"

#include "AboutDialog.h"
#include "ArchiveForms.h"
#include "AutoSetup.h"
#include "BackupCommand.h"
#include "BackupViewer.h"
#include "CaptionStrip.h"
#include "CommandContext.h"
#include "ConfigEditor.h"
#include "DKFileFinder.h"
#include "DataAwareControls.h"
#include "DataModule.h"
#include "DriveComboBox.h"
#include "InstallationRecord.h"
#include "OperationGuard.h"
#include "ProgressDisplay.h"
#include "RestoreCommand.h"
#include "ScreenFit.h"
#include "StatusBar.h"
#include "TableCursor.h"
#include "TipDialog.h"
#include "UrlOpener.h"
#include "UserDialogs.h"
#include "UserSettings.h"
#include "WebUpdate.h"
#include "WebUpdateWizard.h"
#include "WinDocs.h"
#include "ZWProgress.h"
#include "ZipComboBox.h"
#include "ZipWrt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <utility>

namespace {

// The update wizard opens the download page through the program's own user dialogs.
class TDialogsUrlOpener : public TUrlOpener {
public:
    explicit TDialogsUrlOpener(TUserDialogs& dialogs) : m_dialogs(dialogs) {}
    bool OpenUrl(const QUrl& url) override { return m_dialogs.openUrl(url); }

private:
    TUserDialogs& m_dialogs;
};

} // namespace

TMainForm::TMainForm(TDataModule1& data, TUserDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint),
      DataModule1(data), Dialogs(dialogs), WinDocs1(new TWinDocs(this)),
      OperationGuard(new TOperationGuard(this)),
      // The desktop offers no colour scheme to adapt to, so the window starts in the look the
      // styler takes for any other scheme; the stored skin is applied over it.
      AdvAppStyler1(new TAppStyler(TTMSStyle::tsOffice2003Classic, this)),
      LMDTipDlg2(new TTipDialog("Important!", "Opera", "Please make sure Opera is not running...",
                                "Don't show", this)),
      WebUpdate1(new TWebUpdate(this)), CaptionStrip(new TCaptionStrip(this)),
      m_urlOpener(std::make_unique<TDialogsUrlOpener>(Dialogs)) {
    WebUpdateWizard1 = new TWebUpdateWizard(*WebUpdate1, *m_urlOpener, this);
    setObjectName("MainForm");
    setWindowTitle("Kestrune");
    setFixedSize(ClientWidth, ClientHeight);
    LMDTipDlg2->setObjectName("LMDTipDlg2");

    AdvToolBarPager1 = new QTabBar(this);
    AdvToolBarPager1->setObjectName("AdvToolBarPager1");
    for (const char* caption : {"Backup / Restore", " Viewer", "Setup", "Donation"})
        AdvToolBarPager1->addTab(caption);
    buildSkinMenu();

    auto* pageBar = new QWidget(this);
    pageBar->setFixedHeight(PageBarHeight);
    auto* pageBarLayout = new QVBoxLayout(pageBar);
    pageBarLayout->setContentsMargins(0, 0, 0, 0);
    pageBarLayout->setSpacing(0);
    pageBarLayout->addWidget(CaptionStrip);
    pageBarLayout->addWidget(AdvToolBarPager1);
    pageBarLayout->addWidget(buildPageToolbars(), 1);

    panels = new QStackedWidget(this);
    panels->setObjectName("panels");
    for (QWidget* panel : {buildBackupPanel(), buildViewerPanel(), buildSetupPanel(),
                           buildDonatePanel(), buildURLFilterPanel()})
        panels->addWidget(panel);
    panels->setCurrentWidget(pnlBackup);
    StatusBar1 = new TStatusBar(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pageBar);
    layout->addWidget(panels, 1);
    layout->addWidget(StatusBar1);
    m_progressDisplay = std::make_unique<TProgressDisplay>(*AdvProgressBar1, *StatusBar1);
    createZipWright();
    FileFinder1 = new TDKFileFinder(this);
    FileFinder1->setObjectName("FileFinder1");
    FileFinder1->SetFileMask("*.zip");
    FileFinder1->SetPath("/");
    createCommands();

    fitHeight();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    ScreenFit::KeepOnScreen(*this);
    AutoSetup = new TAutoSetup(*DataModule1.tblMain, Dialogs, *OperationGuard, *StatusBar1,
                               LocalFolder, RoamingFolder, this);
    ConfigEditor =
        new TConfigEditor({*URLFilterMemo, *btnSaveChanges, *lblEditedFile, *popLoadViewer,
                           [this] { panels->setCurrentWidget(pnlURLFilter); }, *StatusBar1},
                          Dialogs, *OperationGuard, RoamingFolder, this);
    connectHandlers();
}

TMainForm::~TMainForm() {
    qApp->removeEventFilter(this);
}

void TMainForm::createZipWright() {
    ZipWright1 = std::make_unique<TZipWright>(TZWCreation::Loading);
    // The library lies beside the program, where the loader of the original platform looked
    // first.
    ZipWright1->SetDLLDirectory(QCoreApplication::applicationDirPath() + '/');
    ZipWright1->SetDll_Load(true);
    ZipWright1->Events().OnProgressDetails = [this](TCustomZipWright* sender,
                                                    const TProgressDetails& details) {
        ZipWright1ProgressDetails(sender, details);
    };
    ZipWright1->Events().OnSetExtName = [this](TCustomZipWright* sender, QString& name,
                                               bool& changed) {
        ZipWright1SetExtName(sender, name, changed);
    };
    ZipWright1->Loaded();
}

void TMainForm::createCommands() {
    const TCommandContext context{.data = DataModule1,
                                  .dialogs = Dialogs,
                                  .guard = *OperationGuard,
                                  .zip = *ZipWright1,
                                  .statusBar = *StatusBar1,
                                  .progress = *m_progressDisplay,
                                  .reminder = *LMDTipDlg2,
                                  .values = {.localFolder = LocalFolder,
                                             .roamingFolder = RoamingFolder,
                                             .programFolder = ProgramFolder,
                                             .defaultBackupDir = DefaultBackupDir,
                                             .firstRun = FirstRun}};
    BackupCommand =
        std::make_unique<TBackupCommand>(context, [this] { panels->setCurrentWidget(pnlBackup); });
    RestoreCommand = std::make_unique<TRestoreCommand>(
        context, TRestoreCommand::TControls{*ZipComboBox, *DriveComboBox1, *cbRestoreList}, this);
    BackupViewer = std::make_unique<TBackupViewer>(
        context,
        TBackupViewer::TControls{*ListBox1, *ZipComboBox, *FileFinder1,
                                 [this] { return AdvToolBarPager1->currentIndex() == PageViewer; },
                                 [this] { panels->setCurrentWidget(pnlViewer); }});
}

void TMainForm::connectHandlers() {
    connect(OperationGuard, &TOperationGuard::refused, StatusBar1,
            [this](const QString& text) { StatusBar1->setPanelText(3, text); });
    connect(OperationGuard, &TOperationGuard::released, this, &TMainForm::operationReleased);
    connect(AdvToolBarPager1, &QTabBar::currentChanged, this, [this](int page) {
        const int from = m_currentPage;
        m_currentPage = page;
        pageToolbars->setCurrentIndex(page);
        AdvToolBarPager1Changing(from, page);
    });
    for (QAction* item : pmSkins->actions())
        connect(item, &QAction::triggered, this, [this, item] { Office2003Blue1Click(item); });
    connect(btnBackup, &QPushButton::clicked, this, &TMainForm::btnBackupClick);
    connect(btnStartRestore, &QPushButton::clicked, this, &TMainForm::btnStartRestoreClick);
    connect(btnViewZip, &QPushButton::clicked, this, &TMainForm::btnViewZipClick);
    connect(ZipComboBox, &TZipComboBox::dropDown, this, &TMainForm::ZipComboBoxDropDown);
    connect(btnExit, &QPushButton::clicked, this, &TMainForm::btnExitClick);
    connect(CaptionStrip->btnAbout, &QToolButton::clicked, this, &TMainForm::btnAboutClick);
    connect(CaptionStrip->btnWebUpdate, &QToolButton::clicked, this, &TMainForm::btnWebUpdateClick);
    connect(btnDonate2, &QPushButton::clicked, this, &TMainForm::btnDonate2Click);
    connect(sbOperaLocalFolder, &QToolButton::clicked, this, &TMainForm::sbOperaLocalFolderClick);
    connect(sbOperaDocFolder, &QToolButton::clicked, this, &TMainForm::sbOperaDocFolderClick);
    connect(sbOperaProgramFolder, &QToolButton::clicked, this,
            &TMainForm::sbOperaProgramFolderClick);
    connect(sbDefaultBackupDir, &QToolButton::clicked, this, &TMainForm::sbDefaultBackupDirClick);
    connect(editDefaultBackupDir, &QLineEdit::editingFinished, this,
            &TMainForm::editDefaultBackupDirEditingFinished);
    connect(DataModule1.tblMain, &TTableCursor::beforePost, this, &TMainForm::tblMainBeforePost);
    connect(LMDTipDlg2, &TTipDialog::customClicked, this, &TMainForm::LMDTipDlg2CustomClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TMainForm::BitBtn1Click);
}

void TMainForm::FormCreate() {
    DataModule1.setDirectory(WinDocs1->GetDataFolder());
    DataModule1.connectDatabase();
    DataModule1.tblMain->open();
    DataModule1.tblDefaults->open();
    DataModule1.tblBackup->open();
    DataModule1.tblRestore->open();
    qApp->installEventFilter(this);
    loadFolders();
    AdvProgressBar1->setValue(0);
    if (const auto style = Skins::styleForStoredValue(Skins::readStoredSkin()))
        AdvAppStyler1->setStyle(*style);
}

void TMainForm::FormActivate() {
    FirstRun = DataModule1.tblDefaults->asBoolean("firstrun");
    if (FirstRun)
        AdvToolBarPager1->setCurrentIndex(PageSetup);
    loadFolders();
    DefaultBackupDir = DataModule1.tblDefaults->asString("default_zip_directory");
}

void TMainForm::FormDestroy() {
    // Closing the settings posts what is still being edited; a refusal would come after the
    // window has gone.
    Dialogs.windowClosing();
    // A backup folder typed but not yet confirmed by leaving its field (Quit goes without
    // taking the focus from it) is read as leaving the field reads it, not stored unchecked.
    editDefaultBackupDirEditingFinished();
    DataModule1.disconnectDatabase();
}

void TMainForm::loadFolders() {
    const TInstallationFolders folders = InstallationRecord::FoldersOf(*DataModule1.tblMain);
    LocalFolder = folders.local;
    RoamingFolder = folders.roaming;
    ProgramFolder = folders.program;
}

void TMainForm::DisplayHint(const QString& hint) {
    StatusBar1->setSimpleText(hint.mid(hint.indexOf('|') + 1));
}

void TMainForm::AdvToolBarPager1Changing(int, int toPage) {
    static constexpr std::array<QWidget * TMainForm::*, 4> PagePanels = {
        &TMainForm::pnlBackup, &TMainForm::pnlViewer, &TMainForm::pnlSetup, &TMainForm::pnlDonate};
    if (toPage >= 0 && toPage < int(PagePanels.size()))
        panels->setCurrentWidget(this->*PagePanels[toPage]);
    // The figures of the last operation belong to its page: beside another page's messages
    // they would pass for figures of what was done there.
    if (!OperationGuard->isRunning())
        m_progressDisplay->Clear();
}

void TMainForm::Office2003Blue1Click(QObject* sender) {
    const int tag = sender->property("Tag").toInt();
    if (const auto style = Skins::styleForStoredValue(tag)) {
        AdvAppStyler1->setStyle(*style);
        Skins::writeStoredSkin(tag);
    }
}

void TMainForm::btnBackupClick() {
    BackupCommand->Execute();
}

void TMainForm::btnStartRestoreClick() {
    RestoreCommand->Execute();
}

void TMainForm::ZipWright1SetExtName(TCustomZipWright* sender, QString& name, bool& changed) {
    RestoreCommand->ZipWright1SetExtName(sender, name, changed);
}

void TMainForm::btnViewZipClick() {
    BackupViewer->btnViewZipClick();
}

void TMainForm::ZipComboBoxDropDown() {
    BackupViewer->ZipComboBoxDropDown();
}

void TMainForm::ZipWright1ProgressDetails(TCustomZipWright*, const TProgressDetails& details) {
    m_progressDisplay->Show(details);
    // A restore says it is starting until it writes its first file; from then on the message
    // says what the figures beside it count.
    if (details.ProgType() == ProgressType::NewFile &&
        StatusBar1->panelText(3) == TRestoreCommand::StartingText)
        StatusBar1->setPanelText(3, RestoringText);
}

void TMainForm::btnExitClick() {
    if (OperationGuard->isRunning()) {
        closeDuringOperation(PendingClose::Quit);
        return;
    }
    // The window goes now: a box shown meanwhile would outlive it.
    Dialogs.windowClosing();
    QCoreApplication::quit();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!OperationGuard->isRunning()) {
        // Before the window hides: the focus leaving an edit as it goes may post a typed folder.
        Dialogs.windowClosing();
        QWidget::closeEvent(event);
        return;
    }
    // Closing now would pull the window from under the running command.
    event->ignore();
    closeDuringOperation(m_pendingClose == PendingClose::Quit ? PendingClose::Quit
                                                              : PendingClose::Close);
}

void TMainForm::closeDuringOperation(PendingClose how) {
    // The question is on the screen already; its answer decides.
    if (m_askingToStop)
        return;
    // A backup or a restore stopped half way leaves work half done: the user decides, told
    // what stopping leaves. Not stopped, it goes on and the window stays.
    const QString question = OperationGuard->stopQuestion();
    if (m_pendingClose == PendingClose::None && !question.isEmpty()) {
        m_askingToStop = true;
        const bool stop = Dialogs.askYesNo("Kestrune", question);
        m_askingToStop = false;
        if (!stop)
            return;
        m_sayStoppedOutcome = true;
    }
    closeWhenOperationEnds(how);
}

void TMainForm::closeWhenOperationEnds(PendingClose how) {
    Dialogs.windowClosing();
    m_pendingClose = how;
    const bool stopping = OperationGuard->requestCancel();
    StatusBar1->setPanelText(3, stopping ? StoppingOperationText : ClosingAfterOperationText);
}

void TMainForm::operationReleased() {
    const PendingClose how = std::exchange(m_pendingClose, PendingClose::None);
    if (how == PendingClose::None)
        return;
    // The command that gave the guard back is still on the stack; close once it has returned.
    QMetaObject::invokeMethod(
        this,
        [this, how] {
            if (OperationGuard->isRunning()) {
                closeWhenOperationEnds(how); // another command started meanwhile
                return;
            }
            // The user stopped it to close: what it did and did not do is said before the
            // window goes, as the command left it on the status bar.
            if (std::exchange(m_sayStoppedOutcome, false))
                Dialogs.showStoppedOutcome("Kestrune", StatusBar1->panelText(3));
            if (how == PendingClose::Quit)
                QCoreApplication::quit();
            else
                close();
        },
        Qt::QueuedConnection);
}

void TMainForm::btnAboutClick() {
    TAboutDialog about(this);
    Dialogs.runDialog(about, [&about] { return about.exec(); });
}

void TMainForm::btnDonate2Click() {
    const QUrl link(UserSettings().value(DonationLinkKey, DefaultDonationLink).toString());
    if (!Dialogs.openUrl(link))
        Dialogs.showError("Kestrune", "Could not open " + link.toDisplayString() + ".");
}

void TMainForm::btnWebUpdateClick() {
    WebUpdate1->SetLogFolder(WinDocs1->GetDataFolder());
    Dialogs.runDialog(*WebUpdateWizard1, [this] { return WebUpdateWizard1->Execute(); });
}

std::optional<QString> TMainForm::browseForFolder(const QString& current) {
    // The browser opens where the field points; an empty field starts in the home folder, where
    // the profile folders lie, not at the root of the file system.
    const QString start = QFileInfo(current).isDir() ? current : QDir::homePath();
    return Dialogs.chooseFolder("Find Directory", start);
}

void TMainForm::storeInstallationFolder(TDBEdit* edit, QString& sharedValue,
                                        const QString& fieldName, bool namesInstallation) {
    // A cancelled browser stores the edit's text as it stands, typed changes included.
    if (const auto chosen = browseForFolder(edit->text()))
        edit->setText(*chosen);
    // Read before the record enters edit mode, which shows the stored folder in the edit.
    const QString folder = edit->text();
    TTableCursor& installations = *DataModule1.tblMain;
    installations.edit();
    installations.setField(fieldName, folder);
    if (namesInstallation)
        nameInstallation();
    // The folder as stored, "~" read; a folder the post refused is not shared.
    if (installations.post())
        sharedValue = installations.asString(fieldName);
}

void TMainForm::nameInstallation() {
    // Named after this record's own profile folder: the window's shared value may hold another
    // installation's folder, left there by a restore or a backup. A name another record holds
    // already gets a number, so that two profiles never share one archive name. A record without
    // a profile folder keeps the name it has.
    TTableCursor& installations = *DataModule1.tblMain;
    const QString name =
        ArchiveForms::InstallationNameOf(InstallationRecord::FoldersOf(installations).local);
    if (name.isEmpty())
        return;
    QStringList otherNames = installations.columnValues("Opera_Version");
    if (installations.state() == TTableCursor::State::Edit)
        otherNames.removeAt(installations.recordIndex());
    installations.setField("opera_version",
                           ArchiveForms::DistinctInstallationName(
                               name, installations.asString("Opera_Version"), otherNames));
}

void TMainForm::tblMainBeforePost() {
    TTableCursor& installations = *DataModule1.tblMain;
    const struct {
        const char* field;
        TFolderRole role;
    } folders[] = {{"OperaLocalFolder", TFolderRole::Local},
                   {"OperaRoamingFolder", TFolderRole::Roaming},
                   {"OperaProgramFolder", TFolderRole::Program}};
    // A folder typed or picked now is read as the user means it, "~" as the home folder; one
    // that cannot be stored is refused with its reason, and the record stays as typed for the
    // user to correct or cancel.
    QStringList refused;
    for (const auto& [field, role] : folders) {
        if (!installations.fieldChanged(field))
            continue;
        const TTypedFolder typed =
            InstallationRecord::TypedFolder(role, installations.asString(field));
        if (typed.folder)
            installations.setField(field, *typed.folder);
        else
            refused << typed.refusal;
    }
    if (!refused.isEmpty()) {
        installations.refusePost();
        Dialogs.showError("Kestrune", (refused << InstallationNotStoredText).join('\n'));
        return;
    }
    // Typed or picked, a folder is stored in one clean form, so that every command and every
    // comparison sees the same path.
    for (const auto& stored : folders) {
        const QString folder = installations.asString(stored.field);
        if (InstallationRecord::CleanFolder(folder) != folder)
            installations.setField(stored.field, InstallationRecord::CleanFolder(folder));
    }
    // A profile folder typed into its edit names the installation as the picker does; so does
    // any folder of a record that has no name yet, such as one added with the navigator.
    if (installations.fieldChanged("OperaRoamingFolder") ||
        installations.asString("Opera_Version").isEmpty())
        nameInstallation();
}

void TMainForm::sbOperaLocalFolderClick() {
    const TOperationGuard::THolder operation = OperationGuard->tryStart();
    if (!operation)
        return;
    storeInstallationFolder(edtOperaLocalFolder, LocalFolder, "OperaLocalFolder");
}

void TMainForm::sbOperaDocFolderClick() {
    const TOperationGuard::THolder operation = OperationGuard->tryStart();
    if (!operation)
        return;
    storeInstallationFolder(editOperaRoamingFolder, RoamingFolder, "OperaRoamingFolder", true);
}

void TMainForm::sbOperaProgramFolderClick() {
    const TOperationGuard::THolder operation = OperationGuard->tryStart();
    if (!operation)
        return;
    storeInstallationFolder(editOperaProgramFolder, ProgramFolder, "OperaProgramFolder");
}

void TMainForm::sbDefaultBackupDirClick() {
    const TOperationGuard::THolder operation = OperationGuard->tryStart();
    if (!operation)
        return;
    const auto folder = browseForFolder(editDefaultBackupDir->text());
    if (!folder)
        return; // a cancelled browser leaves the stored backup folder as it is
    editDefaultBackupDir->setText(*folder);
    DefaultBackupDir = InstallationRecord::CleanFolder(editDefaultBackupDir->text());
    if (!cbOverrideSubDir->isChecked())
        DefaultBackupDir = QDir(DefaultBackupDir).filePath("Kestrunes");
    // One level only; a folder that exists already or cannot be made is not reported.
    QDir().mkdir(DefaultBackupDir);
    DataModule1.tblDefaults->edit();
    DataModule1.tblDefaults->setField("default_zip_directory", DefaultBackupDir);
    DataModule1.tblDefaults->post();
}

void TMainForm::editDefaultBackupDirEditingFinished() {
    // A folder typed into the field is taken as it stands, without a "Kestrunes" folder made
    // below it, and counts from now on: the archive list and the viewer look there next. "~" is
    // the home folder; a folder that is not a full path is refused, and the field shows the
    // stored folder again, for every command posts the defaults on its way.
    // Nothing is being edited; or the settings are closed already, as the window goes at the
    // end of the program and the field loses the focus.
    TTableCursor& defaults = *DataModule1.tblDefaults;
    if (!defaults.active() || defaults.state() == TTableCursor::State::Browse)
        return;
    const TTypedFolder typed =
        InstallationRecord::TypedFolder(TFolderRole::Backup, editDefaultBackupDir->text());
    if (!typed.folder) {
        defaults.cancel();
        Dialogs.showError("Kestrune", typed.refusal + '\n' + BackupFolderNotChangedText);
        return;
    }
    DefaultBackupDir = *typed.folder;
    defaults.setField("default_zip_directory", DefaultBackupDir);
    defaults.post();
}

void TMainForm::LMDTipDlg2CustomClick() {
    DataModule1.tblDefaults->first();
    DataModule1.tblDefaults->edit();
    DataModule1.tblDefaults->setField("ShowOperaOpenDialog", false);
    DataModule1.tblDefaults->post();
}

void TMainForm::BitBtn1Click() {
    AutoSetup->Execute(DriveComboBox2->currentText());
}

void TMainForm::restoreAndActivate() {
    showNormal();
    raise();
    activateWindow();
}

bool TMainForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        FormActivate();
    }
    const bool handled = QWidget::event(event);
    // The layout has taken in what changed (the status bar's height, a font): the window follows.
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return handled;
}

void TMainForm::fitHeight() {
    const int needed = std::max(int(ClientHeight), layout()->totalMinimumSize().height());
    if (needed != height())
        setFixedHeight(needed);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        if (const auto* widget = qobject_cast<QWidget*>(watched))
            DisplayHint(widget->toolTip());
    }
    return QWidget::eventFilter(watched, event);
}
