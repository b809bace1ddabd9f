#pragma once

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
constexpr int LOOK_VERSION = 1;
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

    // Sets the look's parameters in `settings`; the others keep their values.
    void applyTo(ProcessingSettings& settings) const;
};

// Reads a look from JSON text. `origin` names the text in messages (a file name). Everything
// is checked before anything is returned: an unknown key, a wrong type, a value out of range,
// a newer version or malformed JSON throws LookError.
Look parseLook(const std::string& text, const std::string& origin);

// The full look of `settings` as look-file JSON: every parameter, in table order.
std::string lookJson(const ProcessingSettings& settings);

// Reads a look file, or the look a picture saved by this program carries. Throws LookError
// (a file that cannot be read, or a picture without a look, included).
Look readLook(const std::string& path);

// Writes the full look of `settings` as a look file, atomically. Throws FileError.
void writeLookFile(const std::string& path, const ProcessingSettings& settings);

// The metadata a picture rendered with `settings` from the file `source_path` carries: the
// full look, the source's file name (without its folder) and the program's version, and the
// colour tag of its output space.
PictureMetadata lookMetadata(const ProcessingSettings& settings, const std::string& source_path);

// The metadata of a picture made from `source_path` without a look (a false-colour or a
// difference picture): the source's file name and the program's version.
PictureMetadata sourceMetadata(const std::string& source_path);

}  // namespace pellax
