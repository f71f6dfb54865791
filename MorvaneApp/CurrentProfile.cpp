// The current converter: the engine's own profile, a windowed 1 x 1 desktop and the default
// effect lists.

#include "MorvaneApp/ConverterProfile.h"
#include "NUK/Str.h"
#include "libkestle/core/render/DesktopWnd.h"

namespace {

CDesktopWnd* CreateWindowedDesktop(void* instance) {
    return new CDesktopWnd(nullptr, nuk::CStr(), instance, 1, 1, 0, 0);
}

const SConverterProfile kProfile = {&CreateWindowedDesktop, nullptr};

}  // namespace

const SConverterProfile& InstallConverterProfile() { return kProfile; }
