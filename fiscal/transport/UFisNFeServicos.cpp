/*
 * Finds the address of a web service in an INI-style table. TextoTabelaEmbutida reads a table's
 * text from the resources compiled into the program, TIniMemoria parses such text into sections
 * that keep their order, and LerServicoChave picks the entry whose version best fits the one asked
 * for. Section and key names are compared without regard to case throughout.
 */
#include "UFisNFeServicos.h"

#include <QFile>
#include <QStringView>

// Outside any namespace, as the resource initialiser requires; the table lives
// in a static library, so nothing would pull it in otherwise.
static void iniciaRecursoServicos() {
    Q_INIT_RESOURCE(FisNFeServicos);
}

namespace velk {

namespace {

bool MesmoNome(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void TIniMemoria::SetTexto(const QString& texto) {
    FSecoes.clear();
    // Points to the section receiving keys; while it is null, key lines are dropped, as happens
    // before the first header.
    TSecao* atual = nullptr;
    const QStringList linhas = texto.split(u'\n');
    for (const QString& bruta : linhas) {
        const QString linha = bruta.trimmed();
        if (linha.isEmpty() || linha.startsWith(u';'))
            continue;
        if (linha.startsWith(u'[') && linha.endsWith(u']')) {
            const QString nome = linha.mid(1, linha.size() - 2).trimmed();
            atual = nullptr;
            // A header seen before reopens its section, so repeated sections merge into one.
            for (TSecao& s : FSecoes)
                if (MesmoNome(s.nome, nome))
                    atual = &s;
            if (!atual) {
                FSecoes.push_back({nome, {}});
                // Taken again after push_back, since growing the list can move its elements.
                atual = &FSecoes.back();
            }
            continue;
        }
        const qsizetype igual = linha.indexOf(u'=');
        // Skips lines without "=" and lines with nothing before it.
        if (!atual || igual <= 0)
            continue;
        const QString chave = linha.left(igual).trimmed();
        bool repetida = false;
        for (const auto& [k, v] : atual->valores)
            repetida = repetida || MesmoNome(k, chave);
        // The first value of a repeated key wins. Only the first "=" splits the line, so an
        // address may contain others.
        if (!repetida)
            atual->valores.emplace_back(chave, linha.mid(igual + 1).trimmed());
    }
}

const TIniMemoria::TSecao* TIniMemoria::Secao(const QString& nome) const {
    for (const TSecao& s : FSecoes)
        if (MesmoNome(s.nome, nome))
            return &s;
    return nullptr;
}

bool TIniMemoria::SectionExists(const QString& secao) const {
    return Secao(secao) != nullptr;
}

bool TIniMemoria::ValueExists(const QString& secao, const QString& chave) const {
    if (const TSecao* s = Secao(secao))
        for (const auto& [k, v] : s->valores)
            if (MesmoNome(k, chave))
                return true;
    return false;
}

// The default is returned only when the section or key is absent; a key with an empty value
// returns that empty value.
QString TIniMemoria::ReadString(const QString& secao, const QString& chave,
                                const QString& padrao) const {
    if (const TSecao* s = Secao(secao))
        for (const auto& [k, v] : s->valores)
            if (MesmoNome(k, chave))
                return v;
    return padrao;
}

QStringList TIniMemoria::ReadSection(const QString& secao) const {
    QStringList chaves;
    if (const TSecao* s = Secao(secao))
        for (const auto& [k, v] : s->valores)
            chaves << k;
    return chaves;
}

QStringList TIniMemoria::Sections() const {
    QStringList nomes;
    for (const TSecao& s : FSecoes)
        nomes << s.nome;
    return nomes;
}

QString TextoTabelaEmbutida(const QString& nome) {
    // The resource must be registered before the ":/servicos/" path is opened. A blank name and a
    // file that cannot be opened both give an empty text.
    iniciaRecursoServicos();
    if (nome.trimmed().isEmpty())
        return {};
    QFile arquivo(QStringLiteral(":/servicos/") + nome.trimmed());
    if (!arquivo.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(arquivo.readAll());
}

QString VersaoComDuasCasas(double versao) {
    return QString::number(versao, 'f', 2);
}

// Versao is both input and output: it enters as the highest version accepted and leaves as the one
// found, or 0 when no versioned key fits. If the section does not exist, URL is emptied and Versao
// stays as it was.
void LerServicoChave(const TIniMemoria& tabela, const QString& NomeSessao,
                     const QString& NomeServico, double& Versao, QString& URL) {
    URL.clear();
    if (!tabela.SectionExists(NomeSessao))
        return;
    // The underscore belongs to the prefix, so a service whose name merely begins with NomeServico
    // does not match.
    const QString prefixo = NomeServico.toUpper() + u'_';
    QString chaveEscolhida = NomeServico + u'_' + VersaoComDuasCasas(Versao);
    // The exact key is tried first, with two decimals: version 4 looks for the suffix "_4.00".
    double encontrada = tabela.ReadString(NomeSessao, chaveEscolhida, {}).isEmpty() ? 0 : Versao;
    if (encontrada == 0) {
        for (const QString& chave : tabela.ReadSection(NomeSessao)) {
            const QString maiuscula = chave.toUpper();
            if (!maiuscula.startsWith(prefixo))
                continue;
            bool ok = false;
            double versaoChave = QStringView(maiuscula).mid(prefixo.size()).toDouble(&ok);
            if (!ok)
                versaoChave = 0;
            // Keeps the highest version not above the requested one: with keys for 1.00, 3.10 and
            // 4.00, a request for 3.5 ends at 3.10. A suffix that is not a number counts as 0 and
            // is never chosen.
            if (versaoChave > encontrada && versaoChave <= Versao) {
                encontrada = versaoChave;
                chaveEscolhida = chave;
            }
        }
    }
    Versao = encontrada;
    // Without a versioned match the key is the bare service name, and URL stays empty if that is
    // missing too.
    URL = tabela.ReadString(NomeSessao, encontrada == 0 ? NomeServico : chaveEscolhida, {});
}

} // namespace velk
