/*
 * Reads an image file into a Source as SourceOptions ask: only the header, the stored values, the
 * converted pipeline pixels, or both kinds from one read. When both kinds are asked, the stored
 * values are copied before the conversion consumes them. Converted pixels then go through the
 * colour management's input conversion. File, colour and allocation failures are rethrown as
 * SourceError with their cause, and the supersample factor is settled last.
 */
#include "pipeline/source_file.h"

#include <algorithm>
#include <new>
#include <utility>

#include "colour/colour_management.h"
#include "io/image_file.h"
#include "util/file_error.h"

namespace pellax {

SourceError::SourceError(Cause cause, const std::string& path, const std::string& reason)
    : std::runtime_error(loadErrorText(path, reason)), cause_(cause), reason_(printableMessage(reason)) {}

Source loadSource(const std::string& path, const SourceOptions& options, ColourManagement& colour) {
    using Cause = SourceError::Cause;
    Source source;
    try {
        ImageLoadOptions load;
        load.layer = options.layer;
        // With neither kind of pixels asked, only the header is read.
        if (!options.source && !options.stored) {
            source.info = readImageFileInfo(path, load);
        } else if (options.stored) {
            StoredImage stored = loadStoredImage(path, load);
            if (options.source) {
                source.stored = stored.values;  // the source is converted from a copy
                LoadedImage loaded = toLoadedImage(std::move(stored));
                source.info = std::move(loaded.info);
                source.source = std::move(loaded.xyz);
            } else {
                source.stored = std::move(stored.values);
                source.info = std::move(stored.info);
            }
        } else {
            LoadedImage loaded = loadImageFile(path, load);
            source.info = std::move(loaded.info);
            source.source = std::move(loaded.xyz);
        }
        // Only the pipeline source is converted; the stored values stay as the file holds them.
        if (options.source)
            colour.convertInput(options.colour, source.info.sourceColour(), path, source.source);
    } catch (const FileError& e) {
        throw SourceError(Cause::File, path, e.what());
    } catch (const ColourError& e) {
        // Any colour error kind other than Config is reported as a bad name.
        throw SourceError(e.kind() == ColourError::Kind::Config ? Cause::ColourConfig : Cause::ColourName, path,
                          e.what());
    } catch (const std::bad_alloc&) {
        throw SourceError(Cause::OutOfMemory, path, SOURCE_OUT_OF_MEMORY_TEXT);
    }
    // An explicit factor wins; otherwise the file's own is used, raised to at least 1, so a header
    // saying 0 gives 1.
    source.supersample_factor =
        options.supersample_factor > 0 ? options.supersample_factor : std::max(1, source.info.supersample_factor);
    return source;
}

}  // namespace pellax
