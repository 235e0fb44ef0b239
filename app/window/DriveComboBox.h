#pragma once

#include <QComboBox>

// Lists the mounted volumes that hold a real, ready file system, the root "/" first.
class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget* parent = nullptr);
};
