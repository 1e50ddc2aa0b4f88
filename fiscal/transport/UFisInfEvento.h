#pragma once
// Events of an NF-e in memory: the identification and detail of one event (a
// cancellation above all), the result the tax authority gave it, and the
// description texts of every event type. Plain data, in the conventions of the
// document model: sub-groups and lists are members created and freed with
// their owner, date-times count days since 1899-12-30 (0 = absent), money and
// quantities of the classic groups are velk::Currency, the tax-reform amounts
// double.
#include "UCurrency.h"
#include "UFisAssinatura.h"
#include "UFisConversaoEvento.h"
#include "UFisConversaoGeral.h"
#include "UFisConversaoIBSCBS.h"
#include "UFisConversaoProduto.h"
#include "UFisException.h"
#include "UFisNFeConversao.h"
#include "UFisNFeItens.h"
#include "UFisObjectList.h"

#include <QByteArray>
#include <QString>

namespace velk {

// The event units keep an authorised-reader list of their own, apart from the
// document model's list of the same name.
namespace evento {

struct TautXMLCollectionItem {
    QString CNPJCPF;
    void Assign(const TautXMLCollectionItem& Source) { CNPJCPF = Source.CNPJCPF; }
    bool operator==(const TautXMLCollectionItem&) const = default;
};
class TautXMLCollection : public TFisObjectList<TautXMLCollectionItem> {};

} // namespace evento

// Raised by the event units (the file name of an event request).
class EventoException : public EFisException {
public:
    using EFisException::EFisException;
};

struct TDestinatario {
    QString UF;
    QString CNPJCPF;
    QString idEstrangeiro;
    QString IE;
    bool operator==(const TDestinatario&) const = default;
};

struct TitemPedidoCollectionItem {
    Currency qtdeItem;
    int numItem = 0;
    bool operator==(const TitemPedidoCollectionItem&) const = default;
};
class TitemPedidoCollection : public TFisObjectList<TitemPedidoCollectionItem> {};

struct TdetPagCollectionItem {
    TpcnIndicadorPagamento indPag = ipVista;
    TpcnFormaPagamento tPag = fpDinheiro;
    QString xPag;
    Currency vPag;
    double dPag = 0; // date
    QString CNPJPag;
    QString UFPag;
    QString CNPJIF;
    TpcnBandeiraCartao tBand = bcVisa;
    QString cAut;
    QString CNPJReceb;
    QString UFReceb;
    bool operator==(const TdetPagCollectionItem&) const = default;
};
class TdetPagCollection : public TFisObjectList<TdetPagCollectionItem> {};

struct TgIBSgCBS {
    TcCredPres cCredPres = cpNenhum;
    double pCredPres = 0;
    double vCredPres = 0;
    bool operator==(const TgIBSgCBS&) const = default;
};

struct TgCredPresCollectionItem {
    int nItem = 0;
    double vBC = 0;
    TgIBSgCBS gIBS;
    TgIBSgCBS gCBS;
    bool operator==(const TgCredPresCollectionItem&) const = default;
};
class TgCredPresCollection : public TFisObjectList<TgCredPresCollectionItem> {};

struct TgControleEstoque {
    double qConsumo = 0;
    QString uConsumo;
    bool operator==(const TgControleEstoque&) const = default;
};

struct TgConsumoCollectionItem {
    int nItem = 0;
    double vIBS = 0;
    double vCBS = 0;
    TgControleEstoque gControleEstoque;
    TDFeReferenciado DFeReferenciado;
    bool operator==(const TgConsumoCollectionItem&) const = default;
};
class TgConsumoCollection : public TFisObjectList<TgConsumoCollectionItem> {};

struct TgControleEstoqueZFM {
    double qtde = 0;
    QString unidade;
    bool operator==(const TgControleEstoqueZFM&) const = default;
};

struct TgConsumoZFMCollectionItem {
    int nItem = 0;
    double vIBS = 0;
    double vCBS = 0;
    TgControleEstoqueZFM gControleEstoque;
    bool operator==(const TgConsumoZFMCollectionItem&) const = default;
};
class TgConsumoZFMCollection : public TFisObjectList<TgConsumoZFMCollectionItem> {};

struct TgControleEstoquePerecimento {
    double qPerecimento = 0;
    QString uPerecimento;
    bool operator==(const TgControleEstoquePerecimento&) const = default;
};

struct TgPerecimentoCollectionItem {
    int nItem = 0;
    double vIBS = 0;
    double vCBS = 0;
    TgControleEstoquePerecimento gControleEstoque;
    bool operator==(const TgPerecimentoCollectionItem&) const = default;
};
class TgPerecimentoCollection : public TFisObjectList<TgPerecimentoCollectionItem> {};

struct TgControleEstoqueImobilizacao {
    double qImobilizado = 0;
    QString uImobilizado;
    bool operator==(const TgControleEstoqueImobilizacao&) const = default;
};

struct TgImobilizacaoCollectionItem {
    int nItem = 0;
    double vIBS = 0;
    double vCBS = 0;
    TgControleEstoqueImobilizacao gControleEstoque;
    bool operator==(const TgImobilizacaoCollectionItem&) const = default;
};
class TgImobilizacaoCollection : public TFisObjectList<TgImobilizacaoCollectionItem> {};

struct TgControleEstoqueComb {
    double qComb = 0;
    QString uComb;
    bool operator==(const TgControleEstoqueComb&) const = default;
};

struct TgConsumoCombCollectionItem {
    int nItem = 0;
    double vIBS = 0;
    double vCBS = 0;
    TgControleEstoqueComb gControleEstoque;
    bool operator==(const TgConsumoCombCollectionItem&) const = default;
};
class TgConsumoCombCollection : public TFisObjectList<TgConsumoCombCollectionItem> {};

struct TgCreditoCollectionItem {
    int nItem = 0;
    double vCredIBS = 0;
    double vCredCBS = 0;
    bool operator==(const TgCreditoCollectionItem&) const = default;
};
class TgCreditoCollection : public TFisObjectList<TgCreditoCollectionItem> {};

struct TgControleEstoquePerecimentoForn {
    double qPerecimento = 0;
    QString uPerecimento;
    double vCBS = 0;
    double vIBS = 0;
    bool operator==(const TgControleEstoquePerecimentoForn&) const = default;
};

struct TgPerecimentoFornCollectionItem {
    int nItem = 0;
    double vIBS = 0;
    double vCBS = 0;
    TgControleEstoquePerecimentoForn gControleEstoque;
    bool operator==(const TgPerecimentoFornCollectionItem&) const = default;
};
class TgPerecimentoFornCollection : public TFisObjectList<TgPerecimentoFornCollectionItem> {};

struct TgControleEstoqueItemNaoFornecido {
    double qNaoFornecida = 0;
    QString uNaoFornecida;
    bool operator==(const TgControleEstoqueItemNaoFornecido&) const = default;
};

struct TgItemNaoFornecidoCollectionItem {
    int nItem = 0;
    double vIBS = 0;
    double vCBS = 0;
    TgControleEstoqueItemNaoFornecido gControleEstoque;
    bool operator==(const TgItemNaoFornecidoCollectionItem&) const = default;
};
class TgItemNaoFornecidoCollection : public TFisObjectList<TgItemNaoFornecidoCollectionItem> {};

struct TRetchNFePendCollectionItem {
    QString ChavePend; // pending access key
    bool operator==(const TRetchNFePendCollectionItem&) const = default;
};
class TRetchNFePendCollection : public TFisObjectList<TRetchNFePendCollectionItem> {};

// The detail of one event. One class serves every event type; each type uses
// its own subset of the fields.
class TDetEvento {
public:
    // The conditions of use a correction letter carries when none is given.
    static const QString& CondicaoDeUsoPadrao();

    QString versao;
    QString descEvento; // as read; a request writes the type's DescEvento
    QString xCorrecao;
    // Assigning an empty text stores the correction letter's standard text.
    const QString& xCondUso() const { return FxCondUso; }
    void SetxCondUso(const QString& valor);
    QString nProt;
    QString xJust;
    int cOrgaoAutor = 0;
    TpcnTipoAutor tpAutor = taEmpresaEmitente;
    QString verAplic;
    double dhEmi = 0;
    TTipoNFe tpNF = tnEntrada;
    QString IE;
    TDestinatario dest;
    Currency vNF;
    Currency vICMS;
    Currency vST;
    TitemPedidoCollection itemPedido;
    QString idPedidoCancelado;
    QString chNFeRef;
    double dhEntrega = 0;
    QString nDoc;
    QString xNome;
    double latGPS = 0;
    double longGPS = 0;
    QString hashComprovante;
    double dhHashComprovante = 0;
    QString nProtEvento;
    evento::TautXMLCollection autXML;
    TAutorizacao tpAutorizacao = taNaoPermite;
    double dhTentativaEntrega = 0;
    int nTentativa = 0;
    TtpMotivo tpMotivo = tmNaoEncontrado;
    QString xJustMotivo;
    QString hashTentativaEntrega;
    double dhHashTentativaEntrega = 0;
    QString UF;
    TdetPagCollection detPag;
    QString tpEventoAut;
    TgCredPresCollection gCredPres;
    TgConsumoCollection gConsumo;
    TgPerecimentoCollection gPerecimento;
    TgImobilizacaoCollection gImobilizacao;
    TgConsumoCombCollection gConsumoComb;
    TgCreditoCollection gCredito;
    TIndAceitacao indAceitacao = iaNaoAceite;
    TgConsumoZFMCollection gConsumoZFM;
    TgPerecimentoFornCollection gPerecimentoForn;
    TgItemNaoFornecidoCollection gItemNaoFornecido;
    double dPrevEntrega = 0;

private:
    QString FxCondUso;
};

// Identification of one event.
class TInfEvento {
public:
    // "ID" + 6-digit type code + 44-digit key + 2-digit sequence.
    QString id;
    TFisTipoAmbiente tpAmb = taProducao;
    QString CNPJ; // CNPJ or CPF of the author
    // The stored authority code, or else the key's first two digits.
    int cOrgao() const;
    void SetcOrgao(int valor) { FcOrgao = valor; }
    QString chNFe;
    double dhEvento = 0; // local time
    TFisTipoEvento tpEvento = teNaoMapeado;
    int nSeqEvento = 0;
    QString versaoEvento; // as read; requests do not use it
    TDetEvento detEvento;

    // Description of tpEvento ("Cancelamento"); empty for a type without one.
    QString DescEvento() const;
    // Six-digit code of tpEvento; empty when the type has none.
    QString TipoEvento() const;
    // Printed description of any type ("CANCELAMENTO DE NF-e"); "Não Definido"
    // for a type without one.
    static QString DescricaoTipoEvento(TFisTipoEvento tipo);

private:
    int FcOrgao = 0;
};

// The result of one event as the tax authority answered it.
struct TRetInfEvento {
    QString Id;
    QString NomeArquivo; // the saved processed-event file
    TFisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cOrgao = 0;
    int cStat = 0;
    QString xMotivo;
    QString chNFe;
    TFisTipoEvento tpEvento = teNaoMapeado;
    QString xEvento;
    int nSeqEvento = 0;
    QString CNPJDest;
    QString emailDest;
    int cOrgaoAutor = 0;
    double dhRegEvento = 0;
    QString nProt;
    TRetchNFePendCollection chNFePend;
    // The result's XML, or the processed-event document the event service composed.
    QByteArray XML;
};

// One event of a request.
struct TInfEventoCollectionItem {
    TInfEvento InfEvento;
    TSignature signature;
    TRetInfEvento RetInfEvento;
    QString XML;
};
class TInfEventoCollection : public TFisObjectList<TInfEventoCollectionItem> {};

// One result of an answer.
struct TRetInfEventoCollectionItem {
    TRetInfEvento RetInfEvento;
};
class TRetInfEventoCollection : public TFisObjectList<TRetInfEventoCollectionItem> {};

} // namespace velk
