/*
 * A new record takes each parameter table entry's default through that entry's setter.
 */
#include "pipeline/processing_settings.h"

#include "pipeline/parameters.h"

namespace pellax {

ProcessingSettings::ProcessingSettings() {
    for (const Parameter& parameter : parameterTable())
        parameter.set(*this, parameter.default_value);
}

}  // namespace pellax
