#pragma once

#include <memory>

#include "core/image.h"
#include "core/pixel_region.h"
#include "pipeline/effect_chain.h"
#include "pipeline/log_luminance.h"
#include "pipeline/processing_session.h"

namespace pellax {

class TaskProgress;

// A quick picture of a pass at the size the picture is shown at, for the viewer to show
// while the exact pass runs: the same chain, on a copy of the source reduced to the shown
// size. Lengths given in pixels are scaled to the reduced picture (see previewSettings);
// tone mappers and effects whose sizes are fractions of the picture need nothing. The tone
// mappers that key to the log-luminance histogram read the reduced copy's, whose extremes
// averaging has not yet flattened.
//
// The source is reduced twice, both times by area averaging in scene-linear light: once per
// file to a copy of at most REDUCED_SIDE pixels along its larger side (so that a change of
// the view does not read the whole source again), then to the shown size, which is kept
// with its own effect cache while the view keeps its size.
class PreviewPass {
public:
    static constexpr int REDUCED_SIDE = 2048;

    // Takes the file's samples (XYZ, `supersample_factor` per output pixel along each axis).
    void setSource(const Image& source, int supersample_factor);
    void clear();
    bool hasSource() const { return reduced_.numPixels() != 0; }
    // The exact pass's picture size.
    int outputWidth() const { return output_width_; }
    int outputHeight() const { return output_height_; }
    // Drops the reduced picture's effect cache: the next run is a full one. For a change of
    // the effects that no preview followed.
    void forgetEffects();

    // Runs `request` at width x height (at most the output size), leaving the picture in
    // result(). False when a stage failed (`log` has the reason); throws PassCancelled as
    // the session does.
    bool run(const PassRequest& request, int width, int height, TaskProgress& progress, const LogSink& log);
    // The exact picture shown now, and the request it was made with.
    struct ShownPicture {
        const PassRequest& request;
        const Image& picture;  // at output resolution, display values
    };
    // The picture's `region` (output pixels, within the picture) at the output resolution,
    // for a view zoomed into a part, into `out`. Effects reach across the whole picture, so
    // the pass runs whole at width x height, as run() does. Given the exact picture shown
    // now, the part is that picture's region plus what the change does to the quick picture
    // there (the quick picture of `request` less that of the shown picture's request, both
    // sampled up bilinearly): the change at the quick picture's scale on the exact detail.
    // Without it, the quick picture's region sampled up, softer. The exact picture follows.
    bool runRegion(const PassRequest& request, int width, int height, const PixelRegion& region, Image& out,
                   TaskProgress& progress, const LogSink& log, const ShownPicture* shown = nullptr);
    const Image& result() const { return session_.result(); }
    const ImageHistogram& histogram() const { return session_.histogram(); }

private:
    Image reduced_;
    int output_width_ = 0;
    int output_height_ = 0;
    int view_width_ = 0;
    int view_height_ = 0;
    ProcessingSession session_;
    // The quick picture of the shown exact picture's settings (see runRegion), kept while
    // they and the size stay.
    Image shown_quick_;
    ProcessingSettings shown_quick_settings_;
    // The tone mappers' histogram, of the reduced copy (much closer to the source's than the
    // shown size's), for the white balance it was measured with.
    std::shared_ptr<const LogLuminanceHistogram> key_histogram_;
    float key_white_x_ = 0.0f;
    float key_white_y_ = 0.0f;
    OutputSpace key_space_ = OutputSpace::Untagged;
};

// The settings of a pass over a picture of `scale` pixels per output pixel made from a
// source of `supersample_factor` samples per output pixel, with supersampling 1: every
// length in pixels the parameter table names is scaled to the new pixels (whole numbers
// rounded up).
ProcessingSettings previewSettings(const ProcessingSettings& settings, double scale, int supersample_factor);

}  // namespace pellax
