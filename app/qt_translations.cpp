#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace velmofax::app {

QString QtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool InstallQtTranslations(QTranslator& translator, const QString& folder) {
    // Debian ships the file in qt6-translations-l10n; without it the program speaks Qt's English
    // in the standard dialogs and goes on.
    if (!translator.load(QStringLiteral("qtbase_zh_CN"), folder)) {
        qInfo("Qt's Chinese translations (qtbase_zh_CN.qm) not found in %s", qPrintable(folder));
        return false;
    }
    return QCoreApplication::installTranslator(&translator);
}

}  // namespace velmofax::app
