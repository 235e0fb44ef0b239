#include "QtUserDialogs.h"

#include "ScreenFit.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>

namespace {

// A message box sets its own width as it opens its details, and holds it below a share of the
// screen: a details pane that asks for more runs past the box's edge, the ends of its lines cut
// off. Once the box has its width, the pane asks for no more than the box holds and wraps a line
// wider than that.
class TPaneWithinBox : public QObject {
public:
    TPaneWithinBox(QMessageBox& box, QTextEdit& pane) : QObject(&box), m_box(box), m_pane(pane) {
        box.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize && m_pane.isVisible()) {
            const int over = m_box.layout()->totalMinimumSize().width() - m_box.width();
            if (over > 0)
                m_pane.setMinimumWidth(std::max(0, m_pane.minimumWidth() - over));
        }
        return false;
    }

private:
    QMessageBox& m_box;
    QTextEdit& m_pane;
};

} // namespace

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
        new TPaneWithinBox(box, *pane);
    }
    // Opening the details widens the box where it stands, which may be near the screen's edge.
    ScreenFit::KeepOnScreen(box);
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
