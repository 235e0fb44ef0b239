/*
 * A frameless 640 by 350 splash window whose full-size label shows the resource JPEG, centred on
 * the primary screen's free area. An unreadable picture leaves it blank.
 */
#include "SplashForm.h"

#include "JpegDecoder.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), Image1(new QLabel(this)) {
    setFixedSize(640, 350);
    Image1->setGeometry(rect());
    QFile picture(PicturePath);
    if (picture.open(QIODevice::ReadOnly))
        Image1->setPixmap(QPixmap::fromImage(decodeJpeg(picture.readAll())));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
