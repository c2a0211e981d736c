// The maker's web pages, a mail link and local documents, opened in the user's browser or
// mail program with xdg-open (an argument vector, never a shell line). The pages exist in
// German and English; SetOnlineLanguage chooses.
#pragma once

#include <QString>
#include <functional>
#include <string>

namespace korvane {

void SetOnlineLanguage(bool english);
// The maker's web server of every address here (the setting "Online\Server"); empty gives
// the built-in one.
void SetOnlineServer(const QString& server);
QString OnlineServer();
// The address of a page path with "%s" standing for the language code ("de" or "en").
QString OnlinePageUrl(const char* pathFormat);
QString HomepageUrl();
QString MailAddress();
// Starts xdg-open with `target`; false when it could not be started. When it ends with a
// failure (no program opens the target) the user is told, as for the help (html_help.h).
bool ShellOpen(const QString& target);
// Starts xdg-open with a file or folder, named as the file system names it (byte for byte,
// whatever the letters); false when it could not be started. When no program opens it,
// `failed` learns the program and its exit status, to tell the user what was to be opened
// and which program is missing; `opened` runs once xdg-open has ended with success.
using TOpenFailed = std::function<void(const std::string& program, int exitStatus)>;
bool OpenFile(const std::string& fileSystemName, TOpenFailed failed,
              std::function<void()> opened = {});
bool OpenMailLink();
bool OpenHomepage();
bool OpenNewsPage();
bool OpenProgramInfoPage();
bool OpenReferencesPage();
bool OpenDspCardPage();
bool OpenProductsPage();
bool OpenSupportPage();
bool OpenCallCenterPage();
bool OpenDownload();
QString HistoryFileUrl();

}  // namespace korvane
