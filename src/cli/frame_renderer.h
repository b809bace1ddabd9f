#pragma once

#include <string>
#include <vector>

#include "io/picture/picture_writers.h"
#include "pipeline/picture_output.h"
#include "pipeline/processing_session.h"
#include "pipeline/processing_settings.h"

namespace pellax {

class Console;
class SettingsOptions;

// What one frame asks for besides its input's name: the layer to read, where the picture
// goes and in what form.
struct FrameOutput {
    // The input's layer (ImageLoadOptions::layer); empty: the file's default.
    std::string layer;
    // The luminance heat map (false_colour.h) of the source instead of the processed picture.
    bool false_colour = false;
    std::string path;
    PictureFormat format = PictureFormat::Png;
    int bit_depth = 8;           // 16 for a 16-bit PNG
    std::string histogram_path;  // empty: no histogram file
    int histogram_bins = 256;
    // Samples per output pixel along each axis, for a render stored oversized; 0 takes the
    // file's own (an .omi file's header, 1 for other kinds).
    int supersample_factor = 0;
};

// Fills `output` for a picture at `path` (the extension picks the format) with `bit_depth` 8
// or 16. False, with the reason in `error`, for a name or depth that makes no picture.
bool describeOutput(const std::string& path, int bit_depth, FrameOutput& output, std::string& error);
// Why `output` asks for a heat map it cannot have ("" when it can): the heat map is a
// picture (.png, .jpg), with no histogram.
std::string falseColourProblem(const FrameOutput& output);
// Why `output` cannot be written ("" when it can): its picture or its histogram would
// replace one of the `sources`.
std::string overwrittenInputProblem(const FrameOutput& output, const SourceFiles& sources);

// How a frame ended. The message (empty for Ok) has said why already when it is empty for a
// failed pass.
struct FrameResult {
    // Cancelled: a signal stopped the pass (see interrupt.h); nothing was written.
    enum class Status { Ok, InputFailed, OutputFailed, Cancelled };
    Status status = Status::Ok;
    std::string message;
    int error = 0;  // the errno of a failed write (ENOSPC: the disk is full)
};

// Renders input files to pictures one at a time, as `pellax-cli render` and each worker of
// `pellax-cli batch` do: read the file into the session's one image-sized buffer, run one
// pass, write the picture (carrying its look) atomically. The session, and with it the
// diffraction kernel, is kept from one frame to the next, so a sequence of frames of one
// size computes the kernel once.
class FrameRenderer {
public:
    // What a frame shows as it goes: whether the pass's log lines (the timing of the blooms)
    // are printed as they come (otherwise a failed pass's lines become the result's message
    // and the others are dropped, as a batch wants), and whether the progress of its long
    // stages is drawn (on a terminal).
    struct Display {
        bool log_lines = true;
        bool progress = false;
    };
    FrameRenderer(const SettingsOptions& options, Console& console, Display display);

    FrameResult render(const std::string& input, const FrameOutput& output);

private:
    // Runs the pass while a watcher thread shows the progress of its long stages and cancels
    // the pass when a signal asks to stop. `lines` receives the pass's log lines
    // when they are not shown. `scene_linear` runs the effect chain only (OpenEXR output).
    enum class PassEnd { Done, Failed, Cancelled };
    PassEnd runPass(const PassRequest& request, std::vector<std::string>& lines, bool scene_linear);

    const SettingsOptions& options_;
    Console& console_;
    Display display_;
    ProcessingSession session_{ProcessingSession::Mode::SinglePass};
};

}  // namespace pellax
