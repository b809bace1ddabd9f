/*
 * Makes quick previews. setSource keeps a copy of the source reduced to at most REDUCED_SIDE
 * pixels along its larger side; run reduces that copy again to the view size and hands it to the
 * session with lengths scaled by previewSettings. The session's effect cache lasts while the view
 * size stays, and the log-luminance histogram of the reduced copy lasts while the white point and
 * working space stay. runRegion builds a zoomed part from quick pictures and, given the shown
 * exact picture, puts the change onto it. setSource must come before run; forgetEffects makes the
 * next run start over.
 */
#include "pipeline/preview_pass.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/parallel_for.h"
#include "display/area_average.h"
#include "display/bilinear_region.h"
#include "pipeline/parameters.h"

namespace pellax {

ProcessingSettings previewSettings(const ProcessingSettings& settings, double scale, int supersample_factor) {
    ProcessingSettings scaled = settings;
    for (const Parameter& parameter : parameterTable()) {
        if (parameter.length == ParameterLength::None)
            continue;
        // Output-pixel lengths scale by `scale`; sample lengths also by 1/supersample_factor,
        // since the preview has one sample per pixel. A view 1000 wide of a 4000-wide output gives
        // 0.25, and with factor 3 a 12-sample length becomes 12 x 0.25 / 3 = 1.
        const double per_pixel = parameter.length == ParameterLength::OutputPixels ? scale : scale / supersample_factor;
        double value = parameter.get(settings) * per_pixel;
        // Whole lengths (a median's window, Chiu's radius) round up: rounding down would turn
        // a small window into none at all, and lose the filter in the preview.
        if (parameter.kind == ParameterKind::Integer)
            value = std::max(1.0, std::ceil(value - 1e-9));
        parameter.set(scaled, value);
    }
    // The preview runs at one sample per pixel (run sets the factor to 1), so nothing is left to
    // collapse.
    scaled.collapse_supersamples = false;
    return scaled;
}

void PreviewPass::setSource(const Image& source, int supersample_factor) {
    // A factor below 1 is treated as 1, so the divisions below never divide by zero; a 4001-sample
    // width with factor 2 gives an output 2000 wide.
    const int factor = std::max(1, supersample_factor);
    output_width_ = source.getWidth() / factor;
    output_height_ = source.getHeight() / factor;
    const int larger = std::max(source.getWidth(), source.getHeight());
    if (larger <= REDUCED_SIDE) {
        reduced_ = source;
    } else {
        // For a 6000 x 4000 source the shrink is 2048 / 6000, giving 2048 x 1365 after rounding;
        // each side is kept at least 1.
        const double shrink = static_cast<double>(REDUCED_SIDE) / larger;
        reduced_ = areaAverage(source, std::max(1, static_cast<int>(std::lround(source.getWidth() * shrink))),
                               std::max(1, static_cast<int>(std::lround(source.getHeight() * shrink))));
    }
    // The old quick picture belongs to the old source; forgetEffects makes the next run load the
    // new one.
    shown_quick_ = Image();
    forgetEffects();
}

void PreviewPass::clear() {
    reduced_ = Image();
    shown_quick_ = Image();
    output_width_ = output_height_ = 0;
    forgetEffects();
}

void PreviewPass::forgetEffects() {
    // A zero view size differs from any real one, so the next run reloads the session's source and
    // runs a full pass; the null histogram forces a new measurement.
    view_width_ = view_height_ = 0;
    key_histogram_.reset();
}

bool PreviewPass::run(const PassRequest& request, int width, int height, TaskProgress& progress, const LogSink& log) {
    PassRequest pass = request;
    if (width != view_width_ || height != view_height_) {
        // A new size: the reduced picture again, and a full pass on it (the cache goes).
        session_.setSource(areaAverage(reduced_, width, height));
        view_width_ = width;
        view_height_ = height;
        // The session's new source has no effect cache, so a tone-map-only request would have
        // nothing to start from.
        pass.tonemap_only = false;
    }
    pass.settings =
        previewSettings(request.settings, static_cast<double>(width) / output_width_, request.supersample_factor);
    pass.supersample_factor = 1;
    const ProcessingSettings& s = request.settings;
    const OutputSpace space = workingSpaceOf(s);
    // The histogram depends only on the reduced copy, the white balance and the working space, so
    // tone-mapping changes reuse it.
    if (!key_histogram_ || s.whitepoint_x != key_white_x_ || s.whitepoint_y != key_white_y_ || space != key_space_) {
        const WhiteBalance balance = whiteBalanceOf(s);
        key_histogram_ = std::make_shared<const LogLuminanceHistogram>(measureLogLuminance(reduced_, &balance));
        key_white_x_ = s.whitepoint_x;
        key_white_y_ = s.whitepoint_y;
        key_space_ = space;
    }
    pass.key_histogram = key_histogram_;
    return session_.runPass(pass, progress, log);
}

bool PreviewPass::runRegion(const PassRequest& request, int width, int height, const PixelRegion& region, Image& out,
                            TaskProgress& progress, const LogSink& log, const ShownPicture* shown) {
    // A region that is empty or reaches outside the output fails at once, before any pass runs.
    if (clippedRegion(region, output_width_, output_height_) != region || region.empty())
        return false;
    const bool transfer =
        shown && shown->picture.getWidth() == output_width_ && shown->picture.getHeight() == output_height_;
    // The shown settings' quick picture is made again when the view size or those settings change;
    // it is a full run, so the request's run below follows it.
    if (transfer && (shown_quick_.getWidth() != width || shown_quick_.getHeight() != height ||
                     !sameSettings(shown_quick_settings_, shown->request.settings))) {
        PassRequest before = shown->request;
        before.tonemap_only = false;
        if (!run(before, width, height, progress, log))
            return false;
        shown_quick_ = result();
        shown_quick_settings_ = shown->request.settings;
    }
    if (!run(request, width, height, progress, log))
        return false;
    out = bilinearRegion(result(), output_width_, output_height_, region);
    if (transfer) {
        const Image shown_part = bilinearRegion(shown_quick_, output_width_, output_height_, region);
        parallelForRows(region.height, [&](int y) {
            const Colour3f* exact = shown->picture.row(region.y + y) + region.x;
            const Colour3f* was = shown_part.row(y);
            Colour3f* o = out.row(y);
            for (int x = 0; x < region.width; ++x)
                o[x] = exact[x] + (o[x] - was[x]);
        });
    }
    return true;
}

}  // namespace pellax
