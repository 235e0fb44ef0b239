#include "Commands.h"
#include "Errors.h"

namespace zw {

int32_t RunZip(const ZipCmdRec&, CallbackChannel&) {
    throw CommandFailed(ZL_MSG_NOT_SUPPORTED, "Adding is not available in this build");
}

} // namespace zw
