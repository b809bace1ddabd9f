// How close the viewer's preview is to the exact picture shown at the same size (not a
// Google Benchmark): for each scene, the picture at Fit in a 1400 x 850 view (the picture
// area of a 1600 x 1000 window; --view WxH for another) is made both ways and the mean absolute difference of
// their bytes printed, in levels of 255, for tone-mapping changes (the preview maps its
// cached effect result again) and for effect changes (a full preview). A second line per scene
// does the same zoomed in: the view's size at 100% over the middle of the picture, where a
// tone-mapping change maps that part of the exact cache (the session's region pass) and an
// effect change adds what it does to the preview at Fit's size, sampled up, to the exact
// picture of the default settings shown before it.
//
//   build/release/bench/preview_closeness [--view WxH] [HDR FILE...]
// Without files it uses two procedural scenes of its own.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/pixel_region.h"
#include "core/rgb_image.h"
#include "display/display_bytes.h"
#include "display/scaled_display_bytes.h"
#include "io/image_file.h"
#include "pipeline/preview_pass.h"
#include "pipeline/processing_session.h"
#include "util/task_progress.h"

using namespace pellax;

namespace {

struct Scene {
    std::string name;
    Image samples;
    int factor;
};

// A render-like scene with small lights (supersampled, as renders are).
Scene lightsScene(int width, int height, int factor) {
    Image image(width * factor, height * factor);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            const float fx = static_cast<float>(x) / image.getWidth(), fy = static_cast<float>(y) / image.getHeight();
            float v = 0.03f + 0.6f * fx * fy + 0.2f * std::sin(fx * 60.0f) * std::sin(fy * 45.0f) * fy;
            for (int k = 0; k < 5; ++k) {
                const float dx = fx - 0.15f - 0.17f * k, dy = fy - 0.3f - 0.1f * (k % 3);
                if (dx * dx + dy * dy < 0.00005f)
                    v = 50.0f;
            }
            image.setPixel(x, y, Colour3f(0.9f * std::max(v, 0.0f), std::max(v, 0.0f), 1.1f * std::max(v, 0.0f)));
        }
    return {"lights-" + std::to_string(width) + "x" + std::to_string(height) + "-f" + std::to_string(factor), image,
            factor};
}

// Hard edges and fine stripes: what averaging before the tone curve changes most.
Scene stripesScene(int width, int height) {
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool window = x > width / 3 && x < width / 2 && y > height / 4 && y < height / 2;
            const float v = window ? 8.0f : ((x / 3 + y / 5) % 2 ? 0.4f : 0.02f);
            image.setPixel(x, y, Colour3f(v, v, v * 0.8f));
        }
    return {"stripes-" + std::to_string(width) + "x" + std::to_string(height), image, 1};
}

struct Change {
    const char* what;
    bool tonemap;
    void (*apply)(ProcessingSettings&);
};

const Change CHANGES[] = {
    {"reinhard", true,
     [](ProcessingSettings&) {
     }},
    {"reinhard-burn", true,
     [](ProcessingSettings& s) {
         s.reinhard_burn = 4.0f;
     }},
    {"linear", true,
     [](ProcessingSettings& s) {
         s.tone_mapper = ToneMapperKind::Linear;
     }},
    {"local", true,
     [](ProcessingSettings& s) {
         s.tone_mapper = ToneMapperKind::Local;
     }},
    {"adaptive", true,
     [](ProcessingSettings& s) {
         s.tone_mapper = ToneMapperKind::Adaptive;
     }},
    {"filmic", true,
     [](ProcessingSettings& s) {
         s.tone_mapper = ToneMapperKind::Filmic;
     }},
    {"gaussian", false,
     [](ProcessingSettings& s) {
         s.bloom = BloomKind::Gaussian;
         s.gaussian_weight = 0.3f;
     }},
    {"diffraction", false,
     [](ProcessingSettings& s) {
         s.bloom = BloomKind::Diffraction;
     }},
    {"glare", false,
     [](ProcessingSettings& s) {
         s.glare_enabled = true;
         s.glare_weight = 0.2f;
     }},
    {"chromatic", false,
     [](ProcessingSettings& s) {
         s.ca_enabled = true;
         s.ca_amount = 0.05f;
     }},
    {"median-9", false,
     [](ProcessingSettings& s) {
         s.noise_filter = NoiseFilterKind::Median;
         s.median_kernel_size = 9;
     }},
    {"chiu-6", false,
     [](ProcessingSettings& s) {
         s.noise_filter = NoiseFilterKind::Chiu;
         s.chiu_radius = 6;
     }},
    {"oog", false,
     [](ProcessingSettings& s) {
         s.noise_filter = NoiseFilterKind::Oog;
     }},
};

// Mean absolute difference of two pictures' bytes, in levels.
double meanLevels(const RgbImage& exact, const RgbImage& quick) {
    double sum = 0.0;
    for (std::size_t i = 0; i < exact.bytes.size() && i < quick.bytes.size(); ++i)
        sum += std::abs(static_cast<int>(exact.bytes[i]) - static_cast<int>(quick.bytes[i]));
    return sum / static_cast<double>(std::max<std::size_t>(1, exact.bytes.size()));
}

// One line of figures: each change's, and the worst of each kind.
struct Tally {
    double worst_tonemap = 0.0;
    double worst_effect = 0.0;
    std::string line;

    void add(const Change& change, double levels) {
        double& worst = change.tonemap ? worst_tonemap : worst_effect;
        worst = std::max(worst, levels);
        char cell[64];
        std::snprintf(cell, sizeof cell, " %s=%.2f", change.what, levels);
        line += cell;
    }
    void print(const std::string& heading) const {
        std::printf("%s: worst tone-map %.2f, worst effect %.2f;%s\n", heading.c_str(), worst_tonemap, worst_effect,
                    line.c_str());
        std::fflush(stdout);
    }
};

void measure(const Scene& scene, int view_width, int view_height) {
    const int out_w = scene.samples.getWidth() / scene.factor, out_h = scene.samples.getHeight() / scene.factor;
    // Fit: the largest size of the picture's shape the view holds, never enlarged.
    const double shrink =
        std::min({1.0, static_cast<double>(view_width) / out_w, static_cast<double>(view_height) / out_h});
    const int view_w = std::max(1, static_cast<int>(out_w * shrink)),
              view_h = std::max(1, static_cast<int>(out_h * shrink));
    // Zoomed in: the view's size at 100% over the middle of the picture.
    const PixelRegion region = clippedRegion(
        PixelRegion{(out_w - view_width) / 2, (out_h - view_height) / 2, view_width, view_height}, out_w, out_h);
    PreviewPass fit_preview, zoomed_preview;
    fit_preview.setSource(scene.samples, scene.factor);
    zoomed_preview.setSource(scene.samples, scene.factor);
    TaskProgress progress;
    const LogSink quiet = [](const std::string&) {
    };
    ProcessingSession session;
    session.setSource(scene.samples);
    // The exact picture shown before each change, zoomed in: the default settings'.
    PassRequest shown_request;
    shown_request.supersample_factor = scene.factor;
    if (!session.runPass(shown_request, progress, quiet)) {
        std::fprintf(stderr, "%s: the default pass failed\n", scene.name.c_str());
        return;
    }
    const Image shown_picture = session.result();
    const PreviewPass::ShownPicture shown{shown_request, shown_picture};
    Tally fit, zoomed;
    for (const Change& change : CHANGES) {
        PassRequest request;
        change.apply(request.settings);
        request.supersample_factor = scene.factor;
        if (!session.runPass(request, progress, quiet)) {
            std::fprintf(stderr, "%s: %s failed\n", scene.name.c_str(), change.what);
            continue;
        }
        // A tone-mapping change previews from the preview's cache of the effects (none here).
        request.tonemap_only = change.tonemap;
        fit_preview.run(request, view_w, view_h, progress, quiet);
        RgbImage exact, quick;
        toScaledDisplayImage(session.result(), view_w, view_h, exact);
        toDisplayImage(fit_preview.result(), quick, 1.0f);
        fit.add(change, meanLevels(exact, quick));

        toDisplayImage(croppedImage(session.result(), region), exact, 1.0f);
        Image part;
        if (change.tonemap)
            session.runRegionPass(request, region, part, progress);
        else
            zoomed_preview.runRegion(request, view_w, view_h, region, part, progress, quiet, &shown);
        toDisplayImage(part, quick, 1.0f);
        zoomed.add(change, meanLevels(exact, quick));
    }
    char size[96];
    std::snprintf(size, sizeof size, " (%dx%d -> %dx%d)", out_w, out_h, view_w, view_h);
    fit.print(scene.name + size);
    std::snprintf(size, sizeof size, " zoomed in (100%%, %dx%d in view)", region.width, region.height);
    zoomed.print(scene.name + size);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        int view_width = 1400, view_height = 850, first = 1;
        if (argc > 2 && std::string(argv[1]) == "--view") {
            if (std::sscanf(argv[2], "%dx%d", &view_width, &view_height) != 2 || view_width < 1 || view_height < 1) {
                std::fprintf(stderr, "usage: preview_closeness [--view WxH] [HDR FILE...]\n");
                return 2;
            }
            first = 3;
        }
        if (argc == first) {
            measure(lightsScene(1920, 1080, 2), view_width, view_height);
            measure(stripesScene(3000, 2000), view_width, view_height);
        }
        for (int i = first; i < argc; ++i) {
            LoadedImage loaded = loadImageFile(argv[i]);
            const std::string path = argv[i];
            measure({path.substr(path.find_last_of('/') + 1), std::move(loaded.xyz),
                     std::max(1, loaded.info.supersample_factor)},
                    view_width, view_height);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "preview_closeness: %s\n", e.what());
        return 1;
    }
    return 0;
}
