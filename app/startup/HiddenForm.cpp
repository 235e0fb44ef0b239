/*
 * A widget with one tree list under the header "buttons", filling it through a vertical layout.
 */
#include "HiddenForm.h"

#include <QTreeWidget>
#include <QVBoxLayout>

THiddenForm::THiddenForm(QWidget* parent) : QWidget(parent), ButtonList(new QTreeWidget(this)) {
    ButtonList->setHeaderLabels({"buttons"});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ButtonList);
}
