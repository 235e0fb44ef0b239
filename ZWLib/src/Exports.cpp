// The six C entry points. Nothing thrown inside a command passes this boundary.
#include "AbortRegistry.h"
#include "CallbackChannel.h"
#include "Commands.h"
#include "Errors.h"
#include "ModulePath.h"
#include "ZWLib179.h"

#include <new>

namespace zw {
namespace {

template <typename Record> bool usableRecord(const Record* rec) {
    return rec != nullptr && rec->Version == ZL_VERSION && rec->EndMark == ZL_END_MARK &&
           rec->Callback != nullptr && rec->ArchiveName != nullptr;
}

// Runs a command and turns whatever ends it into the command's result.
template <typename Run> int32_t outcome(CallbackChannel& channel, Run run) {
    try {
        try {
            return run();
        } catch (const CommandFailed& failure) {
            channel.message(failure.code(), failure.what());
            return failure.result();
        }
    } catch (const Stopped& stop) {
        return stop.result();
    } catch (const BadRecord&) {
        return ZL_RESULT_BAD_RECORD;
    } catch (const std::bad_alloc&) {
        return ZL_RESULT_NO_MEMORY;
    } catch (...) {
        return ZL_RESULT_INTERNAL;
    }
}

template <typename Record, typename Command>
int32_t execute(Record* rec, bool isZip, Command command) noexcept {
    if (!usableRecord(rec))
        return ZL_RESULT_BAD_RECORD;
    try {
        AbortScope abort;
        CallbackChannel channel(rec->Callback, rec->Caller, isZip, abort.flag());
        const int32_t result = outcome(channel, [&] {
            channel.announceAbortContext(abort.context());
            return command(*rec, channel);
        });
        if (result < 0) {
            // A command that ends early still closes its batch, so that the engine's progress
            // display does not stay on the files of a batch that will never finish.
            channel.stopHonouringStops();
            channel.endOfBatch();
        }
        return result;
    } catch (const std::bad_alloc&) {
        return ZL_RESULT_NO_MEMORY;
    } catch (...) {
        return ZL_RESULT_INTERNAL;
    }
}

} // namespace
} // namespace zw

extern "C" {

ZL_EXPORT int32_t ZL_CALL ZL_ZipExec(ZipCmdRec* Rec) {
    return zw::execute(Rec, true, zw::RunZip);
}

ZL_EXPORT int32_t ZL_CALL ZL_UnzExec(UnzipCmdRec* Rec) {
    return zw::execute(Rec, false, zw::RunUnzip);
}

ZL_EXPORT int32_t ZL_CALL ZL_Version(void) {
    return ZL_VERSION;
}

ZL_EXPORT int32_t ZL_CALL ZL_PrivVersion(void) {
    return ZL_PRIV_VERSION;
}

ZL_EXPORT void ZL_CALL ZL_Abort(uint32_t Context) {
    zw::requestAbort(Context);
}

ZL_EXPORT const char* ZL_CALL ZL_Path(void) {
    return zw::modulePath();
}
}
