#pragma once
// Times as the transport and the views show them: "01:05.25".

#include <string>

namespace kavri_pitch {

// Whole minutes, at least two digits, a colon, then the seconds with two
// decimals padded to five characters. The time is rounded to hundredths
// first (119.996 s reads "02:00.00"); negative and NaN times read as 0;
// the time saturates at 4294967295 minutes and 59.99 seconds.
std::string format_minutes_seconds(double seconds);

}  // namespace kavri_pitch
