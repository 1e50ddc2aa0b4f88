#include "UTraducao.h"

#include "ULog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace velk {

bool CarregaTraducaoQt() {
    // Lives as long as the process: the application keeps only a pointer.
    static QTranslator traducao;
    if (!traducao.isEmpty())
        return true;
    const QString pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!traducao.load(QStringLiteral("qtbase_pt_BR"), pasta)) {
        GravaLog(QStringLiteral("Tradução do Qt não encontrada: ") + pasta +
                 QStringLiteral("/qtbase_pt_BR.qm"));
        return false;
    }
    return QCoreApplication::installTranslator(&traducao);
}

} // namespace velk
