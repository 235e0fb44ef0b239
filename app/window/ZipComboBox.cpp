/*
 * Editable combo box that emits dropDown before, not after, the base class opens its list.
 */
#include "ZipComboBox.h"

#include <QAbstractItemView>

TZipComboBox::TZipComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setMaxVisibleItems(20);
    view()->setMinimumWidth(200);
}

void TZipComboBox::showPopup() {
    emit dropDown();
    QComboBox::showPopup();
}
