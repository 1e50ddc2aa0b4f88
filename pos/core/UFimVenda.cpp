#include "UFimVenda.h"

#include "UBanco.h"

#include <QSqlQuery>

namespace {

QString Motivo(const TRespostaNFCe& r) {
    return r.Motivo.trimmed().left(500);
}

// The answer's date, or the column itself when the answer brings none.
QString DataAut(const TRespostaNFCe& r) {
    return r.Registro ? QStringLiteral(":NFCE_DATA_AUT") : QStringLiteral("NFCE_DATA_AUT");
}

QVariant Registro(const TRespostaNFCe& r) {
    return r.Registro && r.Registro->isValid() ? QVariant(*r.Registro)
                                               : QVariant(QMetaType::fromType<QDateTime>());
}

void ItensCancelados(const QSqlDatabase& db, int CodVenda, bool cancelados) {
    ExecutaSql(db,
               QStringLiteral("UPDATE ITENS_VENDA SET VENDA_CANCELADA = :VENDA_CANCELADA WHERE "
                              "COD_VEN = :COD_VEN"),
               {{"VENDA_CANCELADA", cancelados ? 1 : 0}, {"COD_VEN", CodVenda}});
}

void GravaXML(const QSqlDatabase& db, int CodVenda, const QByteArray& xml, bool exporta) {
    if (xml.isEmpty())
        return;
    ExecutaSql(db,
               QStringLiteral("UPDATE VENDAS SET ARQ_XML = :ARQ_XML") +
                   (exporta ? QStringLiteral(", EXPORTADO_VELK = 'N'") : QString()) +
                   QStringLiteral(" WHERE COD_VEN = :COD_VEN"),
               {{"ARQ_XML", QString::fromUtf8(xml)}, {"COD_VEN", CodVenda}});
}

// Cancelled and voided read the same but for the status text.
void Baixada(const QSqlDatabase& db, int CodVenda, const TRespostaNFCe& r, const QString& status,
             const std::optional<QString>& protocolo, bool corrigida) {
    ExecutaSql(
        db,
        QStringLiteral("UPDATE VENDAS SET CANCELADA_VEN = 1, NFCE_CANCELADA = 'S', OFFLINE "
                       "= 0, NFCE_CSTAT = :NFCE_CSTAT, NFCE_STATUS = :NFCE_STATUS, "
                       "NFCE_RETORNO = :NFCE_RETORNO, NFCE_DATA_AUT = %1, "
                       "NFCE_PEDIDO_CANCELAMENTO = NULL%2%3 WHERE COD_VEN = :COD_VEN")
            .arg(DataAut(r),
                 protocolo ? QStringLiteral(", NFCE_PROTOCOLO = :NFCE_PROTOCOLO") : QString(),
                 corrigida ? QStringLiteral(", NFCE_CORRIGIDA = 'S'") : QString()),
        {{"NFCE_CSTAT", r.CStat},
         {"NFCE_STATUS", status},
         {"NFCE_RETORNO", Motivo(r)},
         {"NFCE_DATA_AUT", Registro(r)},
         {"NFCE_PROTOCOLO", protocolo.value_or(QString())},
         {"COD_VEN", CodVenda}});
    ItensCancelados(db, CodVenda, true);
    CancelaMovimentoCaixaVenda(db, CodVenda);
}

} // namespace

TSituacaoNFCe SituacaoDaConsulta(int cStat) {
    switch (cStat) {
    case 100:
    case 150:
        return TSituacaoNFCe::Autorizada;
    case 101:
    case 135:
    case 151:
    case 155:
        return TSituacaoNFCe::Cancelada;
    case 217:
        return TSituacaoNFCe::Desconhecida;
    case 562:
        return TSituacaoNFCe::OutraChave;
    default:
        return TSituacaoNFCe::Indefinida;
    }
}

void CancelaMovimentoCaixaVenda(const QSqlDatabase& db, int CodVenda) {
    ExecutaSql(db,
               QStringLiteral("UPDATE NEWCAIXA_MOVIMENTOS SET CANCELADO = 1 WHERE COD_VEN = "
                              ":COD_VEN AND MODULO = 'VENDA_PDV' AND COALESCE(CANCELADO, 0) = 0"),
               {{"COD_VEN", CodVenda}});
}

void VendaCancelada(const QSqlDatabase& db, int CodVenda, const TRespostaNFCe& r,
                    const QByteArray& xml, bool corrigida, const QString& autorizacao) {
    Baixada(db, CodVenda, r, QStringLiteral("Cancelada"), std::nullopt, corrigida);
    if (!autorizacao.trimmed().isEmpty())
        ExecutaSql(db,
                   QStringLiteral("UPDATE VENDAS SET NFCE_PROTOCOLO = :NFCE_PROTOCOLO WHERE "
                                  "COD_VEN = :COD_VEN AND NFCE_PROTOCOLO IS NULL"),
                   {{"NFCE_PROTOCOLO", autorizacao.trimmed()}, {"COD_VEN", CodVenda}});
    GravaXML(db, CodVenda, xml, true);
}

void VendaInutilizada(const QSqlDatabase& db, int CodVenda, const TRespostaNFCe& r,
                      const std::optional<QString>& protocolo) {
    Baixada(db, CodVenda, r, QStringLiteral("Inutilizada"), protocolo, false);
}

void VendaNaoEmitida(const QSqlDatabase& db, int CodVenda, int Numero) {
    ExecutaSql(db, QStringLiteral("UPDATE VENDAS SET CANCELADA_VEN = 1 WHERE COD_VEN = :COD_VEN"),
               {{"COD_VEN", CodVenda}});
    ItensCancelados(db, CodVenda, true);
    CancelaMovimentoCaixaVenda(db, CodVenda);
    if (Numero <= 0)
        return;
    VendaPendente(db, CodVenda, std::nullopt, Numero);
    ExecutaSql(db,
               QStringLiteral("UPDATE VENDAS SET NFCE_PEDIDO_CANCELAMENTO = NULL WHERE COD_VEN = "
                              ":COD_VEN"),
               {{"COD_VEN", CodVenda}});
    ExecutaSql(db, QStringLiteral("DELETE FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = :COD_VEN"),
               {{"COD_VEN", CodVenda}});
}

void VendaAutorizada(const QSqlDatabase& db, int CodVenda, const TRespostaNFCe& r,
                     const QString& protocolo, const QByteArray& xml,
                     const std::optional<QString>& chave) {
    ExecutaSql(
        db,
        QStringLiteral("UPDATE VENDAS SET OFFLINE = 0, CANCELADA_VEN = 0, NFCE_CANCELADA = "
                       "'N', NFCE_PROTOCOLO = :NFCE_PROTOCOLO, NFCE_CSTAT = :NFCE_CSTAT, "
                       "NFCE_STATUS = 'Autorizada', NFCE_RETORNO = :NFCE_RETORNO, "
                       "NFCE_DATA_AUT = %1%2 WHERE COD_VEN = :COD_VEN")
            .arg(DataAut(r), chave ? QStringLiteral(", CHAVE_NFCE = :CHAVE_NFCE") : QString()),
        {{"NFCE_PROTOCOLO", protocolo},
         {"NFCE_CSTAT", r.CStat},
         {"NFCE_RETORNO", Motivo(r)},
         {"NFCE_DATA_AUT", Registro(r)},
         {"CHAVE_NFCE", chave.value_or(QString())},
         {"COD_VEN", CodVenda}});
    ItensCancelados(db, CodVenda, false);
    GravaXML(db, CodVenda, xml, false);
}

bool VendaPendente(const QSqlDatabase& db, int CodVenda, const std::optional<TRespostaNFCe>& r,
                   int Numero) {
    QSqlQuery q = ExecutaSql(
        db,
        QStringLiteral("SELECT COALESCE(CANCELADA_VEN, 0) FROM VENDAS WHERE COD_VEN = :COD_VEN"),
        {{"COD_VEN", CodVenda}});
    const bool desistida = q.next() && q.value(0).toInt() == 1;
    q.finish();
    // VendaNaoEmitida has just given it up when it calls with no answer.
    if (desistida && r)
        return false;
    if (r)
        ExecutaSql(db,
                   QStringLiteral("UPDATE VENDAS SET OFFLINE = 1, NFCE_CANCELADA = 'N', "
                                  "NFCE_CSTAT = :NFCE_CSTAT, NFCE_STATUS = 'Não enviada', "
                                  "NFCE_RETORNO = :NFCE_RETORNO, NFCE_CORRIGIDA = '' WHERE "
                                  "COD_VEN = :COD_VEN"),
                   {{"NFCE_CSTAT", r->CStat}, {"NFCE_RETORNO", Motivo(*r)}, {"COD_VEN", CodVenda}});
    else
        ExecutaSql(
            db,
            QStringLiteral("UPDATE VENDAS SET OFFLINE = 1, NFCE_CANCELADA = 'N', "
                           "NFCE_CSTAT = NULL, NFCE_STATUS = 'Não enviada', CHAVE_NFCE = "
                           "COALESCE(CHAVE_NFCE, :CHAVE) WHERE COD_VEN = :COD_VEN"),
            {{"CHAVE", QString::number(Numero).rightJustified(44, u'0')}, {"COD_VEN", CodVenda}});
    return true;
}
