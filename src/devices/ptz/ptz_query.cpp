/*
 * Answers yes-or-no questions about a parsed query: the command's name matches in any case, the
 * flags only as the exact text "1".
 */
#include "devices/ptz/ptz_query.h"

#include "foundation/text/strings.h"

namespace corvana {

bool IsPtzCommand(const PtzQuery& query, PtzCommandName command) {
  return EqualsIgnoreCase(query.Value("Command"), command);
}

bool IsPtzStop(const PtzQuery& query) { return query.Value("Stop") == "1"; }

bool IsFromPtzTour(const PtzQuery& query) { return query.Value("FromTourThread") == "1"; }

}  // namespace corvana
