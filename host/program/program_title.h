#pragma once

#include <QString>

namespace host {

// The program's name as its windows and message boxes show it, in the interface language the user chose:
// "ClwEdit" in English, "Kivo剪辑" otherwise (the UI library's LanguageProvider::getAppName, which takes over
// once it runs). Read from the preference the UI library keeps ("languageCode" in the preferences store
// "Cutloom"), so the host titles its window, and the box that says the UI library could not start, as the UI
// would. Paths and the program file keep the name Cutloom. GUI thread.
QString programTitle();

}  // namespace host
