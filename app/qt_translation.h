#pragma once
// Qt's own words in the user's language: the buttons of Qt's message boxes
// (确定, 取消), the labels of its file dialog and the like come from Qt's
// translation of qtbase for the locale. The program's own texts are Chinese
// whatever the language; a language Qt has no translation for leaves Qt's
// words in English.

#include <QLocale>
#include <QStringList>

class QTranslator;

namespace app {

// Where Qt's translations are looked for, in order: the translations folder
// beside the program (the Windows package ships them there), then Qt's own
// translations folder (Debian's qt6-translations-l10n).
QStringList qtTranslationFolders();

// Loads qtbase's translation for `locale` from the first folder that has one
// and installs it in the application, which owns it. Null when there is none:
// Qt's words stay English. Deleting the translator takes it away again.
QTranslator* installQtTranslation(const QLocale& locale = QLocale());

} // namespace app
