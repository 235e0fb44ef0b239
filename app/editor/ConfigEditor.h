#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLabel;
class QMenu;
class QPushButton;
class TMemoEditor;
class TOperationGuard;
class TStatusBar;
class TUserDialogs;

// The configuration-file editor: loads one of three browser configuration files of the current
// installation's roaming folder into the editor, names the file above the text, and after the
// user's confirmation writes the edited text back to the file it came from. Nothing but the
// user's Save writes a file: Save is enabled only while the text holds edits not yet saved, and
// a load that would discard such edits asks first.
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
    // Above the text: what is being edited.
    static constexpr char EditingText[] = "Editing ";
    static constexpr char NothingLoadedText[] = "No file is loaded.";
    // Asked before a load replaces edits that were not saved: "<start><file><middle><caption>?"
    static constexpr char DiscardQuestionStart[] = "The changes to ";
    static constexpr char DiscardQuestionMiddle[] = " have not been saved. Discard them and load ";
    // The status bar's confirmation of a save: "<start><file>."
    static constexpr char SavedText[] = "Saved ";

    struct TControls {
        TMemoEditor& memo;
        QPushButton& saveButton;
        // Names the file being edited.
        QLabel& fileLabel;
        // Receives one item for each file.
        QMenu& loadMenu;
        // Brings the editor's panel to the front.
        std::function<void()> showEditor;
        TStatusBar& statusBar;
    };

    // `roamingFolder` is the main window's shared value, read at every load.
    TConfigEditor(const TControls& controls, TUserDialogs& dialogs, TOperationGuard& guard,
                  const QString& roamingFolder, QObject* parent = nullptr);

    void OperaConfig1Click() { Load(Files[0]); }
    void SpeedDial1Click() { Load(Files[1]); }
    void StandardToolbar1Click() { Load(Files[2]); }
    void URLFilterMemoChange();
    void btnSaveChangesClick();

    // The text holds edits not yet saved to the file it was loaded from: set by an edit, cleared
    // by a load, by a save and by undoing every edit.
    bool MemoChanged = false;
    // The file the editor's text was loaded from; empty while none is loaded.
    QString LoadedFile() const { return m_loadedFile; }

private:
    void Load(const TFile& file);
    void LoadFailed(const QString& path, const QString& reason);
    // Whether a load may replace the text: it holds no unsaved edits, or the user lets them go.
    bool MayDiscardEdits(const TFile& next);
    // The text and the file agree: nothing to save until the next edit.
    void MarkSaved();
    void ShowLoadedFile();

    TControls m_controls;
    TUserDialogs& m_dialogs;
    TOperationGuard& m_guard;
    const QString& m_roamingFolder;
    QString m_loadedFile;
    QString m_lineEnd;
};
