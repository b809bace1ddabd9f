// Comparing: the reference, what the view shows (the picture, the reference or a difference
// picture of the two, one channel, the heat map) and the metrics of the pair in the info
// panel. The view model decides; this file maps the menu to it and shows what it says.
#include "gui/main_window/main_window.h"

#include <wx/menu.h>

#include "gui/image_window.h"
#include "gui/info_panel.h"
#include "gui/picture_list.h"
#include "gui/text_conversion.h"

namespace pellax {

namespace {

// The View menu's items of what is shown, and what each asks of the view model.
struct ViewCommand {
    enum class Kind { Mode, Channel, HeatMap };
    int id;
    Kind kind;
    ViewMode mode;
    ShownChannel channel;
    const char* key;
};

const ViewCommand VIEW_COMMANDS[] = {
    {ID_VIEW_CURRENT, ViewCommand::Kind::Mode, ViewMode::Picture, ShownChannel::All, "Alt+1"},
    {ID_VIEW_REFERENCE, ViewCommand::Kind::Mode, ViewMode::Reference, ShownChannel::All, "Alt+2"},
    {ID_VIEW_SIGNED, ViewCommand::Kind::Mode, ViewMode::SignedDifference, ShownChannel::All, "Alt+3"},
    {ID_VIEW_ABSOLUTE, ViewCommand::Kind::Mode, ViewMode::AbsoluteDifference, ShownChannel::All, "Alt+4"},
    {ID_VIEW_SQUARED, ViewCommand::Kind::Mode, ViewMode::SquaredDifference, ShownChannel::All, "Alt+5"},
    {ID_VIEW_RELATIVE, ViewCommand::Kind::Mode, ViewMode::RelativeDifference, ShownChannel::All, "Alt+6"},
    {ID_VIEW_SPLIT, ViewCommand::Kind::Mode, ViewMode::Split, ShownChannel::All, "Alt+7"},
    {ID_CHANNEL_RED, ViewCommand::Kind::Channel, ViewMode::Picture, ShownChannel::Red, "R"},
    {ID_CHANNEL_GREEN, ViewCommand::Kind::Channel, ViewMode::Picture, ShownChannel::Green, "G"},
    {ID_CHANNEL_BLUE, ViewCommand::Kind::Channel, ViewMode::Picture, ShownChannel::Blue, "B"},
    {ID_CHANNEL_ALPHA, ViewCommand::Kind::Channel, ViewMode::Picture, ShownChannel::Alpha, "A"},
    {ID_CHANNEL_LUMINANCE, ViewCommand::Kind::Channel, ViewMode::Picture, ShownChannel::Luminance, "L"},
    {ID_FALSE_COLOUR, ViewCommand::Kind::HeatMap, ViewMode::Picture, ShownChannel::All, "H"},
};

template <typename Enum>
const char* labelOf(const std::vector<NamedValue<Enum>>& names, Enum value) {
    for (const NamedValue<Enum>& name : names)
        if (name.value == value)
            return name.label;
    return "";
}

}  // namespace

void MainWindow::appendViewItems(wxMenu* menu) {
    ViewCommand::Kind last = VIEW_COMMANDS[0].kind;
    for (const ViewCommand& command : VIEW_COMMANDS) {
        if (command.kind != last && command.kind != ViewCommand::Kind::HeatMap)
            menu->AppendSeparator();
        last = command.kind;
        const wxString key = wxString("\t") + command.key;
        switch (command.kind) {
        case ViewCommand::Kind::Mode:
            menu->AppendRadioItem(command.id, wxString(labelOf(viewModeNames(), command.mode)) + key,
                                  "Show this in the view");
            break;
        case ViewCommand::Kind::Channel:
            menu->AppendCheckItem(command.id, wxString(labelOf(shownChannelNames(), command.channel)) + " Alone" + key,
                                  "Show only this channel, as grey; again for all channels");
            break;
        case ViewCommand::Kind::HeatMap:
            menu->AppendCheckItem(command.id, "&Heat Map of Luminance" + key,
                                  "Show the source's luminance in false colour with a legend; again for the picture");
            break;
        }
    }
}

void MainWindow::bindViewCommands() {
    Bind(wxEVT_MENU, &MainWindow::onMarkReference, this, ID_MARK_REFERENCE);
    for (const ViewCommand& command : VIEW_COMMANDS)
        Bind(wxEVT_MENU, &MainWindow::onViewModelCommand, this, command.id);
}

void MainWindow::checkViewItems() {
    wxMenuBar* bar = GetMenuBar();
    if (!bar)
        return;
    for (const ViewCommand& command : VIEW_COMMANDS) {
        switch (command.kind) {
        case ViewCommand::Kind::Mode:
            // A radio item is only ever checked: checking one unchecks the others.
            if (command.mode == view_.mode())
                bar->Check(command.id, true);
            break;
        case ViewCommand::Kind::Channel:
            bar->Check(command.id, command.channel == view_.channel());
            break;
        case ViewCommand::Kind::HeatMap:
            bar->Check(command.id, view_.heatMap());
            break;
        }
    }
}

void MainWindow::onMarkReference(wxCommandEvent&) {
    if (const std::optional<std::size_t> shown = pictures_.current()) {
        pictures_.markReference(*shown);
        logMessage("'" + pictures_.at(*shown).path + "' is the reference.");
        picture_list_->showPictures(pictures_);
    }
    showView();
}

void MainWindow::onViewModelCommand(wxCommandEvent& event) {
    for (const ViewCommand& command : VIEW_COMMANDS) {
        if (command.id != event.GetId())
            continue;
        switch (command.kind) {
        case ViewCommand::Kind::Mode:
            // Refused, the controls stay as they were (the toolkit has already moved the radio
            // item) and the status bar says why.
            if (const std::string why = view_.chooseMode(command.mode, pictures_); !why.empty())
                logMessage(why);
            break;
        case ViewCommand::Kind::Channel:
            view_.toggleChannel(command.channel);
            break;
        case ViewCommand::Kind::HeatMap:
            view_.toggleHeatMap();
            break;
        }
    }
    showView();
}

void MainWindow::showView() {
    // A mode the pictures can no longer show (the reference closed, another size shown) is
    // given up, said once.
    if (const std::string why = view_.reconcile(pictures_); !why.empty())
        logMessage(why);
    checkViewItems();
    if (!pictures_.shown()) {
        showComparison();
        return;
    }
    image_window_->setSplit(view_.splitPicture(pictures_), view_.splitSpace(pictures_), view_.splitPosition());
    image_window_->setLegend(view_.legend(pictures_));
    const CanvasPicture canvas = view_.canvas(pictures_);
    // Nothing yet (the first pass of a file runs): the canvas keeps what it shows.
    if (!canvas.empty())
        image_window_->showPicture(canvas.picture(), canvas.space);
    showComparison();
}

void MainWindow::showComparison() {
    std::optional<PixelRegion> visible;
    const wxRect pixels = image_window_->visiblePixels();
    if (!pixels.IsEmpty())
        visible = PixelRegion{pixels.x, pixels.y, pixels.width, pixels.height};
    info_panel_->showComparison(view_.comparisonLines(pictures_, visible));
}

}  // namespace pellax
