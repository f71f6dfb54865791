#pragma once
// What the window layer and its GL helpers read of the running application: its console and
// its settings. Without an application (a tool or a test) there is no console and every
// setting answers its default.

class CConsole;

CConsole* AppConsole();
bool AppConfigBool(const char* path, bool defaultValue);
int AppConfigInt(const char* path, int defaultValue);
float AppConfigFloat(const char* path, float defaultValue);
