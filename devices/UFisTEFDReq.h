/*
 * Holds one payment request in two forms: members for the getters and numbered lines in FConteudo
 * for the file. The writers update both, with Texto doing so for plain strings. Call Clear between
 * requests, since a key written earlier otherwise stays in the lines.
 */
#pragma once
// What a kind sends to its payment client: every property writer puts its key
// into the request file at once.
#include "UFisTEFArquivo.h"

namespace velk {

class TFisTEFDReq {
public:
    TFisTEFDReq() { Clear(); }

    // Changes made through this reference reach only the lines; the members and their getters do
    // not follow.
    TFisTEFArquivo& Conteudo() { return FConteudo; }
    void Clear();
    // Raw access for keys without a writer of their own. Using it for a key that has one, such as
    // 2, leaves DocumentoVinculado() with the old value.
    void GravaInformacao(int Identificacao, int Sequencia, const QString& texto) {
        FConteudo.GravaInformacao(Identificacao, Sequencia, texto);
    }

    QString Header() const { return FHeader; }
    void SetHeader(const QString& v);
    int ID() const { return FID; }
    void SetID(int v);
    QString DocumentoVinculado() const { return FDocumentoVinculado; }
    void SetDocumentoVinculado(const QString& v);
    Currency ValorTotal() const { return FValorTotal; }
    void SetValorTotal(Currency v);
    void SetMoeda(int v);
    void SetCMC7(const QString& v) { Texto(5, FCMC7, v); }
    QChar TipoPessoa() const { return FTipoPessoa; }
    void SetTipoPessoa(QChar v);
    void SetDocumentoPessoa(const QString& v) { Texto(7, FDocumentoPessoa, v); }
    void SetDataCheque(const QDate& v);
    void SetRede(const QString& v) { Texto(10, FRede, v); }
    // Trimmed before storing, so the getterless member and the line hold the same text without
    // outer blanks.
    void SetNSU(const QString& v) { Texto(12, FNSU, v.trimmed()); }
    void SetCodigoAutorizacaoTransacao(const QString& v) { Texto(13, FCodAut, v.trimmed()); }
    void SetDataHoraTransacaoComprovante(const QDateTime& v);
    void SetFinalizacao(const QString& v) { Texto(27, FFinalizacao, v); }
    void SetBanco(const QString& v) { Texto(33, FBanco, v); }
    void SetAgencia(const QString& v) { Texto(34, FAgencia, v); }
    void SetAgenciaDC(const QString& v) { Texto(35, FAgenciaDC, v); }
    void SetConta(const QString& v) { Texto(36, FConta, v); }
    void SetContaDC(const QString& v) { Texto(37, FContaDC, v); }
    void SetCheque(const QString& v) { Texto(38, FCheque, v); }
    void SetChequeDC(const QString& v) { Texto(39, FChequeDC, v); }

private:
    // Common path of the string writers: member first, then the line with sequence 0. An empty
    // value is passed on like any other.
    void Texto(int id, QString& campo, const QString& v) {
        campo = v;
        FConteudo.GravaInformacao(id, 0, v);
    }

    TFisTEFArquivo FConteudo;
    // Scratch value for formatting amounts, dates and times; it holds nothing between calls.
    TFisInformacao FInfo;
    QString FHeader, FDocumentoVinculado, FCMC7, FDocumentoPessoa, FRede, FNSU, FCodAut,
        FFinalizacao, FBanco, FAgencia, FAgenciaDC, FConta, FContaDC, FCheque, FChequeDC;
    int FID = 0, FMoeda = 0;
    Currency FValorTotal;
    QChar FTipoPessoa = QLatin1Char('F');
    QDate FDataCheque;
    QDateTime FDataHoraTransacaoComprovante;
};

} // namespace velk
