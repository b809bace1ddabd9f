/*
 * Reads, checks and writes looks: JSON objects that give values to table parameters, plus optional
 * colour settings and a layer name. parseLook checks the top-level keys, format and version, then
 * fills a Look from "colour", "layer" and "parameters", and Look::applyTo copies those values onto
 * processing settings. lookJson writes the same structure back as text, and readLook accepts
 * either a look file or a picture whose metadata holds one. lookMetadata puts that text first
 * among a saved picture's metadata entries. Each rejected input becomes a LookError whose message
 * starts with the file's origin.
 */
#include "pipeline/look.h"

#include "colour/output_space.h"
#include "colour/white_balance.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <nlohmann/json.hpp>

#include "io/picture/picture_metadata_reader.h"
#include "util/atomic_file.h"
#include "util/edit_distance.h"
#include "util/file_error.h"
#include "util/program_version.h"
#include "util/sha256.h"

namespace pellax {

namespace {

using Json = nlohmann::json;

// A value from the file as JSON text for a message; bytes that are not UTF-8 become U+FFFD
// rather than stopping the message (dump's default throws on them).
std::string shown(const Json& value) {
    // An indent of -1 keeps the value on one line, and ensure_ascii false leaves non-ASCII
    // characters unescaped.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string unknownParameterText(const std::string& origin, const std::string& key) {
    const Parameter* closest = nullptr;
    // Because the comparison is strict, only keys within 3 edits get a suggestion, and a tie keeps
    // the earlier table entry.
    std::size_t best = 4;  // a suggestion only for a near miss
    for (const Parameter& parameter : parameterTable()) {
        const std::size_t distance = editDistance(key, parameter.key);
        if (distance < best) {
            best = distance;
            closest = &parameter;
        }
    }
    if (closest)
        return origin + ": unknown parameter '" + key + "'; did you mean '" + closest->key + "'?";
    // With no near miss, every key is listed, comma-separated, in table order.
    std::string keys;
    for (const Parameter& parameter : parameterTable())
        keys += (keys.empty() ? "" : ", ") + std::string(parameter.key);
    return origin + ": unknown parameter '" + key + "' (the parameters are " + keys + ")";
}

// What a value of this parameter must be, for messages.
std::string mustBeText(const Parameter& parameter) {
    switch (parameter.kind) {
    case ParameterKind::Real:
        return "a number in " + parameter.allowedText();
    case ParameterKind::Integer:
        return parameter.allowedText();
    case ParameterKind::Switch:
        return "true or false";
    case ParameterKind::Choice:
        // Choice is handled after the switch, which gives the function a return on every path.
        break;
    }
    return "one of " + parameter.allowedText();
}

// The value a look gives a parameter, checked against the table.
double parameterValue(const std::string& origin, const Parameter& parameter, const Json& value) {
    const std::string wrong = origin + ": '" + parameter.key + "' is " + shown(value) + ", but it must be ";
    switch (parameter.kind) {
    case ParameterKind::Real: {
        if (!value.is_number())
            throw LookError(wrong + mustBeText(parameter));
        // The value is a float, as the controls and the command line hold it.
        const double v = static_cast<double>(static_cast<float>(value.get<double>()));
        // The range check is done on the float-rounded value, so the accepted value is the one
        // stored; 0.1, for example, is checked as 0.100000001490116.
        if (!parameter.accepts(v))
            throw LookError(origin + ": '" + parameter.key + "' is " + shown(value) + ", outside " +
                            parameter.allowedText());
        return v;
    }
    case ParameterKind::Integer: {
        if (!value.is_number() || !parameter.accepts(value.get<double>()))
            throw LookError(wrong + mustBeText(parameter));
        // An accepted integer is returned as the JSON number converted to double.
        return value.get<double>();
    }
    case ParameterKind::Switch:
        if (!value.is_boolean())
            throw LookError(wrong + mustBeText(parameter));
        return value.get<bool>() ? 1.0 : 0.0;
    case ParameterKind::Choice:
        break;
    }
    // A value that is not a string, or not a known choice name, gives -1 and the error; otherwise
    // the choice's index is stored as a double.
    const int index = value.is_string() ? parameter.choiceIndex(value.get<std::string>()) : -1;
    if (index < 0)
        throw LookError(wrong + mustBeText(parameter));
    return static_cast<double>(index);
}

// "preset": the source white by illuminant name, as --preset gives it on the command line.
constexpr const char* PRESET_KEY = "preset";

std::pair<float, float> presetWhitepoint(const std::string& origin, const Json& value) {
    try {
        // A preset that is not a string is passed on as its JSON text, so any error thrown names
        // the value as written.
        return whitepointForPreset(value.is_string() ? value.get<std::string>() : shown(value));
    } catch (const WhitepointPresetError& e) {
        throw LookError(origin + ": '" + PRESET_KEY + "': " + e.what());
    }
}

std::string readWholeFile(const std::string& path) {
    // Binary mode passes the bytes through without newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw LookError(path + ": cannot be opened for reading");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file sets only eof and fail; bad() reports a read error.
    if (in.bad())
        throw LookError(path + ": cannot be read");
    return text;
}

// A look file is a JSON object: its first character other than white space is '{'. That
// alone tells it from a picture, which is then not read whole.
bool startsLikeJson(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw LookError(path + ": cannot be opened for reading");
    char c = 0;
    // Reading stops at the first non-whitespace byte. An empty or all-whitespace file gives false,
    // and readLook then treats it as a picture.
    while (in.get(c)) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return c == '{';
    }
    if (in.bad())
        throw LookError(path + ": cannot be read");
    return false;
}

std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The colour settings' keys: those of their command-line options.
constexpr const char* COLOUR_KEY = "colour";
constexpr const char* LAYER_KEY = "layer";
constexpr const char* CONFIG_KEY = "ocio-config";
constexpr const char* CONFIG_SHA256_KEY = "ocio-config-sha256";
constexpr const char* OUTPUT_SPACE_KEY = "output-space";

// Maps each string-valued colour key to its ColourSettings member, so parsing and writing use one
// list; the list's order is the order in which the keys are written.
struct ColourName {
    const char* key;
    std::string ColourSettings::*field;
};
constexpr ColourName COLOUR_NAMES[] = {{CONFIG_KEY, &ColourSettings::config_path},
                                       {"input-space", &ColourSettings::input_space},
                                       {"display", &ColourSettings::display},
                                       {"view", &ColourSettings::view},
                                       {"ocio-look", &ColourSettings::look}};

std::string colourKeysText() {
    std::string keys;
    for (const ColourName& name : COLOUR_NAMES)
        keys += std::string(keys.empty() ? "" : ", ") + "\"" + name.key + "\"";
    // The hash and output-space keys are added separately because they are not string members of
    // ColourSettings.
    return keys + ", \"" + CONFIG_SHA256_KEY + "\" and \"" + OUTPUT_SPACE_KEY + "\"";
}

std::string stringValue(const std::string& origin, const std::string& key, const Json& value) {
    if (!value.is_string())
        throw LookError(origin + ": '" + key + "' is " + shown(value) + ", but it must be a string");
    return value.get<std::string>();
}

void parseColour(const std::string& origin, const Json& colour, Look& look) {
    if (!colour.is_object())
        throw LookError(origin + ": \"" + COLOUR_KEY + "\" is " + shown(colour) +
                        ", but it must be an object of colour settings (" + colourKeysText() + ")");
    ColourSettings settings;
    // Keys absent from the object keep ColourSettings' defaults. Any unknown key throws.
    for (const auto& [key, value] : colour.items()) {
        const ColourName* name = nullptr;
        for (const ColourName& candidate : COLOUR_NAMES) {
            if (key == candidate.key)
                name = &candidate;
        }
        if (name) {
            settings.*(name->field) = stringValue(origin, key, value);
        } else if (key == CONFIG_SHA256_KEY) {
            look.config_sha256 = stringValue(origin, key, value);
        } else if (key == OUTPUT_SPACE_KEY) {
            const std::optional<OutputSpace> space = outputSpaceByKey(stringValue(origin, key, value));
            if (!space)
                throw LookError(origin + ": '" + key + "' is " + shown(value) + ", but it must be one of " +
                                outputSpaceKeys());
            settings.output_space = *space;
        } else {
            throw LookError(origin + ": unknown colour setting '" + key + "' (the settings are " + colourKeysText() +
                            ")");
        }
    }
    // Set even for an empty object, so applyTo then replaces the settings' colour with the
    // defaults.
    look.colour = settings;
}

}  // namespace

void Look::applyTo(ProcessingSettings& settings) const {
    // Values are set in the order parseLook appended them, which follows the iteration order of
    // the parsed "parameters" object.
    for (const auto& [parameter, value] : values)
        parameter->set(settings, value);
    // The whole colour settings are replaced, and only when the look had a "colour" object.
    if (colour)
        settings.colour = *colour;
}

std::string fileSha256(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // An empty string stands for "could not hash"; it never equals a stored hash, so the
    // comparison in lookConfigProblem reports a difference.
    if (!file)
        return std::string();
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    // fread returns 0 both at end of file and on error, so ferror tells them apart after the loop.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? std::string() : sha256Hex(bytes.data(), bytes.size());
}

// An unreadable config is the only problem returned. A changed config only sets `note`, because
// the look can still be applied and only the picture may change. A look without a stored hash
// skips the content check.
std::string lookConfigProblem(const Look& look, std::string& note) {
    if (!look.colour || !look.colour->hasConfig())
        return std::string();
    const std::string& config = look.colour->config_path;
    std::FILE* file = std::fopen(config.c_str(), "rb");
    if (!file)
        return "was made with the OpenColorIO config '" + config + "', which cannot be read (" + std::strerror(errno) +
               ")";
    std::fclose(file);
    if (!look.config_sha256.empty() && fileSha256(config) != look.config_sha256)
        note = "the OpenColorIO config '" + config +
               "' is no longer the file the look was made with (its SHA-256 differs): the picture may differ";
    return std::string();
}

Look parseLook(const std::string& text, const std::string& origin) {
    Json document;
    try {
        document = Json::parse(text);
    } catch (const Json::parse_error& e) {
        // The library's message after its "[json.exception.parse_error.N] " tag.
        std::string message = e.what();
        const std::size_t tag_end = message.find("] ");
        if (tag_end != std::string::npos)
            message = message.substr(tag_end + 2);
        throw LookError(origin + ": not a valid look file: " + message);
    }
    if (!document.is_object())
        throw LookError(origin + ": not a valid look file: it must hold one JSON object");

    for (const auto& [key, value] : document.items()) {
        // Top-level keys are checked before anything else, so a misspelled key fails even in an
        // otherwise valid file.
        if (key != "format" && key != "version" && key != "parameters" && key != COLOUR_KEY && key != LAYER_KEY)
            throw LookError(origin + ": unknown key '" + key +
                            "' (a look file has \"format\", \"version\", \"parameters\", \"colour\" and "
                            "\"layer\")");
    }
    // "format" may be left out; when present, any value other than the format string, including a
    // non-string, is rejected.
    if (document.contains("format") && document["format"] != LOOK_FORMAT)
        throw LookError(origin + ": \"format\" is " + shown(document["format"]) + ", but it must be \"" + LOOK_FORMAT +
                        "\"");
    if (!document.contains("version"))
        throw LookError(origin + ": no \"version\" (this program reads look files of version " +
                        std::to_string(LOOK_VERSION) + ")");
    const Json& version = document["version"];
    // is_number_integer rejects non-integer numbers such as 2.0, so only whole numbers from 1 up
    // to LOOK_VERSION pass.
    if (!version.is_number_integer() || version.get<long long>() < 1)
        throw LookError(origin + ": \"version\" is " + shown(version) + ", but it must be a whole number from 1");
    if (version.get<long long>() > LOOK_VERSION)
        throw LookError(origin + ": version " + shown(version) + " is newer than this program reads (up to " +
                        std::to_string(LOOK_VERSION) + "); a newer Pellax wrote it");

    Look look;
    if (document.contains(COLOUR_KEY))
        parseColour(origin, document[COLOUR_KEY], look);
    if (document.contains(LAYER_KEY))
        look.layer = stringValue(origin, LAYER_KEY, document[LAYER_KEY]);
    // Without "parameters", the look carries only its colour and layer, if any.
    if (!document.contains("parameters"))
        return look;
    const Json& parameters = document["parameters"];
    if (!parameters.is_object())
        throw LookError(origin + ": \"parameters\" is " + shown(parameters) +
                        ", but it must be an object of parameter keys and values");
    for (const auto& [key, value] : parameters.items()) {
        if (key == PRESET_KEY) {
            const std::pair<float, float> white = presetWhitepoint(origin, value);
            // One preset becomes the two whitepoint values, appended in x, y order.
            look.values.emplace_back(findParameter("whitepoint-x"), white.first);
            look.values.emplace_back(findParameter("whitepoint-y"), white.second);
            // The conflict check follows the appends, but the throw discards the look, so nothing
            // appended here is used.
            for (const char* given : {"whitepoint-x", "whitepoint-y"}) {
                if (parameters.contains(given))
                    throw LookError(origin + ": '" + PRESET_KEY + "' and '" + given +
                                    "' both give the source white; give one of them");
            }
            continue;
        }
        const Parameter* parameter = findParameter(key);
        // findParameter returns null for an unknown key; the message then offers the nearest key
        // or lists them all.
        if (!parameter)
            throw LookError(unknownParameterText(origin, key));
        look.values.emplace_back(parameter, parameterValue(origin, *parameter, value));
    }
    return look;
}

std::string lookJson(const ProcessingSettings& settings, const std::string& layer) {
    // nlohmann's objects sort their keys; the table's order reads better, so the text is put
    // together here, one parameter a line.
    const bool colour = settings.colour != ColourSettings();
    // What version 1 says is written as version 1, byte for byte as before.
    const int version = colour || !layer.empty() ? LOOK_VERSION : 1;
    std::string text = "{\n  \"format\": \"" + std::string(LOOK_FORMAT) +
                       "\",\n  \"version\": " + std::to_string(version) + ",\n  \"parameters\": {\n";
    bool first = true;
    for (const Parameter& parameter : parameterTable()) {
        const double value = parameter.get(settings);
        Json json;
        switch (parameter.kind) {
        case ParameterKind::Real:
            // The value's text is parsed back into a JSON number, so it is written as a number,
            // not a string.
            json = Json::parse(valueText(parameter, value));
            break;
        case ParameterKind::Integer:
            // Cast to long long so that it is written without a fractional part.
            json = static_cast<long long>(value);
            break;
        case ParameterKind::Switch:
            json = value != 0.0;
            break;
        case ParameterKind::Choice:
            // A choice is written as its name, which parseLook turns back into an index.
            json = valueText(parameter, value);
            break;
        }
        // A comma and newline go before every entry except the first.
        text += first ? "" : ",\n";
        // The key goes through a JSON dump so that it is quoted and escaped.
        text += "    " + Json(parameter.key).dump() + ": " + json.dump();
        first = false;
    }
    text += "\n  }";
    // Uses replace so that a path or name that is not UTF-8 is still written, not thrown on.
    const auto dumped = [](const std::string& value) {
        return Json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    if (colour) {
        ColourSettings named = settings.colour;
        std::string sha256;
        if (named.hasConfig()) {
            // The config by a path that holds from any folder, and by its content.
            sha256 = fileSha256(named.config_path);
            // Resolved against the working directory at the time of writing.
            named.config_path = std::filesystem::absolute(named.config_path).lexically_normal().string();
        }
        text += ",\n  \"" + std::string(COLOUR_KEY) + "\": {\n";
        for (const ColourName& name : COLOUR_NAMES) {
            text += "    \"" + std::string(name.key) + "\": " + dumped(named.*(name.field)) + ",\n";
            // The hash follows the config path directly.
            if (std::string(name.key) == CONFIG_KEY)
                text += "    \"" + std::string(CONFIG_SHA256_KEY) + "\": " + dumped(sha256) + ",\n";
        }
        // Output space comes last, without a trailing comma.
        text +=
            "    \"" + std::string(OUTPUT_SPACE_KEY) + "\": " + dumped(outputSpaceKey(named.output_space)) + "\n  }";
    }
    if (!layer.empty())
        text += ",\n  \"" + std::string(LAYER_KEY) + "\": " + dumped(layer);
    text += "\n}\n";
    return text;
}

Look readLook(const std::string& path) {
    // The JSON check comes first, so a picture is read only for its metadata.
    if (startsLikeJson(path))
        return parseLook(readWholeFile(path), path);
    // A picture: the look it was saved with.
    PictureMetadata metadata;
    try {
        metadata = readPictureMetadata(path);
    } catch (const FileError& e) {
        // The reader's FileError is rethrown as a LookError that keeps its message.
        throw LookError(path + ": neither a look file nor a picture with a look (" + e.what() + ")");
    }
    // The first entry with the look key is the one used.
    for (const auto& [key, value] : metadata.entries) {
        if (key == LOOK_METADATA_KEY)
            return parseLook(value, path);
    }
    throw LookError(path + ": this picture " + NO_LOOK_TEXT);
}

void writeLookFile(const std::string& path, const ProcessingSettings& settings) {
    // Written with no layer, so an ordinary look file uses version 1 unless its colour settings
    // differ from the defaults.
    const std::string text = lookJson(settings);
    writeFileAtomically(path, std::vector<unsigned char>(text.begin(), text.end()));
}

PictureMetadata sourceMetadata(const std::string& source_path) {
    PictureMetadata metadata;
    // Only the file name is recorded, not its folder.
    metadata.entries.emplace_back(SOURCE_METADATA_KEY, fileName(source_path));
    metadata.entries.emplace_back(VERSION_METADATA_KEY, std::string("Pellax ") + programVersion());
    return metadata;
}

PictureMetadata lookMetadata(const ProcessingSettings& settings, const std::string& source_path,
                             const std::string& layer) {
    PictureMetadata metadata = sourceMetadata(source_path);
    // Inserted at the front, so the look precedes the source and version entries; encoders store
    // the entries in order.
    metadata.entries.insert(metadata.entries.begin(), {LOOK_METADATA_KEY, lookJson(settings, layer)});
    metadata.colour = outputSpaceTag(settings.colour.output_space);
    // Through an OCIO view the scene-linear result stays in the working RGB, whatever the
    // picture is tagged.
    if (settings.tone_mapper == ToneMapperKind::OcioView)
        metadata.colour.primaries.reset();
    return metadata;
}

}  // namespace pellax
