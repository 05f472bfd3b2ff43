#pragma once
// Two process-wide flags, readable without the application object.

#include <cstdint>

// Setting: 1 when closing a trace window quits its browser.
extern std::int32_t CloseSync;
// 1 while click events of loaded pages are traced; set only by the trace-content dialog.
extern std::int32_t clickTraceEnabled;
