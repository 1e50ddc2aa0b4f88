#include "UCaminhos.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace velk {

QString RaizVelk() {
    const QString raiz = qEnvironmentVariable("VELK_ROOT");
    return raiz.isEmpty() ? QStringLiteral("/var/lib/velk") : QDir::cleanPath(raiz);
}

QString PastaPrograma() {
    QString pasta = qEnvironmentVariable("VELK_PROGRAM_DIR");
    if (pasta.isEmpty())
        pasta = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    pasta = QDir::cleanPath(pasta);
    if (!pasta.endsWith(u'/'))
        pasta += u'/';
    return pasta;
}

namespace {

// Follows the components below an existing base, taking for each one the entry
// that matches without regard to case; once a component is missing the rest is
// kept as written (the caller may be about to create it).
QString resolveComponentes(QString base, const QStringList& componentes) {
    bool existe = QFileInfo(base).isDir();
    for (const QString& c : componentes) {
        if (c.isEmpty() || c == u'.')
            continue;
        QString escolhido = c;
        if (existe && c != QStringLiteral("..")) {
            const QString exato = base + u'/' + c;
            if (!QFileInfo::exists(exato)) {
                const QStringList entradas = QDir(base).entryList(
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
                existe = false;
                for (const QString& e : entradas) {
                    if (e.compare(c, Qt::CaseInsensitive) == 0) {
                        escolhido = e;
                        existe = true;
                        break;
                    }
                }
            }
        }
        base = (base == u'/' ? QString() : base) + u'/' + escolhido;
        if (existe)
            existe = QFileInfo(base).isDir() || QFileInfo::exists(base);
    }
    return base.isEmpty() ? QStringLiteral("/") : base;
}

} // namespace

QString MapeiaCaminho(const QString& caminho) {
    if (caminho.isEmpty())
        return caminho;
    QString texto = caminho;
    texto.replace(u'\\', u'/');
    static const QRegularExpression drive(QStringLiteral("^([A-Za-z]):(/|$)"));
    const auto m = drive.match(texto);
    if (m.hasMatch()) {
        const QString resto = texto.mid(2);
        return resolveComponentes(RaizVelk(), QStringList{m.captured(1).toLower()} +
                                                  resto.split(u'/', Qt::SkipEmptyParts));
    }
    if (texto.startsWith(u'/'))
        return caminho;
    QString base = PastaPrograma();
    base.chop(1);
    return resolveComponentes(base, texto.split(u'/', Qt::SkipEmptyParts));
}

} // namespace velk
