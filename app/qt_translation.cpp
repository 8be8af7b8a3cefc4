/*
 * Finds Qt's qtbase translation for a locale by trying each folder in turn, and installs the first
 * one that loads.
 */
#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace app {

QStringList qtTranslationFolders()
{
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QTranslator* installQtTranslation(const QLocale& locale)
{
    // Parented to the application so it lives as long as Qt's words need it; when no folder loads,
    // it is deleted here instead.
    auto* translator = new QTranslator(QCoreApplication::instance());
    for (const QString& folder : qtTranslationFolders()) {
        // qtbase_zh_CN.qm for zh_CN, qtbase_zh_TW.qm for zh_TW and zh_HK, ...
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            return translator;
        }
    }
    delete translator;
    return nullptr;
}

} // namespace app
