#pragma once

#include <QWidget>

class QTreeWidget;

// Created at start-up and never shown. Nothing fills or reads its list.
class THiddenForm : public QWidget {
    Q_OBJECT
public:
    explicit THiddenForm(QWidget* parent = nullptr);

    QTreeWidget* ButtonList;
};
