/*
 * Wraps PBKDF2 with HMAC-SHA1 from libcrypto for buffers given as spans.
 */
#include "ZWCrypto.h"

#include <climits>
#include <openssl/evp.h>

namespace zw::crypto {

bool pbkdf2HmacSha1(std::string_view password, ConstBytes salt, unsigned iterations,
                    MutableBytes out) {
    // libcrypto takes int lengths, so larger sizes are refused rather than cut short by the casts
    // below; zero iterations are refused too.
    if (password.size() > INT_MAX || salt.size() > INT_MAX || out.size() > INT_MAX ||
        iterations == 0 || iterations > INT_MAX) {
        return false;
    }
    return PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt.data(),
                                  static_cast<int>(salt.size()), static_cast<int>(iterations),
                                  static_cast<int>(out.size()), out.data()) == 1;
}

} // namespace zw::crypto
