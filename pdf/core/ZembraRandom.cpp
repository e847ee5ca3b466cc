/*
 * Fills memory from getrandom in one retrying loop; the string and 32-bit forms both go through it
 * and so share its abort on failure.
 */
#include "pdf/core/ZembraRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace zembra {

void SecureRandomBytes(void* AData, size_t ACount) {
  auto* P = static_cast<unsigned char*>(AData);
  while (ACount > 0) {
    ssize_t N = getrandom(P, ACount, 0);
    if (N < 0) {
      // A signal interrupted the call, so P and ACount are unchanged and the same request is
      // repeated.
      if (errno == EINTR) continue;
      std::fputs("zembra: getrandom failed, no secure random source\n", stderr);
      std::abort();
    }
    P += N;
    ACount -= static_cast<size_t>(N);
  }
}

std::string SecureRandomString(size_t ACount) {
  std::string Result(ACount, '\0');
  if (ACount > 0) SecureRandomBytes(Result.data(), ACount);
  return Result;
}

uint32_t SecureRandomUInt32() {
  uint32_t Value = 0;
  SecureRandomBytes(&Value, sizeof(Value));
  return Value;
}

}  // namespace zembra
