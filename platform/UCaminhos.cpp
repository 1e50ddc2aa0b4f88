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

// The components of a path with "." dropped and each ".." taking away the
// one before it; a ".." with nothing before it is dropped, as Windows does at
// the root of a drive, so a mapped drive or share never leaves $VELK_ROOT.
QStringList normaliza(const QString& texto) {
    QStringList r;
    for (const QString& c : texto.split(u'/', Qt::SkipEmptyParts)) {
        if (c == u'.')
            continue;
        if (c == QStringLiteral("..")) {
            if (!r.isEmpty())
                r.removeLast();
            continue;
        }
        r << c;
    }
    return r;
}

} // namespace

QString MapeiaCaminho(const QString& caminho) {
    if (caminho.isEmpty())
        return caminho;
    QString texto = caminho;
    texto.replace(u'\\', u'/');
    static const QRegularExpression drive(QStringLiteral("^([A-Za-z]):(/|$)"));
    const auto m = drive.match(texto);
    if (m.hasMatch())
        return resolveComponentes(RaizVelk(),
                                  QStringList{m.captured(1).toLower()} + normaliza(texto.mid(2)));
    // "\\server\share\rest": a network share, kept apart from the drives;
    // ".." stops at the share.
    if (texto.startsWith(QStringLiteral("//"))) {
        QStringList partes = texto.mid(2).split(u'/', Qt::SkipEmptyParts);
        QStringList raiz{QStringLiteral("unc")};
        for (int i = 0; i < 2 && !partes.isEmpty(); ++i) {
            const QString parte = partes.takeFirst();
            if (parte == u'.' || parte == QStringLiteral(".."))
                break;
            raiz << parte;
        }
        return resolveComponentes(RaizVelk(), raiz + normaliza(partes.join(u'/')));
    }
    if (texto.startsWith(u'/'))
        return caminho;
    QString base = PastaPrograma();
    base.chop(1);
    return resolveComponentes(base, normaliza(texto));
}

} // namespace velk
