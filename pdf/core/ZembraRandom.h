// Secure random bytes for initialisation vectors, salts, file keys and unique ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zembra {

// Fills ACount bytes at AData from the system's secure random source (getrandom).
// Retries on interruption and short reads; aborts the process if the kernel
// source cannot be read at all, since no caller can continue safely without it.
void SecureRandomBytes(void* AData, size_t ACount);

// ACount secure random bytes as a byte string.
std::string SecureRandomString(size_t ACount);

// A uniformly distributed secure random 32-bit number.
uint32_t SecureRandomUInt32();

}  // namespace zembra
