#include "ConfigEditor.h"

#include "CaselessPath.h"
#include "ConfigFileText.h"
#include "IniHighlighter.h"
#include "MemoEditor.h"
#include "OperationGuard.h"
#include "UserDialogs.h"
#include "platform/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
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
    connect(&m_controls.memo, &QPlainTextEdit::textChanged, this,
            &TConfigEditor::URLFilterMemoChange);
    connect(&m_controls.saveButton, &QPushButton::clicked, this,
            &TConfigEditor::btnSaveChangesClick);
}

void TConfigEditor::Load(const TFile& file) {
    const TOperationGuard::THolder operation = m_guard.tryStart();
    if (!operation)
        return;
    MemoChanged = false;
    m_controls.showEditor();
    m_controls.memo.LoadText({});
    // From here on a save may only go to the file this load reads, once it has read it whole.
    m_loadedFile.clear();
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
}

void TConfigEditor::LoadFailed(const QString& what, const QString& reason) {
    // The caption no longer names a file, so no save can write the empty editor over one.
    m_controls.saveButton.setText(InitialCaption);
    m_dialogs.showError(ErrorCaption, "Could not load " + what + ": " + reason + ".");
}

void TConfigEditor::URLFilterMemoChange() {
    if (MemoChanged)
        return;
    MemoChanged = true;
    m_controls.saveButton.setEnabled(true);
}

void TConfigEditor::btnSaveChangesClick() {
    const TOperationGuard::THolder operation = m_guard.tryStart();
    if (!operation)
        return;
    const QString question = "This will save the text below to " + m_controls.saveButton.text() +
                             " is this what you want to do?";
    if (!m_dialogs.askYesNo(QuestionCaption, question))
        return;
    if (m_loadedFile.isEmpty())
        return; // nothing is loaded, so the caption names no file
    m_controls.memo.TrimTrailingWhiteSpace();
    const QByteArray bytes = ConfigFileText::Encode(m_controls.memo.Text(), m_lineEnd);
    // Written beside the file and put in its place only once complete and on the disk, so a
    // failed write leaves the old file whole.
    const QString failure = FileReplacement::ReplaceContent(m_loadedFile, bytes);
    if (failure.isEmpty())
        return;
    m_dialogs.showError(ErrorCaption, "Could not save " + QDir::toNativeSeparators(m_loadedFile) +
                                          ": " + failure + ". The file was left as it was.");
}
