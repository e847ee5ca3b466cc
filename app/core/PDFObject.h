// The application's engine object: every PDF tool creates one, drives it and
// frees it before returning. It adds nothing to the engine's class.
#pragma once

#include "pdf/engine/TZembra.h"

namespace trevalo {

class TPDFObject : public zembra::TZembra0816 {
public:
    using zembra::TZembra0816::TZembra0816;
};

}  // namespace trevalo
