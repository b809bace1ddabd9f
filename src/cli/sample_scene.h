#pragma once

#include "core/image.h"

namespace pellax {

// A procedurally rendered HDR test scene that gives every effect something to do: a dusk
// sky with a setting sun and lamps thousands of times brighter than the mean (bloom, glare),
// a wall of coloured patches under warm tungsten light (white balance), fine line detail and
// a little deterministic sample noise with the odd firefly (noise reduction).
//
// The picture is width x height output pixels rendered with supersample_factor samples per
// pixel along each axis, so the returned image has (width x factor) x (height x factor)
// pixels of CIE XYZ. The same arguments always give the same pixels.
Image renderSampleScene(int width, int height, int supersample_factor);

}  // namespace pellax
