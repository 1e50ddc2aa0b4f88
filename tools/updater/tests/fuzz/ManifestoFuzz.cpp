// libFuzzer target: any bytes as the manifest of an update package either
// give a list of files that stay inside the program folder, or the package's
// refusal; nothing else (crash, hang, leak, sanitizer report).
#include "UPacote.h"

#include <QByteArray>
#include <QSet>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const QByteArray manifesto(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    QList<atualizador::TArquivoPacote> arquivos;
    try {
        arquivos = atualizador::LeManifesto(manifesto);
    } catch (const atualizador::EPacoteInvalido&) {
        return 0;
    }
    if (arquivos.isEmpty())
        std::abort();
    QSet<QString> nomes;
    for (const atualizador::TArquivoPacote& a : arquivos) {
        const QString nome = a.nome.toLower();
        if (a.tamanho < 0 || a.sha256.size() != 64 || nome.isEmpty() || nome.startsWith(u'/') ||
            nome.contains(u'\\') || nome == QStringLiteral("..") ||
            nome.startsWith(QStringLiteral("../")) || nome.contains(QStringLiteral("/../")) ||
            nome.endsWith(QStringLiteral("/..")) ||
            nome.startsWith(QStringLiteral("atualizacao/")) || nomes.contains(nome))
            std::abort();
        nomes.insert(nome);
    }
    return 0;
}
