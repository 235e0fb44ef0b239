#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <optional>

// The looks the window can take, numbered as the control pack numbered its styles.
enum class TTMSStyle {
    tsOffice2003Blue = 0,
    tsOffice2003Silver = 1,
    tsOffice2003Olive = 2,
    tsOffice2003Classic = 3,
    tsOffice2007Luna = 4,
    tsOffice2007Obsidian = 5,
    tsWindowsXP = 6,
    tsWhidbey = 7,
    tsCustom = 8,
    tsOffice2007Silver = 9,
};

// One entry of the skin menu: its caption, the item's name and the style it applies. The
// item's position in the menu is its stored value.
struct TSkinItem {
    const char* name;
    const char* caption;
    TTMSStyle style;
};

namespace Skins {

inline constexpr int Count = 9;
const TSkinItem& item(int storedValue);

// The style a stored value selects; nothing for a value outside 0..8.
std::optional<TTMSStyle> styleForStoredValue(int storedValue);

// The stored skin: the user settings, group "Options", key "Skins", a decimal
// string. Missing, empty or not a number reads as 0.
int readStoredSkin();
// Raises std::runtime_error when the value cannot be written.
void writeStoredSkin(int storedValue);

} // namespace Skins

// Gives the whole application the palette and style sheet of one style.
class TAppStyler : public QObject {
    Q_OBJECT
public:
    explicit TAppStyler(TTMSStyle style, QObject* parent = nullptr);

    TTMSStyle style() const { return m_style; }
    void setStyle(TTMSStyle style);

private:
    TTMSStyle m_style;
};
