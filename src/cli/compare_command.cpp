#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "compare/difference_image.h"
#include "compare/image_metrics.h"
#include "core/thread_budget.h"
#include "io/image_file.h"
#include "io/picture/picture_writers.h"
#include "pipeline/look.h"
#include "pipeline/picture_output.h"
#include "util/file_error.h"
#include "util/number_text.h"
#include "util/printable_text.h"

namespace pellax {

namespace {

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

}  // namespace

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
    StoredImage images[2];
    const std::string* paths[2] = {&request.input, &request.reference};
    for (int k = 0; k < 2; ++k) {
        try {
            images[k] = loadStoredImage(*paths[k], {request.layer});
        } catch (const FileError& e) {
            std::cerr << loadErrorText(*paths[k], e.what()) << "\n";
            return EXIT_USAGE;
        } catch (const std::bad_alloc&) {
            std::cerr << loadErrorText(*paths[k], "not enough memory") << "\n";
            return EXIT_USAGE;
        }
    }
    if (stopRequested()) {
        std::cerr << interruptedMessage() << "\n";
        return EXIT_INTERRUPTED;
    }
    ImageMetrics metrics;
    try {
        metrics = imageMetrics(images[0].values, images[1].values);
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
            writeResult(request.output, differenceImage(images[0].values, images[1].values, *mode),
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

}  // namespace pellax
