#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "io/picture/picture_metadata.h"
#include "pipeline/parameters.h"
#include "pipeline/processing_settings.h"
#include "util/printable_text.h"

namespace pellax {

// A look: values for any subset of the parameters, by their table keys, kept in a small
// human-editable JSON file:
//
//   {
//     "format": "pellax-look",
//     "version": 1,
//     "parameters": { "tonemap": "linear", "linear-exposure": 1.5, "glare": true }
//   }
//
// Real and integer parameters are numbers, switches true or false, choices their key. A
// parameter the look leaves out keeps its value.
//
// Version 2 adds what else a picture is made of, where it is not the default: the colour
// settings, by the keys of their command-line options, with the config's SHA-256 (which
// names the exact config file), and the OpenEXR layer read:
//
//     "colour": { "ocio-config": "/looks/config.ocio", "ocio-config-sha256": "9f86...",
//                 "input-space": "", "display": "sRGB", "view": "Film", "ocio-look": "Warm",
//                 "output-space": "display-p3" },
//     "layer": "Z"
//
// Files without them are written as version 1, as before.
constexpr int LOOK_VERSION = 2;
constexpr const char* LOOK_FORMAT = "pellax-look";

// What a saved picture carries about how it was made (see PictureMetadata): its full look as
// look-file JSON, the name of the file it was rendered from, and the program's version.
constexpr const char* LOOK_METADATA_KEY = "pellax-look";
constexpr const char* SOURCE_METADATA_KEY = "pellax-source";
constexpr const char* VERSION_METADATA_KEY = "pellax-version";
// What is said of a picture that carries none of them.
constexpr const char* NO_LOOK_TEXT = "carries no look (it was not saved by Pellax)";

// A look that cannot be read: the message names the file, the key, the value and what is
// allowed. The key and the value come from the file: the message is one printable line.
class LookError : public std::runtime_error {
public:
    explicit LookError(const std::string& message) : std::runtime_error(printableMessage(message)) {}
};

struct Look {
    // In the order the look gave them; every value is one its parameter accepts.
    std::vector<std::pair<const Parameter*, double>> values;
    // The colour settings, when the look gives them (all of them: a name it leaves out is
    // empty, no config is no config), and the SHA-256 of the config file they were made
    // with (empty when not stated).
    std::optional<ColourSettings> colour;
    std::string config_sha256;
    // The layer of the source the look was made from, when it says.
    std::optional<std::string> layer;

    // Sets the look's parameters in `settings`, and its colour settings when it gives them;
    // the others keep their values.
    void applyTo(ProcessingSettings& settings) const;
};

// The SHA-256 of the file at `path` (see sha256.h); empty when it cannot be read.
std::string fileSha256(const std::string& path);

// Why the look's config cannot make its picture again, for a message after the look's
// name: "" when it can (no config, or one that reads); otherwise it names the config the
// look was made with and says what to do. `note` gets a line when the config reads but is no
// longer the file the look was made with.
std::string lookConfigProblem(const Look& look, std::string& note);

// Reads a look from JSON text. `origin` names the text in messages (a file name). Everything
// is checked before anything is returned: an unknown key, a wrong type, a value out of range,
// a newer version or malformed JSON throws LookError.
Look parseLook(const std::string& text, const std::string& origin);

// The full look of `settings` as look-file JSON: every parameter, in table order, then the
// colour settings when they are not the default, and `layer` when it is not empty.
std::string lookJson(const ProcessingSettings& settings, const std::string& layer = "");

// Reads a look file, or the look a picture saved by this program carries. Throws LookError
// (a file that cannot be read, or a picture without a look, included).
Look readLook(const std::string& path);

// Writes the full look of `settings` as a look file, atomically. Throws FileError.
void writeLookFile(const std::string& path, const ProcessingSettings& settings);

// The metadata a picture rendered with `settings` from the layer `layer` of the file
// `source_path` carries: the full look (lookJson), the source's file name (without its
// folder) and the program's version, and the colour tag of its output space.
PictureMetadata lookMetadata(const ProcessingSettings& settings, const std::string& source_path,
                             const std::string& layer = "");

// The metadata of a picture made from `source_path` without a look (a false-colour or a
// difference picture): the source's file name and the program's version.
PictureMetadata sourceMetadata(const std::string& source_path);

}  // namespace pellax
