// The self-extractor maker: an add to an archive named "*.exe" that does not exist yet first
// writes the self-extracting stub, then lets the library add the files to it.
#include "ZWWrkr.h"

namespace {
constexpr qint32 SFXNotSupported = 10804;
} // namespace

qint32 TZWWorker::CreateSFX(const QString&) {
    // No stub is written yet: say so, and let the add write a plain archive under the name.
    ShowZipMessage(SFXNotSupported);
    return 0;
}
