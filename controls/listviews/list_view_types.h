// The small value types of the list views: item styles, sorting modes, extended styles and
// the parts of a cell that a virtual view is asked for.
#pragma once

#include <QString>
#include <cstdint>

namespace korvane {

enum TLVStyle : std::uint8_t { lvStandard, lvOwnerDrawFixed };
enum TAutoColumnSort : std::uint8_t { acsNoSort, acsSort, acsSortToggle };
enum TAutoSortStyle : std::uint8_t { assSmart, assDefault };

// How an OnSortItems handler wants two items compared.
enum TSortAs : std::uint8_t { saHandled = 0, saString = 1, saNumeric = 2, saDateTime = 3 };

// The view styles a list view can be stored with.
enum TViewStyle : std::int32_t { vsIcon = 0, vsSmallIcon = 1, vsList = 2, vsReport = 3 };

// Extended styles as a set of bits; the values are the list-view style bits.
enum TLVExtendedStyle : std::uint32_t {
    lvxGridLines = 0x1,
    lvxSubItemImages = 0x2,
    lvxCheckboxes = 0x4,
    lvxTrackSelect = 0x8,
    lvxHeaderDragDrop = 0x10,
    lvxFullRowSelect = 0x20,
    lvxOneClickActivate = 0x40,
    lvxTwoClickActivate = 0x80,
    lvxFlatScrollBar = 0x100,
    lvxInfoTip = 0x400,
    lvxUnderlineHot = 0x800,
    lvxUnderlineCold = 0x1000,
    lvxLabelTip = 0x4000,
};
using TLVExtendedStyles = std::uint32_t;

// The parts of one cell a virtual view is asked for (the bits of the item mask).
enum TLVVMMaskItem : std::uint32_t {
    lvifText = 1,
    lvifImage = 2,
    lvifParam = 4,
    lvifState = 8,
    lvifIndent = 16,
};
using TLVVMMaskItems = std::uint32_t;

// Item states as GetNextItemIndex and SetItemStateIndex name them (the list-view state bits).
enum TLVItemState : std::uint32_t {
    lvisFocused = 0x1,
    lvisSelected = 0x2,
    lvisCut = 0x4,
    lvisDropHilited = 0x8,
};
// Where GetNextItemIndex looks from its start item (the list-view's next-item flags).
enum TLVNextItemDirection : std::uint32_t {
    lvniAll = 0,
    lvniToLeft = 0x100,
    lvniToRight = 0x200,
    lvniAbove = 0x400,
    lvniBelow = 0x800,
};

// Virtual mode: the range of items about to be shown.
struct TNMCacheHint {
    int From = 0;
    int To = -1;
};
// Virtual mode: an incremental search (a user typing in the list). Start is the item the
// search starts at; Wrap: go on from the first item after the last.
struct TNMFindItem {
    int Start = 0;
    QString Text;
    bool Partial = true;
    bool Wrap = true;
};
// Virtual mode: the states of a range of items changed.
struct TNMODStateChange {
    int From = 0;
    int To = 0;
    std::uint32_t NewState = 0;
    std::uint32_t OldState = 0;
};

enum TColumnImageAlign : std::uint8_t { ciaLeftOfText, ciaRightOfText };

// Sort order of the data-bound views: 1 ascending, 2 descending, 0 unset (ascending).
using TJSortOrder = std::uint8_t;
inline constexpr TJSortOrder kSortUnset = 0;
inline constexpr TJSortOrder kSortAscending = 1;
inline constexpr TJSortOrder kSortDescending = 2;

// State-image indexes of the check boxes.
inline constexpr int kStateUnchecked = 1;
inline constexpr int kStateChecked = 2;

}  // namespace korvane
