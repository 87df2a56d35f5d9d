#pragma once

#include <string_view>

#include "foundation/text/tokens.h"

namespace corvana {

// A PTZ or preset-tour command as a host or a tour gives it to a device: "name=value" pairs joined
// by "&", read into its pairs. Keys match exactly, with case, and a missing one reads as the empty
// text; the values that name fixed words ("Command", "Protocol", "Port") match them without regard
// to case, and numbers are read as a leading decimal integer.
using PtzQuery = CTokenList;

// A word that "Command" takes: "Left", "Tele", "FocusIn", "PresetMove", "PresetTourStart" and the
// others, as the host writes them.
using PtzCommandName = std::string_view;

inline PtzQuery ReadPtzQuery(std::string_view text) { return CTokenList::FromOptions(text); }

bool IsPtzCommand(const PtzQuery& query, PtzCommandName command);
// Whether the query stops the movement that it names.
bool IsPtzStop(const PtzQuery& query);
// Whether a running tour posted the command itself, which therefore does not end the tour.
bool IsFromPtzTour(const PtzQuery& query);

}  // namespace corvana
