#include "QtUserDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>

void TQtUserDialogs::showMessage(const QString& caption, const QString& text) {
    QMessageBox::information(m_parent, caption, text);
}

void TQtUserDialogs::showError(const QString& caption, const QString& text) {
    QMessageBox::critical(m_parent, caption, text);
}

void TQtUserDialogs::showErrorDetails(const QString& caption, const QString& text,
                                      const QString& details) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, m_parent);
    box.setDetailedText(details);
    // The account names files and archives by their full paths, one to a line: the pane is made
    // wide enough for its longest line, as far as the screen allows, so that a name is read
    // without scrolling sideways; a line wider than that wraps.
    if (auto* pane = box.findChild<QTextEdit*>()) {
        const QFontMetrics metrics(pane->document()->defaultFont());
        int longest = 0;
        for (const QString& line : details.split('\n'))
            longest = std::max(longest, metrics.horizontalAdvance(line));
        const int edges = 2 * (pane->frameWidth() + int(pane->document()->documentMargin())) +
                          pane->verticalScrollBar()->sizeHint().width();
        const QScreen* screen = m_parent ? m_parent->screen() : QGuiApplication::primaryScreen();
        const int widest = screen ? screen->availableGeometry().width() * 3 / 4 : 800;
        pane->setLineWrapMode(QTextEdit::WidgetWidth);
        pane->setMinimumWidth(std::min(longest + edges, widest));
    }
    box.exec();
}

bool TQtUserDialogs::askYesNo(const QString& caption, const QString& text) {
    return QMessageBox::question(m_parent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<QString> TQtUserDialogs::chooseFolder(const QString& title,
                                                    const QString& startFolder) {
    // Browser profiles live in dot-folders, so hidden folders are listed. The desktop's own
    // dialog may hide them whatever is asked, so the program's own dialog is used.
    QFileDialog dialog(m_parent, title, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog.setFilter(QDir::AllDirs | QDir::Drives | QDir::Hidden | QDir::NoDotAndDotDot);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> TQtUserDialogs::chooseFile(const QString& title, const QString& startFolder,
                                                  const QString& nameFilter) {
    const QString file =
        QFileDialog::getOpenFileName(m_parent, title, startFolder, caselessNameFilter(nameFilter));
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

QString TQtUserDialogs::caselessNameFilter(const QString& nameFilter) {
    QString patterns;
    for (const QChar c : nameFilter) {
        if (c.unicode() < 128 && c.isLetter())
            patterns += QString("[%1%2]").arg(c.toLower(), c.toUpper());
        else
            patterns += c;
    }
    return QString("%1 (%2)").arg(nameFilter, patterns);
}

int TQtUserDialogs::runDialog(QDialog&, const std::function<int()>& run) {
    return run();
}

void TQtUserDialogs::showModeless(QDialog& dialog) {
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

bool TQtUserDialogs::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}
