#pragma once

#include <string>
#include <vector>

#include "pipeline/processing_settings.h"

namespace pellax {

// How a parameter's value is held, and so which control edits it in the viewer and how a
// command line or a look file spells it.
enum class ParameterKind {
    Real,     // a float within [min_value, max_value]
    Integer,  // an int within [min_value, max_value]
    Switch,   // on or off
    Choice,   // one of `choices`, held as its index
};

// The page of controls a parameter lives on in the viewer. Each page with a Reset button
// resets exactly its own parameters.
enum class ParameterPage {
    ToneMapping,  // the choice of tone mapper
    Reinhard,
    Linear,
    Local,
    Adaptive,
    Filmic,
    Display,
    Bloom,  // the choice of bloom
    Diffraction,
    Gaussian,
    WhiteBalance,
    ChromaticAberration,
    Glare,
    NoiseReduction,  // the choice of noise filter
    Median,
    Chiu,
    Oog,
    None,  // a choice that brings no page of its own
};

// What a change of a parameter costs the viewer: a tone-map-only pass maps the cached effect
// result again; a full pass runs the effect chain first.
enum class ParameterPass { ToneMap, Full };

// The stage of a pass a parameter belongs to: the effect chain's stages in their order, then
// the tone mapping. A change reruns its stage and those after it; every stage of the chain
// needs a full pass, ToneMap a tone-map-only one.
enum class PassStage { WhiteBalance, NoiseFilter, Glare, ChromaticAberration, Bloom, ToneMap };
constexpr int PASS_STAGE_COUNT = 6;

// One option of a Choice parameter: its key (as typed) and its label (as shown), the page
// whose parameters it brings into play, and the value of the setting's enum it stands for.
// Options are listed in the order they are shown; their indices need not match the enum.
struct ParameterChoice {
    const char* key;
    const char* label;
    ParameterPage page;
    int value;
};

// One tunable setting of a processing pass. The table of these is the one place that says
// what a setting is called, which values it takes and what it starts at; the viewer's
// controls, pellax-cli's options and look files are all made from it.
struct Parameter {
    const char* key;    // in files and on the command line ("reinhard-burn")
    const char* label;  // on the viewer's control ("Burn")
    const char* unit;   // "" when the value has none
    const char* help;   // one line for --help and documentation
    ParameterKind kind;
    ParameterPage page;
    PassStage stage;                       // the stage it belongs to
    ParameterPass pass;                    // what a change of it needs (follows from the stage)
    float min_value;                       // Switch: 0; Choice: 0
    float max_value;                       // Switch: 1; Choice: the last index
    float default_value;                   // Switch: 0 or 1; Choice: an index
    std::vector<ParameterChoice> choices;  // Choice only
    // The field as stored: a Switch 0 or 1, a Choice its enum's value. Floats and ints pass
    // through double exactly.
    double (*read)(const ProcessingSettings&);
    void (*write)(ProcessingSettings&, double);

    // The setting's value in a record, and its change: as read and written, except that a
    // Choice is the index of its option (-1 for an enum value no option stands for; an index
    // out of range changes nothing).
    double get(const ProcessingSettings& settings) const;
    void set(ProcessingSettings& settings, double value) const;

    // Whether `value` is one this parameter takes: inside the range (NaN is not), a whole
    // number for Integer, Switch and Choice.
    bool accepts(double value) const;
    // The values it takes, for messages: "[-8, 8]", "3 to 100", "true or false",
    // "reinhard, linear".
    std::string allowedText() const;
    // What the parameter does, with its range, unit and default, in one line: the tooltip of
    // its control ("Reinhard pre-scale, in stops; -8 to 8 stops, default 0").
    std::string description() const;
    // The index of the choice with this key, or -1.
    int choiceIndex(const std::string& choice_key) const;
};

// What a parameter measures on the picture, so that a pass at another resolution (the
// viewer's preview) can scale it: a length in the source's samples, a length in output
// pixels, or nothing that depends on the resolution (sizes given as a fraction of the
// picture are already independent of it). Read from the unit.
enum class ParameterLength { None, SamplePixels, OutputPixels };
ParameterLength lengthOf(const Parameter& parameter);

// Every tunable setting, in the order the viewer shows them page by page.
const std::vector<Parameter>& parameterTable();

// The parameter with this key, or null when there is none.
const Parameter* findParameter(const std::string& key);

// Whether two records hold the same value for every parameter and the same colour
// management: a picture made with one is the picture the other makes.
bool sameSettings(const ProcessingSettings& a, const ProcessingSettings& b);

// The parameters of one page, in table order.
std::vector<const Parameter*> parametersOfPage(ParameterPage page);

// Text of a value as a user would type it: the shortest decimal that reads back as the same
// float ("0.03", "-8", "0.333333343"), "true"/"false", or the choice's key.
std::string valueText(const Parameter& parameter, double value);

// The same for a person to read (help texts): a Real to at most four significant digits
// ("0.3333" for a third, "6.5"), everything else as valueText.
std::string shownValueText(const Parameter& parameter, double value);

}  // namespace pellax
