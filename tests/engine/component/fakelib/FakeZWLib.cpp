// A stand-in for the compression library. It hands every command to the test
// program, which exports FakeZL_PlayZip, FakeZL_PlayUnz and FakeZL_Aborted:
// the test plays its callbacks from there and chooses the result, and the
// stand-in itself holds no state. Built in variants (version, missing export).
#include <ZWLib179.h>

#include <dlfcn.h>

namespace {

template <typename Fn> Fn TestHook(const char* Name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, Name));
}

} // namespace

extern "C" {

ZL_EXPORT int32_t ZL_CALL ZL_ZipExec(ZipCmdRec* Rec) {
    const auto play = TestHook<int32_t (*)(ZipCmdRec*)>("FakeZL_PlayZip");
    return play ? play(Rec) : 0;
}

ZL_EXPORT int32_t ZL_CALL ZL_UnzExec(UnzipCmdRec* Rec) {
    const auto play = TestHook<int32_t (*)(UnzipCmdRec*)>("FakeZL_PlayUnz");
    return play ? play(Rec) : 0;
}

ZL_EXPORT int32_t ZL_CALL ZL_Version(void) {
    return FAKE_VERSION;
}

ZL_EXPORT int32_t ZL_CALL ZL_PrivVersion(void) {
    return FAKE_VERSION * 10000;
}

ZL_EXPORT void ZL_CALL ZL_Abort(uint32_t Context) {
    if (const auto aborted = TestHook<void (*)(uint32_t)>("FakeZL_Aborted"))
        aborted(Context);
}

#ifndef FAKE_WITHOUT_PATH
ZL_EXPORT const char* ZL_CALL ZL_Path(void) {
    return FAKE_PATH;
}
#endif
}
