// The sale screen's documents: the number panel (Ctrl+P, Ctrl+R), the
// lookups, the selling of a document's rows, the unattended sale of a quote
// and the updates of the documents after the sale or its cancellation.
#include "UVendasCaixaDocumentos.h"

#include "Func.h"
#include "UBanco.h"
#include "UConsOrcamento.h"
#include "UConsOrcamentoVelk.h"
#include "UDM.h"
#include "UDavVenda.h"
#include "UDialog.h"
#include "UECF.h"
#include "UECFBanco.h"
#include "UEntradaVenda.h"
#include "UFechaVenda.h"
#include "ULog.h"
#include "UModal.h"
#include "URelogio.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "UVendasCaixaPasso.h"
#include "UVendasCaixaVELK.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>

using ecf::NovaTransacao;
using ecf::Texto;
using velk::Currency;

namespace {

// The kind of message box, passed as the last argument of MostraMensagem. With PERGUNTA the result
// is read as the cashier's answer; after the other two it is ignored.
const QString Erro = QStringLiteral("ERRO");
const QString Info = QStringLiteral("INFO");
const QString Pergunta = QStringLiteral("PERGUNTA");

// The document found by `sql` (its code first, then client, sale type,
// seller and the number of instalments of the sale type) becomes the sale's;
// its code, 0 when none.
template <typename F>
int BuscaDocumento(const QString& erro, const QString& sql, const QVariant& chave, F&& proprios) {
    // Set only inside the step and only for a record that was found, so a search without a hit
    // returns 0 and leaves the client, sale type and seller of the sale as they were.
    int codigo = 0;
    QVariant parcelas;
    Passo(erro, [&](QSqlDatabase& db) {
        const QSqlRecord r = Registro(db, sql, {{"CHAVE", chave}});
        if (r.isEmpty())
            return;
        // Read by position because the code column has a different name in each table (COD_PRE,
        // CODIGO). A select passed to this function must therefore list its code first; the other
        // columns are read by name.
        codigo = r.value(0).toInt();
        CodClienteVenda = r.value(QStringLiteral("COD_CLI")).toInt();
        CodTipoVenda = r.value(QStringLiteral("COD_TPV")).toInt();
        CodVendedorVenda = r.value(QStringLiteral("COD_VEND")).toInt();
        // Carried out of the step for the payment form lookup below. An empty value converts to 0
        // and chooses "DN", as 0 instalments do; 3 instalments choose "PR".
        parcelas = r.value(QStringLiteral("QTDPARCELAS_TPV"));
        // Lets the caller keep what only its kind of document has, such as its sequence number and
        // discount. It runs only for a record that was found.
        proprios(r);
    });
    // The form lookup runs its own transaction: after the step's.
    if (codigo > 0)
        CodFormaPadrao = DM->BuscaFormaPagamento(parcelas.toInt() <= 0 ? QStringLiteral("DN")
                                                                       : QStringLiteral("PR"));
    return codigo;
}

// The item columns every document gives, by the alias of its rows (I).
QString SqlItens(const QString& tabela, const QString& chave, const QString& extras) {
    // %1 is the item table, %2 its key column and %3 the extra columns, which must end with a
    // comma because P.DESC_CUPOM follows: "I.CANCELADO," gives "I.VALOR, I.CANCELADO,
    // P.DESC_CUPOM". The left joins keep a row whose product, unit or stock record is missing.
    // Table and column names go into the text itself, so they must be constants; the company and
    // the document are bound as EMP and DOC.
    return QStringLiteral("SELECT I.COD_PRO, I.QUANT, I.VALOR, %3 P.DESC_CUPOM, P.ICMS_CF_EST, "
                          "P.CODIGO_BARRA_PRO, P.REF, U.DESCRICAO AS UNIDADE, E.ESTOQUE FROM %1 I "
                          "LEFT JOIN PRODUTO P ON P.COD_PRO = I.COD_PRO LEFT JOIN UNIDADE_MEDIDA U "
                          "ON U.CODIGO = P.CODIGO_UNIDADE_SAIDA LEFT JOIN ESTOQUE E ON E.COD_PRO = "
                          "I.COD_PRO AND E.COD_EMP = :EMP WHERE I.%2 = :DOC ORDER BY I.ORDEM")
        .arg(tabela, chave, extras);
}

// Reads all the rows of one document into memory, in the order of their ORDEM, within one
// transaction. Nothing is caught here: a database error goes up to the caller, which has to decide
// what the cashier is told.
std::vector<TItemDocumento> LeItens(const QString& sql, int documento) {
    std::vector<TItemDocumento> itens;
    QSqlDatabase db = DM->IBDatabase.Banco();
    auto t = NovaTransacao(db);
    TLinhasSql q = ConsultaSql(db, sql, {{"EMP", CodEmpresa}, {"DOC", documento}});
    while (q.next()) {
        TItemDocumento i;
        i.CodProduto = q.value(QStringLiteral("COD_PRO")).toInt();
        i.CodigoBarras = q.value(QStringLiteral("CODIGO_BARRA_PRO")).toString().trimmed();
        i.Descricao = q.value(QStringLiteral("DESC_CUPOM")).toString().trimmed();
        // NSERIE, DESCONTO and PRODUTO_PROMOCAO are selected only for a quote, and CANCELADO only
        // for a quote or a tab. A new document whose rows carry one of them has to name it in the
        // extras given to SqlItens.
        i.NumeroSerie = q.value(QStringLiteral("NSERIE")).toString().trimmed();
        i.Preco = ValorMonetario(q.value(QStringLiteral("VALOR")));
        i.Quantidade = ValorMonetario(q.value(QStringLiteral("QUANT")));
        i.Desconto = ValorMonetario(q.value(QStringLiteral("DESCONTO")));
        i.GrupoIcms = q.value(QStringLiteral("ICMS_CF_EST")).toInt();
        // The product's own unit when the sale unit is not registered.
        QString unidade = q.value(QStringLiteral("UNIDADE")).toString().trimmed();
        if (unidade.isEmpty())
            unidade = q.value(QStringLiteral("REF")).toString().trimmed();
        // The sale takes a unit of two letters at most: "CAIXA" becomes "CA". When neither the
        // registered unit nor the product's own has text, "UN" is used.
        i.Unidade = unidade.isEmpty() ? QStringLiteral("UN") : unidade.left(2);
        i.Promocao = q.value(QStringLiteral("PRODUTO_PROMOCAO")).toString().trimmed() == u"S";
        i.Cancelado = q.value(QStringLiteral("CANCELADO")).toInt() == 1;
        i.Estoque = ValorMonetario(q.value(QStringLiteral("ESTOQUE")));
        itens.push_back(i);
    }
    // Comes after the last row has been copied, as the reading belongs to this transaction. It is
    // also finished before the first item is sold.
    t->Commit();
    return itens;
}

// The stock as the message shows it: no thousands groups, no trailing zeros.
QString TextoEstoque(Currency estoque) {
    // The four decimals guarantee a comma, and the comma stops the loop before it reaches the
    // zeros of the whole part: "10,0000" shrinks to "10," and then to "10", while "2,5000" becomes
    // "2,5".
    QString t = estoque.ParaTextoBr(4, false);
    while (t.endsWith(u'0'))
        t.chop(1);
    if (t.endsWith(u','))
        t.chop(1);
    return t;
}

// Writes one row as the item being entered; true when it was written.
bool VendeLinha(TFrmVendasCaixa& tela, const TItemDocumento& i) {
    // The item being entered lives in globals shared with the typed entry, so each one is set here
    // for every row; a field left out would keep the value of the item before.
    CodProdutoItem = i.CodProduto;
    // "SEM GTIN" stands in the bar code field of products without a bar code. They are entered by
    // their product code instead: product 57 goes in as "57".
    CodigoItem = i.CodigoBarras == u"SEM GTIN" ? QString::number(i.CodProduto) : i.CodigoBarras;
    DescricaoItem = i.Descricao;
    NumeroSerieItem = i.NumeroSerie;
    PrecoItem = i.Preco;
    QuantidadeItem = i.Quantidade;
    DescontoItem = i.Desconto;
    GrupoIcmsItem = i.GrupoIcms;
    UnidadeItem = i.Unidade;
    ItemPromocao = i.Promocao;
    TipoDescontoItem = QStringLiteral("$");
    // Cleared so that a total typed for an earlier item does not weigh on the price or discount of
    // this row.
    ValorTotalInformado = {};
    tela.ui.PanelNomeProduto->setText(DescricaoItem.left(34));
    // BuscaIndice returns nothing, so the item number tells the result: if it was 4 and is still
    // 4, the row was refused; if it changed, the row was written.
    const int antes = OrdemItem;
    tela.BuscaIndice();
    if (OrdemItem == antes)
        return false;
    // A cancelled row is first written and then cancelled, so the sale shows both steps. This has
    // to follow at once, because the cancelling works on the current OrdemItem and TotalItem. The
    // row still counts as written.
    if (i.Cancelado)
        tela.CancelaItemMesaPreVenda();
    return true;
}

// Sells the rows of a document; a row without stock follows the quote
// settings. The number of items written.
int VendeLinhas(TFrmVendasCaixa& tela, const std::vector<TItemDocumento>& itens) {
    int vendidos = 0;
    bool faltou = false;
    for (const TItemDocumento& i : itens) {
        // The comparison is with zero, not with the quantity of the row: a stock of 2 for a
        // quantity of 5 goes straight on to VendeLinha.
        if (i.Estoque <= Currency()) {
            // Equal settings, both on or both off, ask the cashier about each such row. With the
            // warning on and negative stock off, the row is left out; with the warning off and
            // negative stock on, it is sold without a question.
            if (ImportaDAVAvisoEstoque == VendeEstoqueNegativo) {
                const QString texto = QStringLiteral("Atenção, produto sem estoque: \r\r") +
                                      QString::number(i.CodProduto) + QStringLiteral(" - ") +
                                      i.Descricao.trimmed().left(10) +
                                      QStringLiteral("\rEstoque: ") + TextoEstoque(i.Estoque) +
                                      QStringLiteral("\r\rDeseja adicionar esse item a NFC-e?");
                // A "no" drops this row alone and does not set `faltou`, since the cashier already
                // knows about it.
                if (!MostraMensagem(texto, TituloVELK(), Pergunta))
                    continue;
            } else if (!VendeEstoqueNegativo) {
                // Only noted here, so that one message after the loop covers all the rows left out
                // instead of one box for each.
                faltou = true;
                continue;
            }
        }
        if (VendeLinha(tela, i))
            ++vendidos;
    }
    if (faltou)
        MostraMensagem(QStringLiteral("Atenção: Um ou mais itens não foram importados por falta "
                                      "de estoque, verifique!"),
                       TituloVELK(), Info);
    return vendidos;
}

// Shows the name of the client in CodClienteVenda, so that code must be set before the call.
void MostraCliente(TFrmVendasCaixa& tela) {
    tela.ui.info2->setText(
        QStringLiteral("Cliente : ") +
        DM->RetornaStringTabela("NOME_CLI", "CLIENTE", false, CodClienteVenda, "COD_CLI")
            .trimmed());
}

// False when the sale type could not be read (the message was shown).
bool MostraTipoVenda(TFrmVendasCaixa& tela) {
    // A code without a row is not an error here: the empty record gives an empty name after the
    // label.
    return Passo(QStringLiteral("Erro ao buscar os dados do tipo de venda!"),
                 [&tela](QSqlDatabase& db) {
                     tela.ui.info3->setText(
                         QStringLiteral("Tipo venda : ") +
                         Registro(db,
                                  QStringLiteral("SELECT NOME_TPV FROM TIPO_VENDA WHERE COD_TPV = "
                                                 ":COD"),
                                  {{"COD", CodTipoVenda}})
                             .value(0)
                             .toString()
                             .trimmed());
                 });
}

// The end of every document's sale: an empty one is cancelled at once.
void FimDocumento(TFrmVendasCaixa& tela, int vendidos) {
    // Zero items can mean an empty document, rows that were all refused or skipped, or a reading
    // that failed. In each case the sale opened beforehand has nothing in it and must not stay
    // open.
    if (vendidos == 0)
        tela.CancelaTudo();
    tela.ui.EdtCodBarra->setFocus();
    tela.ui.PanelAuxVenda->hide();
}

// Runs the common path of pre-sales, service orders and tabs: `le` reads the rows, VendeLinhas
// sells them and FimDocumento tidies up. The callers must have opened the sale already.
template <typename F> void VendeDocumento(TFrmVendasCaixa& tela, const QString& erro, F&& le) {
    std::vector<TItemDocumento> itens;
    try {
        itens = le();
    } catch (const std::exception& e) {
        GravaLog(erro + QStringLiteral(": ") + Texto(e));
        // No return follows: the list is still empty, so the code below sells nothing and
        // FimDocumento cancels the open sale.
        TFrmVendasCaixa::ShowMessage(erro);
    }
    FimDocumento(tela, VendeLinhas(tela, itens));
}

} // namespace

// ---- Lists for the closing window ---------------------------------------------------

Currency ValorPagamentoDocumento(const QList<TPagamentoDocumento>& lista, const QString& Tipo) {
    // Searches from the end, so the last entry of a type wins: with DN 10, PR 20 and DN 15, asking
    // for DN gives 15. A type that is not in the list gives zero.
    for (auto it = lista.crbegin(); it != lista.crend(); ++it)
        if (it->Tipo == Tipo)
            return it->Valor;
    return {};
}

std::shared_ptr<TParcelas> ParcelaDocumento(const QList<std::shared_ptr<TParcelas>>& lista,
                                            int Posicao) {
    // Positions count from 0. One outside the list, negative or too high, gives a null pointer, so
    // the caller has to test the result. A parcel that is found stays shared with the list.
    return Posicao >= 0 && Posicao < lista.size() ? lista.at(Posicao) : nullptr;
}

// ---- One sale per DAV ---------------------------------------------------------------

bool DavJaVendida(qint64 nOrcamento) {
    // True means that the quote must not be sold now, and the cashier has already been told why.
    // Both ways into a quote's sale, the number panel and GeraNFCE_Orcamento, ask here before they
    // look the quote up.
    std::optional<TVendaDav> venda;
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = NovaTransacao(db);
        venda = VendaDaDav(db, nOrcamento);
        t->Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Venda da DAV %1: %2").arg(nOrcamento).arg(Texto(e)));
        MostraMensagem(QStringLiteral("Erro ao verificar a venda da DAV %1!").arg(nOrcamento),
                       TituloVELK(), Erro);
        // A check that failed counts as already sold: refusing a quote can be put right by trying
        // again, while selling it twice cannot.
        return true;
    }
    if (!venda)
        return false;
    // The sale is named by its invoice number when it has one: "152" gives "NFC-e 152". An empty,
    // zero or non-numeric number falls back to the sale code, as in "venda 873".
    const QString onde = venda->NumeroNFCe.toInt() > 0
                             ? QStringLiteral("NFC-e %1").arg(venda->NumeroNFCe.toInt())
                             : QStringLiteral("venda %1").arg(venda->CodVenda);
    GravaLog(QStringLiteral("DAV %1 recusada: já convertida na %2 (venda %3)")
                 .arg(nOrcamento)
                 .arg(onde)
                 .arg(venda->CodVenda));
    // %2 stands twice in the text and one arg() fills both places.
    MostraMensagem(QStringLiteral("DAV %1 já convertida na %2!\r\rPara vendê-la de novo, cancele "
                                  "a %2.")
                       .arg(nOrcamento)
                       .arg(onde),
                   TituloVELK(), Info);
    return true;
}

// ---- Rows of the documents ----------------------------------------------------------

std::vector<TItemDocumento> ItensOrcamento(int CodOrcamento) {
    // Cancelled rows are kept, with their flag, because VendeLinha writes them and cancels them in
    // the sale.
    return LeItens(SqlItens(QStringLiteral("ITENS_ORCAMENTO"), QStringLiteral("CODIGO"),
                            QStringLiteral("I.DESCONTO, I.PRODUTO_PROMOCAO, I.CANCELADO, "
                                           "I.NSERIE,")),
                   CodOrcamento);
}

std::vector<TItemDocumento> ItensPreVenda(int CodPreVenda) {
    return LeItens(SqlItens(QStringLiteral("ITENS_PRE_VENDA"), QStringLiteral("COD_PRE"), {}),
                   CodPreVenda);
}

std::vector<TItemDocumento> ItensOrdemServico(int CodOrdemServico) {
    return LeItens(SqlItens(QStringLiteral("ITENS_ORDEM_SERVICO"), QStringLiteral("CODIGO"), {}),
                   CodOrdemServico);
}

std::vector<TItemDocumento> ItensContaCliente(int CodConta) {
    // A cancelled tab row is no longer on the tab: it is not billed.
    auto itens = LeItens(SqlItens(QStringLiteral("ITENS_CONTA_CLIENTE"), QStringLiteral("CODIGO"),
                                  QStringLiteral("I.CANCELADO,")),
                         CodConta);
    // Must come before the selling: a cancelled row left in the list would be written to the sale
    // and then cancelled there, as happens with a quote.
    std::erase_if(itens, [](const TItemDocumento& i) { return i.Cancelado; });
    return itens;
}

// ---- The number panel -------------------------------------------------------------

void TFrmVendasCaixa::EdtAuxVendaKeyDown(int Key) {
    if (Key == Qt::Key_Escape) {
        // The focus moves first, because hiding a focused field makes Qt pass the focus on to
        // another control of its own choice.
        ui.EdtCodBarra->setFocus();
        ui.PanelAuxVenda->hide();
        return;
    }
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
        return;
    const QString texto = ui.EdtAuxVenda->text().trimmed().toUpper();
    if (texto.isEmpty())
        return;
    // The Tag property of the field says what is being typed: 0, which an unset property also
    // gives, is a pre-sale; any other value is a quote.
    const bool preVenda = ui.EdtAuxVenda->property("Tag").toInt() == 0;
    if (preVenda) {
        // A pre-sale is searched by its text, so letters are allowed. A quote needs a whole
        // number: text that does not convert, or is too large for 64 bits, is ignored without a
        // message.
        CodPreVenda = BuscaCodigoPreVenda(texto);
    } else {
        bool numero = false;
        const qint64 n = texto.toLongLong(&numero);
        if (!numero)
            return;
        // Asked before the lookup, so a refused quote does not replace the client, sale type and
        // seller held for the sale. The number stays selected, ready to be typed over.
        if (DavJaVendida(n)) {
            ui.EdtAuxVenda->selectAll();
            ui.EdtAuxVenda->setFocus();
            return;
        }
        CodOrcamento = BuscaCodigoOrcamento(n);
    }
    if ((preVenda ? CodPreVenda : CodOrcamento) == 0) {
        ShowMessage(preVenda ? QStringLiteral("Pré-venda não encontrada!")
                             : QStringLiteral("Orçamento não encontrado!"));
        ui.EdtAuxVenda->selectAll();
        ui.EdtAuxVenda->setFocus();
        return;
    }
    // The lookup has just filled the client and sale type; they are shown before the sale opens.
    if (CodClienteVenda > 0)
        MostraCliente(*this);
    if (CodTipoVenda > 0)
        MostraTipoVenda(*this);
    // AbreVenda returns true on failure, so this leaves without selling when no sale could be
    // opened.
    if (AbreVenda())
        return;
    preVenda ? VendeItensPreVenda() : VendeItensOrcamento();
}

// Finds an open pre-sale (status 0) by SENHA_FECHAR_VENDA, not by its code. The sale type is
// joined without LEFT, so a pre-sale whose type is not registered counts as not found.
int TFrmVendasCaixa::BuscaCodigoPreVenda(const QString& texto) {
    return BuscaDocumento(
        QStringLiteral("Erro ao buscar o código da pré-venda"),
        QStringLiteral("SELECT P.COD_PRE, P.SEQUENCIA_PAF, P.COD_CLI, P.COD_TPV, "
                       "P.COD_VEND, P.DESCONTO_PRE, T.QTDPARCELAS_TPV FROM "
                       "PRE_VENDA P JOIN TIPO_VENDA T ON T.COD_TPV = P.COD_TPV "
                       "WHERE P.SENHA_FECHAR_VENDA = :CHAVE AND P.STATUS_PRE = 0"),
        texto, [](const QSqlRecord& r) {
            SequenciaPreVenda = r.value(QStringLiteral("SEQUENCIA_PAF")).toInt();
            DescontoPreVenda = ValorMonetario(r.value(QStringLiteral("DESCONTO_PRE")));
        });
}

// Status 3, which AtualizaOrcamento writes after a sale, is accepted as well as 0. The status
// therefore does not stop a second sale; DavJaVendida does, and it has to be asked first.
int TFrmVendasCaixa::BuscaCodigoOrcamento(qint64 numero) {
    // The latest copy when a number was imported more than once.
    return BuscaDocumento(QStringLiteral("Erro ao buscar o código do Orçamento"),
                          QStringLiteral("SELECT FIRST 1 O.CODIGO, O.SEQUENCIA_DAV, O.COO, "
                                         "O.COD_CLI, O.COD_TPV, O.COD_VEND, O.DESCONTO, "
                                         "T.QTDPARCELAS_TPV FROM "
                                         "ORCAMENTO O JOIN TIPO_VENDA T ON T.COD_TPV = O.COD_TPV "
                                         "WHERE O.SEQUENCIA_DAV = :CHAVE AND O.STATUS IN (0, 3) "
                                         "ORDER BY O.CODIGO DESC"),
                          numero, [](const QSqlRecord& r) {
                              SequenciaOrcamento = r.value(QStringLiteral("SEQUENCIA_DAV")).toInt();
                              DescontoOrcamento =
                                  ValorMonetario(r.value(QStringLiteral("DESCONTO")));
                          });
}

// ---- Selling the rows -----------------------------------------------------------------

void TFrmVendasCaixa::VendeItensOrcamento() {
    std::vector<TItemDocumento> itens;
    try {
        itens = ItensOrcamento(CodOrcamento);
    } catch (const std::exception& e) {
        // Only logged: the list stays empty, so the message below is shown for a failed reading as
        // well as for a quote without rows, and the sale is then cancelled by FimDocumento.
        GravaLog(QStringLiteral("Itens do orçamento: ") + Texto(e));
    }
    if (itens.empty())
        MostraMensagem(QStringLiteral("DAV sem produtos, verifique o cadastro dos produtos e tente "
                                      "enviar a DAV novamente do VELK para NFC-e!"),
                       TituloVELK(), Info);
    FimDocumento(*this, VendeLinhas(*this, itens));
}

void TFrmVendasCaixa::VendeItensPreVenda() {
    VendeDocumento(*this, QStringLiteral("Erro ao buscar os itens da pré-venda"),
                   [] { return ItensPreVenda(CodPreVenda); });
}

void TFrmVendasCaixa::VendeItensOrdemServico() {
    VendeDocumento(*this, QStringLiteral("Erro ao buscar os itens da OS"),
                   [] { return ItensOrdemServico(CodOrdemServico); });
}

void TFrmVendasCaixa::VendeItensContaCliente(int conta) {
    // The tab comes as an argument, since the whole-tab billing passes CodContaFaturada; the other
    // documents read their code from their own global.
    VendeDocumento(*this, QStringLiteral("Erro ao buscar os itens da Conta do Cliente"),
                   [conta] { return ItensContaCliente(conta); });
}

void TFrmVendasCaixa::CancelaItemMesaPreVenda() {
    // The order matters: first the item is cancelled by CancelaItemECF, then in the database, and
    // last on the screen and in the total. A failure at either of the first two steps ends here
    // with the total unchanged.
    if (CancelaItemECF() != 0)
        return;
    const bool feito = Passo(QStringLiteral("Erro ao cancelar o item"), [](QSqlDatabase& db) {
        ExecutaSql(db,
                   QStringLiteral("UPDATE ITENS_VENDA SET CANCELADO = 1 WHERE COD_VEN = :VEN "
                                  "AND ORDEM = :ORDEM"),
                   {{"VEN", CodVendaAtual}, {"ORDEM", OrdemItem}});
    });
    if (!feito)
        return;
    ui.MemoItens->appendPlainText(QStringLiteral("     Cancelamento do Item: ") +
                                  QString::number(OrdemItem));
    // TotalItem must still be that of the item just written: a sale of 50,00 whose last item is
    // 12,00 goes back to 38,00.
    TotalVenda -= TotalItem;
    ui.EdtTotalVenda->setText(velk::FormataValor(TotalVenda, 2));
}

// ---- Tag 1: a whole tab -------------------------------------------------------------

void TFrmVendasCaixa::AbreContaFaturada() {
    // A tab is billed only into a sale of its own, so an open sale or a missing tab code stops
    // here.
    if (CodVendaAtual != 0 || CodContaFaturada <= 0) {
        CERVenda = 0;
        return;
    }
    if (!AbreVenda())
        VendeItensContaCliente(CodContaFaturada);
}

// ---- The unattended sale of a quote ----------------------------------------------------

bool TFrmVendasCaixa::GeraNFCE_Orcamento(qint64 nOrcamento, bool vEnviar) {
    // An open sale is never joined by a second one: the quote it already
    // holds goes back to its closing, any other document waits for it.
    if (CodVendaAtual > 0) {
        // With quote 120 in the open sale, a request for 120 goes back to its closing, while one
        // for 121 is refused by VendaAberta.
        if (CodOrcamento <= 0 || SequenciaOrcamento != nOrcamento) {
            VendaAberta();
            return false;
        }
        FechaOrcamento(vEnviar);
        return true;
    }
    // Refused with its message: nothing was opened, as when no sale opens.
    if (DavJaVendida(nOrcamento))
        return true;
    CodOrcamento = BuscaCodigoOrcamento(nOrcamento);
    if (CodOrcamento == 0) {
        ShowMessage(QStringLiteral("Não foi possível processar a DAV, Verifique as informações da "
                                   "DAV e tente novamente!"));
        return false;
    }
    // Code 1 is the final consumer and needs no check. Other clients are refreshed or imported
    // first; ClienteCompleto is reset before that, as a value left by an earlier client would skip
    // the question below.
    if (CodClienteVenda > 1) {
        ClienteCompleto = false;
        if (BuscaCNPJCliente(CodClienteVenda))
            AtualizaClienteVELK(CodClienteVenda);
        else
            ImportaClienteVELK(CodClienteVenda);
        if (ClienteCompleto) {
            MostraCliente(*this);
        } else if (MostraMensagem(QStringLiteral("Cadastro do cliente incompleto!\r\rDeseja gerar "
                                                 "a NFC-e como consumidor final?"),
                                  TituloVELK(), Pergunta)) {
            // A default client of 0 or 1 gives 1, and one of 7 gives 7. When the cashier answers
            // no, the quote's own client stays and the sale goes on.
            CodClienteVenda = CodClientePadrao < 2 ? 1 : CodClientePadrao;
        }
    }
    // Tested before AbreVenda, so a failed reading leaves no open sale behind.
    if (CodTipoVenda > 0 && !MostraTipoVenda(*this))
        return false;
    if (AbreVenda())
        return true;
    VendeItensOrcamento();
    if (CodVendaAtual <= 0)
        return true; // nothing could be sold: the empty sale was cancelled
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = NovaTransacao(db);
        ExecutaSql(db, QStringLiteral("UPDATE VENDAS SET NDAV = :NDAV WHERE COD_VEN = :COD"),
                   {{"NDAV", nOrcamento}, {"COD", CodVendaAtual}});
        t->Commit();
    } catch (const std::exception& e) {
        // Only logged: the items are already sold, so a missing quote number on the sale does not
        // hold back its closing.
        GravaLog(QStringLiteral("NDAV da venda: ") + Texto(e));
    }
    FechaOrcamento(vEnviar);
    return true;
}

void TFrmVendasCaixa::FechaOrcamento(bool automatico) {
    // Raised just for this one closing and lowered afterwards, so that the next one, started by
    // the cashier, is not taken for an automatic one.
    FechamentoAutomatico = automatico;
    Image17Click();
    FechamentoAutomatico = false;
}

// ---- After the sale --------------------------------------------------------------------

void TFrmVendasCaixa::AtualizaPreVenda(int status) {
    // The status comes from the caller: 1 after a closed sale, or the one handed over by the
    // sale's cancelling through the window registry.
    Passo(QStringLiteral("Erro ao atualizar a pré-venda"), [status](QSqlDatabase& db) {
        ExecutaSql(db, QStringLiteral("UPDATE PRE_VENDA SET STATUS_PRE = :S WHERE COD_PRE = :COD"),
                   {{"S", status}, {"COD", CodPreVenda}});
    });
}

void TFrmVendasCaixa::AtualizaOrcamento(int venda) {
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = NovaTransacao(db);
        // The invoice number and key are copied from the sale, so they must be stored there before
        // this runs. Reading and update share one transaction; a sale not found for this register
        // gives empty values.
        const QSqlRecord v = Registro(db,
                                      QStringLiteral("SELECT NFCE_NUM, CHAVE_NFCE FROM VENDAS "
                                                     "WHERE COD_VEN = :VEN AND COD_CAI = :CAI"),
                                      {{"VEN", venda}, {"CAI", CodCaixa}});
        ExecutaSql(db,
                   QStringLiteral("UPDATE ORCAMENTO SET STATUS = 3, COO_VENDA = :VENDA, NFCE = "
                                  ":NFCE, CHAVE = :CHAVE, COD_CAI = :CAI WHERE CODIGO = :COD"),
                   {{"VENDA", CodVendaAtual},
                    {"NFCE", v.value(QStringLiteral("NFCE_NUM"))},
                    {"CHAVE", v.value(QStringLiteral("CHAVE_NFCE"))},
                    {"CAI", CodCaixa},
                    {"COD", CodOrcamento}});
        t->Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao atualizar status da DAV importada: ") + Texto(e));
        MostraMensagem(QStringLiteral("Erro ao atualizar status da DAV importada!"), TituloVELK(),
                       Erro);
    }
}

// The status is not used: a service order is marked as closed by its date and the two numbers of
// the sale.
void TFrmVendasCaixa::AtualizaOrdemServico(int) {
    Passo(QStringLiteral("Erro ao atualizar a OS"), [](QSqlDatabase& db) {
        ExecutaSql(db,
                   QStringLiteral("UPDATE ORDEM_SERVICO SET DATA_FECHAMENTO = :DATA, COO_VENDA = "
                                  ":COO, CCF_VENDA = :CCF WHERE CODIGO = :COD"),
                   {{"DATA", velk::Hoje()},
                    {"COO", NumeroCOO},
                    {"CCF", NumeroCCF},
                    {"COD", CodOrdemServico}});
    });
}

void TFrmVendasCaixa::AtualizaContaCliente(int status, int conta) {
    Passo(QStringLiteral("Erro ao atualizar a Conta do Cliente"), [&](QSqlDatabase& db) {
        // The clock is read once, so date and time belong to the same moment even when the tab is
        // closed at midnight.
        const QDateTime agora = velk::Agora();
        ExecutaSql(db,
                   QStringLiteral("UPDATE CONTA_CLIENTE SET DATA_FECHAMENTO = :DATA, "
                                  "HORA_FECHAMENTO = :HORA, COO_VENDA = :COO, STATUS = :S WHERE "
                                  "CODIGO = :COD"),
                   {{"DATA", agora.date()},
                    {"HORA", agora.time()},
                    {"COO", NumeroCOO},
                    {"S", status},
                    {"COD", conta}});
    });
}

// ---- Registration ----------------------------------------------------------------------

namespace {

// The linked documents of the sale just closed, in the closing's order.
void AtualizaDocumentosVinculados(int venda) {
    TFrmVendasCaixa* tela = FrmVendasCaixa;
    if (!tela)
        return;
    // Each code above zero means a document of that kind belongs to the sale. The tests do not
    // exclude each other, so several documents can be updated after one sale.
    if (CodPreVenda > 0)
        tela->AtualizaPreVenda(1);
    if (CodOrcamento > 0) {
        tela->AtualizaOrcamento(venda);
        // Then the back-office document the quote came from.
        if (FrmFechaVenda)
            FrmFechaVenda->AtualizaDavVELK(venda);
    }
    if (CodOrdemServico > 0)
        tela->AtualizaOrdemServico(1);
    if (CodContaCliente > 0)
        tela->AtualizaContaCliente(1, CodContaCliente);
    // Tag 1 closes the whole tab that was billed. Tag 3 only takes the sold quantities off the tab
    // and leaves its status alone, as other items may remain on it.
    if (tela->Tag == 1)
        tela->AtualizaContaCliente(1, CodContaFaturada);
    else if (tela->Tag == 3)
        AbreJanela(QStringLiteral("AtualizaItensSelecionados"));
}

} // namespace

void RegistraDocumentosVenda() {
    // The closing reaches the documents through this hook and the cancelling through the names
    // below, so this function must run before the first sale.
    PassosFechamento.AtualizaDocumentosVinculados = AtualizaDocumentosVinculados;
    // The sale screen's cancel: Tag is the pre-sale status, the tab's code.
    RegistraJanela(QStringLiteral("AtualizaPreVenda"), [](int status) {
        // Tested at each call, because registration does not depend on the sale screen and the
        // screen may be gone by then.
        if (FrmVendasCaixa)
            FrmVendasCaixa->AtualizaPreVenda(status);
        return 0;
    });
    RegistraJanela(QStringLiteral("AtualizaContaCliente"), [](int conta) {
        // The number handed over is the tab's code here, not a status; the status is always 1.
        if (FrmVendasCaixa)
            FrmVendasCaixa->AtualizaContaCliente(1, conta);
        return 0;
    });
    // The show of the screen in a tab's mode: Tag 1 bills the whole tab; the
    // items picked from a tab (Tag 3) are the table service's.
    RegistraJanela(QStringLiteral("AbreContaVenda"), [](int Tag) {
        if (!FrmVendasCaixa)
            return 0;
        // Tag 3 needs the test for an open sale here, while for Tag 1 AbreContaFaturada makes it
        // itself. Other tags do nothing.
        if (Tag == 1)
            FrmVendasCaixa->AbreContaFaturada();
        else if (Tag == 3 && CodVendaAtual == 0)
            AbreJanela(QStringLiteral("VendeItensSelecaoContaCliente"));
        return 0;
    });
    RegistraJanela(QStringLiteral("TFrmConsOrcamento"), [](int Tag) {
        TFrmConsOrcamento janela(FrmVendasCaixa);
        // Set before the window runs, so that its show already sees the mode. The window lives
        // only for this call, and its modal result goes back to whoever asked for it by name.
        janela.Tag = Tag;
        return velk::ExecModal(janela);
    });
    RegistraJanela(QStringLiteral("TFrmConsOrcamentoVelk"), [](int Tag) {
        TFrmConsOrcamentoVelk janela(FrmVendasCaixa);
        janela.Tag = Tag;
        return velk::ExecModal(janela);
    });
}
