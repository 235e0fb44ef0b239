// The add's first step for an archive name ending in ".exe" that names no file yet: the
// self-extractor with an empty archive, which the library then fills.
#include "SFXStreams.h"
#include "WrightSFX.h"
#include "ZWMsgIds.h"
#include "ZWWrkr.h"
#include "ZWXcpt.h"

namespace {
constexpr quint16 SFXDialogContext = 10016;
} // namespace

qint32 TZWWorker::CreateSFX(const QString& FileName) {
    if (!SFX) {
        ShowExceptionError(EZipWright::CreateResDisp(SFXNotSupported, true));
        return ErrCode;
    }
    QString text;
    qint32 announced = 0;
    try {
        SFX->SourceFile = ZipFileName();
        SFX->TargetFile = FileName;
        SFX->CreateNewSFX();
        return 0;
    } catch (const EZipWright& E) {
        ErrCode = announced = E.MessageId();
        text = E.Message();
    } catch (const std::exception& E) {
        ErrCode = UnknownError;
        text = QString::fromLocal8Bit(E.what());
    }
    // The add stops here, so its result must carry the reason.
    ErrMessage = text;
    if (!Unattended)
        ShowMsg(text, MakeDialogValue(dkError, SFXDialogContext));
    FireEvent(Events().OnMessage, Master, announced, text);
    return ErrCode;
}
