#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "colour/colour_management.h"
#include "compare/difference_image.h"
#include "compare/image_metrics.h"
#include "core/thread_budget.h"
#include "io/picture/picture_writers.h"
#include "pipeline/look.h"
#include "pipeline/picture_output.h"
#include "pipeline/source_file.h"
#include "util/file_error.h"
#include "util/number_text.h"
#include "util/printable_text.h"

namespace pellax {

namespace {

// What `pellax-cli compare` was asked to do.
struct CompareRequest {
    std::string input;
    std::string reference;
    std::string layer;                    // of both files; empty: their default layers
    bool json = false;                    // one JSON object instead of a line per metric
    std::vector<std::string> fail_above;  // "METRIC=VALUE"
    std::string output;                   // the difference picture; empty: none
    std::string mode = "abs";             // its DifferenceMode, by key
};

struct Threshold {
    std::string key;
    double value = 0.0;
};

// "METRIC=VALUE", the metric one of the metrics' keys and the value a number; nothing for
// anything else.
std::optional<Threshold> parseThreshold(const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    Threshold threshold{text.substr(0, equals)};
    bool known = false;
    for (const NamedMetric& metric : namedMetrics(ImageMetrics()))
        known = known || threshold.key == metric.key;
    const std::optional<double> value = parseDecimal(std::string_view(text).substr(equals + 1));
    if (!known || !value)
        return std::nullopt;
    threshold.value = *value;
    return threshold;
}

// One object with a number per metric; psnr, infinite for pictures equal after the clip,
// is null there, as JSON has no infinity.
std::string metricsJson(const ImageMetrics& metrics) {
    nlohmann::ordered_json json;
    for (const NamedMetric& metric : namedMetrics(metrics))
        json[metric.key] =
            std::isfinite(metric.value) ? nlohmann::ordered_json(metric.value) : nlohmann::ordered_json();
    return json.dump() + "\n";
}

int usageError(const std::string& message) {
    std::cerr << "Error: " << message << "\n";
    return EXIT_USAGE;
}

// Compares a picture's stored values with a reference's: prints the metrics, writes the
// difference picture. Exit status 0, 1 when a --fail-above threshold is exceeded (each said
// on stderr), 2 for bad options and for anything that stops the comparison or its picture
// (an unreadable file, an unknown layer, pictures of different sizes, a failed write).
int runCompare(const CompareRequest& request) {
    startThreadTeam();  // before the pictures take the memory
    std::vector<Threshold> thresholds;
    for (const std::string& text : request.fail_above) {
        const std::optional<Threshold> threshold = parseThreshold(text);
        if (!threshold)
            return usageError("--fail-above wants METRIC=VALUE, METRIC one of " + metricKeysText() +
                              " and VALUE a decimal number, not '" + printableName(text) + "'");
        thresholds.push_back(*threshold);
    }
    const std::optional<DifferenceMode> mode = valueOfKey(differenceModeNames(), request.mode);
    if (!mode)
        return usageError("--mode must be one of " + keysText(differenceModeNames()) + ", not '" +
                          printableName(request.mode) + "'");
    std::optional<PictureFormat> format;
    if (!request.output.empty()) {
        format = pictureFormatOf(request.output);
        if (format != PictureFormat::Png && format != PictureFormat::Jpeg)
            return usageError("cannot tell the picture format of '" + printableName(request.output) +
                              "': the difference picture's name must end in .png, .jpg or .jpeg");
    }

    stopOnSignals();
    Source images[2];
    const std::string* paths[2] = {&request.input, &request.reference};
    ColourManagement colour;
    for (int k = 0; k < 2; ++k) {
        try {
            SourceOptions options;
            options.layer = request.layer;
            options.source = false;
            options.stored = true;
            images[k] = loadSource(*paths[k], options, colour);
        } catch (const SourceError& e) {
            std::cerr << e.what() << "\n";
            return EXIT_USAGE;
        }
    }
    if (stopRequested()) {
        std::cerr << interruptedMessage() << "\n";
        return EXIT_INTERRUPTED;
    }
    ImageMetrics metrics;
    try {
        metrics = imageMetrics(images[0].stored, images[1].stored);
    } catch (const ImageSizeMismatch& e) {
        return usageError("cannot compare '" + printableName(request.input) + "' with '" +
                          printableName(request.reference) + "': " + e.what());
    }
    if (request.json) {
        std::cout << metricsJson(metrics);
    } else {
        for (const std::string& line : imageMetricsLines(metrics))
            std::cout << line << "\n";
    }
    std::cout.flush();

    // The picture is written whatever the thresholds say: a failed comparison wants it most.
    if (format) {
        try {
            writeResult(request.output, differenceImage(images[0].stored, images[1].stored, *mode),
                        ResultValues::GammaEncoded, {*format, 8}, sourceMetadata(request.input));
        } catch (const FileError& e) {
            std::cerr << "Error: " << e.what() << "\n";
            return EXIT_USAGE;
        }
    }

    int status = EXIT_OK;
    for (const NamedMetric& metric : namedMetrics(metrics)) {
        for (const Threshold& threshold : thresholds) {
            if (threshold.key == metric.key && metric.value > threshold.value) {
                std::cerr << "compare: " << metric.key << " " << metricValueText(metric.value) << " is above "
                          << metricValueText(threshold.value) << " (--fail-above " << threshold.key << "="
                          << metricValueText(threshold.value) << ")\n";
                status = EXIT_FAILED;
            }
        }
    }
    return status;
}

}  // namespace

Command addCompareCommand(CLI::App& app) {
    auto request = std::make_shared<CompareRequest>();
    CLI::App* compare = app.add_subcommand(
        "compare",
        "Measure how far a picture is from a reference (mae, mse, rmse, relmse, psnr over the files' "
        "values as stored); exit status 1 when a --fail-above threshold is exceeded");
    compare->add_option("input", request->input, "The picture: an HDR image")->required();
    compare->add_option("reference", request->reference, "The reference, of the same size")->required();
    compare->add_flag("--json", request->json, "Print one JSON object of the metrics (psnr null when infinite)");
    compare->add_option("--fail-above", request->fail_above,
                        "METRIC=VALUE: exit with status 1 when METRIC is above VALUE (repeatable)");
    compare->add_option("--layer", request->layer, LAYER_HELP);
    CLI::Option* output =
        compare->add_option("-o,--output", request->output, "Also write the difference picture (.png, .jpg)");
    compare->add_option("--mode", request->mode, "The difference picture: " + keysText(differenceModeNames()))
        ->needs(output)
        ->capture_default_str();
    return {compare, [request] {
                return runCompare(*request);
            }};
}

}  // namespace pellax
