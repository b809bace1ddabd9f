#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include <wx/listctrl.h>

class wxImageList;

namespace pellax {

class OpenPictures;

// The list of open pictures beside the view: a small thumbnail and the file's name for each,
// the shown one selected. Choosing one (click or keys) asks for it to be shown.
class PictureList : public wxListCtrl {
public:
    explicit PictureList(wxWindow* parent);
    ~PictureList() override;

    // Lists `pictures` anew, selecting the shown one.
    void showPictures(const OpenPictures& pictures);
    // Called with the index the user chose.
    void onChosen(std::function<void(std::size_t)> listener) { chosen_ = std::move(listener); }

private:
    void onSelected(wxListEvent& event);

    std::unique_ptr<wxImageList> thumbnails_;
    std::function<void(std::size_t)> chosen_;
    // Above 0 while the list itself selects an item: that is no choice of the user's.
    int quiet_ = 0;
};

}  // namespace pellax
