#pragma once
// Base of every card-payment kind (gerenciador padrão): the file-exchange cycle
// with an external payment program, the operations as requests, the pending
// transactions with their backup copies (which outlive a crash), the printing
// of non-payment receipts, the checks before a payment and the kind's log.
#include "UFisTEFDReq.h"
#include "UFisTEFErro.h"
#include "UFisTEFResp.h"

#include <functional>
#include <memory>

namespace velk {

class TFisTEFD;

// Deletes a file (nothing for an empty name); raises EFisTEFArquivo when the
// file is still there afterwards.
void ApagarArquivoTEF(const QString& NomeArquivo);

class TFisTEFDClass {
public:
    TFisTEFDClass(TFisTEFD* AOwner, const QString& Nome, TFisTEFDTipo Tipo);
    virtual ~TFisTEFDClass();
    TFisTEFDClass(const TFisTEFDClass&) = delete;
    TFisTEFDClass& operator=(const TFisTEFDClass&) = delete;

    QString Name() const { return FName; }
    TFisTEFDTipo Tipo() const { return FTipo; }
    virtual QString ClassName() const { return QStringLiteral("TFisTEFDClass"); }
    // Exchanges files with an external payment program.
    virtual bool TrocaArquivos() const { return false; }

    QString ArqLOG;
    bool LogDebug = false;
    bool Habilitado = false;
    bool AutoAtivarGP = true;
    int IDSeq = 0;
    bool SalvarArquivoBackup = true;
    int EsperaSTS = 7;
    QString ArqReq, ArqTemp, ArqSTS, ArqResp, GPExeName;

    int NumVias() const { return FNumVias; }
    virtual void SetNumVias(int valor) { FNumVias = valor; }
    TFisTEFDReq& Req() { return FReq; }
    TFisTEFDResp& Resp() { return *FResp; }
    bool AguardandoResposta() const { return FAguardandoResposta; }
    bool Inicializado() const { return FInicializado; }
    void SetInicializado(bool valor);

    virtual void IniciarRequisicao(const QString& AHeader, int AID = 0);
    virtual void IncluirDadosAutomacao() {}
    virtual void FinalizarRequisicao();
    virtual bool RespostaConfere();
    virtual void LerRespostaRequisicao();
    virtual void FinalizarResposta(bool ApagarArqResp);
    virtual QString CopiarResposta();
    virtual void ProcessarResposta();
    virtual bool ProcessarRespostaPagamento(const QString& IndiceFPG_ECF, Currency Valor);
    virtual void VerificarRequisicaoIniciada();
    virtual void ImprimirRelatorio();
    virtual void ConfirmarPendentesDosBackups();
    virtual void VerificarTransacaoPagamento(Currency Valor);
    virtual bool EhRequisicaoPagamento(const QString& Header) const;
    virtual void Inicializar();
    virtual void DesInicializar();
    virtual void AtivarGP();
    virtual void VerificaAtivo();
    virtual void VerificarTransacoesPendentesClass(bool aVerificarCupom);
    virtual void CancelarTransacoesPendentesClass();
    virtual void ConfirmarTransacoesAnteriores();
    virtual void ATV();
    virtual bool ADM();
    virtual bool CRT(Currency Valor, const QString& IndiceFPG_ECF,
                     const QString& DocumentoVinculado = {}, int Moeda = 0);
    virtual bool CDP(const QString& EntidadeCliente, QString& Resposta);
    virtual bool CHQ(Currency Valor, const QString& IndiceFPG_ECF,
                     const QString& DocumentoVinculado, const QString& CMC7, QChar TipoPessoa,
                     const QString& DocumentoPessoa, const QDate& DataCheque, const QString& Banco,
                     const QString& Agencia, const QString& AgenciaDC, const QString& Conta,
                     const QString& ContaDC, const QString& Cheque, const QString& ChequeDC,
                     const QString& Compensacao);
    void NCN();
    virtual void NCN(const QString& Rede, const QString& NSU, const QString& Finalizacao,
                     Currency Valor, const QString& DocumentoVinculado);
    void CNF();
    virtual void CNF(const QString& Rede, const QString& NSU, const QString& Finalizacao,
                     const QString& DocumentoVinculado);
    bool CNC();
    virtual bool CNC(const QString& Rede, const QString& NSU, const QDateTime& DataHoraTransacao,
                     Currency Valor, const QString& CodigoAutorizacaoTransacao);
    virtual bool PRE(Currency Valor, const QString& DocumentoVinculado = {}, int Moeda = 0);
    virtual void ExibirMensagemPinPad(const QString& MsgPinPad);

    void GravaLog(const QString& AString, bool Traduz = false);
    std::unique_ptr<TFisTEFDResp> CriarResposta(TFisTEFDTipo Tipo) const;
    void VerificaInicializado();
    TFisTEFD& Owner() { return FOwner; }

protected:
    // Waits for `arquivo`, calling the owner each round, until it exists,
    // `esgotado` says the time is over or the owner interrupts.
    bool AguardaArquivo(const QString& prefixo, const QString& arquivo,
                        const std::function<int()>& segundos, const std::function<bool()>& esgotado,
                        bool& interromper);
    // Registers an approved payment at the fiscal printer, asking to try again
    // after a printer failure; giving up cancels the receipt and undoes the
    // pending transactions. True when registered.
    bool RegistrarPagamento(TFisTEFDResp& pendente, const QString& IndiceFPG_ECF, Currency Valor);
    // Handles each backup file in turn; one whose handling keeps failing is
    // tried a few times, logged and left for the next initialisation; one
    // whose content is refused is put aside at once. Returns how many were
    // put aside.
    int TrataBackups(QStringList arquivos, const QString& operacao, const QString& falha,
                     const std::function<void(const QString&)>& trata);
    // Moves a refused file into PastaRecusados() (never read again) and logs
    // why and where; a file that cannot be moved stays and is logged.
    void AfastaArquivoRecusado(const QString& nome, const QString& operacao,
                               const EFisTEFErro& erro);
    // Ends a request that reads a response: processes it and always finishes it.
    bool ConcluirComoADM();
    // Prints the receipt of a non-payment response as a pending one, then
    // empties the pending list.
    void ImprimirComoPendente();
    // The backup files of this kind, as the folder lists them.
    QStringList ArquivosBackup() const;
    // The folder beside the backups that keeps the refused files.
    QString PastaRecusados() const;
    void SubstituiResp(std::unique_ptr<TFisTEFDResp> resp) { FResp = std::move(resp); }
    void SetAguardandoResposta(bool v) { FAguardandoResposta = v; }
    void MarcaInicializado(bool v) { FInicializado = v; }
    // Sleeps the owner's EsperaSleep while the application handles its events.
    void Espera();

    TFisTEFD& FOwner;

private:
    QString FName;
    TFisTEFDTipo FTipo;
    int FNumVias = 2;
    TFisTEFDReq FReq;
    std::unique_ptr<TFisTEFDResp> FResp;
    bool FAguardandoResposta = false;
    bool FInicializado = false;
};

// Base of the kinds that exchange files with an external payment program.
class TFisTEFDClassTXT : public TFisTEFDClass {
public:
    TFisTEFDClassTXT(TFisTEFD* AOwner, const QString& Nome, TFisTEFDTipo Tipo);
    QString ClassName() const override { return QStringLiteral("TFisTEFDClassTXT"); }
    bool TrocaArquivos() const override { return true; }
};

} // namespace velk
