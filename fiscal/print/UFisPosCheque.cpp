/*
 * Reads the per-bank field positions of a cheque from an INI file, or from the embedded resource
 * when that file is absent or cannot be opened, and looks them up by bank code. Loading is lazy:
 * FindPosCheque calls Load while m_carregado is false, and Load clears the list, hands the text to
 * carregaTexto and then makes BancoPadrao point at an existing entry. SetFileName just lowers the
 * flag, so the old entries stay readable until the next lookup.
 */
#include "UFisPosCheque.h"

#include "UCaminhos.h"
#include "UCp1252.h"
#include "UFisPosPrinter.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>

// Outside any namespace, as the resource initialiser requires; the data lives
// in a static library, so nothing would pull it in otherwise.
static void iniciaRecursosImpressao() {
    Q_INIT_RESOURCE(FisPrint);
}

QPoint LerPontoCheque(const QString& texto) {
    const int virgula = int(texto.indexOf(u','));
    const QString x = virgula < 0 ? texto : texto.left(virgula);
    const QString y = virgula < 0 ? QString() : texto.mid(virgula + 1);
    return {x.trimmed().toInt(), y.trimmed().toInt()};
}

TFisPosCheques::TFisPosCheques() : m_fileName(velk::PastaPrograma() + "FisPosCheque.ini") {
    Clear();
}

void TFisPosCheques::SetFileName(const QString& arquivo) {
    if (arquivo == m_fileName)
        return;
    // A blank name skips the check and makes Load use the embedded list. When the check throws,
    // m_fileName has not changed yet, so the previous file stays in force.
    if (!arquivo.trimmed().isEmpty() && !QFile::exists(arquivo))
        throw EPosPrinterException(QStringLiteral("Arquivo: %1 não encontrado").arg(arquivo));
    m_fileName = arquivo;
    m_carregado = false;
}

void TFisPosCheques::Clear() {
    m_itens.clear();
    Dimensao = QPoint(154, 93);
    BancoPadrao = 0;
    m_carregado = false;
}

TFisPosCheque& TFisPosCheques::Add() {
    m_itens.append(std::make_shared<TFisPosCheque>());
    return *m_itens.last();
}

// Works in two passes: the lines are first gathered into sections, then the sections become the
// general settings or bank entries. It appends to m_itens, so Load calls Clear beforehand.
void TFisPosCheques::carregaTexto(const QString& texto) {
    // Windows INI: sections and keys without regard to case, ";" comments.
    QList<QPair<QString, QMap<QString, QString>>> secoes;
    for (const QString& bruta : texto.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QString linha = bruta.trimmed();
        if (linha.isEmpty() || linha.startsWith(u';'))
            continue;
        if (linha.startsWith(u'[') && linha.endsWith(u']')) {
            secoes.append({linha.mid(1, linha.size() - 2).trimmed(), {}});
            continue;
        }
        const int igual = int(linha.indexOf(u'='));
        // At least one character must stand before "=", and keys ahead of the first section are
        // dropped.
        if (igual > 0 && !secoes.isEmpty()) {
            const QString chave = linha.left(igual).trimmed().toLower();
            // The first of two equal keys in a section wins. Keys are stored in lower case, so the
            // lookups below must use lower-case names.
            if (!secoes.last().second.contains(chave))
                secoes.last().second.insert(chave, linha.mid(igual + 1).trimmed());
        }
    }
    for (const auto& [nome, chaves] : secoes) {
        if (nome.compare(QLatin1String("Cheque"), Qt::CaseInsensitive) == 0) {
            Dimensao = LerPontoCheque(chaves.value(QStringLiteral("dimensao")));
            BancoPadrao = chaves.value(QStringLiteral("bancopadrao")).toInt();
            continue;
        }
        bool numero = false;
        const int codigo = nome.toInt(&numero);
        // A bank section must be named by a positive integer: "001" becomes bank 1, while "0" or a
        // word is skipped. This leaves code 0 to the built-in entry made by Load.
        if (!numero || codigo <= 0)
            continue;
        TFisPosCheque& c = Add();
        c.CodBanco = codigo;
        c.Nome = chaves.value(QStringLiteral("nome"));
        // clang 14 cannot capture a structured binding: name it in the capture
        auto ponto = [&secao = chaves](const char* chave) {
            return LerPontoCheque(secao.value(QLatin1String(chave)));
        };
        c.Valor = ponto("valor");
        c.Extenso = ponto("extenso");
        c.Favorecido = ponto("favorecido");
        c.Cidade = ponto("cidade");
        c.Dia = ponto("dia");
        c.Mes = ponto("mes");
        c.Ano = ponto("ano");
        c.Complemento = ponto("complemento");
    }
}

void TFisPosCheques::Load() {
    Clear();
    QString texto;
    bool lido = false;
    if (!m_fileName.trimmed().isEmpty() && QFile::exists(m_fileName)) {
        QFile f(m_fileName);
        if (f.open(QIODevice::ReadOnly)) {
            // The file is decoded as Windows-1252 while the embedded list is UTF-8, so the two
            // cannot share one decoding step.
            texto = velk::DeCp1252(f.readAll());
            lido = true;
        }
    }
    if (!lido) {
        iniciaRecursosImpressao();
        QFile recurso(QStringLiteral(":/fisprint/") + ResourceName);
        if (recurso.open(QIODevice::ReadOnly)) {
            texto = QString::fromUtf8(recurso.readAll());
            lido = true;
        }
    }
    if (!lido)
        throw EPosPrinterException(QStringLiteral("Erro ao carregar Posições de Cheques"));
    carregaTexto(texto);
    bool temPadrao = false;
    for (const auto& c : m_itens)
        temPadrao = temPadrao || c->CodBanco == BancoPadrao;
    // With banks 1 and 33 listed and a default of 104, the default becomes 1, the first entry.
    // Without a single bank, a built-in entry with code 0 takes that place.
    if (!temPadrao) {
        if (!m_itens.isEmpty()) {
            BancoPadrao = m_itens.first()->CodBanco;
        } else {
            auto padrao = std::make_shared<TFisPosCheque>();
            padrao->Nome = QStringLiteral("PADRAO");
            padrao->Valor = {43, 63};
            padrao->Extenso = {145, 60};
            padrao->Favorecido = {165, 45};
            padrao->Cidade = {100, 38};
            padrao->Dia = {70, 38};
            padrao->Mes = {55, 38};
            padrao->Ano = {17, 38};
            padrao->Complemento = {165, 10};
            m_itens.prepend(padrao);
            BancoPadrao = 0;
        }
    }
    // Set last, so that a throw above leaves the list marked as unloaded and the next lookup tries
    // again.
    m_carregado = true;
}

// The pointer belongs to the list: a later Load or Clear frees the entry, and so does the first
// lookup after SetFileName.
const TFisPosCheque* TFisPosCheques::FindPosCheque(int ACodBanco, bool UsaPadraoSeNaoAchar) {
    if (!m_carregado)
        Load();
    for (const auto& c : m_itens)
        if (c->CodBanco == ACodBanco)
            return c.get();
    if (UsaPadraoSeNaoAchar)
        for (const auto& c : m_itens)
            if (c->CodBanco == BancoPadrao)
                return c.get();
    return nullptr;
}
