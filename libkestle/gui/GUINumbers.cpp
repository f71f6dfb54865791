/*
 * Takes numbers from a description stream and brings them into the described range where they must
 * lie in it. A number that had to change is reported to the GUI error console, and the caller
 * still gets a usable value.
 */
#include "libkestle/gui/GUINumbers.h"

#include <algorithm>
#include <cmath>

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/streams/Loader.h"

namespace gui_numbers {

namespace {

// value and used are doubles so that int and float readers share one report; %.10g prints an int's
// ten digits in full. Without an app there is no console, and the number is changed silently.
void ReportClamped(LoadStream& stream, const char* key, double value, double used) {
    CBasicApp* app = GetThisApp();
    if (app == nullptr) return;
    CConsole::Printf(app->GetConsole(), MT_GUI_ERROR, 0,
                     "Window description \"%s\": %s %.10g lies outside -%d..%d; %.10g is used.\n",
                     stream.GetFileName(), key, value, kDescribedNumberLimit, kDescribedNumberLimit, used);
}

}  // namespace

int ReadDescribedInt(LoadStream& stream, const char* key, bool* atEnd) {
    const int value = stream.GetInt(nullptr, atEnd);
    const int used = std::clamp(value, -kDescribedNumberLimit, kDescribedNumberLimit);
    if (used != value) ReportClamped(stream, key, value, used);
    return used;
}

int ReadWholeInt(LoadStream& stream, bool* atEnd) { return stream.GetInt(nullptr, atEnd); }

float ReadDescribedFloat(LoadStream& stream, const char* key, float fallback) {
    const float value = stream.GetFloat();
    constexpr float kLimit = static_cast<float>(kDescribedNumberLimit);
    // The NaN test comes first because std::clamp would hand NaN back: both its comparisons are
    // false. fallback is used as given, unclamped.
    const float used = std::isnan(value) ? fallback : std::clamp(value, -kLimit, kLimit);
    if (std::isnan(value) || used != value) ReportClamped(stream, key, value, used);
    return used;
}

}  // namespace gui_numbers
