// The pictures of the lists window and the call planner, drawn in code by their resource
// names: the button glyphs ("BTN_FILTER", "BTN_DIAL1", "BTN_SAVEHTML", "FOLDER", ...), the
// images of the pages' tabs and the row images of the lists ("ILADR", "ILLOG",
// "ILLOGVOICEMAIL", "ILCALLPLAN", "ILAWSACTIVATION"). The image lists are made for their
// window, which owns them.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <memory>
#include <string_view>

#include "controls/image_list.h"

namespace korvane {

// The glyph of a button resource; the telephone window's names are known too. An empty icon
// for a name that is not known.
QIcon ListsGlyph(std::string_view name);

// One image per page of the lists window, in the pages' order.
std::unique_ptr<TImageList> MakeListsTabImages();
// "ILADR": 0 an entry of the phone book, 1 an entry from outside that is only shown.
std::unique_ptr<TImageList> MakeAdrImages();
// "ILLOG", by call class: 0 none, 1 incoming connected, 2 incoming missed, 3 outgoing
// connected, 4 outgoing not connected, 5 deflected.
std::unique_ptr<TImageList> MakeLogImages();
// "ILLOGVOICEMAIL": 0 a message heard, 1 a new message.
std::unique_ptr<TImageList> MakeLogVoicemailImages();
// "ILMWI": 0 a mailbox without new messages, 1 one with new messages.
std::unique_ptr<TImageList> MakeMwiImages();
// "ILCALLPLAN": the planned calls by their due state.
inline constexpr int kCallPlanImageDone = 0;
inline constexpr int kCallPlanImageLater = 1;
inline constexpr int kCallPlanImageDue = 2;
std::unique_ptr<TImageList> MakeCallPlanImages();

// "ILAWSACTIVATION", by a forwarding's request state: 0 active, 1 activation failed, 2
// activation to be sent or awaited, 3 deactivated, 4 deactivation failed, 5 deactivation to
// be sent or awaited, 6 and 7 off.
std::unique_ptr<TImageList> MakeAwsImages();
// The frames of the forwarding query's animation: 1 .. the stop frame while it runs, the stop
// frame when it stands.
inline constexpr int kAwsAnimationStopFrame = 8;
QPixmap AwsAnimationFrame(int frame);

}  // namespace korvane
