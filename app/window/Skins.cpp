/*
 * Maps stored menu values to styles, each style to a Look of colours, and a Look onto the
 * application. TAppStyler::setStyle sets the skin style's indicator frame, builds one palette from
 * the look and fills the bundled style sheet's placeholders with its colours. The stored value is
 * kept as a decimal string in the user settings; readStoredSkin does no range check, and
 * styleForStoredValue gives nothing outside 0..Count-1.
 */
#include "Skins.h"

#include "SkinStyle.h"
#include "UserSettings.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <stdexcept>

namespace {

const TSkinItem SkinItems[Skins::Count] = {
    {"Office2003Blue1", "Office 2003 Blue", TTMSStyle::tsOffice2003Blue},
    {"Office2003Silver1", "Office 2003 Silver", TTMSStyle::tsOffice2003Silver},
    {"Office2003Olive1", "Office 2003 Olive", TTMSStyle::tsOffice2003Olive},
    {"VisualStudio20051", "Office 2003 Classic", TTMSStyle::tsOffice2003Classic},
    {"Office2007Luna1", "Office 2007 Luna", TTMSStyle::tsOffice2007Luna},
    {"Office2007Obisidian1", "Office 2007 Obisidian", TTMSStyle::tsOffice2007Obsidian},
    {"WindowsXP1", "Windows XP", TTMSStyle::tsWindowsXP},
    {"Whidbey1", "Whidbey", TTMSStyle::tsWhidbey},
    {"Office2007Silver1", "Office 2007 Silver", TTMSStyle::tsOffice2007Silver},
};

struct Look {
    TTMSStyle style;
    QColor window, text, base, highlight, highlightedText, link, caption, captionText;
    // Drawn around check box indicators where the platform's frame, taken from the window
    // colour, would vanish against a dark window or list.
    QColor indicatorFrame = QColor();
};

// Colours follow Look's field order. Only the Obsidian entry gives a ninth colour, so every other
// look leaves indicatorFrame invalid and its check boxes unframed. No entry exists for tsCustom.
const Look Looks[] = {
    {TTMSStyle::tsOffice2003Blue, "#dbe6f4", "#000000", "#ffffff", "#316ac5", "#ffffff", "#0000ee",
     "#3b6ea5", "#ffffff"},
    {TTMSStyle::tsOffice2003Silver, "#e8e8ef", "#000000", "#ffffff", "#8c8ca0", "#ffffff",
     "#0000ee", "#a5a5b8", "#000000"},
    {TTMSStyle::tsOffice2003Olive, "#e9ecd6", "#000000", "#ffffff", "#8a9a5b", "#ffffff", "#0000ee",
     "#b0bb8a", "#000000"},
    {TTMSStyle::tsOffice2003Classic, "#d4d0c8", "#000000", "#ffffff", "#0a246a", "#ffffff",
     "#0000ee", "#808080", "#ffffff"},
    {TTMSStyle::tsOffice2007Luna, "#d5e4f2", "#15428b", "#ffffff", "#5c8ac6", "#ffffff", "#0000ee",
     "#bfdbff", "#15428b"},
    {TTMSStyle::tsOffice2007Obsidian, "#535353", "#f0f0f0", "#3c3c3c", "#f8c34a", "#000000",
     "#f8c34a", "#2b2b2b", "#ffffff", "#b4b4b4"},
    {TTMSStyle::tsWindowsXP, "#ece9d8", "#000000", "#ffffff", "#316ac5", "#ffffff", "#0000ee",
     "#0a58d6", "#ffffff"},
    {TTMSStyle::tsWhidbey, "#f0efe5", "#000000", "#ffffff", "#c1d2ee", "#000000", "#0000ee",
     "#d8d5c6", "#000000"},
    {TTMSStyle::tsOffice2007Silver, "#e5e9ee", "#000000", "#ffffff", "#7f8ea4", "#ffffff",
     "#0000ee", "#d0d4dd", "#000000"},
};

const Look& lookOf(TTMSStyle style) {
    for (const Look& look : Looks) {
        if (look.style == style)
            return look;
    }
    // A style with no entry, such as tsCustom, gets the Classic look, whose entry sits at index 3,
    // the same as its enum value.
    return Looks[int(TTMSStyle::tsOffice2003Classic)];
}

QString styleSheetOf(const Look& look) {
    QFile file(":/forms/skin.qss");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Longer names are replaced before their prefixes: replacing @highlight first would turn
    // @highlightedText into the highlight colour followed by "edText".
    return QString::fromUtf8(file.readAll())
        .replace("@window", look.window.name())
        .replace("@text", look.text.name())
        .replace("@highlightedText", look.highlightedText.name())
        .replace("@highlight", look.highlight.name())
        .replace("@captionText", look.captionText.name())
        .replace("@caption", look.caption.name());
}

} // namespace

const TSkinItem& Skins::item(int storedValue) {
    // Precondition: 0 <= storedValue < Count; the index is not checked here.
    return SkinItems[storedValue];
}

std::optional<TTMSStyle> Skins::styleForStoredValue(int storedValue) {
    if (storedValue < 0 || storedValue >= Count)
        return std::nullopt;
    return SkinItems[storedValue].style;
}

int Skins::readStoredSkin() {
    const QSettings settings = UserSettings();
    bool isNumber = false;
    // toInt accepts negative and out-of-range numbers, and they are returned as they are.
    const int value = settings.value("Options/Skins").toString().toInt(&isNumber);
    return isNumber ? value : 0;
}

void Skins::writeStoredSkin(int storedValue) {
    QSettings settings = UserSettings();
    settings.setValue("Options/Skins", QString::number(storedValue));
    // sync forces the write now, so that status reports whether it failed.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw std::runtime_error("The chosen skin could not be stored.");
}

TAppStyler::TAppStyler(TTMSStyle style, QObject* parent) : QObject(parent), m_style(style) {
    // Applied at construction, so the application takes the look as soon as the styler exists.
    setStyle(style);
}

void TAppStyler::setStyle(TTMSStyle style) {
    m_style = style;
    const Look& look = lookOf(style);
    TSkinStyle::Installed()->setIndicatorFrame(look.indicatorFrame);
    // Bevels and shadows follow the window colour; disabled texts fade towards it so that a
    // control that cannot be used looks so in every look.
    QPalette palette(look.window, look.window);
    // Each channel lies halfway between text and window: black text on #d4d0c8 gives disabled text
    // #6a6864.
    const QColor faded = QColor::fromRgbF((look.text.redF() + look.window.redF()) / 2,
                                          (look.text.greenF() + look.window.greenF()) / 2,
                                          (look.text.blueF() + look.window.blueF()) / 2);
    // Text roles are set per colour group so that only Disabled fades; the roles below take one
    // colour in every group.
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        palette.setColor(QPalette::Active, role, look.text);
        palette.setColor(QPalette::Inactive, role, look.text);
        palette.setColor(QPalette::Disabled, role, faded);
    }
    palette.setColor(QPalette::Base, look.base);
    palette.setColor(QPalette::Highlight, look.highlight);
    palette.setColor(QPalette::HighlightedText, look.highlightedText);
    palette.setColor(QPalette::Link, look.link);
    palette.setColor(QPalette::LinkVisited, look.link);
    QApplication::setPalette(palette);
    // Set after the palette. An empty sheet, returned when the resource cannot be opened, removes
    // any sheet set before.
    qApp->setStyleSheet(styleSheetOf(look));
}
