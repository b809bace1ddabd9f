/*
 * Builds one table that ties each look parameter's key, label, unit, help, page, stage, range and
 * default to one ProcessingSettings field. The ties are getField/setField function pointers,
 * instantiated once per member pointer. read and write move the stored value as a double. get and
 * set add a translation for choices: the option index is what callers see, and the enum value is
 * what is stored. parameterTable builds the table once, and findParameter, parametersOfPage and
 * sameSettings all walk it in table order. floatText and valueText make the exact decimal text
 * used in ranges, descriptions and look-file values.
 */
#include "pipeline/parameters.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace pellax {

namespace {

// Reads the field through its member pointer; an enum goes through int, so the double it returns
// is the enum's integer value, not an option index.
template <auto Field>
double getField(const ProcessingSettings& settings) {
    using T = std::decay_t<decltype(settings.*Field)>;
    if constexpr (std::is_enum_v<T>)
        return static_cast<double>(static_cast<int>(settings.*Field));
    else
        return static_cast<double>(settings.*Field);
}

// Enums are rebuilt from the value truncated to int, and a bool is true for any nonzero value.
// Other fields take a plain static_cast, so an int field gets 4 from 4.9; range checks belong to
// the caller (see accepts).
template <auto Field>
void setField(ProcessingSettings& settings, double value) {
    using T = std::decay_t<decltype(settings.*Field)>;
    if constexpr (std::is_enum_v<T>)
        settings.*Field = static_cast<T>(static_cast<int>(value));
    else if constexpr (std::is_same_v<T, bool>)
        settings.*Field = value != 0.0;
    else
        settings.*Field = static_cast<T>(value);
}

// Only the tone-map stage gets a tone-map-only pass; every other stage needs a full pass.
ParameterPass passOf(PassStage stage) {
    return stage == PassStage::ToneMap ? ParameterPass::ToneMap : ParameterPass::Full;
}

// Fills the Parameter aggregate in its member order; a real parameter has no choices, and its
// range and default stay floats.
template <auto Field>
Parameter real(const char* key, const char* label, const char* unit, const char* help, ParameterPage page,
               PassStage stage, float min_value, float max_value, float default_value) {
    return {key,
            label,
            unit,
            help,
            ParameterKind::Real,
            page,
            stage,
            passOf(stage),
            min_value,
            max_value,
            default_value,
            {},
            &getField<Field>,
            &setField<Field>};
}

// Integer bounds and defaults are kept as floats, which hold the small whole numbers in this table
// exactly.
template <auto Field>
Parameter integer(const char* key, const char* label, const char* unit, const char* help, ParameterPage page,
                  PassStage stage, int min_value, int max_value, int default_value) {
    return {key,
            label,
            unit,
            help,
            ParameterKind::Integer,
            page,
            stage,
            passOf(stage),
            static_cast<float>(min_value),
            static_cast<float>(max_value),
            static_cast<float>(default_value),
            {},
            &getField<Field>,
            &setField<Field>};
}

// A switch always ranges from 0 to 1 with no unit; its default is stored as 1 for on and 0 for
// off.
template <auto Field>
Parameter onOff(const char* key, const char* label, const char* help, ParameterPage page, PassStage stage,
                bool default_value) {
    return {key,
            label,
            "",
            help,
            ParameterKind::Switch,
            page,
            stage,
            passOf(stage),
            0.0f,
            1.0f,
            default_value ? 1.0f : 0.0f,
            {},
            &getField<Field>,
            &setField<Field>};
}

// One option of a choice, with the enum value it stands for in the field's own type.
template <typename Enum>
struct Option {
    const char* key;
    const char* label;
    ParameterPage page;
    // Cast to int when the choice is built, so ParameterChoice keeps the enum as a plain integer.
    Enum value;
};

// The field's declared type, so each option's value has to be written in that field's own enum
// type.
template <auto Field>
using FieldType = std::decay_t<decltype(std::declval<ProcessingSettings&>().*Field)>;

// The first option is the default.
template <auto Field>
Parameter choice(const char* key, const char* label, const char* help, ParameterPage page, PassStage stage,
                 std::vector<Option<FieldType<Field>>> options) {
    // The range is option indices, 0 to the last index, and the default index 0 picks the first
    // option. For example, the seven tone mappers give a range of 0 to 6.
    std::vector<ParameterChoice> choices;
    for (const Option<FieldType<Field>>& option : options)
        choices.push_back({option.key, option.label, option.page, static_cast<int>(option.value)});
    const float last = static_cast<float>(choices.size() - 1);
    return {key,
            label,
            "",
            help,
            ParameterKind::Choice,
            page,
            stage,
            passOf(stage),
            0.0f,
            last,
            0.0f,
            std::move(choices),
            &getField<Field>,
            &setField<Field>};
}

using S = ProcessingSettings;
using P = ParameterPage;
// The stage each parameter belongs to.
constexpr PassStage T = PassStage::ToneMap;
constexpr PassStage WB = PassStage::WhiteBalance;
constexpr PassStage NF = PassStage::NoiseFilter;
constexpr PassStage GL = PassStage::Glare;
constexpr PassStage CA = PassStage::ChromaticAberration;
constexpr PassStage BL = PassStage::Bloom;

// The order of entries here is the table order that lookJson, sameSettings and parametersOfPage
// follow. Each choice option carries its own page, P::None where the option has none.
std::vector<Parameter> makeTable() {
    return {
        choice<&S::tone_mapper>("tonemap", "Tone mapper", "Tone mapper", P::ToneMapping, T,
                                {{"reinhard", "Reinhard", P::Reinhard, ToneMapperKind::Reinhard},
                                 {"linear", "Linear", P::Linear, ToneMapperKind::Linear},
                                 {"local", "Local", P::Local, ToneMapperKind::Local},
                                 {"adaptive", "Display Adaptive", P::Adaptive, ToneMapperKind::Adaptive},
                                 {"filmic", "Filmic", P::Filmic, ToneMapperKind::Filmic},
                                 {"display", "Display", P::Display, ToneMapperKind::Display},
                                 {"ocio", "OCIO view", P::None, ToneMapperKind::OcioView}}),
        real<&S::reinhard_prescale>("reinhard-prescale", "Pre-scale", "stops", "Reinhard pre-scale, in stops",
                                    P::Reinhard, T, -8.0f, 8.0f, 0.0f),
        real<&S::reinhard_postscale>("reinhard-postscale", "Post-scale", "stops", "Reinhard post-scale, in stops",
                                     P::Reinhard, T, -6.0f, 6.0f, 0.0f),
        real<&S::reinhard_burn>("reinhard-burn", "Burn", "x average",
                                "Reinhard burn: white point as a multiple of the average", P::Reinhard, T, 0.0f, 10.0f,
                                6.0f),
        real<&S::linear_exposure>("linear-exposure", "Exposure", "stops", "Linear exposure, in stops", P::Linear, T,
                                  -8.0f, 8.0f, 0.0f),
        real<&S::linear_contrast>("linear-contrast", "Contrast", "", "Linear contrast exponent", P::Linear, T, 0.1f,
                                  2.0f, 1.0f),
        // Local, adaptive and filmic change only the tone mapping: their statistics (and the
        // local mapper's base layer) are measured once per effect result and kept with it, so
        // each of these parameters needs a tone-map-only pass.
        real<&S::local_exposure>("local-exposure", "Exposure", "stops", "Local: exposure, in stops", P::Local, T, -6.0f,
                                 6.0f, 0.0f),
        real<&S::local_range>("local-range", "Range", "stops", "Local: stops the base layer is compressed into",
                              P::Local, T, 2.0f, 16.0f, 6.0f),
        real<&S::local_detail>("local-detail", "Detail", "", "Local: detail gain (1 keeps it)", P::Local, T, 0.0f, 3.0f,
                               1.8f),
        real<&S::local_saturation>("local-saturation", "Saturation", "", "Local: saturation (1 keeps it)", P::Local, T,
                                   0.0f, 2.0f, 1.0f),
        real<&S::adaptive_peak>("adaptive-peak", "Peak", "cd/m^2", "Adaptive: the display's peak luminance",
                                P::Adaptive, T, 50.0f, 1000.0f, 100.0f),
        real<&S::adaptive_black>("adaptive-black", "Black level", "cd/m^2", "Adaptive: the display's black level",
                                 P::Adaptive, T, 0.01f, 10.0f, 0.5f),
        real<&S::adaptive_ambient>("adaptive-ambient", "Ambient", "lux",
                                   "Adaptive: the ambient light falling on the display", P::Adaptive, T, 0.0f, 1000.0f,
                                   100.0f),
        real<&S::filmic_exposure>("filmic-exposure", "Exposure", "stops",
                                  "Filmic: exposure, in stops (0 puts the log-average at middle grey)", P::Filmic, T,
                                  -8.0f, 8.0f, 0.0f),
        real<&S::filmic_contrast>("filmic-contrast", "Contrast", "",
                                  "Filmic: slope of the curve at middle grey (about 1.5 base, 2.5 punchy)", P::Filmic,
                                  T, 1.0f, 4.5f, 2.0f),
        real<&S::filmic_black>("filmic-black", "Black", "stops", "Filmic: the window's stops below middle grey",
                               P::Filmic, T, -16.0f, -4.0f, -10.0f),
        real<&S::filmic_white>("filmic-white", "White", "stops", "Filmic: the window's stops above middle grey",
                               P::Filmic, T, 2.0f, 12.0f, 6.5f),
        real<&S::display_exposure>("display-exposure", "Exposure", "stops",
                                   "Display: the scene-linear values times 2^exposure, whatever the picture holds",
                                   P::Display, T, -20.0f, 20.0f, 0.0f),
        real<&S::display_gamma>("display-gamma", "Gamma", "",
                                "Display: a gamma over the output's transfer (1 keeps it; above 1 lifts mid-tones)",
                                P::Display, T, 0.2f, 5.0f, 1.0f),

        choice<&S::bloom>("bloom", "Bloom", "Bloom", P::Bloom, BL,
                          {{"none", "None", P::None, BloomKind::None},
                           {"diffraction", "Diffraction Limited", P::Diffraction, BloomKind::Diffraction},
                           {"gaussian", "Gaussian", P::Gaussian, BloomKind::Gaussian}}),
        real<&S::diffraction_radius>("diffraction-radius", "Radius (pixels)", "output pixels",
                                     "Diffraction bloom radius, in output pixels", P::Diffraction, BL, 0.1f, 2.0f,
                                     0.8f),
        onOff<&S::collapse_supersamples>("collapse-supersamples", "Collapse supersamples before convolving.",
                                         "Reduce the supersamples before the diffraction bloom (faster)",
                                         P::Diffraction, BL, true),
        real<&S::gaussian_weight>("gaussian-weight", "Weight", "", "Gaussian bloom blend weight", P::Gaussian, BL, 0.0f,
                                  0.8f, 0.1f),
        real<&S::gaussian_radius>("gaussian-radius", "Radius", "fraction of the larger side",
                                  "Gaussian bloom radius, as a fraction of the larger side", P::Gaussian, BL, 0.0f,
                                  0.2f, 0.01f),

        real<&S::whitepoint_x>("whitepoint-x", "Whitepoint x", "", "Chromaticity x of the source white",
                               P::WhiteBalance, WB, 0.25f, 0.46f, 1.0f / 3.0f),
        real<&S::whitepoint_y>("whitepoint-y", "Whitepoint y", "", "Chromaticity y of the source white",
                               P::WhiteBalance, WB, 0.25f, 0.46f, 1.0f / 3.0f),

        onOff<&S::ca_enabled>("ca", "Enabled", "Chromatic aberration", P::ChromaticAberration, CA, false),
        real<&S::ca_amount>("ca-amount", "Amount", "", "Chromatic aberration amount", P::ChromaticAberration, CA, 0.01f,
                            0.1f, 0.01f),

        onOff<&S::glare_enabled>("glare", "Enabled", "Camera glare", P::Glare, GL, false),
        real<&S::glare_weight>("glare-weight", "Weight", "", "Glare blend weight", P::Glare, GL, 0.0f, 0.3f, 0.03f),
        real<&S::glare_radius>("glare-radius", "Radius", "fraction of the larger side",
                               "Glare radius, as a fraction of the larger side", P::Glare, GL, 0.0f, 0.2f, 0.03f),
        integer<&S::glare_directions>("glare-directions", "Directions", "streaks",
                                      "Number of glare streak orientations", P::Glare, GL, 3, 100, 5),

        choice<&S::noise_filter>("noise", "Noise reduction", "Noise reduction filter", P::NoiseReduction, NF,
                                 {{"none", "None", P::None, NoiseFilterKind::None},
                                  {"median", "Median", P::Median, NoiseFilterKind::Median},
                                  {"chiu", "Chiu", P::Chiu, NoiseFilterKind::Chiu},
                                  {"oog", "OOG", P::Oog, NoiseFilterKind::Oog}}),
        integer<&S::median_kernel_size>("median-kernel-size", "Kernel size", "pixels", "Median filter kernel size",
                                        P::Median, NF, 3, 9, 3),
        integer<&S::chiu_radius>("chiu-radius", "Radius", "pixels", "Chiu filter radius, in pixels", P::Chiu, NF, 3, 9,
                                 3),
        onOff<&S::chiu_include_centre>("chiu-include-centre", "Include centre", "Chiu filter includes the centre pixel",
                                       P::Chiu, NF, false),
        real<&S::oog_threshold>("oog-threshold", "Threshold", "", "OOG filter threshold", P::Oog, NF, 1.1f, 2.0f, 1.1f),
    };
}

// The shortest decimal text that reads back as the same float, both directly and through a
// double (as a JSON number is read), written without an exponent where the value allows.
std::string floatText(float value) {
    // Tries 1 to 9 significant digits, and 9 is enough to round-trip any float. For 1000, one
    // digit gives "1e+03", which reads back exactly but has an exponent, so the loop goes on to
    // four digits and returns "1000". For 0.1f, one digit already gives "0.1".
    char text[32];
    for (int digits = 1; digits <= 9; ++digits) {
        // The float is widened to double because a variadic argument is passed as a double in any
        // case.
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        const bool exact =
            std::strtof(text, nullptr) == value && static_cast<float>(std::strtod(text, nullptr)) == value;
        // Text with an exponent is taken only at the last try, so a value that has a plain form
        // gets it.
        if (exact && (std::strchr(text, 'e') == nullptr || digits == 9))
            return text;
    }
    // Reached only when no length compared equal, as for NaN, which never equals itself.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

}  // namespace

// Written as a negated range test so that NaN, for which every comparison is false, is refused.
// Every kind but Real also has to be a whole number: 2.5 is refused for glare-directions, and a
// switch takes only 0 or 1.
bool Parameter::accepts(double value) const {
    if (!(value >= static_cast<double>(min_value) && value <= static_cast<double>(max_value)))
        return false;
    return kind == ParameterKind::Real || value == std::floor(value);
}

// Used in error messages as what a value may be. A choice lists its keys, for example "none,
// diffraction, gaussian" for bloom.
std::string Parameter::allowedText() const {
    switch (kind) {
    case ParameterKind::Real:
        return "[" + floatText(min_value) + ", " + floatText(max_value) + "]";
    case ParameterKind::Integer:
        return "a whole number from " + floatText(min_value) + " to " + floatText(max_value);
    case ParameterKind::Switch:
        return "true or false";
    case ParameterKind::Choice:
        break;
    }
    std::string text;
    for (const ParameterChoice& option : choices)
        text += (text.empty() ? "" : ", ") + std::string(option.key);
    return text;
}

// For linear-exposure this gives "Linear exposure, in stops; -8 to 8 stops, default 0". A choice
// gives its labels, then the label at the default index, for example "Bloom: None, Diffraction
// Limited, Gaussian; default None".
std::string Parameter::description() const {
    const std::string with_unit = *unit ? std::string(" ") + unit : std::string();
    switch (kind) {
    case ParameterKind::Real:
    case ParameterKind::Integer:
        return std::string(help) + "; " + floatText(min_value) + " to " + floatText(max_value) + with_unit +
               ", default " + floatText(default_value);
    case ParameterKind::Switch:
        return std::string(help) + "; default " + (default_value != 0.0f ? "on" : "off");
    case ParameterKind::Choice:
        break;
    }
    std::string options;
    for (const ParameterChoice& option : choices)
        options += (options.empty() ? "" : ", ") + std::string(option.label);
    return std::string(help) + ": " + options + "; default " + choices[static_cast<std::size_t>(default_value)].label;
}

// Returns the option's position, the index that get and set use, or -1 when no key matches; the
// match is exact and case-sensitive.
int Parameter::choiceIndex(const std::string& choice_key) const {
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choice_key == choices[i].key)
            return static_cast<int>(i);
    }
    return -1;
}

// Built on the first call and never changed afterwards, so the pointers handed out by
// findParameter and parametersOfPage stay valid. A function-local static is initialised once even
// when threads race to the first call.
const std::vector<Parameter>& parameterTable() {
    static const std::vector<Parameter> table = makeTable();
    return table;
}

// A linear search by exact key; nullptr for a key the table does not have.
const Parameter* findParameter(const std::string& key) {
    for (const Parameter& parameter : parameterTable()) {
        if (key == parameter.key)
            return &parameter;
    }
    return nullptr;
}

// Only fields that have a table entry, plus the colour settings, decide sameness; any other field
// of ProcessingSettings is ignored.
bool sameSettings(const ProcessingSettings& a, const ProcessingSettings& b) {
    for (const Parameter& parameter : parameterTable()) {
        // Through `read`: the stored field, whatever option index it would show as.
        if (parameter.read(a) != parameter.read(b))
            return false;
    }
    return a.colour == b.colour;
}

// Keeps table order, so a page lists its parameters in the order makeTable gives them.
std::vector<const Parameter*> parametersOfPage(ParameterPage page) {
    std::vector<const Parameter*> result;
    for (const Parameter& parameter : parameterTable()) {
        if (parameter.page == page)
            result.push_back(&parameter);
    }
    return result;
}

// Only the unit text decides the length: chiu-radius ("pixels") gives SamplePixels,
// diffraction-radius ("output pixels") gives OutputPixels, and everything else, "stops" included,
// gives None.
ParameterLength lengthOf(const Parameter& parameter) {
    const std::string unit = parameter.unit;
    if (unit == "pixels")
        return ParameterLength::SamplePixels;
    if (unit == "output pixels")
        return ParameterLength::OutputPixels;
    return ParameterLength::None;
}

// For a choice, the stored enum value is looked up among the options and its position is returned.
// A tone mapper stored as Filmic gives 4, the index of "filmic", whatever integer the enum holds.
// The result is -1 when no option carries the stored value.
double Parameter::get(const ProcessingSettings& settings) const {
    const double stored = read(settings);
    if (kind != ParameterKind::Choice)
        return stored;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (static_cast<double>(choices[i].value) == stored)
            return static_cast<double>(i);
    }
    return -1.0;
}

// For a choice, the value is an option index and is truncated, so 1.7 selects index 1. An index
// outside the options leaves the field unchanged, and no error is reported.
void Parameter::set(ProcessingSettings& settings, double value) const {
    if (kind != ParameterKind::Choice) {
        write(settings, value);
        return;
    }
    if (value >= 0.0 && value < static_cast<double>(choices.size()))
        write(settings, static_cast<double>(choices[static_cast<std::size_t>(value)].value));
}

// Text as a look file writes a value: reals in floatText form, integers truncated, switches as
// true or false, and choices by their key. A choice index outside the options is written as its
// number.
std::string valueText(const Parameter& parameter, double value) {
    switch (parameter.kind) {
    case ParameterKind::Real:
        return floatText(static_cast<float>(value));
    case ParameterKind::Integer:
        return std::to_string(static_cast<long long>(value));
    case ParameterKind::Switch:
        return value != 0.0 ? "true" : "false";
    case ParameterKind::Choice:
        break;
    }
    const long long index = static_cast<long long>(value);
    if (index >= 0 && index < static_cast<long long>(parameter.choices.size()))
        return parameter.choices[static_cast<std::size_t>(index)].key;
    return std::to_string(index);
}

// For display, not for saving: reals are shown to four significant digits, and other kinds are
// shown the same way as valueText.
std::string shownValueText(const Parameter& parameter, double value) {
    if (parameter.kind != ParameterKind::Real)
        return valueText(parameter, value);
    char text[32];
    // Narrowed to float first, so the digits shown are those of the float the field holds.
    std::snprintf(text, sizeof text, "%.4g", static_cast<double>(static_cast<float>(value)));
    // Fixed notation where the digits allow it ("1000", not "1e+03").
    if (std::strchr(text, 'e') != nullptr && std::fabs(value) >= 1.0 && std::fabs(value) < 1e9)
        std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

}  // namespace pellax
