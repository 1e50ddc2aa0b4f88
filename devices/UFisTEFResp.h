#pragma once
// The response model read from the key-value files: receipt images,
// instalments, banking-correspondent titles, the NFC-e card group, and the
// lists of pending responses with their totals.
#include "UFisTEFArquivo.h"
#include "UFisTEFDTipos.h"

#include <QDateTime>
#include <QStringList>
#include <memory>
#include <vector>

namespace velk {

// What the counts of a card response can mean: receipt lines of one copy and
// instalments.
inline constexpr int MaxLinhasComprovanteTEF = 999;
inline constexpr int MaxParcelasTEF = 99;

// Readings of a response's field that refuse the whole response
// (EFisTEFArquivoRecusado naming the field) instead of taking a value no
// payment can have. `chave` is the field's key ("028-000").
int QuantidadeTEF(const TFisInformacao& info, const QString& chave, int maximo);
Currency ValorTEF(const TFisInformacao& info, const QString& chave);
// Refuses a receipt copy of more lines than a copy can have.
void ConfereLinhasComprovanteTEF(qsizetype linhas, const QString& chave);

// An owning list with Add, Insert and indexed read and write.
template <typename T> class TFisTEFLista {
public:
    TFisTEFLista() = default;
    TFisTEFLista(const TFisTEFLista& o) { *this = o; }
    TFisTEFLista& operator=(const TFisTEFLista& o) {
        if (this != &o) {
            FItens.clear();
            for (const auto& i : o.FItens)
                FItens.push_back(std::make_unique<T>(*i));
        }
        return *this;
    }
    virtual ~TFisTEFLista() = default;

    int Count() const { return static_cast<int>(FItens.size()); }
    bool isEmpty() const { return FItens.empty(); }
    T& Add(std::unique_ptr<T> item) {
        FItens.push_back(std::move(item));
        return *FItens.back();
    }
    T& Insert(int Index, std::unique_ptr<T> item) {
        return **FItens.insert(FItens.begin() + Index, std::move(item));
    }
    T& Objects(int i) { return *FItens.at(i); }
    const T& Objects(int i) const { return *FItens.at(i); }
    void SetObjects(int i, std::unique_ptr<T> item) { FItens.at(i) = std::move(item); }
    void Clear() { FItens.clear(); }

protected:
    std::vector<std::unique_ptr<T>> FItens;
};

struct TFisTEFRespParcela {
    QDate Vencimento;
    Currency Valor;
    QString NSUParcela;
};
using TFisTEFRespParcelas = TFisTEFLista<TFisTEFRespParcela>;

// A banking-correspondent title.
class TFisTEFRespCB {
public:
    Currency Acrescimo, Desconto, ValorOriginal, ValorPago;
    QDate DataPagamento, DataVencimento;
    QString Documento, NSUTransacaoCB, NSUCancelamento;
    int TipoDocumento = 0;

    // Every field but NSUCancelamento, which only the kind that fills it sets.
    void Clear();
    void Assign(const TFisTEFRespCB& o);
};

class TFisTEFRespListaCB : public TFisTEFLista<TFisTEFRespCB> {
public:
    Currency TotalTitulos, TotalTitulosNaoPago;
};

// The card group of the NFC-e payment.
struct TFisTEFRespNFCeSAT {
    QString CodCredenciadora, Autorizacao, Bandeira, CNPJCredenciadora, DonoCartao, DataExpiracao,
        UltimosQuatroDigitos;
    void Clear() { *this = TFisTEFRespNFCeSAT(); }
    void Assign(const TFisTEFRespNFCeSAT& o) { *this = o; }
};

// Plain fields of a response, copied as a whole by Assign.
struct TFisTEFRespCampos {
    QString Header, DocumentoVinculado, CMC7, DocumentoPessoa, StatusTransacao, Rede, NSU,
        CodigoAutorizacaoTransacao, NSUTransacaoCancelada, Finalizacao, TextoEspecialOperador,
        TextoEspecialCliente, Autenticacao, Banco, Agencia, AgenciaDC, Conta, ContaDC, Cheque,
        ChequeDC, NomeAdministradora, Instituicao, CodigoBandeiraPadrao, BIN, Trailer,
        CodigoOperadoraCelular, NomeOperadoraCelular, NumeroRecargaCelular, ArqRespPendente,
        ModalidadePagto, ModalidadePagtoDescrita, ModalidadePagtoExtenso, CodigoRedeAutorizada,
        QRCode, IdCarteiraDigital, NomeCarteiraDigital, CodigoPSP, NSU_TEF, EndToEndID, SerialPOS,
        Estabelecimento;
    int ID = 0, Moeda = 0, TipoTransacao = 0, QtdParcelas = 0, QtdLinhasComprovante = 0,
        IdPagamento = 0, IdRespostaFiscal = 0;
    qint64 NumeroLoteTransacao = 0;
    Currency ValorTotal, ValorOriginal, Saque, Desconto, TaxaServico, ValorRecargaCelular,
        ValorEntradaCDC;
    QChar TipoPessoa = QLatin1Char(' ');
    QDate DataCheque, DataPreDatado, DataVencimento, DataEntradaCDC;
    QDateTime DataHoraTransacaoHost, DataHoraTransacaoLocal, DataHoraTransacaoComprovante,
        DataHoraTransacaoCancelada;
    QStringList ImagemComprovante1aVia, ImagemComprovante2aVia;
    bool Confirmar = false, ViaClienteReduzida = false, Debito = false, Credito = false,
         Voucher = false, Digitado = false, Sucesso = false;
    TFisTEFRespParceladoPor ParceladoPor = TFisTEFRespParceladoPor::parcNenhum;
    TFisTEFRespTipoOperacao TipoOperacao = TFisTEFRespTipoOperacao::opOutras;
    TFisTEFRespNFCeSAT NFCeSAT;
    TFisTEFRespParcelas Parcelas;
    TFisTEFRespListaCB CorrespBancarios;
};

class TFisTEFResp : public TFisTEFRespCampos {
public:
    TFisTEFResp() = default;
    TFisTEFResp(const TFisTEFResp&) = delete;
    TFisTEFResp& operator=(const TFisTEFResp&) = delete;
    virtual ~TFisTEFResp() = default;

    virtual bool TransacaoAprovada() const { return Sucesso; }
    virtual void Assign(const TFisTEFResp& Source);
    virtual void ConteudoToProperty();
    virtual void ProcessarTipoInterno(TFisTEFLinha& Linha);
    virtual void Clear();

    TFisTEFArquivo& Conteudo() { return FConteudo; }
    const TFisTEFArquivo& Conteudo() const { return FConteudo; }
    // Raises EFisTEFArquivoRecusado naming the file and the field when the
    // file is too large or a count or amount is beyond what it can mean; the
    // response is then left empty.
    void LeArquivo(const QString& NomeArquivo);
    TFisInformacao& LeInformacao(int Identificacao, int Sequencia = 0) {
        return FConteudo.LeInformacao(Identificacao, Sequencia);
    }
    // The lines a copy kept on disk (backup file, debug log) may hold: card
    // data the payment client handed over for this run only stay out.
    virtual QStringList ConteudoParaGuardar() const { return FConteudo.Conteudo(); }

    QString PAN() const { return FPAN; }
    void SetPAN(const QString& valor);
    bool CNFEnviado() const { return FCNFEnviado; }
    void SetCNFEnviado(bool valor);
    QString ArqBackup() const { return FArqBackup; }
    void SetArqBackup(const QString& valor) { FArqBackup = valor.trimmed(); }
    int TipoParcelamento() const { return FTipoParcelamento; }
    void SetTipoParcelamento(int valor);

protected:
    TFisTEFArquivo FConteudo;

private:
    QString FPAN, FArqBackup;
    bool FCNFEnviado = false;
    int FTipoParcelamento = 0;
};

class TFisTEFDResp : public TFisTEFResp {
public:
    TFisTEFDTipo TipoGP = TFisTEFDTipo::gpNenhum;

    void Assign(const TFisTEFResp& Source) override;
    void ProcessarTipoInterno(TFisTEFLinha& Linha) override;
    void Clear() override;

    QString IndiceFPG_ECF() const { return FIndiceFPG_ECF; }
    void SetIndiceFPG_ECF(const QString& valor);
    int OrdemPagamento() const { return FOrdemPagamento; }
    void SetOrdemPagamento(int valor);

private:
    QString FIndiceFPG_ECF;
    int FOrdemPagamento = 0;
};

// Response of the file-exchange kinds, read from the standard field numbers.
class TFisTEFDRespTXT : public TFisTEFDResp {
public:
    bool TransacaoAprovada() const override;
    void ConteudoToProperty() override;
    bool TrailerOk() const { return !Trailer.isEmpty(); }
};

template <typename T> class TFisTEFRespostasBase : public TFisTEFLista<T> {
public:
    TFisTEFRespostasBase() = default;
    TFisTEFRespostasBase(const TFisTEFRespostasBase&) = delete;
    TFisTEFRespostasBase& operator=(const TFisTEFRespostasBase&) = delete;
};
using TFisTEFRespostas = TFisTEFRespostasBase<TFisTEFDResp>;

class TFisTEFRespostasPendentes : public TFisTEFRespostas {
public:
    // Sum of (ValorTotal - Saque), to cents half to even.
    Currency TotalPago() const;
    // Minus the sum of the discounts: ready to pass as a subtotal adjustment.
    Currency TotalDesconto() const;
};

class TFisTEFDRespostasPendentes : public TFisTEFRespostasPendentes {
public:
    Currency SaldoAPagar() const { return FSaldoAPagar; }
    void SetSaldoAPagar(Currency v) { FSaldoAPagar = v; }
    Currency SaldoRestante() const;

private:
    Currency FSaldoAPagar;
};

// name=value texts keyed by a 16-bit information number.
class TFisTEFParametros : public QStringList {
public:
    QString ValueInfo(quint16 Info) const;
    void SetValueInfo(quint16 Info, const QString& valor);
};

// Cents half to even, the rounding of the totals.
Currency CentavosMeioPar(Currency v);

} // namespace velk
