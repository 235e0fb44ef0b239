/*
 * Sums each row's height hint plus spacing on both sides and adds the frame, keeping the inherited
 * minimum width.
 */
#include "CheckListBox.h"

QSize TCheckListBox::minimumSizeHint() const {
    int rows = 0;
    for (int row = 0; row < count(); ++row)
        rows += sizeHintForRow(row) + 2 * spacing();
    return {QListWidget::minimumSizeHint().width(), rows + 2 * frameWidth()};
}
