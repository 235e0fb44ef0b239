#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QMenu;
class QPushButton;
class TMemoEditor;
class TOperationGuard;
class TUserDialogs;

// The configuration-file editor: loads one of three browser configuration files of the current
// installation's roaming folder into the editor, and after the user's confirmation writes the
// edited text back to the file it came from.
class TConfigEditor : public QObject {
    Q_OBJECT
public:
    struct TFile {
        const char* menuItem;
        // The menu item's text, and the save button's caption while the file is edited.
        const char* caption;
        // Below the roaming folder.
        const char* relativePath;
    };
    static constexpr TFile Files[] = {
        {"OperaConfig1", "Opera Config", "operaprefs.ini"},
        {"SpeedDial1", "Speed Dial", "speeddial.ini"},
        {"StandardToolbar1", "Standard Toolbar", "toolbar/standard_toolbar (1).ini"},
    };
    static constexpr char InitialCaption[] = "Save Changes";
    static constexpr char QuestionCaption[] = "Warning";
    static constexpr char ErrorCaption[] = "Kestrune";

    struct TControls {
        TMemoEditor& memo;
        QPushButton& saveButton;
        // Receives one item for each file.
        QMenu& loadMenu;
        // Brings the editor's panel to the front.
        std::function<void()> showEditor;
    };

    // `roamingFolder` is the main window's shared value, read at every load.
    TConfigEditor(const TControls& controls, TUserDialogs& dialogs, TOperationGuard& guard,
                  const QString& roamingFolder, QObject* parent = nullptr);

    void OperaConfig1Click() { Load(Files[0]); }
    void SpeedDial1Click() { Load(Files[1]); }
    void StandardToolbar1Click() { Load(Files[2]); }
    void URLFilterMemoChange();
    void btnSaveChangesClick();

    // Set by the first change of the text after a load began; cleared by every load.
    bool MemoChanged = false;
    // The file the editor's text was loaded from; empty while none is loaded.
    QString LoadedFile() const { return m_loadedFile; }

private:
    void Load(const TFile& file);
    void LoadFailed(const QString& path, const QString& reason);

    TControls m_controls;
    TUserDialogs& m_dialogs;
    TOperationGuard& m_guard;
    const QString& m_roamingFolder;
    QString m_loadedFile;
    QString m_lineEnd;
};
