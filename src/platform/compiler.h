#pragma once

// Has the compiler check a function's arguments against its printf format. MinGW brings a standard
// printf of its own but checks against the system's older one unless told otherwise.
#ifdef _WIN32
#define CORVANA_PRINTF_FORMAT(text, arguments) [[gnu::format(gnu_printf, text, arguments)]]
#else
#define CORVANA_PRINTF_FORMAT(text, arguments) [[gnu::format(printf, text, arguments)]]
#endif
