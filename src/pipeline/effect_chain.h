#pragma once

#include <functional>
#include <memory>
#include <string>

#include "colour/white_balance.h"
#include "pipeline/parameters.h"
#include "pipeline/processing_settings.h"

namespace pellax {

class DiffractionBloom;
class Image;
class TaskProgress;

// Receives the pass's log lines ("Gaussian filter took ... seconds.", failures). May be
// called from the worker thread.
using LogSink = std::function<void(const std::string&)>;

// The effect chain, in its one order (that of PassStage): white balance, noise filter (Chiu,
// median or OOG), camera glare, chromatic aberration, bloom (Gaussian, or diffraction after
// the supersamples have been collapsed when asked). Each stage is one row of the chain's
// table in effect_chain.cpp: when the settings turn it on, and its work.

// Whether the settings ask for any stage besides the white balance.
bool hasEffects(const ProcessingSettings& settings);

// The RGB the white balance ends in: the output space's linear RGB, except through an OCIO
// view, which starts from the working RGB the config's transforms are made for (Untagged).
OutputSpace workingSpaceOf(const ProcessingSettings& settings);
// The white balance of the settings, into that RGB.
WhiteBalance whiteBalanceOf(const ProcessingSettings& settings);

// Whether the settings turn a stage of the chain on (the white balance always is; the tone
// mapping is no stage of it).
bool stageEnabled(const ProcessingSettings& settings, PassStage stage);

// Whether a stage's result, and so every result before it, made with settings `made` holds for
// settings `wanted`: the parameters of that stage and of the stages before it are the same
// (the white balance also compares the working RGB).
bool sameUpToStage(const ProcessingSettings& made, const ProcessingSettings& wanted, PassStage stage);

// Told, after each stage that ran, its stage and the image it left; the image is at the
// source's resolution for every stage before the bloom.
using StageDone = std::function<void(PassStage, const Image&)>;

// Runs the effect chain in `image`, from stage `first` on. From WhiteBalance, `image` holds the
// source's samples, `supersample_factor` along each axis (the effect cache, or the source's own
// buffer in a single pass); from a later stage, the result of the stage before it. `bloom`
// keeps the diffraction kernel from one pass to the next (made on first use; let go when the
// chain has no diffraction bloom). Each slow stage reports its progress and throws
// PassCancelled when the pass is cancelled, `image` then half made.
// Returns whether the image was collapsed to output resolution for the diffraction bloom.
bool runEffectChain(const ProcessingSettings& settings, int supersample_factor, Image& image, TaskProgress& progress,
                    const LogSink& log, std::unique_ptr<DiffractionBloom>& bloom,
                    PassStage first = PassStage::WhiteBalance, const StageDone& done = {});

// The effect chain's result at output resolution: the supersamples box-averaged (without
// the clamping of the display reduction), unless the chain already collapsed them.
void averageSupersamples(Image& image, int factor, bool collapsed);

}  // namespace pellax
