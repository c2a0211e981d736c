/*
 * Chooses the locale and Qt translation file for a language and swaps the translator in the
 * application. Apply() removes the old translator before loading the new one; translator_ and
 * installed_ are set together after success and cleared together in Remove().
 */
#include "controls/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include "foundation/trace.h"

namespace korvane {

QLocale LanguageLocale(const std::string& language) {
    return language == "English" ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                 : QLocale(QLocale::German, QLocale::Germany);
}

QtTranslation::QtTranslation(QString folder) : folder_(std::move(folder)) {}

QtTranslation::~QtTranslation() {
    Remove();
}

QString QtTranslation::DefaultFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QString QtTranslation::FileFor(const std::string& language) {
    return language == "English" ? QString() : QStringLiteral("qtbase_de");
}

bool QtTranslation::Apply(const std::string& language) {
    const QString file = FileFor(language);
    // English with nothing installed also ends here, as both names are empty. After a failed load
    // installed_ is empty, so a later call tries again.
    if (file == installed_) {
        return true;
    }
    Remove();
    if (file.isEmpty()) {
        return true;
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file, folder_)) {
        DebugWrite("Qt's own texts stay English: \"" + file.toStdString() + ".qm\" is not in " +
                   folder_.toStdString() + " (Debian package qt6-translations-l10n)");
        return false;
    }
    if (QCoreApplication::instance() == nullptr ||
        !QCoreApplication::installTranslator(translator.get())) {
        return false;
    }
    translator_ = std::move(translator);
    installed_ = file;
    return true;
}

void QtTranslation::Remove() {
    // The translator leaves the application before it is destroyed.
    if (translator_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::removeTranslator(translator_.get());
    }
    translator_.reset();
    installed_.clear();
}

}  // namespace korvane
