#include "platform/CairoLibrary.h"

#include <dlfcn.h>

namespace platform {

TCairoDLL::~TCairoDLL() { Detach(); }

void TCairoDLL::Detach() {
#define TREVALO_CAIRO_CLEAR(Name, Ret, Args) Name = nullptr;
  TREVALO_CAIRO_ENTRY_POINTS(TREVALO_CAIRO_CLEAR)
#undef TREVALO_CAIRO_CLEAR
  if (DLLHandle) dlclose(DLLHandle);
  DLLHandle = nullptr;
}

bool TCairoDLL::Attach(const std::string& ADLLFileName) {
  Detach();
  if (ADLLFileName.empty()) return false;
  // cairo keeps process-wide caches that it never frees; the library stays
  // mapped after the last handle is released, so that unloading it cannot
  // pull its memory from under them.
  void* Handle = dlopen(ADLLFileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!Handle) return false;
  DLLHandle = Handle;
#define TREVALO_CAIRO_BIND(Name, Ret, Args) Name = reinterpret_cast<Ret(*) Args>(dlsym(Handle, #Name));
  TREVALO_CAIRO_ENTRY_POINTS(TREVALO_CAIRO_BIND)
#undef TREVALO_CAIRO_BIND
  return true;
}

bool TCairoDLL::Complete() const {
  if (!DLLHandle) return false;
  bool Result = true;
#define TREVALO_CAIRO_CHECK(Name, Ret, Args) Result = Result && Name != nullptr;
  TREVALO_CAIRO_ENTRY_POINTS(TREVALO_CAIRO_CHECK)
#undef TREVALO_CAIRO_CHECK
  return Result;
}

int TCairoDLL::EntryPointCount() {
  int Count = 0;
#define TREVALO_CAIRO_COUNT(Name, Ret, Args) ++Count;
  TREVALO_CAIRO_ENTRY_POINTS(TREVALO_CAIRO_COUNT)
#undef TREVALO_CAIRO_COUNT
  return Count;
}

cairo_operator_t CairoBlendOperator(int ABlendMode) {
  if (ABlendMode >= 1 && ABlendMode <= 15) return cairo_operator_t(CAIRO_OPERATOR_MULTIPLY + ABlendMode - 1);
  return CAIRO_OPERATOR_OVER;
}

}  // namespace platform
