#include "Commands.h"
#include "Errors.h"

namespace zw {

int32_t RunUnzip(const UnzipCmdRec&, CallbackChannel&) {
    throw CommandFailed(ZL_MSG_NOT_SUPPORTED, "Extracting is not available in this build");
}

} // namespace zw
