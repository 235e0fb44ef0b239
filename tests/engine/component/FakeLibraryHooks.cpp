/*
 * Exported with default visibility so the fake library's dlsym lookup finds them. The two players
 * forward each command to the test's player, returning 0 when none is set, and aborts append their
 * context.
 */
#include "FakeLibraryHooks.h"

extern "C" {

__attribute__((visibility("default"))) int32_t FakeZL_PlayZip(ZipCmdRec* Rec) {
    return TFakeLibrary::PlayZip ? TFakeLibrary::PlayZip(Rec) : 0;
}

__attribute__((visibility("default"))) int32_t FakeZL_PlayUnz(UnzipCmdRec* Rec) {
    return TFakeLibrary::PlayUnz ? TFakeLibrary::PlayUnz(Rec) : 0;
}

__attribute__((visibility("default"))) void FakeZL_Aborted(uint32_t Context) {
    TFakeLibrary::Aborts.append(Context);
}
}
