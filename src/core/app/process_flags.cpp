#include "core/app/process_flags.h"

std::int32_t CloseSync = 1;
std::int32_t clickTraceEnabled = 0;
