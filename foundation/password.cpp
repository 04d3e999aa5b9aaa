#include "foundation/password.h"

void XorBuffer(void* buffer, int length, std::uint8_t key) {
    auto* p = static_cast<unsigned char*>(buffer);
    for (int i = 0; i < length; ++i) p[i] ^= key;
}
