// The two commands behind ZL_ZipExec and ZL_UnzExec. The exports (Exports.cpp) check the
// record's fixed fields, open the command's abort context and callback channel, and turn every
// exception into the command's result; a command returns the number of files it handled.
//
// RunZip lives in AddCommand.cpp. RunUnzip lives in UnzExec.cpp: it extracts or tests the
// entries the record names.
#pragma once

#include "CallbackChannel.h"
#include "ZWLib179.h"

#include <cstdint>

namespace zw {

int32_t RunZip(const ZipCmdRec& rec, CallbackChannel& channel);
int32_t RunUnzip(const UnzipCmdRec& rec, CallbackChannel& channel);

} // namespace zw
