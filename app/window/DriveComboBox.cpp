/*
 * Fills the box once, at construction: "/" first, then each other valid, ready volume root, each
 * ending in "/" and listed once.
 */
#include "DriveComboBox.h"

#include <QStorageInfo>

namespace {

QString withTrailingSlash(const QString& path) {
    return path.endsWith('/') ? path : path + '/';
}

} // namespace

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
    addItem("/");
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = withTrailingSlash(volume.rootPath());
        // findText skips a root that is already listed, such as two volumes reporting the same
        // root path.
        if (volume.isValid() && volume.isReady() && root != "/" && findText(root) < 0)
            addItem(root);
    }
}
