// QtTranslation: Qt's own texts (the standard buttons of message boxes, the file dialogs,
// the context menus of line edits) in the program's language. The program's own texts come
// from the language object; Qt's come from the translation files Qt ships, which this
// installs into the application and exchanges when the user switches the language.
//
// The program's own language ("Default") is German; English is Qt's own language and needs
// no file. Without the file (Debian package qt6-translations-l10n) Qt's texts stay English
// and the trace says what is missing.
//
// Window thread only; it needs the application object to exist while it lives.
#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>
#include <memory>
#include <string>

namespace korvane {

// The locale of the program's language (`language` as the language object names it:
// "English", else German): dates, day names and times follow the language the user chose,
// not the system's locale.
QLocale LanguageLocale(const std::string& language);

class QtTranslation {
  public:
    // `folder`: where Qt's translation files lie; by default the folder of the Qt in use.
    explicit QtTranslation(QString folder = DefaultFolder());
    ~QtTranslation();
    QtTranslation(const QtTranslation&) = delete;
    QtTranslation& operator=(const QtTranslation&) = delete;

    static QString DefaultFolder();
    // The file Qt's texts need for the program's language `language` ("qtbase_de" for
    // "Default"); empty when Qt's own English texts serve.
    static QString FileFor(const std::string& language);

    // Puts Qt's texts into `language`: the translation installed before is removed and the
    // one of `language` installed. False when its file could not be loaded; Qt's texts are
    // then English.
    bool Apply(const std::string& language);
    // The file installed now (without folder and ".qm"); empty when none is.
    QString Installed() const { return installed_; }

  private:
    void Remove();

    QString folder_;
    std::unique_ptr<QTranslator> translator_;
    QString installed_;
};

}  // namespace korvane
