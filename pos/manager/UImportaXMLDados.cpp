/*
 * Turns an NFC-e XML file into a sale with its items and payments, and afterwards sorts out sales
 * that share a key or a number. The import loads the file into the NFC-e component, checks issuer
 * and series, settles the sale code, then writes header, items, payments and the XML text in a
 * single transaction. The repairs start from the database: they read the repeated groups in short
 * transactions of their own, then correct each sale in a separate one, so a failing sale does not
 * undo the others. Failures end up in the log and also come back to the caller as text lines.
 */
#include "UImportaXMLDados.h"

#include "Func.h"
#include "UAutorizacaoXml.h"
#include "UBanco.h"
#include "UDMVELK.h"
#include "UFimVenda.h"
#include "UFisCampo.h"
#include "UFisChaveAcesso.h"
#include "UFisConversaoGeral.h"
#include "UFisConversaoImpostos.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"
#include "UFisNFeNotasFiscais.h"
#include "UInutilizaNFCe.h"
#include "ULog.h"
#include "URenumeraVenda.h"
#include "UVendasCaixaVELK.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>
#include <vector>

using velk::Currency;

namespace {

// Reads the message as UTF-8, the encoding toStdString gives the messages thrown in Inteiro, so
// accented letters survive the round trip.
QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// The sales of this company and series only: a number or a key alone also
// reaches other series' and other companies' sales.
const QString kDaEmpresaSerie = QStringLiteral(" COD_EMP=:COD_EMP AND NFCE_SERIE=:NFCE_SERIE ");

// A row that is an authorised receipt: the number belongs to it.
const QString kAutorizada = QStringLiteral("CHAVE_NFCE IS NOT NULL AND NFCE_PROTOCOLO IS NOT NULL");

// Copies the whole result into memory, so the caller can end the transaction and run other
// statements while it walks the rows. It opens no transaction itself; Le does that around it.
std::vector<QSqlRecord> Linhas(const QSqlDatabase& db, const QString& sql,
                               ParametrosSql parametros) {
    QSqlQuery q = ExecutaSql(db, sql, parametros);
    std::vector<QSqlRecord> linhas;
    for (TLinhasSql leitor(q); leitor.next();)
        linhas.push_back(leitor.Registro());
    return linhas;
}

// The sale of this company and series with that key.
std::optional<int> VendaDaChave(const QSqlDatabase& db, const QString& chave,
                                const TDestinoImportacao& d) {
    TTransacao t(db);
    QSqlQuery q =
        ExecutaSql(db,
                   QStringLiteral("SELECT COD_VEN FROM VENDAS WHERE CHAVE_NFCE=:CHAVE_NFCE "
                                  "AND") +
                       kDaEmpresaSerie,
                   {{"CHAVE_NFCE", chave}, {"COD_EMP", d.CodEmpresa}, {"NFCE_SERIE", d.Serie}});
    std::optional<int> r;
    // No row leaves the optional empty, which the import takes as "key not found" and answers with
    // a search by number.
    if (q.next())
        r = q.value(0).toInt();
    // The cursor is closed before the commit, so no open result is left hanging on a finished
    // transaction.
    q.finish();
    t.Commit();
    return r;
}

// Strict conversion: blanks around the number are accepted, but an empty text or one like "12A"
// throws instead of becoming 0. Inside an import that rolls back the whole file, so no item is
// stored under product 0; `campo` just names the XML field in the message.
int Inteiro(const QString& texto, const char* campo) {
    bool ok = false;
    const int n = texto.trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(
            (QStringLiteral("'%1' não é um número válido (%2)").arg(texto, QLatin1String(campo)))
                .toStdString());
    return n;
}

// Local payment-form code of a payment type; nothing for the types the
// terminal has no form for.
QVariant FormaPagamento(velk::TpcnFormaPagamento t) {
    using namespace velk;
    switch (t) {
    case fpDinheiro:
        return 1;
    case fpCheque:
        return 6;
    case fpCartaoCredito:
        return 4;
    case fpCartaoDebito:
        // Both card types go to the terminal's card form: code 3 is the
        // change-voucher form ("TV"), which would read a debit payment as change.
        return 4;
    case fpCreditoLoja:
        return 5;
    case fpValeAlimentacao:
    case fpValeRefeicao:
        return 10;
    case fpValePresente:
    case fpValeCombustivel:
        return 7;
    case fpPagamentoInstantaneo:
        return 9;
    // These types share code 1 with cash, so a sale paid by bank slip reads locally as form 1.
    case fpBoletoBancario:
    case fpDepositoBancario:
    case fpTransfBancario:
    case fpProgramaFidelidade:
    case fpSemPagamento:
    case fpOutro:
        return 1;
    // The null still has an integer type, so the payment is bound with an empty COD_FORMA and its
    // value is not booked under a wrong form.
    default:
        return QVariant(QMetaType(QMetaType::Int));
    }
}

// COD_CLI of the recipient: the back-office client of that CPF/CNPJ, brought
// to the terminal; 1 (the walk-in customer) otherwise.
int ClienteDoDestinatario(const velk::TNFe& nfe, const TDestinoImportacao& d) {
    // With no recipient name, no back-office connection or no back-office module there is nothing
    // to look up, so the sale goes to customer 1 without a message.
    if (nfe.Dest.xNome.trimmed().isEmpty() || !d.RetaguardaConectada || !DMVELK)
        return 1;
    try {
        // Stays 0 when no client has the CPF/CNPJ. The inner block finishes the back-office read
        // before the client is brought over below; if several clients match, the last row read is
        // the one used.
        int codigo = 0;
        {
            const QSqlDatabase velk = DMVELK->IBDataVELK.Banco();
            TTransacao t(velk);
            QSqlQuery q =
                ExecutaSql(velk, QStringLiteral("SELECT CODIGO FROM CLIENTES WHERE CPF=:CPF"),
                           {{"CPF", nfe.Dest.CNPJCPF}});
            while (q.next())
                codigo = q.value(0).toInt();
            q.finish();
            t.Commit();
        }
        if (codigo < 1)
            return 1;
        // The answer for this client code decides between refreshing the client and importing it;
        // either way the sale is then linked to the back-office code.
        if (BuscaCNPJCliente(codigo))
            AtualizaClienteVELK(codigo);
        else
            ImportaClienteVELK(codigo);
        return codigo;
    } catch (const std::exception& e) {
        // A failure here is logged and costs just the link to the client: the receipt is still
        // imported, under customer 1.
        GravaLog(
            QStringLiteral("Importação de XML, cliente %1: %2").arg(nfe.Dest.CNPJCPF, Texto(e)));
        return 1;
    }
}

// Writes the sale's header row inside the caller's transaction. Whether it is stored as authorised
// depends on the protocol number being present, not on the receipt date.
void GravaVenda(const QSqlDatabase& db, const velk::TNFe& nfe, int codVen, int codCli,
                const QDateTime& data, bool autorizada, const TDestinoImportacao& d) {
    const auto& p = nfe.procNFe;
    const bool protocolo = !p.nProt.isEmpty();
    QString nome = nfe.Dest.xNome.trimmed().left(60);
    if (nome.isEmpty())
        nome = QStringLiteral("VENDA AO CONSUMIDOR");
    // The file's own status wins when it is positive. Otherwise a protocol number is enough to
    // take the receipt as authorised: cStat 0 with a protocol is stored as 100, and without one as
    // 0. The message below follows the same rule.
    const int cstat = p.cStat > 0 ? p.cStat : (protocolo ? 100 : 0);
    const QString retorno =
        !p.xMotivo.isEmpty() ? p.xMotivo
                             : (protocolo ? QStringLiteral("Autorizado o uso da NF-e") : QString());
    Q_UNUSED(autorizada);
    // MATCHING (COD_VEN) overwrites the sale that has this code or inserts a new one, so the
    // caller's choice of code decides which happens. The discount changes sign: a vDesc of 5.00 is
    // stored as -5.00. The row is written as not cancelled even for a cancelled receipt; the
    // import marks the cancellation afterwards.
    ExecutaSql(
        db,
        QStringLiteral(
            "UPDATE OR INSERT INTO VENDAS (COD_VEN, DATA_VEN, COD_EMP, COD_CAI, COD_CLI, "
            "DESCONTO_VEN, COD_TPV, TOTAL_VEN, DATA_HORA_VEN, COD_USU, CANCELADA_VEN, "
            "R04_NOME_CLIENTE, COD_VEND, CODIFICACAO_FISCAL, STATUS_EXPORTA, EXPORTA_CANCELADA, "
            "DATA_HORA_INS, CHAVE_NFCE, OFFLINE, NFCE_NUM, NFCE_SERIE, NFCE_PROTOCOLO, "
            "NFCE_CANCELADA, NFCE_AMBIENTE, NFCE_STATUS, NFCE_CSTAT, NFCE_RETORNO, "
            "NFCE_CORRIGIDA, NFCE_DATA_AUT, NFCE_VERSAO) VALUES (:COD_VEN, :DATA_VEN, :COD_EMP, "
            ":COD_CAI, :COD_CLI, :DESCONTO_VEN, 1, :TOTAL_VEN, :DATA_HORA_VEN, 1, 0, "
            ":R04_NOME_CLIENTE, 1, '2D', 1, 0, :DATA_HORA_INS, :CHAVE_NFCE, 0, :NFCE_NUM, "
            ":NFCE_SERIE, :NFCE_PROTOCOLO, 'N', :NFCE_AMBIENTE, :NFCE_STATUS, :NFCE_CSTAT, "
            ":NFCE_RETORNO, :NFCE_CORRIGIDA, :NFCE_DATA_AUT, :NFCE_VERSAO) MATCHING (COD_VEN)"),
        {{"COD_VEN", codVen},
         {"DATA_VEN", data.date()},
         {"COD_EMP", d.CodEmpresa},
         {"COD_CAI", d.CodCaixa},
         {"COD_CLI", codCli},
         {"DESCONTO_VEN", (-nfe.Total.ICMSTot.vDesc).ParaTextoXml(2)},
         {"TOTAL_VEN", nfe.Total.ICMSTot.vNF.ParaTextoXml(2)},
         {"DATA_HORA_VEN", data},
         {"R04_NOME_CLIENTE", nome},
         {"DATA_HORA_INS", data},
         {"CHAVE_NFCE", SomenteNumeros(nfe.infNFe.ID)},
         {"NFCE_NUM", nfe.Ide.nNF},
         {"NFCE_SERIE", nfe.Ide.serie},
         {"NFCE_PROTOCOLO", p.nProt},
         {"NFCE_AMBIENTE", velk::TipoAmbienteParaTexto(p.tpAmb) == QLatin1String("1")
                               ? QStringLiteral("PRODUCAO")
                               : QStringLiteral("HOMOLOGACAO")},
         {"NFCE_STATUS", protocolo ? QStringLiteral("Autorizada") : QStringLiteral("Não enviada")},
         {"NFCE_CSTAT", cstat},
         {"NFCE_RETORNO", retorno},
         {"NFCE_CORRIGIDA", QString()},
         {"NFCE_DATA_AUT", data},
         {"NFCE_VERSAO", d.Versao}});
}

// Replaces all items of the sale with those of the XML, in the caller's transaction. A bad product
// code or CFOP throws and takes the header already written down with it.
void GravaItens(const QSqlDatabase& db, const velk::TNFe& nfe, int codVen,
                const TDestinoImportacao& d) {
    // On an update the stored sale may have lines the XML lacks; without this delete they would
    // remain beside the imported ones.
    ExecutaSql(db, QStringLiteral("DELETE FROM ITENS_VENDA WHERE COD_VEN=:COD_VEN"),
               {{"COD_VEN", codVen}});
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        const auto& item = nfe.Det[i];
        const auto& prod = item.Prod;
        // One column holds both adjustments: a discount is positive and an extra charge negative,
        // so a vOutro of 2.00 gives -2.00. When an item has both, the extra charge replaces the
        // discount here, while VALOR_LIQUIDO below still subtracts vDesc.
        Currency desconto;
        if (!prod.vDesc.EhZero())
            desconto = prod.vDesc;
        if (!prod.vOutro.EhZero())
            desconto = -prod.vOutro;
        // An item without a CSOSN is stored as 102, so the column is not left empty.
        QString csosn = velk::CSOSNIcmsParaTexto(item.Imposto.ICMS.CSOSN);
        if (csosn.isEmpty())
            csosn = QStringLiteral("102");
        // CSOSN 500 means the ICMS was already collected by tax substitution. It selects CST 060
        // and ICMS code 1; other codes get CST 000 and ICMS code 22.
        const bool st = csosn == QLatin1String("500");
        const int cfop = Inteiro(prod.CFOP, "CFOP");
        // The unit price keeps four decimals, while totals and discounts use two. It is stored as
        // the cost too, since the receipt carries no cost price.
        const QString valor = Currency::DeDouble(prod.vUnCom).ParaTextoXml(4);
        // Product and line number are both part of the match, so a product sold on two lines of
        // the receipt keeps two rows.
        ExecutaSql(
            db,
            QStringLiteral(
                "UPDATE OR INSERT INTO ITENS_VENDA (COD_VEN, COD_PRO, ORDEM, DESCONTO, COD_EMP, "
                "QUANT, VALOR, VALOR_CUSTO, PRODUTO_PROMOCAO, CANCELADO, VENDA_CANCELADA, "
                "COD_VEND, STATUS_EXPORTA, NOME_PRO_V, REF_V, CST_CF_EST_V, CST_CF_FORA_V, "
                "CSOSN_V, ICMS_CF_EST_V, ICMS_CF_FORA_V, COD_NCM_V, CFOP_VENDAS_CF_EST_V, "
                "CFOP_VENDAS_CF_FORA_V, CST_PIS, CST_COFINS, RATEIO_PERCDESC, RATEIO_VALORDESC, "
                "VALOR_LIQUIDO) VALUES (:COD_VEN, :COD_PRO, :ORDEM, :DESCONTO, :COD_EMP, :QUANT, "
                ":VALOR, :VALOR_CUSTO, 'N', 0, 0, 1, 1, :NOME_PRO_V, :REF_V, :CST, :CST_FORA, "
                ":CSOSN_V, :ICMS_CF_EST_V, 0, :COD_NCM_V, :CFOP, :CFOP_FORA, :CST_PIS, "
                ":CST_COFINS, 0, 0, :VALOR_LIQUIDO) MATCHING (COD_VEN, COD_PRO, ORDEM)"),
            {{"COD_VEN", codVen},
             {"COD_PRO", Inteiro(prod.cProd, "cProd")},
             {"ORDEM", prod.nItem},
             {"DESCONTO", desconto.ParaTextoXml(2)},
             {"COD_EMP", d.CodEmpresa},
             {"QUANT", prod.qCom.ParaTextoXml(4)},
             {"VALOR", valor},
             {"VALOR_CUSTO", valor},
             {"NOME_PRO_V", prod.xProd.trimmed().left(80)},
             {"REF_V", prod.uCom},
             {"CST", st ? QStringLiteral("060") : QStringLiteral("000")},
             {"CST_FORA", st ? QStringLiteral("060") : QStringLiteral("000")},
             {"CSOSN_V", csosn},
             {"ICMS_CF_EST_V", st ? 1 : 22},
             {"COD_NCM_V", prod.NCM},
             {"CFOP", cfop},
             {"CFOP_FORA", cfop},
             {"CST_PIS", velk::CSTPisParaTexto(item.Imposto.PIS.CST)},
             {"CST_COFINS", velk::CSTCofinsParaTexto(item.Imposto.COFINS.CST)},
             {"VALOR_LIQUIDO", (prod.vProd - prod.vDesc).ParaTextoXml(2)}});
    }
}

// Replaces the sale's payments in the caller's transaction. The rows go in with a plain INSERT, so
// without the delete first, importing the same receipt again would double them.
void GravaPagamentos(const QSqlDatabase& db, const velk::TNFe& nfe, int codVen) {
    ExecutaSql(db, QStringLiteral("DELETE FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA=:COD_VENDA"),
               {{"COD_VENDA", codVen}});
    const QString insere =
        QStringLiteral("INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) VALUES "
                       "(:COD_VENDA, :COD_FORMA, :VALOR)");
    for (int i = 0; i < nfe.pag.Count(); ++i)
        ExecutaSql(db, insere,
                   {{"COD_VENDA", codVen},
                    {"COD_FORMA", FormaPagamento(nfe.pag[i].tPag)},
                    {"VALOR", nfe.pag[i].vPag.ParaTextoXml(2)}});
    // The change is a row of its own under form 2, written even when it is zero. A sale of 42.00
    // paid with 50.00 in cash gives form 1 with 50.00 and form 2 with 8.00.
    ExecutaSql(
        db, insere,
        {{"COD_VENDA", codVen}, {"COD_FORMA", 2}, {"VALOR", nfe.pag.vTroco.ParaTextoXml(2)}});
}

// The sale code generator follows the highest code, as the rows were
// written with codes of their own. Its failure is only logged.
void AcertaGerador(const QSqlDatabase& db) {
    // Runs after the file's commit, in a transaction of its own, so a failure here cannot undo the
    // imported sale.
    try {
        TTransacao t(db);
        QSqlQuery q = ExecutaSql(db, QStringLiteral("SELECT MAX(COD_VEN) AS COD_VEN FROM VENDAS"));
        // MAX over an empty table still returns one row, holding null; the generator is then left
        // as it is.
        if (q.next() && !q.value(0).isNull()) {
            const qint64 n = q.value(0).toLongLong();
            q.finish();
            // The generator's value is part of the statement's text and cannot be a bound
            // parameter; it comes from an integer, so joining it in is enough. With a highest code
            // of 120 the generator is set to 120 and its next step of one gives 121.
            ExecutaSql(db, QStringLiteral("SET GENERATOR GNT_COD_VENDA TO ") + QString::number(n));
        }
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Importação de XML, gerador de vendas: ") + Texto(e));
    }
}

} // namespace

// Imports one file and reports the outcome in the result instead of throwing: Linhas holds the
// messages, each ending in the file's path, and Importada turns true once the commit has
// succeeded. The notes already loaded in `nfce` are discarded.
TResultadoImportacao ImportaArquivoNFCe(velk::TFisNFe& nfce, const QSqlDatabase& db,
                                        const QString& arquivo, const TDestinoImportacao& d,
                                        const std::function<void(int)>& Progresso, bool Cancelada) {
    TResultadoImportacao r;
    const auto linha = [&](const QString& texto) {
        r.Linhas << texto + QStringLiteral(" - ") + arquivo;
    };
    try {
        // 1. The file is the second note, after an empty one.
        nfce.NotasFiscais().Clear();
        nfce.NotasFiscais().Add();
        nfce.NotasFiscais().LoadFromFile(arquivo);
        // `nota` and `nfe` refer into the component's list, so nothing may clear or reload that
        // list until the last write below.
        const velk::NotaFiscal& nota = nfce.NotasFiscais().Items(1);
        const velk::TNFe& nfe = nota.NFe();
        // Set before the checks, so a refused or skipped file still reports its number.
        r.Numero = nfe.Ide.nNF;
        const QString numero = QString::number(nfe.Ide.nNF);
        const QDateTime recebimento = velk::DiasParaDataHora(nfe.procNFe.dhRecbto);
        // A missing date or one before 2019 counts as no authorisation date. That does not stop
        // the import: it adds a message, makes the sale take the issue date and has the key search
        // use the protocol's key.
        const bool autorizada = recebimento.isValid() && recebimento.date() >= QDate(2019, 1, 1);
        // 2.
        if (!autorizada)
            linha(QStringLiteral("XML sem informação de data de autorização: ") + numero);
        // Compares digits alone, so a CNPJ written with punctuation equals the same one without
        // it.
        if (SomenteNumeros(nfe.Emit.CNPJCPF) != SomenteNumeros(d.CNPJ)) {
            linha(QStringLiteral("CNPJ do XML diferente da NFC-e: ") + numero);
            return r;
        }
        // The lookups below search by d.Serie while GravaVenda stores the series of the XML. This
        // check keeps the two equal; without it an existing sale could be missed.
        if (nfe.Ide.serie != d.Serie) {
            linha(QStringLiteral("SÉRIE do XML diferente da NFC-e: ") +
                  QString::number(nfe.Ide.serie));
            return r;
        }
        // 3.
        if (Progresso)
            Progresso(nfe.Ide.nNF);
        // 4. The lookups read committed rows before the file's own transaction.
        // A file that is skipped touches nothing, not even the recipient.
        std::optional<int> codVen;
        // Updating looks for the sale by key first, then by number, so a sale stored with another
        // key or none is still overwritten rather than duplicated. In the receipt's ID the digits
        // are the key, without its "NFe" prefix.
        if (d.AtualizaExistente) {
            const QString chave = SomenteNumeros(autorizada ? nfe.infNFe.ID : nfe.procNFe.chNFe);
            codVen = VendaDaChave(db, chave, d);
            if (!codVen)
                codVen = BuscaVendaNumero(db, nfe.Ide.nNF, d.Serie, d.CodEmpresa);
        }
        // Reached without a code when updating is off or neither search found a sale. A number
        // already in use then means the sale exists and must not be touched.
        if (!codVen && BuscaVendaNumero(db, nfe.Ide.nNF, d.Serie, d.CodEmpresa))
            return r; // already there: skipped without a message
        // The recipient is brought over in transactions of its own on this
        // connection, so before the file's.
        const int codCli = ClienteDoDestinatario(nfe, d);
        TTransacao t(db);
        if (!codVen) {
            // A new sale takes the highest code plus one: 120 gives 121, and an empty table, whose
            // MAX is null and reads as 0, gives 1. The generator is not consulted, which is why it
            // has to be moved afterwards.
            QSqlQuery q =
                ExecutaSql(db, QStringLiteral("SELECT MAX(COD_VEN) AS COD_VEN FROM VENDAS"));
            codVen = (q.next() ? q.value(0).toInt() : 0) + 1;
        }
        // This one value fills the sale's date, its time, its insertion time and its authorisation
        // date.
        const QDateTime data = autorizada ? recebimento : velk::DiasParaDataHora(nfe.Ide.dEmi);
        // 5. to 7.
        GravaVenda(db, nfe, *codVen, codCli, data, autorizada, d);
        GravaItens(db, nfe, *codVen, d);
        GravaPagamentos(db, nfe, *codVen);
        // 8.
        bool gravaXml = d.AtualizaExistente;
        // Without updating, the XML is stored when no sale of this number has one yet. The row
        // just written cannot count by itself, as GravaVenda does not fill ARQ_XML.
        if (!gravaXml) {
            QSqlQuery q = ExecutaSql(
                db,
                QStringLiteral("SELECT ARQ_XML FROM VENDAS WHERE "
                               "NFCE_NUM=:NFCE_NUM AND ARQ_XML IS NOT NULL "
                               "AND") +
                    kDaEmpresaSerie,
                {{"NFCE_NUM", nfe.Ide.nNF}, {"COD_EMP", d.CodEmpresa}, {"NFCE_SERIE", d.Serie}});
            gravaXml = !q.next();
        }
        // An empty original text is not written, so an update keeps the XML stored earlier.
        if (gravaXml && !nota.XMLOriginal().isEmpty())
            ExecutaSql(
                db, QStringLiteral("UPDATE VENDAS SET ARQ_XML = :ARQ_XML WHERE COD_VEN = :COD_VEN"),
                {{"ARQ_XML", QString::fromUtf8(nota.XMLOriginal())}, {"COD_VEN", *codVen}});
        // Must come after GravaVenda, which writes the sale as not cancelled, and before the
        // commit, so a cancelled receipt is never committed as a valid sale.
        if (Cancelada) {
            VendaCancelada(db, *codVen,
                           {101, QStringLiteral("Cancelamento de NF-e homologado"), std::nullopt});
            // Its items were written as posted: no stock goes back for them.
            ExecutaSql(
                db,
                QStringLiteral("UPDATE VENDAS SET EXPORTA_CANCELADA = 1 WHERE COD_VEN = :COD_VEN"),
                {{"COD_VEN", *codVen}});
        }
        // 10.
        t.Commit();
        // Set after the commit, so a commit that throws leaves the file reported as not imported.
        r.Importada = true;
    } catch (const std::exception& e) {
        // 11. The guard has rolled the file back.
        linha(Texto(e));
        GravaLog(QStringLiteral("Importação de XML: ") + Texto(e) + QStringLiteral(" - ") +
                 arquivo);
        // Leaves before the generator is adjusted, as no new sale code was committed.
        return r;
    }
    // 9.
    AcertaGerador(db);
    return r;
}

// ---- Repairs --------------------------------------------------------------------------------

namespace {

// Runs one sale's repair in its own transaction; its failure is rolled
// back, logged and listed.
void Repara(const QSqlDatabase& db, const QVariant& codVen, const QString& oque, QStringList& Erros,
            const std::function<void()>& reparo) {
    // `codVen` serves the message alone; the sale to correct is whatever `reparo` works on. That
    // lets AcertaNumeroCaixa pass the terminal's code instead. The error stops here, so the
    // caller's loop goes on with the next sale.
    try {
        TTransacao t(db);
        reparo();
        t.Commit();
    } catch (const std::exception& e) {
        const QString texto =
            QStringLiteral("Reparo de %1, venda %2: %3").arg(oque, codVen.toString(), Texto(e));
        GravaLog(texto);
        Erros << texto;
    }
}

// Items and payments go before the sale, so no row is left pointing to a sale already deleted. It
// needs the caller's transaction: a failure halfway then restores all three tables.
void ApagaVenda(const QSqlDatabase& db, const QVariant& codVen) {
    ExecutaSql(db, QStringLiteral("DELETE FROM ITENS_VENDA WHERE COD_VEN=:COD_VEN"),
               {{"COD_VEN", codVen}});
    ExecutaSql(db, QStringLiteral("DELETE FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA=:COD_VEN"),
               {{"COD_VEN", codVen}});
    ExecutaSql(db, QStringLiteral("DELETE FROM VENDAS WHERE COD_VEN=:COD_VEN"),
               {{"COD_VEN", codVen}});
}

// The next free number of the company's series.
int ProximoNumero(const QSqlDatabase& db, const TDestinoImportacao& d) {
    QSqlQuery q =
        ExecutaSql(db, QStringLiteral("SELECT MAX(NFCE_NUM) FROM VENDAS WHERE") + kDaEmpresaSerie,
                   {{"COD_EMP", d.CodEmpresa}, {"NFCE_SERIE", d.Serie}});
    // A series without sales gives a null MAX, read as 0, so numbering starts at 1.
    return (q.next() ? q.value(0).toInt() : 0) + 1;
}

// Renumbers a sale as an offline receipt not yet sent, optionally with a
// placeholder key (the issue builds the real one again).
void Renumera(const QSqlDatabase& db, const QVariant& codVen, const TDestinoImportacao& d,
              bool chaveProvisoria) {
    // The number is worked out afresh for each sale, so consecutive repairs do not collide: with
    // 350 as the highest, the first sale gets 351 and, once that is committed, the next gets 352.
    RenumeraVendaNaoEnviada(db, codVen, ProximoNumero(db, d), chaveProvisoria);
}

// This terminal's next number moves past the highest of its company's series,
// never back.
void AcertaNumeroCaixa(const QSqlDatabase& db, const TDestinoImportacao& d, QStringList& Erros) {
    // The test uses the highest number among sales with a key, the new value the highest among
    // all. With a counter of 100, 118 as the highest with a key and 120 overall, 119 > 100 holds
    // and the counter becomes 121. A counter of 130 stays. With no keyed sale the comparison is
    // null and nothing changes; an empty counter counts as 0.
    Repara(db, d.CodCaixa, QStringLiteral("numeração do caixa"), Erros, [&] {
        ExecutaSql(db,
                   QStringLiteral("UPDATE CAIXA C SET C.NFCE_NUMERO = (SELECT MAX(NFCE_NUM)+1 "
                                  "FROM VENDAS WHERE") +
                       kDaEmpresaSerie +
                       QStringLiteral(") WHERE C.COD_EMP=:COD_EMP AND C.COD_CAI=:COD_CAI AND "
                                      "(SELECT MAX(NFCE_NUM)+1 FROM VENDAS WHERE CHAVE_NFCE IS "
                                      "NOT NULL AND") +
                       kDaEmpresaSerie + QStringLiteral(") > COALESCE(C.NFCE_NUMERO, 0)"),
                   {{"COD_EMP", d.CodEmpresa}, {"NFCE_SERIE", d.Serie}, {"COD_CAI", d.CodCaixa}});
    });
}

// Reads in a transaction already committed on return, so the repairs that follow can open their
// own on the same connection.
std::vector<QSqlRecord> Le(const QSqlDatabase& db, const QString& sql, ParametrosSql parametros) {
    TTransacao t(db);
    std::vector<QSqlRecord> linhas = Linhas(db, sql, parametros);
    t.Commit();
    return linhas;
}

} // namespace

// Settles sales sharing a key by comparing their totals with the authorised document: those with
// its total stay, the others are deleted or renumbered according to age.
void ReparaChavesImportadas(velk::TFisNFe& nfce, const QSqlDatabase& db,
                            const TDestinoImportacao& d, const QDate& Hoje, QStringList& Erros) {
    // COUNT(CHAVE_NFCE) skips nulls, so sales without a key never form a group. The protocol is
    // part of the grouping, but the sales are read again below by key alone, whatever their
    // protocol.
    const std::vector<QSqlRecord> grupos =
        Le(db,
           QStringLiteral("SELECT NFCE_NUM, CHAVE_NFCE FROM VENDAS WHERE") + kDaEmpresaSerie +
               QStringLiteral("GROUP BY NFCE_NUM, NFCE_SERIE, CHAVE_NFCE, NFCE_PROTOCOLO HAVING "
                              "COUNT(CHAVE_NFCE) > 1"),
           {{"COD_EMP", d.CodEmpresa}, {"NFCE_SERIE", d.Serie}});
    if (grupos.empty())
        return;
    // With today as 1 August the limit is 1 July: a sale of 30 June is deleted, one of 1 July is
    // renumbered.
    const QDate limite = Hoje.addDays(-31);
    for (const QSqlRecord& g : grupos) {
        try {
            const QString chave = g.value(1).toString();
            const std::vector<QSqlRecord> vendas =
                Le(db,
                   QStringLiteral("SELECT COD_VEN, DATA_VEN, NFCE_NUM, TOTAL_VEN FROM VENDAS "
                                  "WHERE CHAVE_NFCE=:CHAVE_NFCE AND") +
                       kDaEmpresaSerie + QStringLiteral("ORDER BY COD_VEN"),
                   {{"CHAVE_NFCE", chave}, {"COD_EMP", d.CodEmpresa}, {"NFCE_SERIE", d.Serie}});
            // The emptiness test must come first, as front() needs a row. Without the authorised
            // document nothing tells which sale is the real one, so the group is left alone.
            if (vendas.empty() || !CarregaNFCeAutorizada(nfce, vendas.front().value(1).toDate(),
                                                         d.CNPJ, chave.trimmed()))
                continue;
            const Currency vNF = nfce.NotasFiscais().Items(0).NFe().Total.ICMSTot.vNF;
            const auto total = [](const QSqlRecord& r) { return ValorMonetario(r.value(3)); };
            // If no sale has the document's total, the loop below would treat them all as wrong
            // and leave none holding the key, so the group is skipped.
            if (std::none_of(vendas.begin(), vendas.end(),
                             [&](const QSqlRecord& r) { return total(r) == vNF; }))
                continue;
            for (const QSqlRecord& v : vendas) {
                // More than one sale may stay: with a document of 50.00 and sales of 50.00, 50.00
                // and 30.00, just the last is changed.
                if (total(v) == vNF)
                    continue;
                const QVariant cod = v.value(0);
                Repara(db, cod, QStringLiteral("chave repetida"), Erros, [&] {
                    // A recent sale is kept as one still to be sent, with a new number and a
                    // placeholder key, because the present key belongs to the authorised receipt.
                    if (v.value(1).toDate() < limite)
                        ApagaVenda(db, cod);
                    else
                        Renumera(db, cod, d, true);
                });
            }
        } catch (const std::exception& e) {
            const QString texto = QStringLiteral("Reparo de chave repetida, NFC-e %1: %2")
                                      .arg(g.value(0).toString(), Texto(e));
            GravaLog(texto);
            Erros << texto;
        }
    }
    // Renumbering may have used numbers beyond the terminal's counter, so the counter is moved
    // once all groups are done.
    AcertaNumeroCaixa(db, d, Erros);
}

// Leaves one sale on each repeated number, apart from authorised ones, which all stay. Old
// duplicates are deleted first; the rest are then read again and renumbered.
void ReparaNumerosImportados(const QSqlDatabase& db, const TDestinoImportacao& d, const QDate& Hoje,
                             QStringList& Erros) {
    // A number counts as repeated when at least two of its sales have a key, since COUNT over the
    // key skips nulls.
    const std::vector<QSqlRecord> grupos =
        Le(db,
           QStringLiteral("SELECT NFCE_NUM, COUNT(NFCE_NUM) FROM VENDAS WHERE") + kDaEmpresaSerie +
               QStringLiteral("GROUP BY NFCE_NUM, NFCE_SERIE HAVING COUNT(CHAVE_NFCE) > 1"),
           {{"COD_EMP", d.CodEmpresa}, {"NFCE_SERIE", d.Serie}});
    if (grupos.empty())
        return;
    const QString doNumero = QStringLiteral(" NFCE_NUM=:NFCE_NUM AND") + kDaEmpresaSerie;
    for (const QSqlRecord& g : grupos) {
        try {
            const QVariant numero = g.value(0);
            // Old duplicates go, but never an authorised receipt: it is listed
            // first, so it is the one that stays.
            const std::vector<QSqlRecord> antigas =
                Le(db,
                   QStringLiteral("SELECT COD_VEN, DATA_VEN, IIF(") + kAutorizada +
                       QStringLiteral(", 1, 0) FROM VENDAS WHERE") + doNumero +
                       QStringLiteral("AND DATA_VEN<:DATA_VEN ORDER BY 3 DESC, COD_VEN"),
                   {{"NFCE_NUM", numero},
                    {"COD_EMP", d.CodEmpresa},
                    {"NFCE_SERIE", d.Serie},
                    {"DATA_VEN", Hoje.addDays(-31)}});
            // Starts at 1 to keep the first old sale, authorised or not. Sales 10, 12 and 15 with
            // only 12 authorised are listed as 12, 10, 15, so 10 and 15 are deleted.
            for (size_t i = 1; i < antigas.size(); ++i)
                if (antigas[i].value(2).toInt() != 1)
                    Repara(db, antigas[i].value(0), QStringLiteral("número repetido"), Erros,
                           [&] { ApagaVenda(db, antigas[i].value(0)); });
            const std::vector<QSqlRecord> autorizadas =
                Le(db,
                   QStringLiteral("SELECT COD_VEN FROM VENDAS WHERE") + doNumero +
                       QStringLiteral("AND ") + kAutorizada + QStringLiteral(" ORDER BY COD_VEN"),
                   {{"NFCE_NUM", numero}, {"COD_EMP", d.CodEmpresa}, {"NFCE_SERIE", d.Serie}});
            // Holds all sales still on the number, authorised ones included and marked 1 in the
            // second column. It is read after the deletions, so sales removed above no longer
            // appear.
            std::vector<QSqlRecord> outras =
                Le(db,
                   QStringLiteral("SELECT COD_VEN, IIF(") + kAutorizada +
                       QStringLiteral(", 1, 0) FROM VENDAS WHERE") + doNumero +
                       QStringLiteral("ORDER BY COD_VEN"),
                   {{"NFCE_NUM", numero}, {"COD_EMP", d.CodEmpresa}, {"NFCE_SERIE", d.Serie}});
            // The first authorised sale keeps the number; without one, the first
            // sale. Other authorised rows stay as they are: without their
            // protocol they would be issued a second time.
            const QVariant fica = autorizadas.empty()
                                      ? (outras.empty() ? QVariant() : outras.front().value(0))
                                      : autorizadas.front().value(0);
            for (const QSqlRecord& v : outras) {
                // With 20, 22 and 25 left and only 22 authorised, 22 keeps the number; if the
                // series' highest number is 350, sale 20 becomes 351 and sale 25 becomes 352.
                if (v.value(0) == fica || v.value(1).toInt() == 1)
                    continue;
                // No placeholder key is asked for here: it is the number that is repeated, not the
                // key.
                Repara(db, v.value(0), QStringLiteral("número repetido"), Erros,
                       [&] { Renumera(db, v.value(0), d, false); });
            }
        } catch (const std::exception& e) {
            const QString texto = QStringLiteral("Reparo de número repetido, NFC-e %1: %2")
                                      .arg(g.value(0).toString(), Texto(e));
            GravaLog(texto);
            Erros << texto;
        }
    }
    AcertaNumeroCaixa(db, d, Erros);
}
