// The quality of every tone mapper at its defaults, by the Tone Mapped image Quality Index
// (Yeganeh & Wang, "Objective quality assessment of tone-mapped images", IEEE Transactions
// on Image Processing 22(2), 2013): Q = a S^alpha + (1 - a) N^beta, with S the multi-scale
// structural fidelity of the picture's luminance to the HDR luminance and N the statistical
// naturalness of the picture's luminance.
//
//   tmqi_quality [--set KEY=VALUE ...] [--only MAPPER] FILE...
//   tmqi_quality --score HDR_FILE PICTURE...
//
// scores each HDR file and two scenes made here (a lamp and a window in a dark textured room,
// and a sunlit step edge with deep shade) and prints a table with each mapper's mean. --set
// changes a parameter from its default (for tuning). --score scores pictures another tool made
// of HDR_FILE (display values in [0, 1] as a float TIFF or any file Pellax reads, taken as
// stored), one line each, so other tools' operators can be set beside Pellax's.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/image.h"
#include "display/quantise.h"
#include "io/image_file.h"
#include "pipeline/parameters.h"
#include "pipeline/processing_session.h"
#include "util/task_progress.h"

using namespace pellax;

namespace {

struct Plane {
    int width = 0, height = 0;
    std::vector<double> v;
    double& at(int x, int y) { return v[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x]; }
    double at(int x, int y) const { return v[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x]; }
};

Plane makePlane(int width, int height) {
    Plane p;
    p.width = width;
    p.height = height;
    p.v.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0.0);
    return p;
}

// The 2 x 2 average, for the next scale.
Plane halve(const Plane& p) {
    Plane h = makePlane(p.width / 2, p.height / 2);
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x)
            h.at(x, y) =
                (p.at(2 * x, 2 * y) + p.at(2 * x + 1, 2 * y) + p.at(2 * x, 2 * y + 1) + p.at(2 * x + 1, 2 * y + 1)) /
                4.0;
    return h;
}

// Gaussian-weighted (11 x 11, sigma 1.5) local statistics at every window wholly inside.
double meanLocalFidelity(const Plane& hdr, const Plane& ldr, double frequency) {
    constexpr int R = 5;
    double w[2 * R + 1];
    double total = 0.0;
    for (int i = -R; i <= R; ++i)
        total += w[i + R] = std::exp(-(i * i) / (2.0 * 1.5 * 1.5));
    for (double& x : w)
        x /= total;
    // The contrast sensitivity (Mannos & Sakrison) sets the visibility threshold of a local
    // standard deviation; a deviation's significance is the normal CDF around that threshold.
    const double csf = 100.0 * 2.6 * (0.0192 + 0.114 * frequency) * std::exp(-std::pow(0.114 * frequency, 1.1));
    const double threshold = 128.0 / (1.4 * csf);
    const double spread = threshold / 3.0;
    auto significance = [&](double sigma) {
        return 0.5 * std::erfc(-(sigma - threshold) / (spread * std::sqrt(2.0)));
    };
    constexpr double C1 = 0.01, C2 = 10.0;

    double sum = 0.0;
    long long n = 0;
    for (int y = R; y + R < hdr.height; ++y) {
        for (int x = R; x + R < hdr.width; ++x) {
            double mh = 0, ml = 0, hh = 0, ll = 0, hl = 0;
            for (int j = -R; j <= R; ++j)
                for (int i = -R; i <= R; ++i) {
                    const double k = w[i + R] * w[j + R];
                    const double a = hdr.at(x + i, y + j), b = ldr.at(x + i, y + j);
                    mh += k * a;
                    ml += k * b;
                    hh += k * a * a;
                    ll += k * b * b;
                    hl += k * a * b;
                }
            const double sh = std::sqrt(std::max(0.0, hh - mh * mh));
            const double sl = std::sqrt(std::max(0.0, ll - ml * ml));
            const double shl = hl - mh * ml;
            const double ph = significance(sh), pl = significance(sl);
            sum += (2.0 * ph * pl + C1) / (ph * ph + pl * pl + C1) * (shl + C2) / (sh * sl + C2);
            ++n;
        }
    }
    return n ? sum / static_cast<double>(n) : 1.0;
}

double structuralFidelity(Plane hdr, Plane ldr) {
    const double weights[5] = {0.0448, 0.2856, 0.3001, 0.2363, 0.1333};
    double s = 1.0;
    double frequency = 16.0;
    for (int level = 0; level < 5; ++level) {
        s *= std::pow(std::max(0.0, meanLocalFidelity(hdr, ldr, frequency)), weights[level]);
        frequency /= 2.0;
        hdr = halve(hdr);
        ldr = halve(ldr);
    }
    return s;
}

double betaDensity(double x, double a, double b) {
    if (x <= 0.0 || x >= 1.0)
        return 0.0;
    return std::exp((a - 1) * std::log(x) + (b - 1) * std::log(1 - x) + std::lgamma(a + b) - std::lgamma(a) -
                    std::lgamma(b));
}

// Brightness: the mean against a Gaussian (115.94, 27.99); contrast: the mean standard
// deviation of 11 x 11 blocks, / 64.29, against a Beta(4.4, 10.1); each relative to its peak.
double naturalness(const Plane& ldr) {
    double mean = 0.0;
    for (const double v : ldr.v)
        mean += v;
    mean /= static_cast<double>(ldr.v.size());
    double deviation_sum = 0.0;
    int blocks = 0;
    for (int by = 0; by + 11 <= ldr.height; by += 11)
        for (int bx = 0; bx + 11 <= ldr.width; bx += 11) {
            double s = 0, ss = 0;
            for (int y = by; y < by + 11; ++y)
                for (int x = bx; x < bx + 11; ++x) {
                    s += ldr.at(x, y);
                    ss += ldr.at(x, y) * ldr.at(x, y);
                }
            const double m = s / 121.0;
            deviation_sum += std::sqrt(std::max(0.0, (ss - 121.0 * m * m) / 120.0));
            ++blocks;
        }
    const double deviation = blocks ? deviation_sum / blocks : 0.0;
    const double a = 4.4, b = 10.1;
    const double mode = (a - 1) / (a + b - 2);
    const double contrast = betaDensity(deviation / 64.29, a, b) / betaDensity(mode, a, b);
    const double brightness = std::exp(-(mean - 115.94) * (mean - 115.94) / (2.0 * 27.99 * 27.99));
    return contrast * brightness;
}

struct Score {
    double q, s, n;
};

Score tmqi(const Plane& hdr_luminance, const Plane& ldr_luminance) {
    // The HDR luminance is spread over [0, 2^32 - 1] as the index prescribes.
    Plane hdr = hdr_luminance;
    const auto [lo, hi] = std::minmax_element(hdr.v.begin(), hdr.v.end());
    const double low = *lo, scale = (*hi > *lo) ? 4294967295.0 / (*hi - *lo) : 0.0;
    for (double& v : hdr.v)
        v = (v - low) * scale;
    Score score;
    score.s = structuralFidelity(hdr, ldr_luminance);
    score.n = naturalness(ldr_luminance);
    score.q = 0.8012 * std::pow(score.s, 0.3046) + (1 - 0.8012) * std::pow(score.n, 0.7088);
    return score;
}

// ---- Scenes made here -------------------------------------------------------------------

// A value noise texture in [0, 1].
double texture(int x, int y, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

double smoothTexture(int x, int y, int period, std::uint32_t seed) {
    const int cx = x / period, cy = y / period;
    const double fx = static_cast<double>(x % period) / period, fy = static_cast<double>(y % period) / period;
    const double a = texture(cx, cy, seed), b = texture(cx + 1, cy, seed);
    const double c = texture(cx, cy + 1, seed), d = texture(cx + 1, cy + 1, seed);
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

// A dim room with a textured wall and floor, a lamp and a bright window (XYZ, grey).
Image lampRoom() {
    const int w = 960, h = 540;
    Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 0.02 * (0.6 + 0.4 * smoothTexture(x, y, 9, 1)) * (0.8 + 0.4 * smoothTexture(x, y, 60, 2));
            if (y > 380)
                v = 0.01 * (0.5 + 0.5 * smoothTexture(x, y, 5, 3));
            const double dx = x - 250.0, dy = y - 200.0;
            const double r2 = dx * dx + dy * dy;
            v += 3.0 / (1.0 + r2 / 4000.0);  // the lamp's light on the wall
            if (r2 < 30.0 * 30.0)
                v = 5000.0;
            if (x > 600 && x < 860 && y > 80 && y < 330 && (x - 730) * (x - 730) > 16 && (y - 205) * (y - 205) > 16)
                v = 40.0 * (0.5 + 0.5 * smoothTexture(x, y, 14, 4)) * (y < 180 ? 2.0 : 0.6);  // sky and garden
            image.getPixel(x, y) =
                Colour3f(static_cast<float>(v * 0.95), static_cast<float>(v), static_cast<float>(v * 1.09));
        }
    return image;
}

// Sunlit ground against deep shade, split by a straight edge, with texture on both sides.
Image sunAndShade() {
    const int w = 960, h = 540;
    Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool sun = x + y / 3 > 520;
            const double t = 0.5 + 0.5 * smoothTexture(x, y, 6, 5) * (0.7 + 0.6 * smoothTexture(x, y, 40, 6));
            const double v = (sun ? 300.0 : 1.5) * t * (y < 120 ? 3.0 : 1.0);
            image.getPixel(x, y) =
                Colour3f(static_cast<float>(v * 0.95), static_cast<float>(v), static_cast<float>(v * 1.09));
        }
    return image;
}

// ---- Rendering ------------------------------------------------------------------------

Plane luminanceOfSource(const Image& xyz, int factor) {
    // The source's Y averaged over each output pixel's supersamples.
    Plane p = makePlane(xyz.getWidth() / factor, xyz.getHeight() / factor);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            double s = 0.0;
            for (int j = 0; j < factor; ++j)
                for (int i = 0; i < factor; ++i) {
                    const float v = xyz.getPixel(x * factor + i, y * factor + j).g;
                    s += std::isfinite(v) ? std::max(0.0f, v) : 0.0;
                }
            p.at(x, y) = s / (factor * factor);
        }
    return p;
}

Plane renderLuminance(const Image& xyz, int factor, const ProcessingSettings& settings) {
    PassRequest pass;
    pass.settings = settings;
    pass.supersample_factor = factor;
    ProcessingSession session(ProcessingSession::Mode::SinglePass);
    session.setSource(xyz);
    TaskProgress progress;
    if (!session.runPass(pass, progress, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }))
        std::exit(1);
    const Image& out = session.result();
    Plane p = makePlane(out.getWidth(), out.getHeight());
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const Colour3f c = out.getPixel(x, y);
            const double r = quantiseProduct(c.r * 255.0f, 255.0f), g = quantiseProduct(c.g * 255.0f, 255.0f),
                         b = quantiseProduct(c.b * 255.0f, 255.0f);
            p.at(x, y) = 0.299 * r + 0.587 * g + 0.114 * b;
        }
    return p;
}

// The luminance of a picture whose stored RGB values are display values in [0, 1], as
// renderLuminance takes Pellax's result.
Plane pictureLuminance(const Image& rgb) {
    Plane p = makePlane(rgb.getWidth(), rgb.getHeight());
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const Colour3f c = rgb.getPixel(x, y);
            const auto level = [](float v) {
                return quantiseProduct(std::min(1.0f, std::max(0.0f, v)) * 255.0f, 255.0f);
            };
            p.at(x, y) = 0.299 * level(c.r) + 0.587 * level(c.g) + 0.114 * level(c.b);
        }
    return p;
}

struct Scene {
    std::string name;
    Image xyz;
    int factor;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--score") {
        LoadedImage hdr = loadImageFile(argv[2]);
        const Plane source = luminanceOfSource(hdr.xyz, hdr.info.supersample_factor);
        for (int i = 3; i < argc; ++i) {
            const StoredImage picture = loadStoredImage(argv[i]);
            const Score score = tmqi(source, pictureLuminance(picture.values));
            std::printf("%s %.3f (%.3f, %.3f)%s\n", argv[i], score.q, score.s, score.n,
                        picture.info.non_finite_pixels ? " (NaN or infinite pixels)" : "");
        }
        return 0;
    }
    ProcessingSettings base;
    std::vector<Scene> scenes;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--set" && i + 1 < argc) {
            const std::string kv = argv[++i];
            const std::size_t eq = kv.find('=');
            const Parameter* p = findParameter(kv.substr(0, eq));
            if (!p || eq == std::string::npos) {
                std::fprintf(stderr, "unknown parameter in %s\n", kv.c_str());
                return 2;
            }
            const std::string value = kv.substr(eq + 1);
            const int choice = p->choiceIndex(value);
            p->set(base, choice >= 0 ? choice : std::strtod(value.c_str(), nullptr));
        } else if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else {
            LoadedImage loaded = loadImageFile(arg);
            std::string name = arg.substr(arg.find_last_of('/') + 1);
            name = name.substr(0, name.find('.'));
            scenes.push_back({name, std::move(loaded.xyz), loaded.info.supersample_factor});
        }
    }
    scenes.push_back({"lamp-room", lampRoom(), 1});
    scenes.push_back({"sun-shade", sunAndShade(), 1});

    // Every tone mapper; the OCIO view needs a config of the user's, so it is left out.
    const Parameter& mapper = *findParameter("tonemap");
    std::vector<std::size_t> scored;
    for (std::size_t k = 0; k < mapper.choices.size(); ++k)
        if (mapper.choices[k].value != static_cast<int>(ToneMapperKind::OcioView))
            scored.push_back(k);
    std::vector<double> totals(scored.size(), 0.0);
    std::printf("%-12s", "scene");
    for (const std::size_t k : scored)
        std::printf(" %20s", mapper.choices[k].key);
    std::printf("\n%-12s", "");
    for (std::size_t m = 0; m < scored.size(); ++m)
        std::printf(" %20s", "Q (S, N)");
    std::printf("\n");
    for (const Scene& scene : scenes) {
        const Plane hdr = luminanceOfSource(scene.xyz, scene.factor);
        std::printf("%-12s", scene.name.c_str());
        for (std::size_t m = 0; m < scored.size(); ++m) {
            const std::size_t k = scored[m];
            if (!only.empty() && only != mapper.choices[k].key) {
                std::printf(" %20s", "-");
                continue;
            }
            ProcessingSettings s = base;
            mapper.set(s, static_cast<double>(k));
            const Score score = tmqi(hdr, renderLuminance(scene.xyz, scene.factor, s));
            totals[m] += score.q;
            std::printf("   %.3f (%.3f, %.3f)", score.q, score.s, score.n);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    std::printf("%-12s", "mean");
    for (const double t : totals)
        std::printf(" %20.3f", t / static_cast<double>(scenes.size()));
    std::printf("\n");
    return 0;
}
