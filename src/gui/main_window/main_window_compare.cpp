// Comparing: the reference, what the view shows (the picture, the reference or a difference
// picture of the two) and the metrics of the pair in the info panel.
#include "gui/main_window/main_window.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <wx/menu.h>

#include "compare/difference_image.h"
#include "compare/image_metrics.h"
#include "display/channel_view.h"
#include "display/false_colour.h"
#include "gui/image_window.h"
#include "gui/info_panel.h"
#include "gui/picture_list.h"

namespace pellax {

namespace {

// The difference picture each view item shows.
std::optional<DifferenceMode> differenceOfView(int view) {
    switch (view) {
    case ID_VIEW_SIGNED:
        return DifferenceMode::Signed;
    case ID_VIEW_ABSOLUTE:
        return DifferenceMode::Absolute;
    case ID_VIEW_SQUARED:
        return DifferenceMode::Squared;
    case ID_VIEW_RELATIVE:
        return DifferenceMode::Relative;
    default:
        return std::nullopt;
    }
}

}  // namespace

const char* MainWindow::viewLabel(int view) {
    if (const std::optional<DifferenceMode> mode = differenceOfView(view)) {
        for (const NamedValue<DifferenceMode>& name : differenceModeNames())
            if (name.value == *mode)
                return name.label;
    }
    if (view == ID_VIEW_SPLIT)
        return "Split with the Reference";
    return view == ID_VIEW_REFERENCE ? "Reference" : "Current picture";
}

void MainWindow::onCompareCommand(wxCommandEvent& event) {
    if (event.GetId() == ID_MARK_REFERENCE) {
        if (const std::optional<std::size_t> shown = pictures_.current()) {
            pictures_.markReference(*shown);
            logMessage("'" + pictures_.at(*shown).path + "' is the reference.");
            picture_list_->showPictures(pictures_);
        }
    } else if (event.GetId() >= ID_CHANNEL_RED) {
        // The channel shown again: all channels.
        channel_ = channel_ == event.GetId() ? 0 : event.GetId();
        if (GetMenuBar()) {
            for (int channel = ID_CHANNEL_RED; channel <= ID_CHANNEL_LUMINANCE; ++channel)
                GetMenuBar()->Check(channel, channel == channel_);
        }
    } else {
        view_ = event.GetId();
        if (GetMenuBar())
            GetMenuBar()->Check(view_, true);
    }
    showView();
}

void MainWindow::onFalseColour(wxCommandEvent&) {
    false_colour_ = !false_colour_;
    if (GetMenuBar())
        GetMenuBar()->Check(ID_FALSE_COLOUR, false_colour_);
    if (!false_colour_)
        image_window_->setLegend(std::nullopt);
    showView();
}

void MainWindow::showInView(const Image& picture, OutputSpace space) {
    if (channel_ == 0)
        image_window_->showPicture(picture, space);
    else
        image_window_->showPicture(inShownChannel(picture), space);
}

Image MainWindow::inShownChannel(const Image& picture) const {
    Image shown = picture;
    if (channel_ != 0)
        showChannel(shown, shownChannelNames()[static_cast<std::size_t>(channel_ - ID_CHANNEL_RED + 1)].value);
    return shown;
}

bool MainWindow::viewShowsResult() const {
    if (false_colour_)
        return false;
    // The other views need a reference; without one they show the picture.
    return view_ == ID_VIEW_CURRENT || view_ == ID_VIEW_SPLIT || !pictures_.reference();
}

void MainWindow::showView() {
    const OpenPicture* shown = pictures_.shown();
    if (!shown)
        return;
    const std::optional<std::size_t> marked = pictures_.reference();
    const OpenPicture* reference = marked ? &pictures_.at(*marked) : nullptr;
    if (view_ != ID_VIEW_CURRENT && !reference)
        logMessage("No reference yet: press M on the picture to compare with.");
    if (false_colour_) {
        // The heat map is of the picture's own source, whatever the view mode.
        image_window_->setSplit(nullptr);
        image_window_->showPicture(
            falseColourOfSource(shown->source, shown->supersample_factor, shown->info.white_luminance));
        image_window_->setLegend(falseColourScale(shown->info.white_luminance));
        showComparison();
        return;
    }

    // Split: the picture left of the divider, the reference right of it.
    const bool split = view_ == ID_VIEW_SPLIT && reference && reference->hasResult();
    image_window_->setSplit(split ? &reference->result : nullptr,
                            split ? reference->result_settings.colour.output_space : OutputSpace::Untagged);
    if (view_ == ID_VIEW_REFERENCE && reference && reference->hasResult()) {
        showInView(reference->result, reference->result_settings.colour.output_space);
    } else if (const std::optional<DifferenceMode> mode = differenceOfView(view_); mode && reference) {
        try {
            showInView(differenceImage(shown->stored, reference->stored, *mode));
        } catch (const ImageSizeMismatch& e) {
            logMessage(e.what());
            if (shown->hasResult())
                showInView(shown->result, shown->result_settings.colour.output_space);
        }
    } else if (shown->hasResult()) {
        showInView(shown->result, shown->result_settings.colour.output_space);
    }
    showComparison();
}

void MainWindow::showComparison() {
    const OpenPicture* shown = pictures_.shown();
    const std::optional<std::size_t> marked = pictures_.reference();
    if (!shown || !marked) {
        info_panel_->showComparison({});
        return;
    }
    const OpenPicture& reference = pictures_.at(*marked);
    std::vector<std::string> lines = {"compared with " + std::filesystem::path(reference.path).filename().string() +
                                      ":"};
    // The whole pair is measured again only when either picture was read again.
    if (!pair_metrics_ || pair_metrics_->shown != shown->reading || pair_metrics_->reference != reference.reading) {
        PairMetrics whole{shown->reading, reference.reading, {}, true};
        try {
            whole.lines = imageMetricsLines(imageMetrics(shown->stored, reference.stored));
        } catch (const ImageSizeMismatch& e) {
            whole.lines = {e.what()};
            whole.comparable = false;
        }
        pair_metrics_ = std::move(whole);
    }
    lines.insert(lines.end(), pair_metrics_->lines.begin(), pair_metrics_->lines.end());
    // The visible part of the shown picture, in the stored pixels it covers.
    const wxRect visible = image_window_->visiblePixels();
    const int shown_width = image_window_->pictureSize().GetWidth();
    if (pair_metrics_->comparable && !visible.IsEmpty() && shown_width > 0) {
        const int k = std::max(1, shown->stored.getWidth() / shown_width);
        const PixelRegion region{visible.x * k, visible.y * k, visible.width * k, visible.height * k};
        lines.push_back("visible region:");
        for (const std::string& line : imageMetricsLines(imageMetrics(shown->stored, reference.stored, region)))
            lines.push_back(line);
    }
    info_panel_->showComparison(lines);
}

}  // namespace pellax
