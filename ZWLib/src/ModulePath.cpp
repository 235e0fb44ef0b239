#include "ModulePath.h"

#include <dlfcn.h>
#include <string>

namespace zw {

const char* modulePath() noexcept {
    // Resolved once; the text stays valid for as long as the library is loaded.
    static const std::string path = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&modulePath), &info) != 0 && info.dli_fname)
            return std::string(info.dli_fname);
        return std::string("libZWLib179.so");
    }();
    return path.c_str();
}

} // namespace zw
