#pragma once

#include "ArchiveForms.h"
#include "RestoreItems.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QPlainTextEdit;
class TCustomZipWright;
class TMainForm;
class TReplaceDialog;

// "Start Restore": brings the files of one backup archive back into the installation chosen in
// the Restore box, on the chosen volume: everything, or the ticked kinds of data. Every stored
// path is rewritten on the way out so that the files land in the chosen installation's folders.
class TRestoreCommand : public QObject {
    Q_OBJECT
public:
    static constexpr char StartingText[] = "Starting to restore files....";
    static constexpr char CompleteText[] = "Restore is Complete";
    static constexpr char FailurePrefix[] = "The restore failed: ";
    static constexpr char WidgetsFile[] = "widgets/widgets.dat";

    explicit TRestoreCommand(TMainForm& form);

    void Execute();
    // Asks the running restore to stop: the extract under way ends early and no further one
    // starts.
    void Cancel();
    // The set-extract-name event: the destination of one stored entry, relative like it.
    void ZipWright1SetExtName(TCustomZipWright* Sender, QString& FileName, bool& IsChanged);
    void ReplaceDialog1Show();
    void ReplaceDialog1Replace();

    // The full name of the archive the Restore box names: the archive the chooser found when
    // the text is one of its items, else the text inside the default backup folder.
    QString ChosenArchive() const;

    // Set by every restore and kept until the next: the archive's version name and the archive
    // forms of the chosen installation's folders.
    QString ArchiveVersion;
    TArchiveForms Rel;

    // The find-and-replace dialog of the "Opera6" item and the hidden buffer it works on.
    TReplaceDialog* ReplaceDialog1;
    QPlainTextEdit* RichEdit1;

private:
    void setStatus(const QString& text);
    void restoreItem(RestoreItems::Position item);
    void extract(RestoreItems::Position item, const QStringList& specifications);
    void replaceStep();
    void widgetsStep();

    TMainForm& m_form;
    // The chosen installation's folders as this restore read them; the rewrite uses these, so
    // nothing that runs while an extract pumps messages can move its entries elsewhere.
    QString m_roamingFolder;
    QString m_programFolder;
    QString m_volumeRoot;
    QStringList m_failures;
    bool m_cancelled = false;
};
