/*
 * Searches a table of cities by code or by name, reading it from CSV on the first search and
 * keeping it in memory afterwards. The public methods take the lock and the searches then call
 * Carregar, which does the reading under that same lock. Changing the cache path only marks the
 * table as not loaded, so a bad file shows up at the next search.
 */
#include "UFisIBGE.h"

#include "UFisException.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

// Outside any namespace, as the resource initialiser requires; the data lives
// in a static library, so nothing would pull it in otherwise.
static void iniciaRecursosFiscais() {
    Q_INIT_RESOURCE(FisDados);
}

namespace velk {

namespace {

[[noreturn]] void falha(const QString& msg) {
    throw EFisException(msg);
}

// Fields are split at plain commas, with no quoting, and a line with another number of fields
// raises.
QList<QStringList> lerCsv(const QString& arquivo, int colunas) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        falha(QStringLiteral("Não foi possível ler a tabela de municípios: %1").arg(arquivo));
    QList<QStringList> linhas;
    int numero = 0;
    while (!f.atEnd()) {
        const QString linha = QString::fromUtf8(f.readLine()).trimmed();
        // The count goes up before the blank test, so the line number in an error message matches
        // the file.
        if (++numero == 1 || linha.isEmpty())
            continue; // header
        const QStringList campos = linha.split(u',');
        if (campos.size() != colunas)
            falha(QStringLiteral("Tabela de municípios inválida: %1, linha %2")
                      .arg(arquivo)
                      .arg(numero));
        linhas.append(campos);
    }
    return linhas;
}

int codigo(const QString& texto, const QString& arquivo) {
    bool ok = false;
    const int c = texto.trimmed().toInt(&ok);
    if (!ok)
        falha(
            QStringLiteral("Tabela de municípios inválida: %1, código \"%2\"").arg(arquivo, texto));
    return c;
}

// Accents and letter case do not count when names are compared.
QString chaveNome(const QString& nome) {
    // Decomposition turns "ã" into "a" plus a combining mark, which the loop drops: "São" and
    // "SAO" both become "sao".
    const QString decomposto = nome.trimmed().normalized(QString::NormalizationForm_D);
    QString r;
    r.reserve(decomposto.size());
    for (QChar c : decomposto)
        if (c.category() != QChar::Mark_NonSpacing)
            r += c;
    return r.toCaseFolded();
}

} // namespace

QString TFisIBGE::ArquivoCache() const {
    std::lock_guard trava(m_trava);
    return m_arquivoCache;
}

void TFisIBGE::SetArquivoCache(const QString& arquivo) {
    std::lock_guard trava(m_trava);
    if (arquivo != m_arquivoCache) {
        m_arquivoCache = arquivo;
        m_carregada = false;
    }
}

// The mutex is not recursive, so this must not lock it again.
void TFisIBGE::Carregar() {
    if (m_carregada)
        return;
    iniciaRecursosFiscais();
    const QString estadosArq = QStringLiteral(":/fiscal/data/estados.csv");
    QHash<int, QString> siglas;
    for (const QStringList& e : lerCsv(estadosArq, 3))
        siglas.insert(codigo(e[0], estadosArq), e[1].trimmed());

    // Only an absent cache file falls back to the shipped table; one that exists but is malformed
    // raises.
    const QString arquivo = !m_arquivoCache.isEmpty() && QFileInfo::exists(m_arquivoCache)
                                ? m_arquivoCache
                                : QStringLiteral(":/fiscal/data/municipios.csv");
    // Filled apart from m_cidades, so a failure halfway keeps the old list and the next search
    // reads again.
    QList<TFisIBGECidade> cidades;
    for (const QStringList& m : lerCsv(arquivo, 3)) {
        TFisIBGECidade c;
        c.CodMunicipio = codigo(m[0], arquivo);
        c.Municipio = m[1].trimmed();
        c.CodUF = codigo(m[2], arquivo);
        c.UF = siglas.value(c.CodUF);
        // An unknown state code yields an empty abbreviation here, which is refused.
        if (c.UF.isEmpty())
            falha(QStringLiteral("Tabela de municípios inválida: %1, estado %2")
                      .arg(arquivo)
                      .arg(c.CodUF));
        cidades.append(c);
    }
    m_cidades = std::move(cidades);
    m_carregada = true;
}

QList<TFisIBGECidade> TFisIBGE::BuscarPorCodigo(int codigo) {
    std::lock_guard trava(m_trava);
    Carregar();
    QList<TFisIBGECidade> r;
    for (const TFisIBGECidade& c : m_cidades)
        if (c.CodMunicipio == codigo)
            r.append(c);
    return r;
}

QList<TFisIBGECidade> TFisIBGE::BuscarPorNome(const QString& municipio, const QString& UF) {
    std::lock_guard trava(m_trava);
    Carregar();
    const QString procurado = chaveNome(municipio);
    const QString uf = UF.trimmed();
    QList<TFisIBGECidade> r;
    // The state is compared first, so names are normalised only for cities of that state.
    for (const TFisIBGECidade& c : m_cidades)
        if (c.UF.compare(uf, Qt::CaseInsensitive) == 0 && chaveNome(c.Municipio) == procurado)
            r.append(c);
    return r;
}

QList<TFisIBGECidade> TFisIBGE::Cidades() {
    std::lock_guard trava(m_trava);
    Carregar();
    return m_cidades;
}

} // namespace velk
