#include "ConfigEditor.h"

#include "CaselessPath.h"
#include "ConfigFileText.h"
#include "IniHighlighter.h"
#include "MemoEditor.h"
#include "OperationGuard.h"
#include "StatusBar.h"
#include "UserDialogs.h"
#include "platform/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextDocument>
#include <array>

TConfigEditor::TConfigEditor(const TControls& controls, TUserDialogs& dialogs,
                             TOperationGuard& guard, const QString& roamingFolder, QObject* parent)
    : QObject(parent), m_controls(controls), m_dialogs(dialogs), m_guard(guard),
      m_roamingFolder(roamingFolder) {
    new TIniHighlighter(m_controls.memo.document());
    const std::array<void (TConfigEditor::*)(), std::size(Files)> handlers = {
        &TConfigEditor::OperaConfig1Click, &TConfigEditor::SpeedDial1Click,
        &TConfigEditor::StandardToolbar1Click};
    for (std::size_t i = 0; i < handlers.size(); ++i) {
        QAction* item = m_controls.loadMenu.addAction(Files[i].caption);
        item->setObjectName(Files[i].menuItem);
        connect(item, &QAction::triggered, this, handlers[i]);
    }
    connect(m_controls.memo.document(), &QTextDocument::modificationChanged, this,
            &TConfigEditor::URLFilterMemoChange);
    connect(&m_controls.saveButton, &QPushButton::clicked, this,
            &TConfigEditor::btnSaveChangesClick);
    ShowLoadedFile();
}

void TConfigEditor::Load(const TFile& file) {
    const TOperationGuard::THolder operation = m_guard.tryStart();
    if (!operation)
        return;
    // The edits the question speaks of are on the screen while the user answers.
    m_controls.showEditor();
    if (!MayDiscardEdits(file))
        return;
    // From here on a save may only go to the file this load reads, once it has read it whole.
    m_loadedFile.clear();
    MarkSaved();
    m_controls.memo.LoadText({});
    if (m_roamingFolder.isEmpty()) {
        LoadFailed(file.caption, "no roaming folder is set for this installation");
        return;
    }
    // The names match whatever the case of their letters; a file that is not there is
    // reported under the name as written.
    QString path = CaselessPath::Find(m_roamingFolder, file.relativePath);
    if (path.isEmpty())
        path = QDir(m_roamingFolder).filePath(file.relativePath);
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        LoadFailed(QDir::toNativeSeparators(path), source.errorString());
        return;
    }
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError) {
        LoadFailed(QDir::toNativeSeparators(path), source.errorString());
        return;
    }
    const auto text = ConfigFileText::Decode(bytes);
    if (!text) {
        LoadFailed(QDir::toNativeSeparators(path), "the file is not UTF-8 or UTF-16 text");
        return;
    }
    m_controls.memo.LoadText(text->text);
    m_lineEnd = text->lineEnd;
    m_loadedFile = path;
    m_controls.saveButton.setText(file.caption);
    MarkSaved();
    ShowLoadedFile();
}

void TConfigEditor::LoadFailed(const QString& what, const QString& reason) {
    // The caption no longer names a file, so no save can write the empty editor over one.
    m_controls.saveButton.setText(InitialCaption);
    ShowLoadedFile();
    m_dialogs.showError(ErrorCaption, "Could not load " + what + ": " + reason + ".");
}

bool TConfigEditor::MayDiscardEdits(const TFile& next) {
    if (!MemoChanged)
        return true;
    return m_dialogs.askYesNo(QuestionCaption, DiscardQuestionStart +
                                                   QDir::toNativeSeparators(m_loadedFile) +
                                                   DiscardQuestionMiddle + next.caption + "?");
}

void TConfigEditor::MarkSaved() {
    m_controls.memo.document()->setModified(false);
    MemoChanged = false;
    m_controls.saveButton.setEnabled(false);
}

void TConfigEditor::ShowLoadedFile() {
    m_controls.fileLabel.setText(m_loadedFile.isEmpty()
                                     ? QString(NothingLoadedText)
                                     : EditingText + QDir::toNativeSeparators(m_loadedFile));
}

void TConfigEditor::URLFilterMemoChange() {
    // Only an edit of a loaded file has somewhere to go; undoing every edit leaves nothing to
    // save.
    MemoChanged = !m_loadedFile.isEmpty() && m_controls.memo.document()->isModified();
    m_controls.saveButton.setEnabled(MemoChanged);
}

void TConfigEditor::btnSaveChangesClick() {
    const TOperationGuard::THolder operation = m_guard.tryStart();
    if (!operation)
        return;
    if (!MemoChanged)
        return; // no file is loaded, or its text is as the file holds it
    // "The text below" is the text on the screen, not one left behind another page's panel.
    m_controls.showEditor();
    const QString question = "This will save the text below to " + m_controls.saveButton.text() +
                             " is this what you want to do?";
    if (!m_dialogs.askYesNo(QuestionCaption, question))
        return;
    m_controls.memo.TrimTrailingWhiteSpace();
    const QByteArray bytes = ConfigFileText::Encode(m_controls.memo.Text(), m_lineEnd);
    // Written beside the file and put in its place only once complete and on the disk, so a
    // failed write leaves the old file whole.
    const QString failure = FileReplacement::ReplaceContent(m_loadedFile, bytes);
    if (failure.isEmpty()) {
        MarkSaved();
        m_controls.statusBar.setPanelText(TStatusBar::MessagePanel,
                                          SavedText + QDir::toNativeSeparators(m_loadedFile) + ".");
        return;
    }
    m_dialogs.showError(ErrorCaption, "Could not save " + QDir::toNativeSeparators(m_loadedFile) +
                                          ": " + failure + ". The file was left as it was.");
}
