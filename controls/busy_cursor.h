// SetBusyCursor: the program's busy cursor, counted, so that nested busy phases show it
// from the first "busy" until the matching last "idle".
#pragma once

namespace korvane {

// +1 for busy, -1 for idle (never below 0): the cursor turns busy when the count becomes 1
// and back to the default when it becomes 0. An idle without a busy changes nothing.
void SetBusyCursor(bool busy);
// The count, for tests.
int BusyCursorCount();

// The busy cursor for the lifetime of the object (a search, an import).
class TBusyCursor {
  public:
    TBusyCursor() { SetBusyCursor(true); }
    ~TBusyCursor() { SetBusyCursor(false); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// While a message waits for the user's answer, the busy cursor steps aside: the pointer is
// the normal arrow over it, and the busy cursor is back when the message has gone.
class TNormalCursor {
  public:
    TNormalCursor();
    ~TNormalCursor();
    TNormalCursor(const TNormalCursor&) = delete;
    TNormalCursor& operator=(const TNormalCursor&) = delete;
};

}  // namespace korvane
