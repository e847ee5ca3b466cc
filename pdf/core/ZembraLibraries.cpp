/*
 * Opens shared libraries at run time and binds their functions by name, with OpenSSL() filling one
 * table for the whole process that callers may use only when Complete is set.
 */
#include "pdf/core/ZembraLibraries.h"

#include <dlfcn.h>

namespace zembra {

// RTLD_NOW makes unresolved symbols fail here rather than at a later call.
TLazyLibrary::TLazyLibrary(const char* ASoName) noexcept : FHandle(dlopen(ASoName, RTLD_NOW | RTLD_LOCAL)) {}

void* TLazyLibrary::Symbol(const char* AName) const noexcept { return FHandle ? dlsym(FHandle, AName) : nullptr; }

const TOpenSSLEntries& OpenSSL() {
  static const TOpenSSLEntries Entries = [] {
    // Never closed: OpenSSL keeps per-thread state and exit handlers.
    static const TLazyLibrary Library("libcrypto.so.3");
    TOpenSSLEntries E;
    bool Complete = Library.Loaded();
#define ZEMBRA_OPENSSL_BIND(AName)  \
  Library.Bind(E.AName, #AName);    \
  Complete = Complete && E.AName != nullptr;
    ZEMBRA_OPENSSL_ENTRIES(ZEMBRA_OPENSSL_BIND)
#undef ZEMBRA_OPENSSL_BIND
    E.Complete = Complete;
    return E;
  }();
  return Entries;
}

}  // namespace zembra
