/*
 * Runs a sale through the calls of a fiscal printer while keeping its data in the terminal
 * database. AbreCupom yields the sale code under which VendeItem writes items and
 * AtualizaTotalVenda the totals; closing works on the global CodVendaAtual, storing the client
 * first and then handing the sale to EmiteNFCe. Quadro gives a write step its transaction and
 * error message, while RateiaDesconto and the terminal data in AbreCupom handle theirs themselves.
 * Payments have two separate paths: RegistraPagamento adds to the shared book PagamentosEfetuados,
 * and GravaMeioPagamento inserts a table row. Dates come from the stamp of DataHoraECF, with the
 * clock as fallback, and the device commands at the end return fixed answers.
 */
#include "UECF.h"

#include "UECFBanco.h"

#include "Func.h"
#include "UBanco.h"
#include "UDM.h"
#include "UFuncoes.h"
#include "ULog.h"
#include "UPagamentosEfetuados.h"
#include "UPontoQueda.h"
#include "URateioDesconto.h"
#include "URelogio.h"
#include "UVendaAtual.h"

#include <QDateTime>
#include <functional>
#include <memory>

using velk::Currency;

using ecf::Decimal;
using ecf::NovaTransacao;
using ecf::Texto;

namespace {

// With this value DataHoraECF returns an empty stamp. Sales and documents are still written then,
// dated by the clock through the fallbacks below, while DataMovimentoECF gives a null date.
constexpr int SemEmissor = 99; // TipoEmissor without a device

// A null that still carries the integer type, so the parameter is bound as SQL NULL and not as 0.
QVariant NuloInteiro() {
    return QVariant(QMetaType::fromType<int>());
}

// The frame of a write step: its own transaction, committed at the end; on an
// error rolled back, logged as `log` + the error (when `log` is given) and
// shown as `mensagem` (followed by two carriage returns and the error when
// `comErro`). True when the step was committed.
bool Quadro(const std::function<void(QSqlDatabase&)>& passos, const QString& log,
            const QString& mensagem, bool comErro) {
    // Declared outside the try so that the text outlives the exception. The transaction object is
    // destroyed as the try block unwinds, before the log and the message box, so no transaction of
    // this step stays open while the operator reads the message.
    QString erro;
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        // NovaTransacao commits whatever is still open on the connection, and that work stays
        // committed even if this step then fails. Do not call Quadro from inside a transaction
        // that may have to be rolled back as a whole.
        auto t = NovaTransacao(db);
        passos(db);
        t->Commit();
        return true;
    } catch (const std::exception& e) {
        erro = Texto(e);
    }
    // An empty `log` means the failure leaves no log line from here; the message box is then the
    // one trace of it, and it carries the error text when `comErro` is set.
    if (!log.isEmpty())
        GravaLog(log + erro);
    ShowMessage(comErro ? mensagem + QStringLiteral("\r\r") + erro : mensagem);
    return false;
}

// Date of a stamp as DataDoCarimbo gives it ("dd/mm/yy", or today as
// "dd/mm/yyyy" without a stamp); null when it is not a date. Two-digit years
// fall within fifty years of today.
QDate DataDoTexto(const QString& texto) {
    // The four-digit form is tried first. "05/03/25" does not match it, since yyyy needs four
    // digits, and falls through to the short form.
    const QDate completa = QDate::fromString(texto, QStringLiteral("dd/MM/yyyy"));
    if (completa.isValid())
        return completa;
    const QDate curta = QDate::fromString(texto, QStringLiteral("dd/MM/yy"));
    if (!curta.isValid())
        return {};
    // Only the last two digits of the parsed year are kept, so the result does not depend on the
    // century Qt assumes for "yy". With today in 2025, "25" gives 2025 and "74" gives 2074, but
    // "80" gives 2080, which reaches the limit of 2075 and becomes 1980.
    QDate d(2000 + curta.year() % 100, curta.month(), curta.day());
    if (d.year() >= velk::Hoje().year() + 50)
        d = d.addYears(-100);
    return d;
}

// Gives a valid date in all cases: text that cannot be read as a date becomes today, so the DATE
// parameters of the write steps are not left null by a bad stamp.
QDate DataDoCarimboOuHoje(const QString& carimbo) {
    const QDate d = DataDoTexto(DataDoCarimbo(carimbo));
    return d.isValid() ? d : velk::Hoje();
}

// The time counterpart of DataDoCarimboOuHoje: anything that does not read as hh:mm:ss is replaced
// by the current time.
QTime HoraDoCarimboOuAgora(const QString& carimbo) {
    const QTime h = QTime::fromString(HoraDoCarimbo(carimbo), QStringLiteral("hh:mm:ss"));
    return h.isValid() ? h : velk::Agora().time();
}

// Surrounding blanks are accepted, so " 12 " gives 12. Empty text, text such as "12a" and numbers
// beyond the range of int give 0, which callers cannot tell apart from a real 0.
int Inteiro(const QString& texto) {
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// The product's fiscal data copied into the sale's rows of that product.
void GravaDadosProduto(QSqlDatabase& db, int CodVenda, int CodProduto) {
    // Runs in the transaction of the caller, so the snapshot and the item are committed or rolled
    // back together. The values are read below by column position: adding or moving a column in
    // this SELECT means renumbering the indexes. CST_IS, for instance, is last at 21 although it
    // is bound before PIBSUF at 15.
    QSqlQuery p = ExecutaSql(
        db,
        QStringLiteral("SELECT P.NOME_PRO, P.REF, P.PRECO_CUSTO, P.CST_CF_EST, P.CST_CF_FORA, "
                       "P.CSOSN, P.ICMS_CF_EST, P.ICMS_CF_FORA, P.COD_NCM, "
                       "P.CFOP_VENDAS_CF_EST, P.CFOP_VENDAS_CF_FORA, P.CST_PIS, P.CST_COFINS, "
                       "P.CST_IBSCBS, P.CCLASSTRIB, P.PIBSUF, P.PIBSMUN, P.PIBS_REDUCAO, P.PCBS, "
                       "P.PERC_IS, P.PDIF, P.CST_IS FROM PRODUTO P WHERE P.COD_PRO=:COD_PRO"),
        {{"COD_PRO", CodProduto}});
    // An unknown product is not an error: the item keeps what the stored procedure wrote and the
    // sale goes on.
    if (!p.next())
        return;
    const auto texto = [&p](int i) { return p.value(i).toString(); };
    const auto inteiro = [&p](int i) { return p.value(i).toInt(); };
    const auto quatroCasas = [&p](int i) {
        return Decimal(ValorMonetario(p.value(i)).Arredonda(4, velk::Arredondamento::MeioPar));
    };
    // Switches the IBS, CBS and IS columns as one group. When it is off, the codes are written as
    // empty text and the rates as zero, whatever the product row holds.
    const bool reforma = ReformaTributaria;
    const QVariant zero = Decimal(Currency());
    // The WHERE has no item number, so selling a product again in the same sale refreshes its
    // earlier rows too, including NSERIE, which comes from the global of the item being sold.
    ExecutaSql(
        db,
        QStringLiteral(
            "UPDATE ITENS_VENDA SET NOME_PRO_V=:NOME_PRO_V, REF_V=:REF_V, "
            "VALOR_CUSTO=:VALOR_CUSTO, CST_CF_EST_V=:CST_CF_EST_V, CST_CF_FORA_V=:CST_CF_FORA_V, "
            "CSOSN_V=:CSOSN_V, ICMS_CF_EST_V=:ICMS_CF_EST_V, ICMS_CF_FORA_V=:ICMS_CF_FORA_V, "
            "COD_NCM_V=:COD_NCM_V, CFOP_VENDAS_CF_EST_V=:CFOP_VENDAS_CF_EST_V, "
            "CFOP_VENDAS_CF_FORA_V=:CFOP_VENDAS_CF_FORA_V, CST_PIS=:CST_PIS, "
            "CST_COFINS=:CST_COFINS, NSERIE=:NSERIE, CST_IBSCBS=:CST_IBSCBS, "
            "CCLASSTRIB=:CCLASSTRIB, CST_IS=:CST_IS, PIBSUF=:PIBSUF, PIBSMUN=:PIBSMUN, "
            "PIBS_REDUCAO=:PIBS_REDUCAO, PCBS=:PCBS, PERC_IS=:PERC_IS, PDIF=:PDIF, "
            "MULTILOJA=:MULTILOJA WHERE cod_ven=:cod_ven AND cod_pro=:cod_pro"),
        {{"NOME_PRO_V", texto(0)},
         {"REF_V", texto(1)},
         {"VALOR_CUSTO", Decimal(ValorMonetario(p.value(2)))},
         {"CST_CF_EST_V", texto(3)},
         {"CST_CF_FORA_V", texto(4)},
         {"CSOSN_V", texto(5)},
         {"ICMS_CF_EST_V", inteiro(6)},
         {"ICMS_CF_FORA_V", inteiro(7)},
         {"COD_NCM_V", SomenteNumeros(texto(8))},
         {"CFOP_VENDAS_CF_EST_V", inteiro(9)},
         {"CFOP_VENDAS_CF_FORA_V", inteiro(10)},
         {"CST_PIS", texto(11)},
         {"CST_COFINS", texto(12)},
         {"NSERIE", NumeroSerieItem.trimmed().left(40)},
         {"CST_IBSCBS", reforma ? texto(13) : QString()},
         {"CCLASSTRIB", reforma ? texto(14) : QString()},
         {"CST_IS", reforma ? texto(21) : QString()},
         {"PIBSUF", reforma ? quatroCasas(15) : zero},
         {"PIBSMUN", reforma ? quatroCasas(16) : zero},
         {"PIBS_REDUCAO", reforma ? quatroCasas(17) : zero},
         {"PCBS", reforma ? quatroCasas(18) : zero},
         {"PERC_IS", reforma ? quatroCasas(19) : zero},
         {"PDIF", reforma ? quatroCasas(20) : zero},
         {"MULTILOJA", MultiLoja ? Inteiro(LojaItem) : 0},
         {"cod_ven", CodVenda},
         {"cod_pro", CodProduto}});
}

} // namespace

// ---- The sale ---------------------------------------------------------------

int AbreCupom(int COO, int CCF, int CER, int CodCliente, int CodVendedor, int CodTipoVenda,
              int Cancelada) {
    // The stamp is taken once and used for both date and time. Two readings around midnight could
    // pair the date of one day with the time of the next.
    const QString carimbo = DataHoraECF(TipoEmissor);
    const QDate data = DataDoCarimboOuHoje(carimbo);
    const QDateTime dataHora(data, HoraDoCarimboOuAgora(carimbo));
    int codigo = 0;
    Quadro(
        [&](QSqlDatabase& db) {
            // The procedure returns the new code as a result row, hence a SELECT and not a plain
            // execute. SERIE and NUMERO start as NULL because the sale is numbered later, when
            // EmiteNFCe issues it.
            QSqlQuery q = ExecutaSql(db, SqlAbreVenda,
                                     {{"DATAVEN", data},
                                      {"CODEMP", CodEmpresa},
                                      {"CODCAI", CodCaixa},
                                      {"DATAHORA", dataHora},
                                      {"CODUSU", CodUsuario},
                                      {"CUPOM", COO},
                                      {"CODCLI", CodCliente},
                                      {"CODVEND", CodVendedor},
                                      {"CODTPV", CodTipoVenda},
                                      {"CODFISCAL", QStringLiteral("2D")},
                                      {"SERIE", NuloInteiro()},
                                      {"NUMERO", NuloInteiro()},
                                      {"CANCELADA", Cancelada},
                                      {"CCF", CCF},
                                      {"CER", CER}});
            // No row leaves the code at 0, the value callers take as "no sale". The query is
            // finished before the step ends so that its cursor is not still open when Quadro
            // commits.
            const int lido = q.next() ? q.value(QStringLiteral("CODVEN")).toInt() : 0;
            q.finish();
            codigo = lido;
        },
        QString(), QStringLiteral("Erro ao gravar a Venda!"), true);
    // The version and terminal that opened the sale; a failure here does not
    // undo the sale.
    try {
        // Done without Quadro because a failure here is meant to be silent: nothing is logged or
        // shown, and the sale code is still returned. It runs after the sale has been committed,
        // in a second transaction.
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = NovaTransacao(db);
        ExecutaSql(db,
                   QStringLiteral("UPDATE VENDAS SET NFCE_VERSAO=:NFCE_VERSAO, "
                                  "IP_TERMINAL=:IP_TERMINAL, NOME_TERMINAL=:NOME_TERMINAL "
                                  "WHERE cod_ven=:cod_ven"),
                   {{"NFCE_VERSAO", VersaoPrograma},
                    {"IP_TERMINAL", IPTerminal},
                    {"NOME_TERMINAL", NomeTerminal},
                    {"cod_ven", codigo}});
        t->Commit();
    } catch (const std::exception&) {
    }
    return codigo;
}

// With "$" the discount is already an amount and passes through unrounded. Otherwise quantity x
// price x percentage gives cents directly, since the division by 100 for the percentage and the
// factor 100 for cents cancel out. For 1 x 9.99 at 10% the product is 99.9, which is cut to 99
// cents, so 0.99 and not 1.00.
Currency DescontoDoItem(Currency Quantidade, Currency Preco, Currency Desconto,
                        const QString& TipoDesconto) {
    if (TipoDesconto.trimmed() == QStringLiteral("$"))
        return Desconto;
    // Trunc(q x v x pct + 0.0009) / 100 on the exact product (scale 10^12):
    // the amount cut down to whole cents.
    constexpr __int128 Escala12 =
        static_cast<__int128>(Currency::Escala) * Currency::Escala * Currency::Escala;
    // Three factors at scale 10^4 outgrow 64 bits quickly: 1000 units at 1000.00 with 10% is 10^7
    // x 10^7 x 10^5 = 10^19, above the int64 limit of about 9.2 x 10^18.
    const __int128 produto =
        static_cast<__int128>(Quantidade.Escalado()) * Preco.Escalado() * Desconto.Escalado();
    // The added term is 0.0009 of a cent at scale 10^12, so a product within that distance below a
    // whole cent still counts as that cent: 99.9991 becomes 100, while 99.9 stays 99. The factor
    // 100 afterwards turns cents into the scale of Currency, 99 becoming 9900, which is 0.9900.
    const __int128 centavos = (produto + 9 * Escala12 / 10000) / Escala12;
    return Currency::DeEscalado(static_cast<int64_t>(centavos * 100));
}

bool VendeItem(int CodVenda, int CodProduto, int Ordem, int CodVendedor, int ItemCancelado,
               int VendaCancelada, Currency Quantidade, Currency Preco, Currency Desconto,
               const QString& TipoDesconto, bool Promocao) {
    // Converted before the step starts, because the procedure takes the discount as an amount and
    // has no parameter for its kind.
    const Currency desconto = DescontoDoItem(Quantidade, Preco, Desconto, TipoDesconto);
    const QString erroItem = QStringLiteral("Erro ao gravar dados do produto na venda");
    return Quadro(
        [&](QSqlDatabase& db) {
            ExecutaSql(db,
                       QStringLiteral("execute procedure SP_GRAVA_ITEM_VENDA( :codven, :codpro, "
                                      ":ordem, :desconto, :codemp, :quant, :valor, :promocao, "
                                      ":codvend, :cancelado, :vendacancelada )"),
                       {{"codven", CodVenda},
                        {"codpro", CodProduto},
                        {"ordem", Ordem},
                        {"desconto", Decimal(desconto)},
                        {"codemp", CodEmpresa},
                        {"quant", Decimal(Quantidade)},
                        {"valor", Decimal(Preco)},
                        {"promocao", Promocao ? QStringLiteral("S") : QStringLiteral("N")},
                        {"codvend", CodVendedor},
                        {"cancelado", ItemCancelado},
                        {"vendacancelada", VendaCancelada}});
            // Written with the item: the issue reads the item's tax data from
            // here, so an item without it could never be issued.
            GravaDadosProduto(db, CodVenda, CodProduto);
        },
        erroItem + QStringLiteral(": "), erroItem + u'!', true);
}

// Writes to the sale given in CodVenda and stores the name without removing a "Cliente : " prefix;
// AtualizaClienteVenda differs on both points. A failure is logged and shown but not reported to
// the caller.
void AtualizaTotalVenda(int CodVenda, const QString& NomeCliente, const QString& DocCliente,
                        Currency Desconto, Currency Total) {
    Quadro(
        [&](QSqlDatabase& db) {
            // The parameter names are the digits used in SqlAtualizaVenda and are matched by name,
            // not by position: "1" is the sale code, although :1 stands last in the statement.
            ExecutaSql(db, SqlAtualizaVenda,
                       {{"1", CodVenda},
                        {"2", Decimal(Desconto)},
                        {"3", Decimal(Total)},
                        {"4", NomeCliente.trimmed().left(60)},
                        {"5", DocCliente.trimmed().left(18)}});
        },
        QStringLiteral("Erro ao Atualizar a Venda: "), QStringLiteral("Erro ao Atualizar a Venda!"),
        true);
}

void AtualizaClienteVenda(int, const QString& NomeCliente, const QString& DocCliente, Currency,
                          Currency) {
    Quadro(
        [&](QSqlDatabase& db) {
            // Leaves discount and total untouched, so it can run at closing without disturbing
            // what AtualizaTotalVenda stored. The prefix is removed before trimming and cutting,
            // so it does not use up any of the 60 characters.
            ExecutaSql(
                db,
                QStringLiteral("UPDATE VENDAS SET R04_NOME_CLIENTE=:4, "
                               "R04_CNPJ_CLIENTE=:5 WHERE COD_VEN=:1"),
                {{"1", CodVendaAtual},
                 {"4", RetiraTexto(NomeCliente, QStringLiteral("Cliente : ")).trimmed().left(60)},
                 {"5", DocCliente.trimmed().left(18)}});
        },
        QStringLiteral("Erro ao Atualizar a Venda: "), QStringLiteral("Erro ao Atualizar a Venda!"),
        false);
}

int FechaCupomNFCe(int, const QString& NomeCliente, const QString& DocCliente, const QString&, int,
                   int, int, int, int, int, int) {
    // Must come before the issue, because EmiteNFCe builds the document from the stored rows and
    // would otherwise not see this client. A failure to store the client is shown, and the issue
    // is still attempted.
    AtualizaClienteVenda(CodVendaAtual, NomeCliente, DocCliente, {}, {});
    bool emitida = false;
    try {
        emitida = EmiteNFCe(CodVendaAtual, false);
    } catch (const std::exception& e) {
        // Both handlers leave `emitida` false, so an exception ends in the same path as a refused
        // receipt: the grid is reloaded and 1 is returned. The second one exists for exceptions
        // not derived from std::exception, which have no text to log.
        GravaLog(QStringLiteral("Erro ao emitir a NFC-e da venda %1: ").arg(CodVendaAtual) +
                 Texto(e));
    } catch (...) {
        GravaLog(QStringLiteral("Erro ao emitir a NFC-e da venda %1.").arg(CodVendaAtual));
    }
    if (emitida)
        return 0;
    // The function is empty while no closing window exists, and calling an empty std::function
    // would throw.
    if (RecarregaFormasPagamentoFechamento)
        RecarregaFormasPagamentoFechamento();
    return 1;
}

namespace {

QSqlQuery Preparada(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // A statement that cannot be prepared fails at each use, as the routine
    // expects of a failed statement.
    q.prepare(sql);
    return q;
}

// Reports failure as false instead of throwing, which lets Grava move on to its next statement.
// Bound values persist in a prepared query between items, so each call must supply all the
// parameters of its statement; a missing one would keep the value of the previous item.
bool Executa(QSqlQuery& q, int CodVenda, int CodProduto, ParametrosSql extras) {
    q.bindValue(QStringLiteral(":COD_VEN"), CodVenda);
    q.bindValue(QStringLiteral(":COD_PRO"), CodProduto);
    for (const auto& [nome, valor] : extras)
        q.bindValue(u':' + QString::fromLatin1(nome), valor);
    return q.exec();
}

} // namespace

// ORDEM is both changed and searched for, so the new number and the stored one need separate
// parameters: ORDEM_NOVA goes into SET, and ORDEM or ORDEM_ORIG into WHERE. The item number is
// part of the key because the same product can stand in a sale more than once.
TGravaRateio::TGravaRateio(const QSqlDatabase& db)
    : m_tudo(Preparada(
          db, QStringLiteral("UPDATE ITENS_VENDA SET RATEIO_PERCDESC=:RATEIO_PERCDESC, "
                             "RATEIO_VALORDESC=:RATEIO_VALORDESC, VALOR_LIQUIDO=:VALOR_LIQUIDO, "
                             "ORDEM=:ORDEM_NOVA WHERE COD_VEN=:COD_VEN AND COD_PRO=:COD_PRO AND "
                             "ORDEM=:ORDEM"))),
      m_rateio(Preparada(
          db, QStringLiteral("UPDATE ITENS_VENDA SET RATEIO_PERCDESC=:RATEIO_PERCDESC, "
                             "RATEIO_VALORDESC=:RATEIO_VALORDESC, VALOR_LIQUIDO=:VALOR_LIQUIDO "
                             "WHERE COD_VEN=:COD_VEN AND COD_PRO=:COD_PRO AND ORDEM=:ORDEM"))),
      m_semValor(Preparada(
          db, QStringLiteral("UPDATE ITENS_VENDA SET RATEIO_PERCDESC=:RATEIO_PERCDESC, "
                             "RATEIO_VALORDESC=:RATEIO_VALORDESC WHERE COD_VEN=:COD_VEN AND "
                             "COD_PRO=:COD_PRO AND ORDEM=:ORDEM"))),
      m_numeracao(Preparada(
          db, QStringLiteral("UPDATE ITENS_VENDA SET ORDEM=:ORDEM_NOVA WHERE COD_VEN=:COD_VEN "
                             "AND COD_PRO=:COD_PRO AND ORDEM=:ORDEM_ORIG"))) {}

// Success here means that the statement ran, not that a row matched: an item number that does not
// exist ends at the first statement without any fallback. Failures are not returned to the caller.
void TGravaRateio::Grava(int CodVenda, int OrdemOriginal, int OrdemNova, int CodProduto,
                         Currency PercentualDesconto, Currency ValorDesconto,
                         Currency ValorLiquido) {
    // Usually one statement stores it all; when it fails nothing of it was
    // stored, and each part is stored on its own, its failure handled as
    // the routine says.
    if (Executa(m_tudo, CodVenda, CodProduto,
                {{"RATEIO_PERCDESC", Decimal(PercentualDesconto)},
                 {"RATEIO_VALORDESC", Decimal(ValorDesconto)},
                 {"VALOR_LIQUIDO", Decimal(ValorLiquido)},
                 {"ORDEM", OrdemOriginal},
                 {"ORDEM_NOVA", OrdemNova}}))
        return;
    // If the share cannot be stored, it is zeroed and VALOR_LIQUIDO is left as it was. Renumbering
    // has to come last, since these statements find the row by its old number: for an item moving
    // from 5 to 4, they look for 5, and only then is it changed to 4.
    if (!Executa(m_rateio, CodVenda, CodProduto,
                 {{"RATEIO_PERCDESC", Decimal(PercentualDesconto)},
                  {"RATEIO_VALORDESC", Decimal(ValorDesconto)},
                  {"VALOR_LIQUIDO", Decimal(ValorLiquido)},
                  {"ORDEM", OrdemOriginal}}))
        Executa(m_semValor, CodVenda, CodProduto,
                {{"RATEIO_PERCDESC", Decimal(Currency())},
                 {"RATEIO_VALORDESC", Decimal(Currency())},
                 {"ORDEM", OrdemOriginal}});
    // Renumbered to its place in the document; a failure leaves the number.
    Executa(m_numeracao, CodVenda, CodProduto,
            {{"ORDEM_NOVA", OrdemNova}, {"ORDEM_ORIG", OrdemOriginal}});
}

// Prepares the four statements anew on each call, so a loop over the items of a sale is better
// served by one TGravaRateio. The result is 0 even when a statement failed.
int RateiaDesconto(int CodVenda, int OrdemOriginal, int OrdemNova, int CodProduto,
                   Currency PercentualDesconto, Currency ValorDesconto, Currency ValorLiquido) {
    QSqlDatabase db = DM->IBDatabase.Banco();
    // An open transaction of the caller (the issue) is used and committed by
    // it with the sale's other items; otherwise one of our own.
    const bool propria = db.transaction();
    TGravaRateio(db).Grava(CodVenda, OrdemOriginal, OrdemNova, CodProduto, PercentualDesconto,
                           ValorDesconto, ValorLiquido);
    if (propria) {
        velk::PontoQueda(velk::TPontoQueda::Commit);
        db.commit();
    }
    return 0;
}

// ---- Payments ---------------------------------------------------------------

int RegistraPagamento(int, int COO, int CCF, Currency Valor, const QString& Indice,
                      const QString& Descricao, const QString& SaiuECF, int CodForma) {
    // Payments with the same index share one row: 10.00 and then 5.00 leave a single row of 15.00.
    // That row keeps the description, SaiuECF, form and counters of the first payment; those of
    // later ones are dropped.
    if (TPagamentoEfetuado* linha = PagamentosEfetuados.Localiza(Indice))
        linha->VALOR += Valor;
    else
        PagamentosEfetuados.Append({0, COO, CCF, Valor, Indice, Descricao, SaiuECF, CodForma});
    // Recomputed from the whole book and not increased by Valor, because rows whose SAIUECF is not
    // "N" must stay out of the total.
    TotalPagoVenda = TotalPagoECF();
    return 0;
}

// With rows of 30.00 marked "N" and 20.00 marked "S" the result is 30.00. The mark is trimmed
// first, so padding blanks do not exclude a row, and an empty book gives zero.
Currency TotalPagoECF() {
    Currency total;
    for (const TPagamentoEfetuado& l : PagamentosEfetuados.Linhas())
        if (l.SAIUECF.trimmed() == QStringLiteral("N"))
            total += l.VALOR;
    return total;
}

int PagamentoCupom(int, int COO, int CCF, Currency Valor, const QString&,
                   const QString& Descricao) {
    // The index is ignored and the payment book is not touched; GNF goes in as 0. The caller gets
    // 0 even if the insert failed, the message box being the sign of that.
    GravaMeioPagamento(Descricao, QStringLiteral("CUPOM FISCAL"), COO, Valor, CCF, 0,
                       DataDoCarimboOuHoje(DataHoraECF(TipoEmissor)));
    return 0;
}

void GravaMeioPagamento(const QString& Descricao, const QString& TipoDocumento, int COO,
                        Currency Valor, int CCF, int GNF, const QDate& Data) {
    Quadro(
        [&](QSqlDatabase& db) {
            // The code is drawn from the generator inside the INSERT. Firebird generators work
            // outside transactions, so a rolled back insert leaves a gap in CODIGO. The error text
            // goes to the log, while the operator sees just the fixed message.
            ExecutaSql(db,
                       QStringLiteral("INSERT INTO MEIOS_PAGAMENTOS_ECF (CODIGO, COD_CAI, COD_EMP, "
                                      "COO, CCF, GNF, MEIO_PAGAMENTO, VALOR_PAGO, DATA, "
                                      "TIPO_DOCUMENTO) VALUES(GEN_ID(GNT_COD_MEIOS_PAGAMENTO, 1), "
                                      ":CODCAI, :CODEMP, :COO, :CCF, :GNF, :MEIO, :VALOR, :DATA, "
                                      ":TPDOC)"),
                       {{"CODCAI", CodCaixa},
                        {"CODEMP", CodEmpresa},
                        {"COO", COO},
                        {"CCF", CCF},
                        {"GNF", GNF},
                        {"MEIO", Descricao.left(15)},
                        {"VALOR", Decimal(Valor)},
                        {"DATA", Data},
                        {"TPDOC", TipoDocumento.trimmed()}});
        },
        QStringLiteral("Erro ao gravar na tabela meios_pagamentos_ecf: "),
        QStringLiteral("Erro ao gravar na tabela meios_pagamentos_ecf!"), false);
}

int SubtotalizaCupom(int, int) {
    // A discount of 5.00 becomes an adjustment of -5.00. Only the shared variable changes; nothing
    // is written to the database.
    AjusteSubtotal = -DescontoFechamento;
    return 0;
}

// ---- Other documents, stamps ------------------------------------------------

void GravaOutrosDocumentos(const QString& Tipo) {
    const QString tipo = Tipo.trimmed();
    // Read once so that DATA_FINAL and HORA_FINAL belong to the same moment.
    const QString carimbo = DataHoraECF(TipoEmissor);
    Quadro(
        [&](QSqlDatabase& db) {
            // The counters come from the Le routines at the end, which return empty text, so
            // Inteiro stores them as 0. GRG and CDC are asked for just with the kinds "RG" and
            // "CC".
            ExecutaSql(db,
                       QStringLiteral("INSERT INTO OUTROS_DOCUMENTOS_ECF (CODIGO, COD_CAI, "
                                      "COD_EMP, COO, GNF, GRG, CDC, DESCRICAO, DATA_FINAL, "
                                      "HORA_FINAL) VALUES(GEN_ID(GNT_COD_OUTROS_DOCUMENTOS, 1), "
                                      ":CODCAI, :CODEMP, :COO, :GNF, :GRG, :CDC, :DESC, :DATA, "
                                      ":HORA)"),
                       {{"CODCAI", CodCaixa},
                        {"CODEMP", CodEmpresa},
                        {"COO", Inteiro(LeCOO())},
                        {"GNF", Inteiro(LeGNF())},
                        {"GRG", tipo == QStringLiteral("RG") ? Inteiro(LeGRG()) : 0},
                        {"CDC", tipo == QStringLiteral("CC") ? Inteiro(LeCDC()) : 0},
                        {"DESC", tipo},
                        {"DATA", DataDoCarimboOuHoje(carimbo)},
                        {"HORA", HoraDoCarimboOuAgora(carimbo)}});
        },
        QString(), QStringLiteral("Erro ao gravar na tabela outros_documentos_ecf!"), false);
}

QString DataHoraECF(int Modelo) {
    if (Modelo == SemEmissor)
        return {};
    // One clock reading feeds both halves, so they cannot straddle midnight. On 5 March 2025 at
    // 14:07:09 the stamp is "050325140709".
    const QDateTime agora = velk::Agora();
    return agora.toString(QStringLiteral("ddMMyy")) + agora.toString(QStringLiteral("hhmmss"));
}

QDate DataMovimentoECF() {
    if (TipoEmissor == SemEmissor)
        return {};
    const QString carimbo = DataHoraECF(TipoEmissor);
    // Slashes are put between the first three pairs of digits so that DataDoTexto can read them:
    // "050325140709" becomes "05/03/25" and then 5 March 2025.
    const QDate d =
        DataDoTexto(carimbo.left(2) + u'/' + carimbo.mid(2, 2) + u'/' + carimbo.mid(4, 2));
    return d.isValid() ? d : velk::Hoje();
}

// ---- Legacy commands --------------------------------------------------------

void LeituraX() {}
void ReducaoZ() {}
// This and the commands after it change neither tables nor shared state. A 0 from them is a fixed
// answer and does not show that anything was cancelled, printed or reversed.
int CancelaCupom() {
    return 0;
}
int FormataItemECF() {
    return 0;
}
int CancelaItemECF() {
    return 0;
}
// The fixed false tells callers that no consumer was identified here; the client of a sale is
// stored by AtualizaClienteVenda or AtualizaTotalVenda.
bool IdentificaConsumidor() {
    return false;
}
int AbreRelatorioGerencial() {
    return 0;
}
int LinhaRelatorioGerencial() {
    return 0;
}
int FechaRelatorio() {
    return 0;
}
int EstornaPagamentosECF() {
    return 0;
}
void ComandoSemEfeito() {}
// There is no counter to read, so the answer is empty text, not "0". Code that needs a number has
// to convert it with a fallback, as GravaOutrosDocumentos does through Inteiro.
QString LeCOO() {
    return {};
}
QString LeCCF() {
    return {};
}
QString LeGNF() {
    return {};
}
QString LeGRG() {
    return {};
}
QString LeCDC() {
    return {};
}
