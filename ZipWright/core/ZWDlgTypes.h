// Buttons, modal results and dialog values shared by the engine core, the
// engine's dialog box and every GUI host. Qt Core only.
#pragma once

#include <QtGlobal>

#include <initializer_list>
#include <optional>

// The buttons of a message dialog, in the order the dialog shows them.
enum TMsgDlgBtn : quint8 {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp, // never shown by the engine's dialog box
};

class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
        for (TMsgDlgBtn b : buttons)
            Bits |= Bit(b);
    }
    constexpr bool Contains(TMsgDlgBtn b) const { return (Bits & Bit(b)) != 0; }
    constexpr bool IsEmpty() const { return Bits == 0; }
    constexpr bool operator==(const TMsgDlgButtons&) const = default;

private:
    static constexpr quint16 Bit(TMsgDlgBtn b) { return quint16(1u << b); }
    quint16 Bits = 0;
};

// Modal results: what a dialog answers.
enum TModalResult : qint32 {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

inline constexpr bool IsModalResult(qint32 r) {
    return r >= mrOk && r <= mrYesToAll;
}

// A dialog value holds a context number in bits 0 to 15 and the dialog kind in
// bits 16 to 20.
enum TZWDialogKind : qint32 {
    dkWarning = 16 << 16,
    dkError = 17 << 16,
    dkInformation = 18 << 16,
    dkConfirmation = 19 << 16,
    dkPassword = 20 << 16, // 1310720
};

inline constexpr qint32 DialogKindMask = 0x1F << 16;

inline constexpr qint32 MakeDialogValue(TZWDialogKind kind, quint16 context) {
    return qint32(kind) | context;
}
inline constexpr qint32 DialogContext(qint32 value) {
    return value & 0xFFFF;
}
inline constexpr qint32 DialogKindOf(qint32 value) {
    return value & DialogKindMask;
}

// Context numbers the core itself uses.
inline constexpr quint16 ExceptionDialogContext = 10001;
inline constexpr quint16 MessageDialogContext = 10000;

// What a button shows and answers.
struct TZWButtonInfo {
    qint32 CaptionId; // message id of the caption
    TModalResult Result;
};

// Caption and modal result of every button.
inline constexpr TZWButtonInfo ButtonInfo(TMsgDlgBtn b) {
    constexpr TZWButtonInfo table[] = {
        {10220, mrYes},     {10221, mrNo},       {10222, mrOk},     {10223, mrCancel},
        {10224, mrAbort},   {10225, mrRetry},    {10226, mrIgnore}, {10227, mrAll},
        {10228, mrNoToAll}, {10229, mrYesToAll}, {0, mrNone}, // mbHelp: never shown
    };
    return table[b];
}

// The button that Enter chooses, and the one that Escape chooses.
inline constexpr std::optional<TMsgDlgBtn> DefaultButton(TMsgDlgButtons buttons) {
    for (TMsgDlgBtn b : {mbOK, mbYes, mbRetry})
        if (buttons.Contains(b))
            return b;
    return std::nullopt;
}
inline constexpr std::optional<TMsgDlgBtn> CancelButton(TMsgDlgButtons buttons) {
    for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK})
        if (buttons.Contains(b))
            return b;
    return std::nullopt;
}
