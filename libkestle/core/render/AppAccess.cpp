/*
 * Looks the application up afresh on each call and caches nothing, so a caller holds no stale
 * console or config from here.
 */
#include "libkestle/core/render/AppAccess.h"

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/ConfigFile.h"

namespace {

// Null covers two cases, no application and an application without a config, so the setting
// readers need just one test.
CConfigFile* AppConfig() {
    CBasicApp* app = GetThisApp();
    return app != nullptr ? app->GetConfig() : nullptr;
}

}  // namespace

CConsole* AppConsole() {
    CBasicApp* app = GetThisApp();
    return app != nullptr ? app->GetConsole() : nullptr;
}

bool AppConfigBool(const char* path, bool defaultValue) {
    CConfigFile* config = AppConfig();
    return config != nullptr ? config->GetBoolDefault(path, defaultValue) : defaultValue;
}

int AppConfigInt(const char* path, int defaultValue) {
    CConfigFile* config = AppConfig();
    return config != nullptr ? config->GetIntDefault(path, defaultValue) : defaultValue;
}

float AppConfigFloat(const char* path, float defaultValue) {
    CConfigFile* config = AppConfig();
    return config != nullptr ? config->GetFloatDefault(path, defaultValue) : defaultValue;
}
