// Windows whose modal loop is still running when the process ends through exit() from inside
// that loop (the Qt platform plugin does when the display goes away). A message box, a
// question or a popup menu usually lives on the stack of the function that runs its loop;
// exit() never returns to that function, so the window must not be deleted by its parent when
// the program's end destroys the telephone's windows: a parent deletes its child windows, and
// deleting one on the stack frees memory that was never allocated.
#pragma once

namespace korvane {

// Takes every shown modal window and popup that has a parent away from that parent, so that
// the end of its parent leaves it alone; the end of the process takes it. Only for the end
// through exit(): a loop that returns afterwards would find its window without its parent.
void LeaveModalWindowsToTheProcessEnd();

}  // namespace korvane
