#pragma once
// Main data module of the point of sale: the connections to the terminal
// database, the start-up sequence, the process-wide state of the terminal,
// NFC-e numbering and lookups, form scaling and skin pictures.
#include "UBanco.h"
#include "UCurrency.h"
#include "UFisMail.h"
#include "UFisNFeComponente.h"
#include "UFisNFeDANFCEFR.h"
#include "UFisPosPrinter.h"
#include "UFisRDprint.h"
#include "UVendaAtual.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QSqlDatabase>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QWidget;
class QTimer;
class TPopup;
class TfrmStatus;

// ---- State of the terminal, loaded once and read everywhere ----------------

// Identity and session
inline int CodEmpresa = 0;
inline int CodCaixa = 0;
inline int SerieNFCe = 0;
inline int CodUsuario = 0;
inline int CodVendedor = 0;
inline QString NomeVendedor;
// USUARIO.NOME_USU of the login (the seller chosen on a sale may differ).
inline QString NomeUsuario;
inline QString VersaoBanco;    // SYSTEM build as digits (dotted while the login is open)
inline QString VersaoPrograma; // build of the program file as digits (the same)
inline QString NomeTerminal;
inline QString IPTerminal;
inline bool MultiEmpresa = false;
inline QString FrenteIP;
inline QString CaminhoBancoMultiEmp;
inline QString FrentePorta;
inline QString VelkIP;
inline QString VelkBanco;
inline QString VelkPorta;
inline bool ConectadoVELK = false;
inline QString CNPJEmitente;
inline QString FantasiaEmpresa;
inline QString RazaoEmpresa;
inline QString EnderecoEmpresa;
inline QString NumeroEmpresa;
inline QString BairroEmpresa;
inline QString CidadeEmpresa;
inline QString EstadoEmpresa;
inline QString CEPEmpresa;
inline QString IEEmpresa;
inline int TipoEmissor = 0;
inline bool CaixaLivre = false;
inline bool ServidorVELK = false;
inline QString AtualizaBanco;
// Shared with the import jobs.
inline std::atomic<bool> AtualizandoEstoque{false};
inline std::atomic<bool> AtualizandoClientes{false};
inline std::atomic<bool> CancelaAtualizacao{false};
// Last completed import runs as read from PARAMETROS (null until read); written
// on the user-interface thread before a job starts.
inline QDateTime DataAtualizacaoEstoque;
inline QDateTime DataAtualizacaoClientes;

// CONF.INI flags
inline QString SkinAtual;
inline bool ColocaZeros = false;
inline int NumZeros = 0;
inline bool PQSempre = false;
inline bool TeclasSemQuantidade = false;
inline bool SelecionaCliente = false;

// Terminal settings (CAIXA)
inline int TamanhoDescCupom = 0;
inline int IndiceGaveta = 0;
inline int CasasDecimaisQtd = 0;
inline bool TruncarValores = false;
inline bool EcfMfd = false;
inline bool UsaTEF = false;
inline QString IPServidorTEF;
inline QString EnderecoServidorTEF;
inline QString IdLojaTEF;
inline QString IdTerminalTEF;
inline int TipoTEF = 0;
inline QString ImpressoraNFCe;
inline QString TipoImpressao;
inline QString PapelTamanho;
inline int ModeloImpressora = 0;
inline bool AvisoImpressao = false;
inline bool ImpressaoResumida = false;
inline bool AbreGavetaFinal = false;
inline int IndiceBalanca = 0;
inline int PortaBalanca = 0;
inline int BaudBalanca = 0;

// Company settings (PARAMETROS)
inline bool VendeEstoqueNegativo = false;
inline bool SomenteComEstoque = false;
inline bool ImportaDAVAvisoEstoque = false;
inline bool CopiaXMLClienteAtivo = false;
inline QString LocalXMLCliente;
inline bool InutilizarNFCeAuto = false;
inline bool EnviarNFCeAuto = false;
inline int TentativasReenvio = 0;
inline int EnvioTimeout = 0;
inline bool AvisoBackupClose = false;
inline bool BaseICMSXML = false;
inline bool SenhaDesconto = false;
inline bool MultiLoja = false;
inline bool ProdQPS = false;
inline bool BuscarSempreCodBarras = false;
inline bool AbreBuscaProdutoSempre = false;
inline bool BaixaProdutoCompostoKit = false;
inline bool UsaEstoqueReserva = false;
inline bool ReformaTributaria = false;
inline bool ExibeNotaVersao = false;
inline int VersaoDFe = 0;
inline int VersaoQRCodeNFCe = 0;
inline int TamanhoCodigoBalanca = 0;
inline int PrecoPesoBalanca = 0;
inline int TipoVendaPadraoPrazo = 0;
inline int TabelaPrecoPrazo = 0;
inline QString ObservacaoNFCe;
inline QString ServidorSMTP;
inline QString PortaSMTP;
inline QString UsuarioSMTP;
inline QString SMTPConexaoTLS;
inline QString SMTPConexaoSSL;
inline QString SenhaSMTP;
inline QString NumeroSerieCertificado;
inline QString ValidadeCertificado;
inline bool CertificadoVencido = false;
// "Habilitar recuperação de XMLs" of the main menu (memory only).
inline bool RecuperaXML = false;

// EnvioTimeout, VersaoDFe and VersaoQRCodeNFCe from their PARAMETROS columns
// ENVIO_TIMEOUT, VERSAO_DF and VERSAO_QRCODE: no time-out above 0 gives
// 20000 ms, a negative version 3. Every reader of these columns goes through it.
void DefineEstadoEnvioNFCe(const QVariant& timeout, const QVariant& versaoDF,
                           const QVariant& versaoQRCode);

// Caption of the operator messages: "VELK NFC-e " + VersaoBanco.
QString TituloVELK();
// The class library's plain message box (caption "VELK NFCe").
void ShowMessage(const QString& texto);
// "1271" -> "1.2.7.1": a dot after each of the first three characters.
QString VersaoComPontos(const QString& versao);

// Scale factors of ScaleForm for a screen of that size (designed for 1024 x 768).
struct TFatoresEscala {
    double PW = 100; // width in percent of 1024
    double PH = 100; // height in percent of 768
    double Aspecto = 0.75;
    double Fonte() const { return (PW + PH) / 2; }
    // Factor of the height of a window that is not full screen.
    double Altura() const;
};
TFatoresEscala FatoresEscala(int larguraTela, int alturaTela);
// x * fator / 100 rounded to the nearest integer, halves to even.
int Escala(int valor, double fator);
// How a program scales its windows where it differs from the point of sale.
struct TOpcoesEscala {
    // One factor, the smaller of PW and PH, for the window, its controls and
    // their fonts. Without it (the updater's panel) the width follows PW, the
    // height the screen's shape, the controls' places PW across and PH down.
    bool FatorUnico = true;
    // A full-screen window's height is its design height x PH (the point of
    // sale fills the screen above the task bar instead).
    bool AlturaTelaInteiraPorPH = false;
    // Every window takes the family "Segoe UI".
    bool FonteSegoeUI = true;
};
// Fits a window designed for 1024 x 768 to the screen with the factors PW and
// PH (TDM::ScaleForm is this with the point of sale's own factors).
void EscalaJanela(QWidget* F, double PW, double PH, bool TelaInteira,
                  const TOpcoesEscala& opcoes = {});
// Size of the screen of a window (the primary screen without one).
QSize TamanhoTela(const QWidget* w = nullptr);
// Height of what the desktop keeps for itself at the screen's edges (the task bar).
int AlturaBarraTarefas(const QWidget* w = nullptr);
// The part of the screen windows may take (without the task bar).
QRect AreaLivreTela(const QWidget* w = nullptr);

class TDM : public QObject {
    Q_OBJECT
public:
    TDM();
    ~TDM() override; // DataModuleDestroy

    // The start-up sequence; the program main runs it right after creating DM.
    void DataModuleCreate();

    // Reads key `sVariavel` of section `sSecao` of the INI file; empty when missing.
    // Usable before the data module exists.
    static QString LeIni(const QString& sArqIni, const QString& sSecao, const QString& sVariavel);
    // Writes into section `sSecao` the key given third with the value given
    // fourth (callers pass file, section, key, value). Throws when the file
    // cannot be written.
    static void GravaIni(const QString& sArqIni, const QString& sSecao, const QString& sValor,
                         const QString& sVariavel);

    // ---- Connections: the user-interface thread, then one per job ----------
    TConexaoFirebird IBDatabase{QStringLiteral("IBDatabase")};
    TConexaoFirebird IBServer{QStringLiteral("IBServer")};
    TConexaoFirebird IBDataVendaNFCe{QStringLiteral("IBDataVendaNFCe")};
    TConexaoFirebird IBDataEstoque{QStringLiteral("IBDataEstoque")};
    TConexaoFirebird IBDataClientes{QStringLiteral("IBDataClientes")};
    TConexaoFirebird IBDataAuto{QStringLiteral("IBDataAuto")};

    // ---- Fields -------------------------------------------------------------
    QString PastaArqVends;
    bool Cortar = false;
    bool ErroArquivoAuxiliar = false;
    bool TecladoBloqueado = false;
    QString FundoCaixa, Fundotroco, FundoFechaVenda, FundoCarrega, FundoMenTef, FundoEntradaTef,
        FundoMenuTef, FundoBalanca, FundoLogin, LogoRestaurante;
    double PW = 100;
    double PH = 100;
    int tmAltura = 0;
    std::unique_ptr<QImage> ImgTempCia;

    // ---- Receipt printers, with the values of the data module's form --------
    // PosPrinter is configured but never driven; PosPrinterGaveta only opens
    // the cash drawer.
    static std::unique_ptr<TFisPosPrinter> NovaPosPrinter(const QString& nome);
    std::unique_ptr<TFisPosPrinter> PosPrinter = NovaPosPrinter(QStringLiteral("PosPrinter"));
    std::unique_ptr<TFisPosPrinter> PosPrinterGaveta =
        NovaPosPrinter(QStringLiteral("PosPrinterGaveta"));

    // The 40-column text printer of the cash receipts; its destination is
    // the installation setting [Impressoras] Texto (empty: the CUPS default
    // queue), read when a receipt is printed.
    TFisRDprint RDprint1;

    // ---- DANFE NFC-e report (form values set at creation) --------------------
    velk::TFisNFeDANFCEFR DANFce;

    // ---- Mail of receipts and of the accountant's package ---------------------
    velk::TFisMail Mail;

    // ---- NFC-e numbering and lookups (user-interface thread) ----------------
    // The terminal's next NFC-e number and series; with Gravar the counter moves
    // on (after 999999999 the series advances and numbers restart at 1).
    void NovoNumeroNFCe(int& NumeroNFCe, int& Serie, bool Gravar);
    int UltimoCOOVendido();
    void CancelaVenda(int iCooVenda);
    QString RetornaStringTabela(NomeSql CampoRetorno, NomeSql tabela, bool Server,
                                const QVariant& ValorChave, NomeSql Campochave);
    int RetornaIntegerTabela(NomeSql CampoRetorno, NomeSql tabela, int ValorChave,
                             NomeSql Campochave);
    int BuscaCodigoProduto(const QString& sCodBarra);
    velk::Currency TotalizaProdutos(const QString& sTipo, int iCodVenda);
    void TabelaPreco(int codtpv);
    QString IndiceRelGerencial(const QString& sTipo);
    QString BuscaIndice(int cod_cai, int cod_emp, int cod_grp);
    QString BuscaIndiceRR(int cod_cai, int cod_emp, int cod_grp);
    int BuscaFormaPagamento(const QString& sTipo);
    QString BuscaIndiceForma(int iForma);
    QString BuscaDescricaoFormaNaECF(int iForma);
    velk::Currency BuscaEstoqueProduto(int iCodPro, int iCodEmp);
    velk::Currency BuscaEstoqueReservaProduto(int iCodPro, int iCodEmp);
    velk::Currency BuscaEstoqueVenda(int iCodVen, int iCodPro);
    bool VerificaTecla(QChar Tecla);
    bool VerificaCaixaAberto();
    bool VerificaCaixaFechado();
    // Whether the terminal database answers before the till works on the
    // open sale (a lost attachment is opened again); when it cannot be
    // reached the operator is told which database it is, and the sale stays
    // as it is.
    bool ConfereConexao();
    bool Verifica_Certificado();
    void ComandosSQL(const QString& SQLc);
    void MensagemErroECF(const QString& sMensagem, bool bMostrar);
    static QString RetiraPonto(const QString& Text);
    // Calculated field CALC_TIPO of the card brands: "CRÉDITO", "DÉBITO",
    // "CRÉDITO/DÉBITO" for TIPO_CARTAO "C", "D", "A".
    static QString CalcTipoCartao(const QString& TIPO_CARTAO);

    // Registers terminal IDNovoCaixa with series nSerie in CAIXA and its index
    // tables; every step's error is logged and passed over.
    void Cadastra_Caixa(int IDNovoCaixa, int nSerie);

    // ---- Form scaling, pictures and the toast -------------------------------
    void ScaleForm(QWidget* F, bool TelaInteira);
    // PW and PH of the screen the windows open on (the first step of the creation).
    void MedeTela();
    void CriaImg();
    void DestroyImg();
    void CarregaImagem2(const QString& Arquivo, QImage& Img) const;
    QImage CarregaImagem(const QString& Arquivo) const;
    QColor BuscaCor(const QString& Arquivo, int X, int Y) const;
    void MostraPopUp(const QString& Titulo, const QString& Mensagen, bool Financeiro);

    // ---- Fiscal components: NFCe for the user-interface thread, NFCe_Auto
    //      for background work, each configured from PARAMETROS ------------
    velk::TFisNFe NFCe;
    velk::TFisNFe NFCe_Auto;
    // The components' settings before any configuration (run by the constructor).
    void PadroesNFCe();
    // NFCe from PARAMETROS of CodEmpresa on IBDatabase (user-interface thread).
    void ConfiguraNFCe();
    // NFCe_Auto from PARAMETROS on IBDataAuto, on the calling job's thread.
    void ConfiguraNFCeAuto();
    // The same read on a connection of the calling job's own.
    void ConfiguraNFCeAuto(QSqlDatabase db);
    // The state both configurations read besides PARAMETROS (document and
    // QR-code versions, web-service time-out), loaded from PARAMETROS of
    // CodEmpresa. The main window loads it with the other settings when it is
    // shown; the start-up checks run before that and load it first, so that
    // their consultations ask the services a sale asks.
    void CarregaEstadoNFCe();
    // OnStatusChange of NFCe: the phase of a web-service call in the status window.
    void NFCeStatusChange(QObject* Sender);
    // " " + Texto in the status window; an empty text hides it.
    void Status(const QString& Texto);
    // The status window, null until first used.
    TfrmStatus* JanelaStatus() const;

    // ---- Sales-table repairs of the start-up checks ------------------------
    // Steps 1 to 5: receipts sharing a key or a number, abandoned sales,
    // receipts without total, duplicate rejections without key.
    void ReparaNFCeEmitidas();
    // Steps 6 to 10: client names, negative change, cancelled status, changed products.
    void ReparaVendas();
    void ReparaChaveDuplicada();
    void ReparaNumeroDuplicado();
    void ApagaVendasAbandonadas();
    void ReparaTotalSemValor();
    void ReparaDuplicidadeSemChave();
    // Sales of this terminal whose closing or issue the end of the program
    // interrupted (run at start, before anything posts or repairs sales):
    // the payments of a closing that never drew a number are taken away; a
    // drawn number never sent, or one the authority does not know (217), is
    // given up and left pending for its voiding; one the authority holds
    // becomes the authorised or cancelled receipt (a first issue found
    // authorised is owed its DANFE: ImprimeRecibosDevidos prints it). A
    // contingency receipt not given up (a resend may have been killed while
    // sending it) is asked about too: authorised or cancelled it is recorded,
    // else it stays pending as it was. No answer, an error or an
    // answer that decides nothing leaves the sale as the end of the program
    // left it, as does a start without internet (InternetAtiva): a later
    // start asks again. Only a contingency receipt whose send was in course
    // (NFCE_ENVIO_EM_CURSO) is asked; the questions share one send time-out
    // and stop at the first without an answer (SefazSemRespostaNaPartida),
    // the rest left as they were. Gives the number of sales left so, asked
    // or not. Never raises.
    int RetomaVendasInterrompidas();
    // The authority gave no answer in time to the last start's questions.
    bool SefazSemRespostaNaPartida = false;
    // The start prints the receipt of each authorised sale of this terminal
    // since yesterday (the program's clock) that was never printed
    // (NFCE_IMPRESSA 'N': the program ended before it printed, or its print
    // failed), on the terminal's printer, and marks it; not a sale being
    // cancelled, cancelled or given up, and nothing at a start without
    // internet. Never raises.
    void ImprimeRecibosDevidos();
    // The same for one sale, when a send or a consultation outside the start
    // has just authorised it (the manager's sends, the resend job): a
    // receipt the till could not print is printed once it stands. Never
    // raises.
    void ImprimeReciboDevido(int CodVenda);

    // The back-office half of Cadastra_Caixa: the TERMINAL row "NFCE_CX" + number.
    void CadastraCaixaVELK(int IDNovoCaixa, int nSerie);

    // ---- The authorised XML of a receipt (user-interface thread) -----------
    // Stores `XML` in VENDAS.ARQ_XML of that sale; an empty text does nothing.
    void GravaXMLBanco(int CodVenda, const QByteArray& XML);
    // Copies the sale's authorised XML file into LocalXMLCliente, in the
    // company's folder and the month folder of its authorisation date.
    void CopiaXMLCliente(int CodVenda);
    // Starts the pending-receipt resend job on the worker-thread list
    // (NFCe_Auto and a connection of its own made from IBDataAuto); the job
    // enables the sale screen's AutoEnvioNFCe timer again when it ends.
    void EnviaNFCePendenteAuto();

    // ---- Back-office exchange: stock posting and the import jobs ------------
    // Posts the stock of the issued sales not posted yet and returns the stock
    // of the cancelled ones; never raises. `Progresso` receives the texts of
    // the start-up wait window.
    using TProgressoSincronia = std::function<void(const QString& texto)>;
    void SincronizaVendasVELK(const TProgressoSincronia& Progresso = {});
    // Posts the components of kit `CodigoComposicao` ("S" sale, "E" return);
    // true when it is a kit whose components were posted. With `BancoVELK`
    // the postings run in that connection's open transaction (the caller
    // commits or rolls back, and a collision with another writer is passed on
    // so that it can run again); without, on a connection of its own.
    // `Movimento` receives the CONTREG of the first movement row written.
    bool Composicao_Kit(const QString& Num_NFCe, const QString& CodigoComposicao,
                        const QString& E_S, velk::Currency Qtde,
                        const QSqlDatabase* BancoVELK = nullptr, int* Movimento = nullptr);
    void GravarLoja_Estoque(const QString& E_S, int codloja, int codprod, velk::Currency qtde);
    // tag 0: daily check; 1: run now silently; 2: run now with the progress window.
    void AtualizaEstoque(int tag);
    void VerificaEstoqueDia(int tag);
    void AtualizaClientes(int tag);
    void VerificaClientesDia(int tag);

private:
    void AtivaTerminal();
    void VerificaVersaoBanco();
    void onTempo();

    QTimer* Tempo = nullptr;
    TPopup* FPopup = nullptr;
};

// The main data module; null until the program main creates it.
inline TDM* DM = nullptr;

namespace velk {
class TNFeConsulta;
}
// The authority's answer to a consultation written into the sale, through
// VendaAutorizada or VendaCancelada: authorised or cancelled as
// SituacaoDaConsulta reads it; with the authorised XML (`xml`, when the
// receipt could be joined to its protocol) in the same commit.
void GravaSituacaoConsultada(const QSqlDatabase& db, int CodVenda,
                             const velk::TNFeConsulta& consulta, bool cancelada,
                             const QByteArray& xml = {});

// The skin's pictures and the field of the data module that holds each path.
struct TFundoSkin {
    const char* Arquivo;
    QString TDM::*Campo;
};
inline constexpr TFundoSkin FundosSkin[] = {
    {"fundo.jpg", &TDM::FundoCaixa},
    {"troco.jpg", &TDM::Fundotroco},
    {"fechavenda.jpg", &TDM::FundoFechaVenda},
    {"carregando.jpg", &TDM::FundoCarrega},
    {"tef.jpg", &TDM::FundoMenTef},
    {"tefentrada.jpg", &TDM::FundoEntradaTef},
    {"tefmenu.jpg", &TDM::FundoMenuTef},
    {"balanca.jpg", &TDM::FundoBalanca},
    {"login.jpg", &TDM::FundoLogin},
    {"logores.jpg", &TDM::LogoRestaurante},
};
