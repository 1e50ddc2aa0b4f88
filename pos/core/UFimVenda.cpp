/*
 * Records in the sales table what became of a sale's receipt: authorised, cancelled, voided,
 * pending or given up, and whether it was printed. The outcome routines work in the caller's
 * transaction and keep items, cash movements and export mark in step with the sale, so the caller
 * must commit them together. They pass through MarcaExportacao, which leaves the synchronisation
 * for after the commit. The printed mark is different: it commits by itself and falls back to a
 * text file when the database fails.
 */
#include "UFimVenda.h"

#include "UAposCommit.h"
#include "UArquivoAtomico.h"
#include "UBaixaEstoqueVenda.h"
#include "UBanco.h"
#include "UCaminhos.h"
#include "ULog.h"
#include "UVendasCaixaVELK.h"

#include <QFile>
#include <QSqlQuery>
#include <QStringList>

namespace {

// At most 500 characters of the trimmed reason reach NFCE_RETORNO.
QString Motivo(const TRespostaNFCe& r) {
    return r.Motivo.trimmed().left(500);
}

// The answer's date, or the column itself when the answer brings none.
QString DataAut(const TRespostaNFCe& r) {
    // This is a piece of SQL, not a value: without a date the UPDATE reads NFCE_DATA_AUT =
    // NFCE_DATA_AUT and the stored time survives.
    return r.Registro ? QStringLiteral(":NFCE_DATA_AUT") : QStringLiteral("NFCE_DATA_AUT");
}

// A date that is present but invalid becomes a typed null and clears the column. When the answer
// has no date this null is passed too, but DataAut has left its placeholder out of the statement.
QVariant Registro(const TRespostaNFCe& r) {
    return r.Registro && r.Registro->isValid() ? QVariant(*r.Registro)
                                               : QVariant(QMetaType::fromType<QDateTime>());
}

// The items carry their own cancelled mark, which has to change whenever CANCELADA_VEN does.
void ItensCancelados(const QSqlDatabase& db, int CodVenda, bool cancelados) {
    ExecutaSql(db,
               QStringLiteral("UPDATE ITENS_VENDA SET VENDA_CANCELADA = :VENDA_CANCELADA WHERE "
                              "COD_VEN = :COD_VEN"),
               {{"VENDA_CANCELADA", cancelados ? 1 : 0}, {"COD_VEN", CodVenda}});
}

// An empty XML keeps the stored one. Unlike a failure in TDM::GravaXMLBanco, an error here goes up
// to the caller and its transaction.
void GravaXML(const QSqlDatabase& db, int CodVenda, const QByteArray& xml) {
    if (xml.isEmpty())
        return;
    ExecutaSql(db, QStringLiteral("UPDATE VENDAS SET ARQ_XML = :ARQ_XML WHERE COD_VEN = :COD_VEN"),
               {{"ARQ_XML", QString::fromUtf8(xml)}, {"COD_VEN", CodVenda}});
}

// What a sale was before a routine changed it.
struct TAntes {
    bool Desistida = false; // CANCELADA_VEN 1: it did not stand
    int Numero = 0;
    int ExportaCancelada = 0;
};

// Must run before the UPDATE that resets CANCELADA_VEN, or the earlier state is lost. A sale that
// is not found gives the defaults, so it reads as not given up.
TAntes LeAntes(const QSqlDatabase& db, int CodVenda) {
    QSqlQuery q = ExecutaSql(db,
                             QStringLiteral("SELECT COALESCE(CANCELADA_VEN, 0), "
                                            "COALESCE(NFCE_NUM, 0), COALESCE(EXPORTA_CANCELADA, "
                                            "0) FROM VENDAS WHERE COD_VEN = :COD_VEN"),
                             {{"COD_VEN", CodVenda}});
    TAntes a;
    if (q.next())
        a = {q.value(0).toInt() == 1, q.value(1).toInt(), q.value(2).toInt()};
    q.finish();
    return a;
}

// A sale that stands again counts its money once: the last of its cash
// movements counts again unless one already does.
void MovimentoCaixaDeNovo(const QSqlDatabase& db, int CodVenda) {
    // With two cancelled movements and none live, only the one with the highest RDB$DB_KEY is
    // revived. If a third has CANCELADO 0 or null, none changes, so the money is not counted
    // twice.
    ExecutaSql(db,
               QStringLiteral("UPDATE NEWCAIXA_MOVIMENTOS SET CANCELADO = 0 WHERE COD_VEN = "
                              ":COD_VEN AND MODULO = 'VENDA_PDV' AND CANCELADO = 1 AND NOT EXISTS "
                              "(SELECT 1 FROM NEWCAIXA_MOVIMENTOS M WHERE M.COD_VEN = :COD_VEN2 "
                              "AND M.MODULO = 'VENDA_PDV' AND COALESCE(M.CANCELADO, 0) = 0) "
                              "ORDER BY RDB$DB_KEY DESC ROWS 1"),
               {{"COD_VEN", CodVenda}, {"COD_VEN2", CodVenda}});
}

// A sale that stands again leaves the back office's stock once: when its
// items came back (or were never posted, EXPORTA_CANCELADA 1) the posting
// marks are cleared so the stock catch-up posts it anew; when they have not
// come back yet there is nothing to undo. Whether a return left between its
// two commits (negative mark) reached the back office only the back office
// can tell: the mark stays, and the catch-up reads it there before it posts
// the sale (BaixaEstoqueVenda), whenever it next runs.
void EstoqueDeNovo(const QSqlDatabase& db, int CodVenda, int ExportaCancelada) {
    if (ExportaCancelada == 1)
        LiberaNovaBaixa(db, CodVenda);
}

// Cancelled and voided read the same but for the status text.
void Baixada(const QSqlDatabase& db, int CodVenda, const TRespostaNFCe& r, const QString& status,
             const std::optional<QString>& protocolo, bool corrigida) {
    // The optional pieces decide which columns are touched. No protocol leaves NFCE_PROTOCOLO as
    // it is, whereas a protocol that is present but empty overwrites it; NFCE_CORRIGIDA is only
    // ever set here, not cleared.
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
    MarcaExportacao(db, CodVenda);
}

} // namespace

// Call it inside the transaction that changes the sale, so that the mark and the change are stored
// together.
void MarcaExportacao(const QSqlDatabase& db, int CodVenda) {
    ExecutaSql(db,
               QStringLiteral("UPDATE VENDAS SET EXPORTADO_VELK = 'N' WHERE COD_VEN = :COD_VEN"),
               {{"COD_VEN", CodVenda}});
    // Handed to AposCommit rather than called here because the UPDATE above is still uncommitted.
    // The lambda holds the sale code by value, as it outlives this call.
    AposCommit(db, QStringLiteral("SincronizaVendas %1").arg(CodVenda),
               [CodVenda] { SincronizaVendas(CodVenda); });
}

// Opens its own transaction, unlike the outcome routines. The receipt has already been resent, so
// a failure to mark the export is logged and does not reach the caller.
void VendaReenviada(const QSqlDatabase& db, int CodVenda) {
    try {
        TTransacao t(db);
        MarcaExportacao(db, CodVenda);
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(
            QStringLiteral("Venda %1 reenviada, exportação ao VELK não marcada: ").arg(CodVenda) +
            QString::fromUtf8(e.what()));
    }
}

// Turns the tax authority's status code into a situation: 100 and 150 give Autorizada, 135 gives
// Cancelada. A code not listed falls to Indefinida, so an unfamiliar answer is not taken for an
// authorisation or a cancellation.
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

// Cancels every live movement of the sale, with a null CANCELADO counting as live. The reverse,
// MovimentoCaixaDeNovo, brings back just one.
void CancelaMovimentoCaixaVenda(const QSqlDatabase& db, int CodVenda) {
    ExecutaSql(db,
               QStringLiteral("UPDATE NEWCAIXA_MOVIMENTOS SET CANCELADO = 1 WHERE COD_VEN = "
                              ":COD_VEN AND MODULO = 'VENDA_PDV' AND COALESCE(CANCELADO, 0) = 0"),
               {{"COD_VEN", CodVenda}});
}

namespace {

// The marks of printed receipts that the database did not take (it was shut
// or unreachable when the DANFE printed), kept in the program's folder until
// a later mark or the next start stores them. One line per receipt: the
// database the sale is in, "|", the sale's code.
QString ArquivoMarcasPendentes() {
    return velk::PastaPrograma() + QStringLiteral("DANFEsImpressosSemMarca.txt");
}

// Must stay in step with the prefix in GravaMarcasDANFEPendentes, which splits the line again.
// Sale 1234 in pdv.fdb gives pdv.fdb|1234.
QString LinhaMarcaPendente(const QSqlDatabase& db, int CodVenda) {
    return db.databaseName() + u'|' + QString::number(CodVenda);
}

// A file that is absent or cannot be opened reads as no pending marks.
QStringList MarcasPendentes() {
    QFile f(ArquivoMarcasPendentes());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void GravaMarcasPendentes(const QStringList& linhas) {
    QString erro;
    // The list replaces the whole file, so callers pass the lines to keep as well as new ones. An
    // empty list removes the file, and a file already absent counts as success.
    const bool gravado =
        linhas.isEmpty()
            ? (!QFile::exists(ArquivoMarcasPendentes()) || QFile::remove(ArquivoMarcasPendentes()))
            : velk::GravaArquivoAtomico(ArquivoMarcasPendentes(),
                                        (linhas.join(u'\n') + u'\n').toUtf8(), &erro);
    if (!gravado)
        GravaLog(QStringLiteral("Marcas de DANFE impresso não guardadas: ") + erro);
}

// Commits at once and lets exceptions through; each caller decides what a failed mark means.
void GravaMarcaImpressa(const QSqlDatabase& db, int CodVenda, const char* marca) {
    TTransacao t(db);
    ExecutaSql(db,
               QStringLiteral("UPDATE VENDAS SET NFCE_IMPRESSA = :MARCA WHERE COD_VEN = :COD_VEN"),
               {{"MARCA", QString::fromLatin1(marca)}, {"COD_VEN", CodVenda}});
    t.Commit();
}

} // namespace

void MarcaDANFEImpresso(const QSqlDatabase& db, int CodVenda) {
    try {
        GravaMarcaImpressa(db, CodVenda, "S");
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Venda %1: DANFE impresso, marca guardada fora do banco: ")
                     .arg(CodVenda) +
                 QString::fromUtf8(e.what()));
        QStringList linhas = MarcasPendentes();
        const QString linha = LinhaMarcaPendente(db, CodVenda);
        // Printing the same receipt again while the database is down must not add a second line.
        if (!linhas.contains(linha))
            GravaMarcasPendentes(linhas << linha);
    }
}

void DesmarcaDANFEImpresso(const QSqlDatabase& db, int CodVenda) {
    QStringList linhas = MarcasPendentes();
    // The pending line goes first: left in the file, it would later set the mark back to S for a
    // receipt that did not print.
    if (linhas.removeAll(LinhaMarcaPendente(db, CodVenda)) > 0)
        GravaMarcasPendentes(linhas);
    try {
        // A failure here is only logged; the file holds S marks and has no form for an N.
        GravaMarcaImpressa(db, CodVenda, "N");
    } catch (const std::exception& e) {
        GravaLog(
            QStringLiteral("Venda %1: DANFE não impresso, marca não desfeita: ").arg(CodVenda) +
            QString::fromUtf8(e.what()));
    }
}

void GravaMarcasDANFEPendentes(const QSqlDatabase& db) {
    const QStringList linhas = MarcasPendentes();
    QStringList restantes;
    const QString prefixo = db.databaseName() + u'|';
    for (const QString& linha : linhas) {
        // Lines of another database are kept untouched until this runs with that database.
        if (!linha.startsWith(prefixo)) {
            restantes << linha;
            continue;
        }
        try {
            // The prefix pdv.fdb| has 8 characters, so the text from position 8 on is the sale
            // code.
            GravaMarcaImpressa(db, linha.mid(prefixo.size()).toInt(), "S");
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Marca de DANFE impresso não gravada: ") +
                     QString::fromUtf8(e.what()));
            // A mark that fails again stays for the next attempt, and the loop goes on with the
            // other lines.
            restantes << linha;
        }
    }
    // Equal sizes mean that nothing was stored, so the file is not rewritten.
    if (restantes.size() != linhas.size())
        GravaMarcasPendentes(restantes);
}

void VendaCancelada(const QSqlDatabase& db, int CodVenda, const TRespostaNFCe& r,
                    const QByteArray& xml, bool corrigida, const QString& autorizacao) {
    Baixada(db, CodVenda, r, QStringLiteral("Cancelada"), std::nullopt, corrigida);
    // Baixada was given no protocol, so a stored one is still there. The authorisation protocol
    // only fills a null and does not replace it.
    if (!autorizacao.trimmed().isEmpty())
        ExecutaSql(db,
                   QStringLiteral("UPDATE VENDAS SET NFCE_PROTOCOLO = :NFCE_PROTOCOLO WHERE "
                                  "COD_VEN = :COD_VEN AND NFCE_PROTOCOLO IS NULL"),
                   {{"NFCE_PROTOCOLO", autorizacao.trimmed()}, {"COD_VEN", CodVenda}});
    GravaXML(db, CodVenda, xml);
}

void VendaInutilizada(const QSqlDatabase& db, int CodVenda, const TRespostaNFCe& r,
                      const std::optional<QString>& protocolo) {
    // Without a protocol the stored one stays.
    Baixada(db, CodVenda, r, QStringLiteral("Inutilizada"), protocolo, false);
}

// Gives up a sale whose receipt was not issued: the sale, its items and its cash movements stop
// counting. Its payments are not touched, so VendaAutorizada can bring the sale back.
void VendaNaoEmitida(const QSqlDatabase& db, int CodVenda, int Numero) {
    ExecutaSql(db, QStringLiteral("UPDATE VENDAS SET CANCELADA_VEN = 1 WHERE COD_VEN = :COD_VEN"),
               {{"COD_VEN", CodVenda}});
    ItensCancelados(db, CodVenda, true);
    CancelaMovimentoCaixaVenda(db, CodVenda);
    MarcaExportacao(db, CodVenda);
    // With no receipt number there is nothing to keep pending, so the receipt columns stay as they
    // were.
    if (Numero <= 0)
        return;
    // Passing no answer gets past the check for given-up sales in VendaPendente. The sale ends
    // with CANCELADA_VEN 1 and OFFLINE 1 together: it does not count, but its receipt is still
    // pending.
    VendaPendente(db, CodVenda, std::nullopt, Numero);
    ExecutaSql(db,
               QStringLiteral("UPDATE VENDAS SET NFCE_PEDIDO_CANCELAMENTO = NULL WHERE COD_VEN = "
                              ":COD_VEN"),
               {{"COD_VEN", CodVenda}});
}

bool VendaAutorizada(const QSqlDatabase& db, int CodVenda, const TRespostaNFCe& r,
                     const QString& protocolo, const QByteArray& xml,
                     const std::optional<QString>& chave) {
    // Read first, because the next statement sets CANCELADA_VEN to 0 and would hide that the sale
    // had been given up.
    const TAntes antes = LeAntes(db, CodVenda);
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
    GravaXML(db, CodVenda, xml);
    MarcaExportacao(db, CodVenda);
    // False means an ordinary authorisation, with cash and stock left alone; true tells the caller
    // that a sale which did not stand is valid again.
    if (!antes.Desistida)
        return false;
    // Its payments were kept; they count again with the sale.
    MovimentoCaixaDeNovo(db, CodVenda);
    // Uses the EXPORTA_CANCELADA read before the changes.
    EstoqueDeNovo(db, CodVenda, antes.ExportaCancelada);
    GravaLog(AvisoVendaRetomada(CodVenda, antes.Numero));
    return true;
}

QString AvisoVendaRetomada(int CodVenda, int Numero) {
    return QStringLiteral("Venda %1: NFC-e %2 dada como não emitida foi autorizada pela SEFAZ; "
                          "a venda volta a valer com seus pagamentos, caixa e estoque")
        .arg(CodVenda)
        .arg(Numero);
}

// Tests for CANCELADA_VEN exactly 1, so a cancelled or voided sale also gives true, and a sale
// that is not found gives false.
bool VendaDesistida(const QSqlDatabase& db, int CodVenda) {
    return LeAntes(db, CodVenda).Desistida;
}

// Returns false, with nothing changed, when an answer arrives for a sale that no longer stands.
// Numero matters only when there is no answer.
bool VendaPendente(const QSqlDatabase& db, int CodVenda, const std::optional<TRespostaNFCe>& r,
                   int Numero) {
    const bool desistida = VendaDesistida(db, CodVenda);
    // VendaNaoEmitida has just given it up when it calls with no answer.
    if (desistida && r)
        return false;
    // With an answer its code and reason are stored and NFCE_CORRIGIDA is emptied. Without one the
    // code becomes null and a missing key is filled with the number padded to 44 digits, so 1234
    // becomes forty zeros and 1234; COALESCE keeps a key already there.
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
    MarcaExportacao(db, CodVenda);
    return true;
}
