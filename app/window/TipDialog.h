#pragma once

#include <QDialog>

class QPushButton;
class TUserDialogs;

// The reminder before a backup or restore: one tip under a header, an OK button and a custom
// button. It shows only while its show-at-start flag is set; the custom button leaves it open.
class TTipDialog : public QDialog {
    Q_OBJECT
public:
    TTipDialog(const QString& title, const QString& header, const QString& tip,
               const QString& customCaption, QWidget* parent = nullptr);

    bool showAtStart() const { return m_showAtStart; }
    void setShowAtStart(bool show) { m_showAtStart = show; }
    // Shows the tip through `dialogs` when the flag is set; otherwise does nothing.
    void execute(TUserDialogs& dialogs);

    QPushButton* okButton;
    QPushButton* customButton;

signals:
    void customClicked();

private:
    bool m_showAtStart = false;
};
