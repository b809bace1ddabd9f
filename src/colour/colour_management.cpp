#include "colour/colour_management.h"

#include "util/file_error.h"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>

#include <OpenColorIO/OpenColorAppHelpers.h>
#include <OpenColorIO/OpenColorIO.h>

#include "colour/linear_srgb.h"
#include "colour/matrix3.h"
#include "colour/output_space.h"
#include "colour/rgb_to_xyz.h"
#include "core/image.h"

namespace OCIO = OCIO_NAMESPACE;

namespace pellax {

namespace {

constexpr const char* XYZ_INTERCHANGE_ROLE = "cie_xyz_d65_interchange";
// Rows per piece of work for the processor: enough to make its call cheap, small enough to
// spread a picture over every thread.
constexpr long BAND_ROWS = 16;

std::string listed(const std::vector<std::string>& names) {
    if (names.empty())
        return "(none)";
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The names a config lists by index.
template <typename Name>
std::vector<std::string> namesOf(int count, const Name& name) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.emplace_back(name(i));
    return names;
}

std::string configText(const std::string& path) {
    return "the OpenColorIO config '" + path + "'";
}

// A transform the config cannot make (a LUT file missing, a malformed op).
[[noreturn]] void transformFailed(const std::string& path, const std::string& what, const OCIO::Exception& e) {
    throw ColourError(ColourError::Kind::Config,
                      configText(path) + " cannot make the transform " + what + ": " + e.what());
}

// `linear` -> XYZ or XYZ -> linear by the pipeline's own Rec. 709 matrix, for OpenColorIO.
OCIO::MatrixTransformRcPtr rec709Matrix(bool to_xyz) {
    double m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = static_cast<double>(XYZ_TO_LINEAR_SRGB[i][j]);
    if (to_xyz) {
        double r[3][3];
        invertMatrix3(m, r);
        std::copy(&r[0][0], &r[0][0] + 9, &m[0][0]);
    }
    const double m44[16] = {m[0][0], m[0][1], m[0][2], 0, m[1][0], m[1][1], m[1][2], 0,
                            m[2][0], m[2][1], m[2][2], 0, 0,       0,       0,       1};
    OCIO::MatrixTransformRcPtr matrix = OCIO::MatrixTransform::Create();
    matrix->setMatrix(m44);
    return matrix;
}

void applyInBands(const OCIO::ConstCPUProcessorRcPtr& cpu, float* rgb, long width, long height) {
    const long bands = (height + BAND_ROWS - 1) / BAND_ROWS;
#pragma omp parallel for schedule(dynamic)
    for (long b = 0; b < bands; ++b) {
        const long first = b * BAND_ROWS;
        const long rows = std::min(BAND_ROWS, height - first);
        OCIO::PackedImageDesc desc(rgb + static_cast<std::size_t>(first) * static_cast<std::size_t>(width) * 3, width,
                                   rows, 3);
        cpu->apply(desc);
    }
}

// Sizes far beyond any real config or LUT (the configs in use have a few hundred KB, a 3D
// LUT of 65^3 entries about 10 MB as text): a larger file is refused before the library
// reads it, as is anything but a regular file (a FIFO or a device would be read forever).
constexpr std::uintmax_t MAX_CONFIG_BYTES = std::uintmax_t(4) << 20;
constexpr std::uintmax_t MAX_LUT_BYTES = std::uintmax_t(256) << 20;

std::string fileTypeText(mode_t mode) {
    return specialFileText(static_cast<unsigned>(mode));
}

// A file as it was when read: a change of any of these reads it again.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec written {};

    static FileIdentity of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && written.tv_sec == o.written.tv_sec &&
               written.tv_nsec == o.written.tv_nsec;
    }
};

// The LUT files a transform reads, as the config names them.
void collectFiles(const OCIO::ConstTransformRcPtr& transform, std::vector<std::string>& files) {
    if (!transform)
        return;
    if (const auto group = OCIO::DynamicPtrCast<const OCIO::GroupTransform>(transform)) {
        for (int i = 0; i < group->getNumTransforms(); ++i)
            collectFiles(group->getTransform(i), files);
    } else if (const auto file = OCIO::DynamicPtrCast<const OCIO::FileTransform>(transform)) {
        if (file->getSrc())
            files.emplace_back(file->getSrc());
    }
}

// Every LUT file the config's spaces, looks, view transforms and named transforms name that
// can be found, checked (a regular file, not too large) before the library reads any. A file
// that cannot be found is left to the library, which says so when a transform needs it.
std::vector<std::pair<std::string, FileIdentity>> checkedLuts(const OCIO::ConstConfigRcPtr& c,
                                                              const std::string& path) {
    std::vector<std::string> named;
    for (int i = 0; i < c->getNumColorSpaces(OCIO::SEARCH_REFERENCE_SPACE_ALL, OCIO::COLORSPACE_ALL); ++i) {
        const OCIO::ConstColorSpaceRcPtr space =
            c->getColorSpace(c->getColorSpaceNameByIndex(OCIO::SEARCH_REFERENCE_SPACE_ALL, OCIO::COLORSPACE_ALL, i));
        if (!space)
            continue;
        collectFiles(space->getTransform(OCIO::COLORSPACE_DIR_TO_REFERENCE), named);
        collectFiles(space->getTransform(OCIO::COLORSPACE_DIR_FROM_REFERENCE), named);
    }
    for (int i = 0; i < c->getNumLooks(); ++i) {
        if (const OCIO::ConstLookRcPtr look = c->getLook(c->getLookNameByIndex(i))) {
            collectFiles(look->getTransform(), named);
            collectFiles(look->getInverseTransform(), named);
        }
    }
    for (int i = 0; i < c->getNumViewTransforms(); ++i) {
        if (const OCIO::ConstViewTransformRcPtr view = c->getViewTransform(c->getViewTransformNameByIndex(i))) {
            collectFiles(view->getTransform(OCIO::VIEWTRANSFORM_DIR_TO_REFERENCE), named);
            collectFiles(view->getTransform(OCIO::VIEWTRANSFORM_DIR_FROM_REFERENCE), named);
        }
    }
    for (int i = 0; i < c->getNumNamedTransforms(OCIO::NAMEDTRANSFORM_ALL); ++i) {
        const char* name = c->getNamedTransformNameByIndex(OCIO::NAMEDTRANSFORM_ALL, i);
        if (const OCIO::ConstNamedTransformRcPtr named_transform = c->getNamedTransform(name)) {
            collectFiles(named_transform->getTransform(OCIO::TRANSFORM_DIR_FORWARD), named);
            collectFiles(named_transform->getTransform(OCIO::TRANSFORM_DIR_INVERSE), named);
        }
    }
    std::vector<std::pair<std::string, FileIdentity>> luts;
    const OCIO::ConstContextRcPtr context = c->getCurrentContext();
    for (const std::string& name : named) {
        std::string resolved;
        try {
            resolved = context->resolveFileLocation(name.c_str());
        } catch (const OCIO::Exception&) {
            continue;
        }
        struct stat st;
        if (::stat(resolved.c_str(), &st) != 0)
            continue;
        if (!S_ISREG(st.st_mode))
            throw ColourError(ColourError::Kind::Config, configText(path) + " names the LUT file '" + resolved +
                                                             "', which is " + fileTypeText(st.st_mode) +
                                                             ", not a regular file");
        if (static_cast<std::uintmax_t>(st.st_size) > MAX_LUT_BYTES)
            throw ColourError(ColourError::Kind::Config, configText(path) + " names the LUT file '" + resolved +
                                                             "' of " + std::to_string(st.st_size) +
                                                             " bytes, more than the " + std::to_string(MAX_LUT_BYTES) +
                                                             " a LUT may have");
        luts.emplace_back(resolved, FileIdentity::of(st));
    }
    return luts;
}

bool unchanged(const std::vector<std::pair<std::string, FileIdentity>>& files) {
    for (const auto& [name, identity] : files) {
        struct stat st;
        if (::stat(name.c_str(), &st) != 0 || !(FileIdentity::of(st) == identity))
            return false;
    }
    return true;
}

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

// The configs read in this process, by path, shared by every ColourManagement (the viewer's
// page and its pass, the CLI's check and its frames), with OpenColorIO's own processor cache
// in each: a config and its LUTs are read and parsed once, and again only when the config
// file or one of its LUT files has changed.
struct SharedConfig {
    FileIdentity file;
    std::vector<std::pair<std::string, FileIdentity>> luts;
    OCIO::ConstConfigRcPtr config;
};

OCIO::ConstConfigRcPtr sharedConfig(const std::string& path) {
    static std::mutex lock;
    static std::map<std::string, SharedConfig> configs;
    // Opened without waiting (a FIFO would block until a writer came), and looked at first.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw ColourError(ColourError::Kind::Config, "cannot read " + configText(path) + ": " + std::strerror(errno));
    const FileCloser closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw ColourError(ColourError::Kind::Config, "cannot read " + configText(path) + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw ColourError(ColourError::Kind::Config,
                          configText(path) + " is " + fileTypeText(st.st_mode) + ", not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > MAX_CONFIG_BYTES)
        throw ColourError(ColourError::Kind::Config, configText(path) + " has " + std::to_string(st.st_size) +
                                                         " bytes, more than the " + std::to_string(MAX_CONFIG_BYTES) +
                                                         " a config may have");
    const FileIdentity identity = FileIdentity::of(st);
    const std::lock_guard<std::mutex> guard(lock);
    const auto found = configs.find(path);
    if (found != configs.end() && found->second.file == identity && unchanged(found->second.luts))
        return found->second.config;

    // Read once, from the descriptor looked at; a file that grows meanwhile is cut at the bound.
    std::string text;
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (text.size() > MAX_CONFIG_BYTES)
                break;
            text.resize(text.size() + 4096);
        }
        const ssize_t n = ::read(fd, &text[got], text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ColourError(ColourError::Kind::Config,
                              "cannot read " + configText(path) + ": " + std::strerror(errno));
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    if (got > MAX_CONFIG_BYTES)
        throw ColourError(ColourError::Kind::Config, configText(path) + " has more than the " +
                                                         std::to_string(MAX_CONFIG_BYTES) + " bytes a config may have");
    OCIO::ConstConfigRcPtr loaded;
    std::vector<std::pair<std::string, FileIdentity>> luts;
    try {
        std::istringstream in(text);
        OCIO::ConfigRcPtr config = OCIO::Config::CreateFromStream(in)->createEditableCopy();
        // Relative search paths start from the config's folder, as when the library opens it.
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        config->setWorkingDir(folder.empty() ? "." : folder.c_str());
        config->validate();
        luts = checkedLuts(config, path);
        loaded = config;
    } catch (const OCIO::Exception& e) {
        throw ColourError(ColourError::Kind::Config, "cannot read " + configText(path) + ": " + e.what());
    }
    // The library keeps the LUTs it parsed by their path alone: a changed config or LUT is
    // parsed again only once they are dropped.
    if (found != configs.end())
        OCIO::ClearAllCaches();
    configs[path] = {identity, std::move(luts), loaded};
    return loaded;
}

}  // namespace

std::string ocioConfigFromEnvironment() {
    const char* value = std::getenv(OCIO_ENVIRONMENT_VARIABLE);
    return value ? std::string(value) : std::string();
}

struct ColourManagement::State {
    // The last processors built, what they were built for, and from which reading of the
    // config (a changed file is read again, and its processors are made again).
    std::string input_key;
    OCIO::ConstConfigRcPtr input_config;
    OCIO::ConstCPUProcessorRcPtr input;
    bool input_is_noop = false;
    std::string view_key;
    OCIO::ConstConfigRcPtr view_config;
    OCIO::ConstCPUProcessorRcPtr view_processor;

    OCIO::ConstConfigRcPtr config(const std::string& path) { return sharedConfig(path); }

    static std::vector<std::string> spaces(const OCIO::ConstConfigRcPtr& c) {
        return namesOf(c->getNumColorSpaces(), [&](int i) { return c->getColorSpaceNameByIndex(i); });
    }
    static std::vector<std::string> displays(const OCIO::ConstConfigRcPtr& c) {
        return namesOf(c->getNumDisplays(), [&](int i) { return c->getDisplay(i); });
    }
    static std::vector<std::string> views(const OCIO::ConstConfigRcPtr& c, const std::string& display) {
        return namesOf(c->getNumViews(display.c_str()), [&](int i) { return c->getView(display.c_str(), i); });
    }
    static std::vector<std::string> looks(const OCIO::ConstConfigRcPtr& c) {
        return namesOf(c->getNumLooks(), [&](int i) { return c->getLookNameByIndex(i); });
    }

    static void requireSpace(const OCIO::ConstConfigRcPtr& c, const std::string& path, const std::string& name) {
        if (!c->getColorSpace(name.c_str()))
            throw ColourError(
                ColourError::Kind::UnknownName,
                "unknown colour space '" + name + "' in " + configText(path) + "; it offers: " + listed(spaces(c)));
    }

    // Whether the interchange role is a space of the given reference (scene or display).
    static bool interchangeIs(const OCIO::ConstConfigRcPtr& c, OCIO::ReferenceSpaceType type) {
        const OCIO::ConstColorSpaceRcPtr space = c->getColorSpace(XYZ_INTERCHANGE_ROLE);
        return space && space->getReferenceSpaceType() == type;
    }

    // The working space a conversion ends in or a view starts from.
    static const char* workingSpace(const OCIO::ConstConfigRcPtr& c) {
        return interchangeIs(c, OCIO::REFERENCE_SPACE_SCENE) ? XYZ_INTERCHANGE_ROLE : OCIO::ROLE_SCENE_LINEAR;
    }

    // The colour space a view's picture is in, where it is display-referred and the config
    // names the display-referred CIE XYZ: the space the view ends in for a tagged output
    // space. Throws a Combination error otherwise.
    static std::string displayedSpace(const OCIO::ConstConfigRcPtr& c, const ColourSettings& s, const std::string& d,
                                      const std::string& v) {
        const char* name = c->getDisplayViewColorSpaceName(d.c_str(), v.c_str());
        const OCIO::ConstColorSpaceRcPtr space = name ? c->getColorSpace(name) : nullptr;
        if (!space || space->getReferenceSpaceType() != OCIO::REFERENCE_SPACE_DISPLAY ||
            !interchangeIs(c, OCIO::REFERENCE_SPACE_DISPLAY))
            throw ColourError(ColourError::Kind::Combination,
                              "the view '" + v + "' of display '" + d + "' in " + configText(s.config_path) +
                                  " does not state its display's colours (a display-referred colour space and " +
                                  "the display-referred " + XYZ_INTERCHANGE_ROLE + " role), so its picture " +
                                  "cannot be put in " + outputSpaceLabel(s.output_space) +
                                  ": leave the output space untagged, or choose a display that states them");
        return space->getName();
    }

    std::string display(const OCIO::ConstConfigRcPtr& c, const ColourSettings& s) {
        const std::string name = s.display.empty() ? std::string(c->getDefaultDisplay()) : s.display;
        const std::vector<std::string> offered = displays(c);
        if (std::find(offered.begin(), offered.end(), name) == offered.end())
            throw ColourError(
                ColourError::Kind::UnknownName,
                "unknown display '" + name + "' in " + configText(s.config_path) + "; it offers: " + listed(offered));
        return name;
    }

    std::string view(const OCIO::ConstConfigRcPtr& c, const ColourSettings& s) {
        const std::string d = display(c, s);
        const std::string name = s.view.empty() ? std::string(c->getDefaultView(d.c_str())) : s.view;
        const std::vector<std::string> offered = views(c, d);
        if (std::find(offered.begin(), offered.end(), name) == offered.end())
            throw ColourError(ColourError::Kind::UnknownName, "unknown view '" + name + "' of display '" + d + "' in " +
                                                                  configText(s.config_path) +
                                                                  "; it offers: " + listed(offered));
        return name;
    }

    // With `to_xyz` the processor ends in the display-referred CIE XYZ (for a tagged output
    // space) rather than in the view's encoding.
    const OCIO::ConstCPUProcessorRcPtr& viewProcessor(const ColourSettings& s, bool to_xyz) {
        const OCIO::ConstConfigRcPtr c = config(s.config_path);
        const std::string d = display(c, s);
        const std::string v = view(c, s);
        if (!s.look.empty() && !c->getLook(s.look.c_str()))
            throw ColourError(
                ColourError::Kind::UnknownName,
                "unknown look '" + s.look + "' in " + configText(s.config_path) + "; it offers: " + listed(looks(c)));
        const std::string displayed = to_xyz ? displayedSpace(c, s, d, v) : std::string();
        const std::string key = s.config_path + '\n' + d + '\n' + v + '\n' + s.look + '\n' + displayed;
        if (view_processor && key == view_key && view_config == c)
            return view_processor;
        view_processor.reset();
        const std::string what =
            "to display '" + d + "', view '" + v + "'" + (s.look.empty() ? std::string() : ", look '" + s.look + "'");
        if (!c->getColorSpace(OCIO::ROLE_SCENE_LINEAR) && !c->getColorSpace(XYZ_INTERCHANGE_ROLE))
            throw ColourError(ColourError::Kind::Config,
                              configText(s.config_path) + " defines neither the scene_linear nor the " +
                                  XYZ_INTERCHANGE_ROLE + " role, which the view starts from");
        try {
            OCIO::DisplayViewTransformRcPtr transform = OCIO::DisplayViewTransform::Create();
            transform->setSrc(workingSpace(c));
            transform->setDisplay(d.c_str());
            transform->setView(v.c_str());
            // Looks as OpenColorIO's viewing pipeline applies them.
            OCIO::LegacyViewingPipelineRcPtr pipeline = OCIO::LegacyViewingPipeline::Create();
            pipeline->setDisplayViewTransform(transform);
            if (!s.look.empty()) {
                pipeline->setLooksOverrideEnabled(true);
                pipeline->setLooksOverride(s.look.c_str());
            }
            OCIO::ConstProcessorRcPtr processor = pipeline->getProcessor(c);
            if (std::string(workingSpace(c)) == XYZ_INTERCHANGE_ROLE) {
                OCIO::GroupTransformRcPtr group = OCIO::GroupTransform::Create();
                group->appendTransform(rec709Matrix(true));
                group->appendTransform(processor->createGroupTransform());
                processor = c->getProcessor(group);
            }
            if (to_xyz) {
                // Back from the display's encoding to the display-referred XYZ it encodes.
                OCIO::ColorSpaceTransformRcPtr decode = OCIO::ColorSpaceTransform::Create();
                decode->setSrc(displayed.c_str());
                decode->setDst(XYZ_INTERCHANGE_ROLE);
                OCIO::GroupTransformRcPtr group = OCIO::GroupTransform::Create();
                group->appendTransform(processor->createGroupTransform());
                group->appendTransform(decode);
                processor = c->getProcessor(group);
            }
            view_processor = processor->getOptimizedCPUProcessor(OCIO::OPTIMIZATION_DEFAULT);
        } catch (const OCIO::Exception& e) {
            transformFailed(s.config_path, what, e);
        }
        view_key = key;
        view_config = c;
        return view_processor;
    }

    // The processor from `space` to the working space (with the pipeline's XYZ at the end
    // when it is the interchange role).
    const OCIO::ConstCPUProcessorRcPtr& inputProcessor(const std::string& path, const std::string& space) {
        const OCIO::ConstConfigRcPtr c = config(path);
        requireSpace(c, path, space);
        const std::string key = path + '\n' + space;
        if (input && key == input_key && input_config == c)
            return input;
        input.reset();
        try {
            OCIO::ConstProcessorRcPtr processor = c->getProcessor(space.c_str(), workingSpace(c));
            input_is_noop = processor->isNoOp();
            input = processor->getOptimizedCPUProcessor(OCIO::OPTIMIZATION_DEFAULT);
        } catch (const OCIO::Exception& e) {
            transformFailed(path, "from '" + space + "' to " + workingSpace(c), e);
        }
        input_key = key;
        input_config = c;
        return input;
    }
};

ColourManagement::ColourManagement() : state_(std::make_unique<State>()) {}

ColourManagement::~ColourManagement() = default;

void ColourManagement::check(const ColourSettings& s, bool ocio_view) {
    const bool names_something = !s.input_space.empty() || !s.display.empty() || !s.view.empty() || !s.look.empty();
    if (!s.hasConfig()) {
        if (names_something || ocio_view)
            throw ColourError(ColourError::Kind::UnknownName,
                              "the OCIO view, --input-space, --display, --view and --ocio-look need an OpenColorIO "
                              "config (--ocio-config FILE, or $OCIO)");
        return;
    }
    const OCIO::ConstConfigRcPtr c = state_->config(s.config_path);
    if (!s.input_space.empty())
        state_->inputProcessor(s.config_path, s.input_space);
    if (ocio_view || !s.display.empty() || !s.view.empty() || !s.look.empty())
        state_->viewProcessor(s, ocio_view && s.output_space != OutputSpace::Untagged);
}

std::string ColourManagement::inputSpaceOf(const ColourSettings& s, const SourceColour& source,
                                           const std::string& path) {
    if (!s.hasConfig() || source.cie_xyz)
        return std::string();
    if (!s.input_space.empty())
        return s.input_space;
    if (source.primaries)
        return std::string();
    const OCIO::ConstConfigRcPtr c = state_->config(s.config_path);
    const char* ruled = c->getColorSpaceFromFilepath(path.c_str());
    if (ruled && *ruled && c->getColorSpace(ruled))
        return c->getColorSpace(ruled)->getName();
    return OCIO::ROLE_SCENE_LINEAR;
}

void ColourManagement::convertInput(const ColourSettings& s, const SourceColour& source, const std::string& path,
                                    Image& xyz) {
    const std::string space = inputSpaceOf(s, source, path);
    if (space.empty())
        return;
    const OCIO::ConstCPUProcessorRcPtr& cpu = state_->inputProcessor(s.config_path, space);
    if (state_->input_is_noop)
        return;
    const OCIO::ConstConfigRcPtr c = state_->config(s.config_path);
    const bool to_interchange = std::string(State::workingSpace(c)) == XYZ_INTERCHANGE_ROLE;
    // Back to the file's RGB: the reader took it for Rec. 709.
    Colour3f* p = xyz.data();
    const long long n = static_cast<long long>(xyz.numPixels());
    const float(&m)[3][3] = XYZ_TO_LINEAR_SRGB;
#pragma omp parallel for schedule(static)
    for (long long i = 0; i < n; ++i) {
        const Colour3f v = p[i];
        p[i] = Colour3f(m[0][0] * v.r + m[0][1] * v.g + m[0][2] * v.b, m[1][0] * v.r + m[1][1] * v.g + m[1][2] * v.b,
                        m[2][0] * v.r + m[2][1] * v.g + m[2][2] * v.b);
    }
    applyInBands(cpu, &p->r, xyz.getWidth(), xyz.getHeight());
    // scene_linear is read as if it were Rec. 709 (the interchange role is XYZ already).
    if (!to_interchange)
        convertRgbToXyz(*rgbToXyzMatrix(REC709_PRIMARIES), xyz);
}

ColourManagement::ViewFunction ColourManagement::view(const ColourSettings& s) {
    const OutputSpace space = s.output_space;
    OCIO::ConstCPUProcessorRcPtr cpu = state_->viewProcessor(s, space != OutputSpace::Untagged);
    if (space == OutputSpace::Untagged) {
        return [cpu](float* rgb, long width, long rows) {
            OCIO::PackedImageDesc desc(rgb, width, rows, 3);
            cpu->apply(desc);
        };
    }
    // The display's XYZ in the output space's RGB, encoded with its transfer.
    const XyzToRgbMatrix to_rgb = xyzToOutputRgb(space);
    return [cpu, to_rgb, space](float* rgb, long width, long rows) {
        OCIO::PackedImageDesc desc(rgb, width, rows, 3);
        cpu->apply(desc);
        const float(&m)[3][3] = to_rgb.m;
        const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(rows);
        for (std::size_t i = 0; i < n; ++i) {
            float* p = rgb + 3 * i;
            const float x = p[0], y = p[1], z = p[2];
            for (int k = 0; k < 3; ++k)
                p[k] = encodeTransfer(space, m[k][0] * x + m[k][1] * y + m[k][2] * z);
        }
    };
}

std::vector<std::string> ColourManagement::colourSpaces(const std::string& path) {
    return State::spaces(state_->config(path));
}

std::vector<std::string> ColourManagement::displays(const std::string& path) {
    return State::displays(state_->config(path));
}

std::vector<std::string> ColourManagement::views(const std::string& path, const std::string& display) {
    return State::views(state_->config(path), display);
}

std::vector<std::string> ColourManagement::looks(const std::string& path) {
    return State::looks(state_->config(path));
}

std::string ColourManagement::displayOf(const ColourSettings& s) {
    return state_->display(state_->config(s.config_path), s);
}

std::string ColourManagement::viewOf(const ColourSettings& s) {
    return state_->view(state_->config(s.config_path), s);
}

bool ColourManagement::usesXyzInterchange(const std::string& path) {
    return std::string(State::workingSpace(state_->config(path))) == XYZ_INTERCHANGE_ROLE;
}

}  // namespace pellax
