#pragma once

#include <QListWidget>

// A short list of check boxes that the user reads at a glance: it asks its layout for room to
// show every row, so that none hides behind a scroll bar when the window's other parts grow.
class TCheckListBox : public QListWidget {
public:
    using QListWidget::QListWidget;

    QSize minimumSizeHint() const override;
};
