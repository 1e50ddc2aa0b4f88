/*
 * Declares a response class that stores what the library returns and a payment class that drives
 * the library through FAPI. A library function takes two steps in a fixed order: AbrirFuncaoSiTef
 * opens it and ConduzirFuncaoSiTef then carries its dialogue, with ExecutaFuncao joining the two.
 * Questions for the operator leave through the OnExibeMenu and OnObtemCampo callbacks, and the
 * answers come back through their reference parameters. Settings are plain public members, so the
 * owner fills them in before starting an operation.
 */
#pragma once
// The card-payment kind that talks to the client library instead of
// exchanging files: each operation opens a library function and runs its
// interactive dialogue (menus, typed fields, confirmations, messages); every
// field the library hands back is kept in the response and decoded at the end.
#include "UFisTEFCliSiTefAPI.h"
#include "UFisTEFDClass.h"

#include <QSet>
#include <functional>

namespace velk {

// Passed to OnObtemCampo beside the numeric TipoCampo, so that a handler can pick the kind of
// input to offer.
enum class TFisTEFDCliSiTefOperacaoCampo { tcString, tcDouble, tcCMC7, tcBarCode, tcStringMask };

// Adds a set of confidential identifiers to the common response. MarcaSigiloso fills the set, and
// ConteudoParaGuardar leaves those fields out of what is kept.
class TFisTEFDRespCliSiTef : public TFisTEFDResp {
public:
    // Stores a value the library returned. List-valued fields take the first
    // free sequence from 1; bytes outside 32..127 are kept as "\xHH".
    void GravaInformacao(int Identificacao, const QByteArray& Informacao);
    // The base class calls this from both LeArquivo and Assign, so it has to work on content
    // loaded from a file as well as on content copied from another response.
    void ConteudoToProperty() override;
    void Assign(const TFisTEFResp& Source) override;
    // LeArquivo calls this before loading and again when the content is refused, so state added to
    // this class has to be reset here too.
    void Clear() override;
    // Without the fields marked as card data typed or read for this run.
    QStringList ConteudoParaGuardar() const override;
    // Marks the identifier as a whole, whatever the sequence. Marking it twice changes nothing,
    // and the mark alone removes no line from the response.
    void MarcaSigiloso(int Identificacao) { FSigilosos.insert(Identificacao); }

    // The stored text of a line with its escapes turned back into characters.
    static QString Desescapa(const QString& valor);

private:
    QSet<int> FSigilosos;
};

class TFisTEFDCliSiTef : public TFisTEFDClass {
public:
    explicit TFisTEFDCliSiTef(TFisTEFD* AOwner);
    QString ClassName() const override { return QStringLiteral("TFisTEFDCliSiTef"); }

    // Assigning one of these runs no code; a new value counts only when a later call reads it.
    QString EnderecoIP, CodigoLoja, NumeroTerminal, CNPJEstabelecimento, CNPJSoftwareHouse,
        Operador;
    int PortaPinPad = 0;
    QStringList ParametrosAdicionais;
    QString Restricoes;
    QString DocumentoFiscal;
    QDateTime DataHoraFiscal;
    // Function numbers, one for each operation, which the owner can replace. Zero is a usable
    // number here, as OperacaoCRT shows, and must not be taken for "not set".
    int OperacaoATV = 111, OperacaoADM = 110, OperacaoCRT = 0, OperacaoCHQ = 1, OperacaoCNC = 200,
        OperacaoPRE = 115;
    bool ExibirErroRetorno = false;
    bool UsaUTF8 = false;
    QStringList Respostas;
    QString PinPadChaveAcesso, PinPadIdentificador;
    // Empty until the owner assigns it. Calling an empty std::function throws
    // std::bad_function_call, so test it before the call. The handler answers through
    // ItemSelecionado and VoltarMenu.
    std::function<void(const QString& Titulo, const QStringList& Opcoes, int& ItemSelecionado,
                       bool& VoltarMenu)>
        OnExibeMenu;
    // The same rule about an empty handler applies. Resposta, Digitado and VoltarMenu are
    // references, so the caller should give them defined values before the call in case the
    // handler leaves one untouched.
    std::function<void(const QString& Titulo, int TamanhoMinimo, int TamanhoMaximo, int TipoCampo,
                       TFisTEFDCliSiTefOperacaoCampo Operacao, QString& Resposta, bool& Digitado,
                       bool& VoltarMenu)>
        OnObtemCampo;

    QString PathDLL() const { return FAPI.PathDLL; }
    void SetPathDLL(const QString& v) { FAPI.PathDLL = v; }
    int UltimoSTS() const { return FUltimoSTS; }
    // Gives out the very binding the operations use, not a copy. The reference is valid only while
    // this object lives.
    TFisTEFCliSiTefAPI& API() { return FAPI; }

    void SetNumVias(int valor) override { TFisTEFDClass::SetNumVias(valor); }
    QString CopiarResposta() override;
    void ProcessarResposta() override;
    bool ProcessarRespostaPagamento(const QString& IndiceFPG_ECF, Currency Valor) override;
    void VerificarRequisicaoIniciada() override;
    void Inicializar() override;
    void DesInicializar() override;
    void AtivarGP() override;
    // Deliberately empty body: for this kind the check does nothing and cannot fail.
    void VerificaAtivo() override {}
    void ATV() override;
    bool ADM() override;
    // Default arguments come from the static type of the call, so they must stay equal to those of
    // the base declaration, or the same call would mean different things through each type.
    bool CRT(Currency Valor, const QString& IndiceFPG_ECF, const QString& DocumentoVinculado = {},
             int Moeda = 0) override;
    bool CDP(const QString& EntidadeCliente, QString& Resposta) override;
    bool CHQ(Currency Valor, const QString& IndiceFPG_ECF, const QString& DocumentoVinculado,
             const QString& CMC7, QChar TipoPessoa, const QString& DocumentoPessoa,
             const QDate& DataCheque, const QString& Banco, const QString& Agencia,
             const QString& AgenciaDC, const QString& Conta, const QString& ContaDC,
             const QString& Cheque, const QString& ChequeDC, const QString& Compensacao) override;
    using TFisTEFDClass::CNC;
    using TFisTEFDClass::CNF;
    using TFisTEFDClass::NCN;
    // The using lines above keep the base overloads visible; without them, declaring one NCN, CNF
    // or CNC here would hide the others.
    void NCN(const QString& Rede, const QString& NSU, const QString& Finalizacao, Currency Valor,
             const QString& DocumentoVinculado) override;
    void CNF(const QString& Rede, const QString& NSU, const QString& Finalizacao,
             const QString& DocumentoVinculado) override;
    bool CNC(const QString& Rede, const QString& NSU, const QDateTime& DataHoraTransacao,
             Currency Valor, const QString& CodigoAutorizacaoTransacao) override;
    bool PRE(Currency Valor, const QString& DocumentoVinculado = {}, int Moeda = 0) override;
    void ExibirMensagemPinPad(const QString& MsgPinPad) override;

    void FinalizarTransacao(bool Confirma, const QString& DocumentoVinculado,
                            const QString& ParamAdic = {});

    // Forwards to the library for owners.
    int DefineMensagemPermanentePinPad(const QString& Mensagem);
    int ObtemQuantidadeTransacoesPendentes(const QDate& Data, const QString& CupomFiscal);
    int EnviaRecebeSiTefDireto(int16_t RedeDestino, int16_t FuncaoSiTef, int16_t OffsetCartao,
                               const QString& DadosTx, QString& DadosRx, int16_t& CodigoResposta,
                               int16_t TempoEsperaRx, const QString& CupomFiscal, bool Confirmar,
                               const QString& Operador);
    int ValidaCampoCodigoEmBarras(const QString& Dados, int16_t& Tipo);
    bool VerificaPresencaPinPad();
    QString ObtemDadoPinPadDiretoEx(int TipoDocumento, const QString& ChaveAcesso,
                                    const QString& Identificador);

    bool UsaTratamentoCielo();
    // Restricoes and Documento arrive by value and can be adjusted without touching the caller's
    // strings. Inside the method the parameter Restricoes hides the member of that name.
    int AbrirFuncaoSiTef(int Funcao, const QString& Header, QString Restricoes, QString Documento,
                         Currency Valor);
    // Takes no function number: it continues the function AbrirFuncaoSiTef has opened, so it must
    // not be called first.
    int ConduzirFuncaoSiTef();
    void MostrarErroFuncao(int Resultado);

private:
    TFisTEFDRespCliSiTef& RespCliSiTef();
    // Opens a function, runs its dialogue, shows a failure; the result.
    int ExecutaFuncao(int Funcao, const QString& Header, const QString& Restricoes,
                      const QString& Documento, Currency Valor);
    void GravaResposta(int Identificacao, const QString& valor);
    QString DocumentoPadrao() const;

    TFisTEFCliSiTefAPI FAPI;
    bool FIniciouRequisicao = false, FReimpressao = false, FCancelamento = false;
    QString FDocumentosProcessados, FArqBackUp;
    int FUltimoSTS = 0;
};

} // namespace velk
