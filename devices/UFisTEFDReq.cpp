/*
 * Implements the request writers that need more than a plain text copy. Each keeps the typed value
 * in its member and writes the formatted value to FConteudo under a fixed key with sequence 0, so
 * members and lines stay in step.
 */
#include "UFisTEFDReq.h"

namespace velk {

// Resets members and lines together. The default person type 'F' goes only into the member; key 6
// appears once SetTipoPessoa is called.
void TFisTEFDReq::Clear() {
    FConteudo.Clear();
    for (QString* s :
         {&FHeader, &FDocumentoVinculado, &FCMC7, &FDocumentoPessoa, &FRede, &FNSU, &FCodAut,
          &FFinalizacao, &FBanco, &FAgencia, &FAgenciaDC, &FConta, &FContaDC, &FCheque, &FChequeDC})
        s->clear();
    FID = FMoeda = 0;
    FValorTotal = Currency();
    FTipoPessoa = QLatin1Char('F');
    FDataCheque = QDate();
    FDataHoraTransacaoComprovante = QDateTime();
}

void TFisTEFDReq::SetHeader(const QString& v) {
    Texto(0, FHeader, v);
}

void TFisTEFDReq::SetID(int v) {
    FID = v;
    FInfo.SetAsInteger(v);
    FConteudo.GravaInformacao(1, 0, FInfo);
}

// Keeps digits only, in the member as well as in key 2: "12-3/A" becomes "123", and text without
// digits becomes empty.
void TFisTEFDReq::SetDocumentoVinculado(const QString& v) {
    QString digitos;
    for (QChar c : v)
        if (c.isDigit())
            digitos += c;
    Texto(2, FDocumentoVinculado, digitos);
}

void TFisTEFDReq::SetValorTotal(Currency v) {
    FValorTotal = v;
    FInfo.SetAsValor(v);
    FConteudo.GravaInformacao(3, 0, FInfo);
}

void TFisTEFDReq::SetMoeda(int v) {
    FMoeda = v;
    FConteudo.GravaInformacao(4, 0, QString::number(v));
}

void TFisTEFDReq::SetTipoPessoa(QChar v) {
    FTipoPessoa = v;
    FConteudo.GravaInformacao(6, 0, QString(v));
}

void TFisTEFDReq::SetDataCheque(const QDate& v) {
    FDataCheque = v;
    FInfo.SetAsDate(v);
    FConteudo.GravaInformacao(8, 0, FInfo);
}

// One moment fills two keys, date in 22 and time in 23. FInfo is shared, so the date must be
// written before the time replaces it.
void TFisTEFDReq::SetDataHoraTransacaoComprovante(const QDateTime& v) {
    FDataHoraTransacaoComprovante = v;
    FInfo.SetAsDate(v.date());
    FConteudo.GravaInformacao(22, 0, FInfo);
    FInfo.SetAsTime(v.time());
    FConteudo.GravaInformacao(23, 0, FInfo);
}

} // namespace velk
