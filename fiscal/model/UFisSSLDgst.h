#pragma once
// Digest kinds of the signing back end, in the order the settings store them.
#include <cstdint>

namespace velk {

enum TSSLDgst : std::uint8_t {
    dgstMD2,
    dgstMD4,
    dgstMD5,
    dgstRMD160,
    dgstSHA,
    dgstSHA1,
    dgstSHA256,
    dgstSHA512,
};

} // namespace velk
