#pragma once

#include <QString>

class QTranslator;

namespace velmofax::app {

// Where this Qt keeps its own translations (QLibraryInfo's translations path).
QString QtTranslationsFolder();

// Qt's own texts (the file dialogs, standard buttons, the edit fields' context menus) in
// Chinese: loads qtbase_zh_CN.qm from `folder` into `translator` and installs it in the
// application, which must exist; `translator` must outlive it. False, leaving Qt's English, when
// the file is missing or unreadable.
bool InstallQtTranslations(QTranslator& translator, const QString& folder = QtTranslationsFolder());

}  // namespace velmofax::app
