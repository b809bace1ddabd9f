/*
 * Shows an OpenPictures as a one-column report list, with a thumbnail square in each row, and
 * passes the user's picks to the callback set by onChosen. showPictures rebuilds every row and the
 * image list from scratch, then selects the shown picture. quiet_ is raised around the rebuild so
 * the selection events it causes are not taken as choices. Row i's item index is picture index i,
 * which is what the callback receives.
 */
#include "gui/picture_list.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/imaglist.h>

#include "gui/open_pictures.h"
#include "gui/text_conversion.h"
#include "util/printable_text.h"

namespace pellax {

namespace {

// The list's width: a thumbnail and a short name.
constexpr int LIST_WIDTH = 180;

// A thumbnail centred on a dark square, so that every row has the same height; a picture
// not yet made leaves the square empty.
wxBitmap squareOf(const RgbImage& thumbnail) {
    // The bitmap is drawn on through a memory DC, which must release it (SelectObject with
    // wxNullBitmap) before it is returned and added to the image list.
    wxBitmap square(THUMBNAIL_SIDE, THUMBNAIL_SIDE, 24);
    wxMemoryDC dc(square);
    dc.SetBackground(wxBrush(wxColour(32, 32, 32)));
    dc.Clear();
    if (thumbnail.width > 0 && thumbnail.height > 0) {
        wxImage picture(thumbnail.width, thumbnail.height, false);
        // The wxImage buffer holds width * height * 3 RGB bytes; the copy writes all of
        // thumbnail.bytes into it.
        std::copy(thumbnail.bytes.begin(), thumbnail.bytes.end(), picture.GetData());
        // The offsets centre the thumbnail: a 48x24 thumbnail is drawn at (0, 12).
        dc.DrawBitmap(wxBitmap(picture, 24), (THUMBNAIL_SIDE - thumbnail.width) / 2,
                      (THUMBNAIL_SIDE - thumbnail.height) / 2, false);
    }
    dc.SelectObject(wxNullBitmap);
    return square;
}

}  // namespace

PictureList::PictureList(wxWindow* parent)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(LIST_WIDTH, 100),
                 wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_NO_HEADER, wxDefaultValidator, "pictures"),
      thumbnails_(std::make_unique<wxImageList>(THUMBNAIL_SIDE, THUMBNAIL_SIDE, false)) {
    SetImageList(thumbnails_.get(), wxIMAGE_LIST_SMALL);
    AppendColumn("Picture", wxLIST_FORMAT_LEFT, LIST_WIDTH - 8);
    Bind(wxEVT_LIST_ITEM_SELECTED, &PictureList::onSelected, this);
}

PictureList::~PictureList() {
    SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

void PictureList::showPictures(const OpenPictures& pictures) {
    ++quiet_;
    DeleteAllItems();
    thumbnails_->RemoveAll();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const OpenPicture& picture = pictures.at(i);
        // The image list was emptied above, so this square's index in it equals i.
        const int thumbnail = thumbnails_->Add(squareOf(picture.thumbnail));
        const std::string name = std::filesystem::path(picture.path).filename().string();
        InsertItem(static_cast<long>(i), toWxString(printableText(name)), thumbnail);
    }
    if (const std::optional<std::size_t> shown = pictures.current()) {
        // This selection raises wxEVT_LIST_ITEM_SELECTED while quiet_ is above 0, so onSelected
        // ignores it.
        SetItemState(static_cast<long>(*shown), wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        EnsureVisible(static_cast<long>(*shown));
    }
    --quiet_;
}

void PictureList::onSelected(wxListEvent& event) {
    // Nothing is sent without a listener, during a rebuild, or for an event with no item.
    if (quiet_ > 0 || !chosen_ || event.GetIndex() < 0)
        return;
    chosen_(static_cast<std::size_t>(event.GetIndex()));
}

}  // namespace pellax
