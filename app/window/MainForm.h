#pragma once

#include "Skins.h"
#include "WindowDialogs.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QTreeWidget;
class TAutoSetup;
class TBackupCommand;
class TBackupViewer;
class TCaptionStrip;
class TConfigEditor;
class TCustomZipWright;
class TDataModule1;
class TDBCheckBox;
class TDBEdit;
class TDBNavigator;
class TDKFileFinder;
class TDriveComboBox;
class TMemoEditor;
class TOperationGuard;
class TProgressDetails;
class TProgressDisplay;
class TRestoreCommand;
class TStatusBar;
class TTipDialog;
class TUrlOpener;
class TWebUpdate;
class TWebUpdateWizard;
class TWinDocs;
class TZipComboBox;
class TZipWright;

// The main window: a frameless 801 x 451 window with its own caption strip, the page bar with
// four pages, five content panels of which one is in front, and the four-panel status bar. It
// grows taller only while its parts need more room than that (the status bar holding a message
// of several lines, a large font), so that the pages are never squeezed, and stays on the screen
// as it grows.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    enum Page { PageBackup, PageViewer, PageSetup, PageDonation };
    static constexpr int ClientWidth = 801;
    static constexpr int ClientHeight = 451;
    static constexpr int PageBarHeight = 125;
    static constexpr char DonationLinkKey[] = "Donation/Link";
    static constexpr char DefaultDonationLink[] = "https://store.halvorne.example/kestrune/donate";
    static constexpr char ClosingAfterOperationText[] =
        "Kestrune will close as soon as the running operation has finished.";
    static constexpr char StoppingOperationText[] =
        "Stopping the running operation. Kestrune will close as soon as it has stopped.";
    static constexpr char InstallationNotStoredText[] =
        "The changes to this installation were not stored.";
    static constexpr char BackupFolderNotChangedText[] = "The backup folder was not changed.";
    static constexpr char RestoringText[] = "Restoring files...";
    // The Restore box's choosers: what each one chooses.
    static constexpr char RestoreVersionLabel[] = "Restore into the installation:";
    static constexpr char RestoreArchiveLabel[] = "Restore from the archive:";
    static constexpr char RestoreVolumeLabel[] = "Restore onto the volume:";
    static constexpr char RestoreVolumeHint[] =
        "The restore writes below this volume's root: the installation's folders as seen from "
        "this volume. Choose / for this system's own folders.";

    TMainForm(TDataModule1& data, TUserDialogs& dialogs, QWidget* parent = nullptr);
    ~TMainForm() override;

    void FormCreate();
    void FormActivate();
    void FormDestroy();
    void DisplayHint(const QString& hint);
    void AdvToolBarPager1Changing(int fromPage, int toPage);
    void Office2003Blue1Click(QObject* sender);
    void btnExitClick();
    void btnAboutClick();
    void btnDonate2Click();
    void btnWebUpdateClick();
    void sbOperaLocalFolderClick();
    void sbOperaDocFolderClick();
    void sbOperaProgramFolderClick();
    void sbDefaultBackupDirClick();
    void editDefaultBackupDirEditingFinished();
    void tblMainBeforePost();
    void LMDTipDlg2CustomClick();
    void btnBackupClick();
    void btnStartRestoreClick();
    void btnViewZipClick();
    void ZipComboBoxDropDown();
    void ZipWright1SetExtName(TCustomZipWright* Sender, QString& FileName, bool& IsChanged);
    void ZipWright1ProgressDetails(TCustomZipWright* Sender, const TProgressDetails& details);

    // Brings the first running instance to the user, as a later start asks it to.
    void restoreAndActivate();

    // Values every command shares; see who writes and reads each with the commands.
    QString LocalFolder;
    QString RoamingFolder;
    QString ProgramFolder;
    QString DefaultBackupDir;
    bool FirstRun = false;

    TDataModule1& DataModule1;
    // The program's dialogs as the window and its commands use them: no box is shown once the
    // window has begun to close.
    TWindowDialogs Dialogs;
    TWinDocs* WinDocs1;
    // Taken by every command for its whole run; see OperationGuard.h.
    TOperationGuard* OperationGuard;
    TAppStyler* AdvAppStyler1;
    TTipDialog* LMDTipDlg2;
    // The archive component, for the whole life of the window.
    std::unique_ptr<TZipWright> ZipWright1;
    std::unique_ptr<TBackupCommand> BackupCommand;
    std::unique_ptr<TRestoreCommand> RestoreCommand;
    std::unique_ptr<TBackupViewer> BackupViewer;
    // Finds the archives the Restore box offers.
    TDKFileFinder* FileFinder1;
    TWebUpdate* WebUpdate1;
    TWebUpdateWizard* WebUpdateWizard1;

    TCaptionStrip* CaptionStrip;
    QMenu* pmSkins;
    QTabBar* AdvToolBarPager1;
    QStackedWidget* pageToolbars;
    QStackedWidget* panels;
    TStatusBar* StatusBar1;

    // Page toolbars.
    QPushButton* btnBackup;
    QPushButton* btnStartRestore;
    QPushButton* btnExit;
    QPushButton* btnViewZip;
    QPushButton* AdvGlowMenuButton1;
    QMenu* popLoadViewer;
    QPushButton* btnSaveChanges;
    TDBEdit* DBEdit1;
    TDBNavigator* wwDBNavigator1;
    QPushButton* btnDonate2;

    // Content panels.
    QWidget* pnlBackup;
    QWidget* pnlViewer;
    QWidget* pnlSetup;
    QWidget* pnlDonate;
    QWidget* pnlURLFilter;

    QComboBox* edtBackupVersion;
    QComboBox* edtRestoreVersion;
    TZipComboBox* ZipComboBox;
    TDriveComboBox* DriveComboBox1;
    QProgressBar* AdvProgressBar1;
    QListWidget* cbRestoreList;
    QTreeWidget* ListBox1;
    TMemoEditor* URLFilterMemo;
    // Above the editor: the file it edits.
    QLabel* lblEditedFile;

    TDBEdit* edtOperaLocalFolder;
    TDBEdit* editOperaRoamingFolder;
    TDBEdit* editOperaProgramFolder;
    TDBEdit* editDefaultBackupDir;
    QToolButton* sbOperaLocalFolder;
    QToolButton* sbOperaDocFolder;
    QToolButton* sbOperaProgramFolder;
    QToolButton* sbDefaultBackupDir;
    TDBCheckBox* cbOverrideSubDir;
    TDriveComboBox* DriveComboBox2;
    QPushButton* BitBtn1;

    // Commands of the Setup and Viewer pages that are classes of their own.
    void BitBtn1Click();
    TAutoSetup* AutoSetup;
    TConfigEditor* ConfigEditor;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class PendingClose { None, Close, Quit };

    // A close or Quit while an operation runs: asks first where the operation asks a question
    // (stopping it leaves work half done), then stops it, or waits for it, and closes after.
    void closeDuringOperation(PendingClose how);
    // As tall as the layout needs, and never less than ClientHeight.
    void fitHeight();
    void closeWhenOperationEnds(PendingClose how);
    void operationReleased();
    QWidget* buildPageToolbars();
    QWidget* buildBackupPanel();
    QWidget* buildViewerPanel();
    QWidget* buildSetupPanel();
    QWidget* buildDonatePanel();
    QWidget* buildURLFilterPanel();
    QWidget* buildSetupPageToolbar();
    void buildSkinMenu();
    void connectHandlers();
    std::optional<QString> browseForFolder(const QString& current);
    // Stores the folder picked, or the edit's text when the browser is cancelled, into the field
    // and posts the record; the roaming folder's picker also names the installation.
    void storeInstallationFolder(TDBEdit* edit, QString& sharedValue, const QString& fieldName,
                                 bool namesInstallation = false);
    // Names the record being edited after its profile folder.
    void nameInstallation();
    void loadFolders();

    void createZipWright();
    // The archive commands, handed the pieces of the window they work with.
    void createCommands();

    std::unique_ptr<TUrlOpener> m_urlOpener;
    std::unique_ptr<TProgressDisplay> m_progressDisplay;
    bool m_activated = false;
    PendingClose m_pendingClose = PendingClose::None;
    // The stop question is on the screen.
    bool m_askingToStop = false;
    // The close stopped an operation the user was asked about: its outcome is said before the
    // window goes.
    bool m_sayStoppedOutcome = false;
    int m_currentPage = PageBackup;
};
