/*
 * Builds the addresses of the online pages and passes pages, files and the mail link to xdg-open.
 * Each page function gives openPage a path with "%s" in place of the language, which OnlinePageUrl
 * completes and ShellOpen launches. Server and language are shared by the whole file and read anew
 * on each call, so a change applies from the next address on.
 */
#include "app/web_links.h"

#include "controls/html_help.h"
#include "controls/viewer_launch.h"

namespace korvane {
namespace {

constexpr const char* kServer = "https://www.korvane.example";
constexpr const char* kMail = "info@korvane.example";
bool onlineEnglish = false;  // the pages' language follows the program's language switch
QString onlineServer;        // empty: kServer

bool openPage(const char* pathFormat) {
    return ShellOpen(OnlinePageUrl(pathFormat));
}

}  // namespace

void SetOnlineLanguage(bool english) {
    onlineEnglish = english;
}

void SetOnlineServer(const QString& server) {
    onlineServer = server.trimmed();
    // The page paths begin with a slash, so those at the end are cut: "host//" becomes "host". A
    // text of nothing but slashes ends up empty and selects kServer again.
    while (onlineServer.endsWith('/')) {
        onlineServer.chop(1);
    }
}

QString OnlineServer() {
    return onlineServer.isEmpty() ? QString(kServer) : onlineServer;
}

QString OnlinePageUrl(const char* pathFormat) {
    // A plain text replacement, not printf formatting: "/online/%s/news.htm" becomes
    // "/online/de/news.htm" unless English is set.
    return OnlineServer() + QString(pathFormat).replace("%s", onlineEnglish ? "en" : "de");
}

QString HomepageUrl() {
    return OnlinePageUrl("/online/%s/homepage.htm");
}
QString MailAddress() {
    return kMail;
}

bool ShellOpen(const QString& target) {
    // Watched like the help's viewer: reaped when it ends, and a failure said in the window.
    return LaunchViewer({"xdg-open", target.toStdString()}, ReportViewerFailed) == 0;
}

// Unlike ShellOpen, leaves the reporting of a failure to the caller's own callback.
bool OpenFile(const std::string& fileSystemName, TOpenFailed failed, std::function<void()> opened) {
    return LaunchViewer({"xdg-open", fileSystemName}, std::move(failed), std::move(opened)) == 0;
}

bool OpenMailLink() {
    return ShellOpen(QString("mailto:") + kMail);
}
bool OpenHomepage() {
    return openPage("/online/%s/homepage.htm");
}
bool OpenNewsPage() {
    return openPage("/online/%s/news.htm");
}
bool OpenProgramInfoPage() {
    return openPage("/online/%s/proginfo.htm");
}
bool OpenReferencesPage() {
    return openPage("/online/%s/references.htm");
}
bool OpenDspCardPage() {
    return openPage("/online/%s/eicondivact.htm");
}
bool OpenProductsPage() {
    return openPage("/online/%s/products.htm");
}
bool OpenSupportPage() {
    return openPage("/online/%s/support.htm");
}
bool OpenCallCenterPage() {
    return openPage("/online/%s/callcenter.htm");
}
bool OpenDownload() {
    return openPage("/online/%s/korvane21.zip");
}
QString HistoryFileUrl() {
    return OnlinePageUrl("/online/%s/history.txt");
}

}  // namespace korvane
