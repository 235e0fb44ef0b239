#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class TDKFileFinder;
class TOperationGuard;
class TStatusBar;
class TTableCursor;
class TUserDialogs;

// Auto Setup: rebuilds the table of installations from the browser programs found on one
// volume. Every executable named "opera" below the volume's program folders becomes one record,
// named after its folder (numbered where that name repeats), with the program folder filled in
// and, where the current user's profile for the folder's name exists, that profile folder as
// both its roaming and its local folder: on Linux one folder holds all of a profile.
class TAutoSetup : public QObject {
    Q_OBJECT
public:
    static constexpr char QuestionCaption[] = "Warning";
    static constexpr char QuestionText[] =
        "All your records will be deleted. Do you wish to continue?";
    static constexpr char SearchingText[] = "Please wait Searching Hard Drive For Opera";
    static constexpr char StillWorkingText[] = "Still working, Just a little longer...";
    static constexpr char DoneText[] =
        "Now just select a folder for your \"Default Backup Directory\" and your done...";
    // %1 names the folders searched.
    static constexpr char NothingFoundText[] =
        "No Opera was found in %1. Set the folders of your installation and your "
        "\"Default Backup Directory\" on the Setup page.";
    static constexpr char ExecutableName[] = "opera";
    // Their names match whatever the case of their letters. The first marks a profile folder,
    // the second a folder that holds mail, a profile folder as well.
    static constexpr char RoamingMarker[] = "operaprefs.ini";
    static constexpr char LocalMarker[] = "mail/mailbase.dat";
    // Where programs are installed below a volume's root, searched in this order.
    static const QStringList ProgramFolders;

    // `localFolder` and `roamingFolder` are the main window's shared values, which Auto Setup
    // leaves on the profile folders of the last installation found.
    TAutoSetup(TTableCursor& installations, TUserDialogs& dialogs, TOperationGuard& guard,
               TStatusBar& statusBar, QString& localFolder, QString& roamingFolder,
               QObject* parent = nullptr);

    // Runs Auto Setup on the volume whose root folder is `volumeRoot`.
    void Execute(const QString& volumeRoot);

    // The executables the last run found, in the order of their records.
    const QStringList& Hits() const { return m_hits; }
    TDKFileFinder* SetupFileFinder;

    // The installation an executable belongs to: the last component of its folder, without one
    // leading dot.
    static QString InstallationName(const QString& executable);
    // The current user's profile folder of the installation `name`: the home folder + "/." + name.
    static QString ProfileFolder(const QString& name);

private:
    // What the status says when the volume holds no installation.
    static QString NothingFoundMessage(const QString& volumeRoot);
    void ShowStatus(const QString& text);
    void DeleteAllRecords();
    void FindExecutables(const QString& volumeRoot);
    void RecordInstallation(int num, const QString& executable);
    void SetFolderOfRecord(int num, const QString& fieldName, const QString& folder);

    TTableCursor& m_installations;
    TUserDialogs& m_dialogs;
    TOperationGuard& m_guard;
    TStatusBar& m_statusBar;
    QString& m_localFolder;
    QString& m_roamingFolder;
    QStringList m_hits;
};
