#pragma once

#include <QComboBox>

// The archive box: an editable combo box that announces, before its list opens, that it is
// about to drop down, so that its owner can fill the list first.
class TZipComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TZipComboBox(QWidget* parent = nullptr);

    void showPopup() override;

signals:
    void dropDown();
};
