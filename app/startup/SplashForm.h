#pragma once

#include <QWidget>

class QLabel;

// The borderless start-up window: the 640 x 350 splash picture, centred on the desktop.
class TSplashForm : public QWidget {
    Q_OBJECT
public:
    static constexpr char PicturePath[] = ":/forms/splash.jpg";

    explicit TSplashForm(QWidget* parent = nullptr);

    QLabel* Image1;
};
