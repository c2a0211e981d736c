// What a control does with an exception that a form's handler (or its own work) raised
// inside Qt's event handling: nothing may unwind through Qt's event loop or out of a
// destructor, so the exception is written into the trace and the control goes on.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Call only inside a catch block: writes "EXCEPTION TRACED: <where>: <what>" for the
// exception being handled and answers its text ("unknown exception" for one that is no
// std::exception).
std::string TraceCurrentException(std::string_view where);

}  // namespace korvane
