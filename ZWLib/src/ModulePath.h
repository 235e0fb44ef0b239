// The file path of the loaded library itself, for ZL_Path.
#pragma once

namespace zw {

const char* modulePath() noexcept;

} // namespace zw
