/*
 * Returns the PELLAX_VERSION macro, which the build system supplies.
 */
#include "util/program_version.h"

namespace pellax {

const char* programVersion() {
    return PELLAX_VERSION;
}

}  // namespace pellax
