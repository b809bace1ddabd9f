#pragma once

namespace pellax {

// The program's version ("0.1.0"), as the build system states it.
const char* programVersion();

}  // namespace pellax
