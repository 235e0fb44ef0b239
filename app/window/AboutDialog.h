#pragma once

#include <QDialog>

// The about box: the product's name, its version and the maker's notice and web address.
class TAboutDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr char ApplicationName[] = "Halvorne Kestrune";
    static constexpr char Notice[] = "Copyright (C) Halvorne Software. All rights reserved.";
    static constexpr char WebAddress[] = "https://www.halvorne.example/";

    explicit TAboutDialog(QWidget* parent = nullptr);

    static QString versionLine();
};
