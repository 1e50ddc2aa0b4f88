#pragma once
// Documents prepared elsewhere and sold through the sale screen: pre-sales,
// quotes (DAV), service orders and restaurant tabs. Their state beside the
// open sale, the rows the screen sells, the instalment record the closing
// window reads, and the registration of the routines other windows reach by
// name.
#include "UCurrency.h"

#include <QDate>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

// PRE_VENDA.SEQUENCIA_PAF of the pre-sale being sold, ORCAMENTO.SEQUENCIA_DAV
// of the quote being sold; 0 with every new sale.
inline int SequenciaPreVenda = 0;
inline int SequenciaOrcamento = 0;

// An instalment of the document being sold.
class TParcelas {
public:
    int Parcela = 0;
    QString Tipo;
    velk::Currency Valor;
    QDate Vencimento;
    QDate DataPagamento;
    velk::Currency ValorPago;
    QString Num;
};

// A payment of the document being sold: its kind and value.
struct TPagamentoDocumento {
    QString Tipo;
    velk::Currency Valor;
};

// The payments and instalments of the document being sold, released when the
// screen returns to idle. Nothing fills them today: the closing window finds
// them empty.
inline QList<TPagamentoDocumento> PagamentosDocumento;
inline QList<std::shared_ptr<TParcelas>> ParcelasDocumento;

// The value of the last payment of kind `Tipo` (0 when none).
velk::Currency ValorPagamentoDocumento(const QList<TPagamentoDocumento>& lista,
                                       const QString& Tipo);
// The instalment at `Posicao`; null when there is none.
std::shared_ptr<TParcelas> ParcelaDocumento(const QList<std::shared_ptr<TParcelas>>& lista,
                                            int Posicao);

// One row of a document as the screen sells it.
struct TItemDocumento {
    int CodProduto = 0;
    QString CodigoBarras;
    QString Descricao;
    QString NumeroSerie;
    velk::Currency Preco;
    velk::Currency Quantidade;
    velk::Currency Desconto;
    int GrupoIcms = 0;
    QString Unidade;
    bool Promocao = false;
    bool Cancelado = false;
    velk::Currency Estoque;
};

// Rows of a document in ORDEM order, read in one transaction of the user
// connection and committed before anything is sold (the items are written on
// that same connection). Throws EBancoErro.
std::vector<TItemDocumento> ItensOrcamento(int CodOrcamento);
std::vector<TItemDocumento> ItensPreVenda(int CodPreVenda);
std::vector<TItemDocumento> ItensOrdemServico(int CodOrdemServico);
// The tab's rows that are not cancelled.
std::vector<TItemDocumento> ItensContaCliente(int CodConta);

// Whether DAV `nOrcamento` has a sale that stands (VendaDaDav): then it is
// not brought into another sale and the cashier is told which NFC-e holds it.
// A failed read is taken as sold (logged): a DAV is never sold twice by doubt.
bool DavJaVendida(qint64 nOrcamento);

// Registers the after-sale updates of the linked documents in the closing
// steps, the opening of a tab's sale (Tag 1) and the routines the sale
// screen's cancel reaches by name, and the two quote windows. Run at start.
void RegistraDocumentosVenda();
