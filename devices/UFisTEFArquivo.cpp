/*
 * Holds a key-value file in memory as a list of text lines in case-insensitive order, and finds,
 * replaces and saves them by key. Loading passes from LeArquivo through LeDados to SetConteudo,
 * which sorts; Insere keeps that order, and the binary search in AchaLinha depends on it. Reads by
 * key or index fill the single FLinha and return a reference into it, so the next read overwrites
 * the result. Changing that object does not change the list; GravaInformacao does.
 */
#include "UFisTEFArquivo.h"

#include "UArquivoAtomico.h"
#include "UCp1252.h"
#include "UFisTEFErro.h"

#include <QFile>
#include <algorithm>

namespace velk {

namespace {
const QString Separador = QStringLiteral(" = ");

// Position of the separator, searched with one space appended so that a line
// ending in " =" still has one; -1 when there is none.
int PosSeparador(const QString& texto) {
    return (texto + QLatin1Char(' ')).indexOf(Separador);
}

// Sorting, inserting and searching must share this one comparison, or the binary searches miss
// lines.
bool MenorChave(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}
} // namespace

// Field numbers of more than three digits stay whole, while the sequence is cut to three
// characters: 1234 and 5 give "1234-005".
QString ChaveTEF(int Identificacao, int Sequencia) {
    return QString::number(Identificacao).rightJustified(3, QLatin1Char('0')) + QLatin1Char('-') +
           QString::number(Sequencia).rightJustified(3, QLatin1Char('0')).left(3);
}

// Text given to SetLinha is returned unchanged, so a value altered later through Informacao() does
// not appear here.
QString TFisTEFLinha::Linha() const {
    if (FTemTexto)
        return FTexto;
    if (FIdentificacao != 0)
        return ChaveTEF(FIdentificacao, FSequencia) + Separador + FInformacao.AsString();
    return {};
}

void TFisTEFLinha::SetLinha(const QString& texto) {
    if (FTemTexto && texto == FTexto)
        return;
    FTexto = texto;
    FTemTexto = true;
    const int p = PosSeparador(texto);
    if (p < 0) {
        FInformacao.SetAsString(QString());
        FIdentificacao = 0;
        FSequencia = 0;
        return;
    }
    const QString chave = texto.left(p);
    FInformacao.SetAsString(texto.mid(p + 3));
    // The dash ends the field number, but never before position 4. "1234-005" gives q = 5, hence
    // "1234" and "005"; a key with no dash is split as if position 4 held one.
    const int q = std::max(static_cast<int>(chave.indexOf(QLatin1Char('-'))) + 1, 4); // 1-based
    bool ok = false;
    FIdentificacao = chave.left(q - 1).toInt(&ok);
    if (!ok)
        FIdentificacao = 0;
    FSequencia = static_cast<qint16>(chave.mid(q, 3).toInt(&ok));
    if (!ok)
        FSequencia = 0;
}

QString TFisTEFLinha::Chave() const {
    if (FTemTexto) {
        const int p = PosSeparador(FTexto);
        return p < 0 ? QString() : FTexto.left(p);
    }
    return FIdentificacao != 0 ? ChaveTEF(FIdentificacao, FSequencia) : QString();
}

void TFisTEFArquivo::Insere(const QString& linha) {
    // upper_bound places a new line after those that compare equal to it.
    const auto pos = std::upper_bound(FLinhas.begin(), FLinhas.end(), linha, MenorChave);
    FLinhas.insert(pos, linha);
}

void TFisTEFArquivo::SetConteudo(const QStringList& linhas) {
    FLinhas = linhas;
    // A stable sort keeps lines that differ only in letter case in the order they came.
    std::stable_sort(FLinhas.begin(), FLinhas.end(), MenorChave);
}

void TFisTEFArquivo::GravarArquivo(const QString& NomeArquivo, bool DoFlushToDisk) const {
    QByteArray dados;
    for (const QString& l : FLinhas)
        dados += ParaCp1252(l) + "\r\n";
    QString erro;
    if (DoFlushToDisk) {
        if (!GravaArquivoAtomico(NomeArquivo, dados, &erro))
            throw EFisTEFArquivo(QStringLiteral("Erro ao gravar o arquivo:\r\n") + NomeArquivo +
                                 QStringLiteral("\r\n") + erro);
        return;
    }
    QFile f(NomeArquivo);
    // The file is opened without the Text flag, so the CR LF already in the data is not
    // translated; comparing sizes catches a short write.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dados) != dados.size())
        throw EFisTEFArquivo(QStringLiteral("Erro ao gravar o arquivo:\r\n") + NomeArquivo +
                             QStringLiteral("\r\n") + f.errorString());
}

void TFisTEFArquivo::LeArquivo(const QString& NomeArquivo) {
    // Emptied first, so a failed load leaves no lines of an earlier file.
    Clear();
    QFile f(NomeArquivo);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        throw EFisTEFArquivo(QStringLiteral("Arquivo: %1 não encontrado").arg(NomeArquivo));
    // Never more than one byte past the limit, whatever the file claims to be.
    const QByteArray dados = f.read(TamanhoMaximoArquivoTEF + 1);
    // The message gives the larger of the two sizes, since a file may report fewer bytes than were
    // read from it.
    if (dados.size() > TamanhoMaximoArquivoTEF)
        throw EFisTEFArquivoRecusado(
            QStringLiteral("Arquivo: ") + NomeArquivo +
                QStringLiteral(" recusado. Tamanho acima do limite de 1 MB (%1 bytes)")
                    .arg(std::max<qint64>(f.size(), dados.size())),
            NomeArquivo);
    LeDados(dados);
}

void TFisTEFArquivo::LeDados(const QByteArray& dados) {
    QStringList linhas;
    // Blank lines are dropped, including the empty piece that split yields after a final LF.
    for (QByteArray l : dados.split('\n')) {
        if (l.endsWith('\r'))
            l.chop(1);
        if (!l.isEmpty())
            linhas << DeCp1252(l);
    }
    SetConteudo(linhas);
}

int TFisTEFArquivo::AchaLinha(const QString& Chave) const {
    // With the separator in the search text, "003-00" cannot match the line of "003-000".
    const QString inicio = Chave + Separador;
    // The lines are kept in case-insensitive order, so the lines that start
    // with `inicio` in any letter case form one run from the first line not
    // below it: a search instead of a walk through a large file per key.
    auto i = std::lower_bound(FLinhas.begin(), FLinhas.end(), inicio, MenorChave);
    for (; i != FLinhas.end() && i->startsWith(inicio, Qt::CaseInsensitive); ++i)
        if (i->startsWith(inicio))
            return static_cast<int>(i - FLinhas.begin());
    return -1;
}

// Replaces by removing and inserting again, so the line lands in its sorted place. Empty text
// deletes the key.
void TFisTEFArquivo::GravaInformacao(const QString& Chave, const QString& texto) {
    const int i = AchaLinha(Chave);
    if (i >= 0)
        FLinhas.removeAt(i);
    if (!texto.isEmpty())
        Insere(Chave + Separador + texto);
}

void TFisTEFArquivo::GravaInformacao(const QString& Chave, const TFisInformacao& informacao) {
    GravaInformacao(Chave, informacao.AsString());
}

void TFisTEFArquivo::GravaInformacao(int Identificacao, int Sequencia, const QString& texto) {
    GravaInformacao(ChaveTEF(Identificacao, Sequencia), texto);
}

void TFisTEFArquivo::GravaInformacao(int Identificacao, int Sequencia,
                                     const TFisInformacao& informacao) {
    GravaInformacao(ChaveTEF(Identificacao, Sequencia), informacao.AsString());
}

TFisTEFLinha& TFisTEFArquivo::LeLinha(const QString& Chave) {
    const int i = AchaLinha(Chave);
    // A missing key yields a line whose value is one space: AsInteger and AsValor read it as 0,
    // while AsString returns the space.
    FLinha.SetLinha(i >= 0 ? FLinhas[i] : Chave + QStringLiteral(" =  "));
    return FLinha;
}

TFisTEFLinha& TFisTEFArquivo::LeLinha(int Identificacao, int Sequencia) {
    return LeLinha(ChaveTEF(Identificacao, Sequencia));
}

TFisInformacao& TFisTEFArquivo::LeInformacao(const QString& Chave) {
    return LeLinha(Chave).Informacao();
}

TFisInformacao& TFisTEFArquivo::LeInformacao(int Identificacao, int Sequencia) {
    return LeLinha(Identificacao, Sequencia).Informacao();
}

TFisTEFLinha& TFisTEFArquivo::GetLinha(int Index) {
    // value() gives an empty text for an index out of range, which SetLinha turns into a line with
    // field number 0.
    FLinha.SetLinha(FLinhas.value(Index));
    return FLinha;
}

} // namespace velk
