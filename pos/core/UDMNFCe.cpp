// The main data module's fiscal components: their stored settings, the copy of
// the company settings of PARAMETROS into them before each use, and the
// status window that shows the phases of a web-service call.
#include "Func.h"
#include "UConfInstalacao.h"
#include "UDM.h"
#include "UDMDANFce.h"
#include "ULog.h"
#include "URestruturaBanco.h"
#include "UStatus.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Process-wide, as the application owns it: created on first use and kept.
QPointer<TfrmStatus> frmStatus;

// The QPointer turns null by itself when the window is destroyed, so the next call builds a new
// window instead of handing out a dangling pointer.
TfrmStatus* CriaJanelaStatus() {
    if (!frmStatus)
        frmStatus = new TfrmStatus;
    return frmStatus;
}

// The caller usually goes on to block in a service call, so the pending events are handled here to
// get the text drawn. Other slots may run during that step, and a caller must tolerate it.
void MostraJanelaStatus(const QString& texto) {
    TfrmStatus* janela = CriaJanelaStatus();
    janela->lblStatus()->setText(texto);
    janela->repaint();
    janela->show();
    janela->raise();
    QCoreApplication::processEvents();
}

// A PARAMETROS column as text (null gives "").
QString Texto(const QSqlRecord& p, const char* coluna) {
    // A column absent from the record also gives "", so an empty record reads as a row of blank
    // settings.
    return p.value(QString::fromLatin1(coluna)).toString();
}

// An integer position of an enumeration stored in PARAMETROS; nothing when the
// column is empty or the number is outside the enumeration.
template <typename E> bool Posicao(const QSqlRecord& p, const char* coluna, int quantos, E& valor) {
    bool ok = false;
    const int n = Texto(p, coluna).trimmed().toInt(&ok);
    // `quantos` is one past the last position: with 3, the texts "0" to "2" pass and "3" is
    // refused. `valor` is written only on success, and an empty column fails the conversion, so it
    // is logged too.
    if (!ok || n < 0 || n >= quantos) {
        GravaLog(QStringLiteral("PARAMETROS.%1 fora das opções: \"%2\"")
                     .arg(QString::fromLatin1(coluna), Texto(p, coluna)));
        return false;
    }
    valor = static_cast<E>(n);
    return true;
}

// Steps 1 to 12 of the configuration, shared by both components. `p` is the
// company's PARAMETROS row.
void Configura(velk::TFisNFe& nfce, const QSqlRecord& p, bool emissao) {
    auto& cfg = nfce.Configuracoes();
    auto& geral = cfg.Geral();
    auto& arquivos = cfg.Arquivos();
    auto& ws = cfg.WebServices();

    // 1.
    geral.SetAtualizarXMLCancelado(true);
    geral.SetFormaEmissao(velk::teNormal);
    geral.SetSalvar(true);
    arquivos.SetSepararPorCNPJ(true);
    if (emissao)
        arquivos.SetEmissaoPathNFe(true);
    // 2, 3.
    const QString transmitidas = Texto(p, "NFCE_PASTA_TRANSMITIDAS");
    arquivos.SetPathSalvar(transmitidas + u'\\' + CNPJEmitente);
    arquivos.SetPathSchemas(CaminhoNaPastaPrograma(QStringLiteral("Schemas\\ve400")));
    // 4.
    geral.SetModeloDF(velk::moNFCe);
    // The range is tested before the cast because the number comes from the database; one outside
    // it leaves the version as it was.
    if (VersaoDFe >= velk::ve200 && VersaoDFe <= velk::ve400)
        geral.SetVersaoDF(static_cast<velk::TpcnVersaoDF>(VersaoDFe));
    if (VersaoQRCodeNFCe >= velk::veqr000 && VersaoQRCodeNFCe <= velk::veqr300)
        geral.SetVersaoQRCode(static_cast<velk::TpcnVersaoQrCode>(VersaoQRCodeNFCe));
    // 5. The certificate store is the installation's folder of PKCS#12 files;
    //    the password is kept there too, by serial number.
    const QString serie = Texto(p, "NUMERO_SERIE_CERTIFICADO").trimmed();
    if (const QString pasta = ConfInstalacao::PastaCertificados(); !pasta.isEmpty())
        nfce.SSL().SetPastaCertificados(pasta);
    cfg.Certificados().SetNumeroSerie(serie);
    // The installation's password wins; the PARAMETROS one is read only when no password is found
    // under this serial number.
    QString senha = ConfInstalacao::SenhaCertificado(serie);
    if (senha.isEmpty())
        senha = Texto(p, "SENHA_CERTIFICADO").trimmed();
    cfg.Certificados().SetSenha(senha.toUtf8());
    // 6.
    bool ok = false;
    const velk::TFisTipoAmbiente ambiente =
        velk::TextoParaTipoAmbiente(ok, Texto(p, "NFCE_AMBIENTE").trimmed());
    if (!ok)
        GravaLog(QStringLiteral("PARAMETROS.NFCE_AMBIENTE fora das opções: \"%1\"")
                     .arg(Texto(p, "NFCE_AMBIENTE")));
    ws.SetAmbiente(ambiente);
    // 7.
    ws.SetUF(Texto(p, "ESTADO_NFE").trimmed());
    velk::TSSLType tipo{};
    // The last enumerator plus one serves as the count, so these limits must follow the
    // enumeration if values are added after it. When the column is refused, the empty `tipo` is
    // not used and the earlier setting stands; the four library choices below work alike.
    if (Posicao(p, "SSLTYPE", velk::LT_SSHv2 + 1, tipo))
        ws.SetSSLType(tipo);
    velk::TSSLCryptLib crypt{};
    if (Posicao(p, "CRYPTLIB", velk::cryCNGCrypt + 1, crypt))
        geral.SetSSLCryptLib(crypt);
    velk::TSSLHttpLib http{};
    if (Posicao(p, "HTTPLIB", velk::httpIndy + 1, http))
        geral.SetSSLHttpLib(http);
    velk::TSSLLib lib{};
    if (Posicao(p, "SSLLIB", velk::libCustom + 1, lib))
        geral.SetSSLLib(lib);
    velk::TSSLXmlSignLib xml{};
    if (Posicao(p, "XMLSIGNLIB", velk::xsLibXml2 + 1, xml))
        geral.SetSSLXmlSignLib(xml);
    // The installation may name its own services table and extra authorities
    // for the HTTPS services (neither lives in the databases).
    if (const QString tabela = ConfInstalacao::TabelaServicosNFe(); !tabela.isEmpty())
        arquivos.SetIniServicos(tabela);
    if (const QString ac = ConfInstalacao::ArquivoCAExtra(); !ac.isEmpty())
        nfce.SSL().SetArquivoCA(ac);
    // 8.
    ws.SetVisualizar(false);
    geral.SetExibirErroSchema(true);
    arquivos.SetSepararPorMes(true);
    // 9.
    arquivos.SetPathNFe(transmitidas);
    arquivos.SetPathEvento(Texto(p, "NFCE_PASTA_CANCELADAS"));
    arquivos.SetPathInu(Texto(p, "NFCE_PASTA_INUTILIZADAS"));
    // 11.
    ws.SetTimeOut(EnvioTimeout > 0 ? EnvioTimeout : 20000);
    ws.SetAguardarConsultaRet(10000);
    ws.SetIntervaloTentativas(2000);
    ws.SetTentativas(2);
    ws.SetAjustaAguardaConsultaRet(false);
    // 12. Without a CSC identifier the QR code keeps what it had.
    const QString idToken = Texto(p, "NFCE_ID_TOKEN").trimmed();
    // Identifier and token are replaced together, so a new token is not paired with an old
    // identifier.
    if (!idToken.isEmpty()) {
        geral.SetIdCSC(idToken);
        geral.SetCSC(Texto(p, "NFCE_TOKEN").trimmed());
    }
}

// Runs in the caller's transaction. Without a row for the company the record comes back empty, not
// as an error.
QSqlRecord Parametros(const QSqlDatabase& db) {
    QSqlQuery q =
        ExecutaSql(db, QStringLiteral("SELECT * FROM PARAMETROS WHERE COD_EMP = :COD_EMP"),
                   {{"COD_EMP", CodEmpresa}});
    QSqlRecord r;
    if (q.next())
        r = q.record();
    return r;
}

} // namespace

// Starting values for both components, before any database is read. Configura later overwrites
// several of them, such as the state and the timeout, but the four library choices survive
// whenever their PARAMETROS column is refused.
void TDM::PadroesNFCe() {
    for (velk::TFisNFe* nfce : {&NFCe, &NFCe_Auto}) {
        auto& cfg = nfce->Configuracoes();
        cfg.Geral().SetSSLLib(velk::libWinCrypt);
        cfg.Geral().SetSSLCryptLib(velk::cryWinCrypt);
        cfg.Geral().SetSSLHttpLib(velk::httpWinHttp);
        cfg.Geral().SetSSLXmlSignLib(velk::xsLibXml2);
        cfg.Geral().SetFormatoAlerta(
            QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."));
        cfg.Geral().SetValidarDigest(false);
        cfg.Geral().SetModeloDF(velk::moNFCe);
        cfg.Geral().SetAtualizarXMLCancelado(true);
        cfg.WebServices().SetUF(QStringLiteral("MG"));
        cfg.WebServices().SetAguardarConsultaRet(0);
        cfg.WebServices().SetTimeOut(20000);
        cfg.WebServices().SetQuebradeLinha(QStringLiteral("|"));
        cfg.RespTec().SetIdCSRT(0);
    }
    NFCe.Configuracoes().Geral().SetVersaoQRCode(velk::veqr300);
    // Only NFCe reports its phases. NFCe_Auto is configured for a job on another thread, and Qt
    // widgets may be used only on the GUI thread.
    NFCe.SetOnStatusChange([this](QObject* Sender) { NFCeStatusChange(Sender); });
}

void TDM::ConfiguraNFCe() {
    QSqlDatabase db = IBDatabase.Banco();
    TTransacao t(db);
    const QSqlRecord p = Parametros(db);
    Configura(NFCe, p, true);
    // 13.
    NFCe.Configuracoes().Geral().SetFormatoAlerta(QStringLiteral("%TAG%(%DESCRICAO%) - %MSG%."));
    // 14.
    ObservacaoNFCe = Texto(p, "NFCE_OBSERVACAO").trimmed();
    ServidorSMTP = Texto(p, "SERVIDOR_SMTP");
    PortaSMTP = Texto(p, "PORTA_SMTP");
    UsuarioSMTP = Texto(p, "USUARIO_SMTP");
    // Unlike the other SMTP columns, the password is not copied as stored: it is unscrambled
    // first.
    SenhaSMTP = DesembaralhaSenha(Texto(p, "SENHA_SMTP"));
    SMTPConexaoTLS = Texto(p, "SMTP_CONEXAO_SEGURA_TLS");
    SMTPConexaoSSL = Texto(p, "SMTP_CONEXAO_SEGURA_SSL");
    // 10 and 15 to 17: the receipt report's PDF folder, logo, templates and
    // printer.
    ConfiguraDANFce(DANFce, TConfiguracaoDANFce{Texto(p, "NFCE_PASTA_PDF"), CNPJEmitente,
                                                Texto(p, "CAMINHO_LOGOMARCA_DANFE"), TipoImpressao,
                                                PapelTamanho, ImpressoraNFCe, ImpressaoResumida});
    // 18.
    t.Commit();
}

// Qt ties a database connection to its thread, so the main connection cannot be borrowed here.
// Later calls reuse the one already open.
void TDM::ConfiguraNFCeAuto() {
    // The job's own connection, opened on the job's thread.
    if (!IBDataAuto.Connected())
        IBDataAuto.Connect();
    ConfiguraNFCeAuto(IBDataAuto.Banco());
}

// Takes the connection as a parameter, and leaves out the SMTP, alert format and receipt report
// settings that ConfiguraNFCe fills in.
void TDM::ConfiguraNFCeAuto(QSqlDatabase db) {
    TTransacao t(db);
    const QSqlRecord p = Parametros(db);
    Configura(NFCe_Auto, p, false);
    ObservacaoNFCe = Texto(p, "NFCE_OBSERVACAO").trimmed();
    t.Commit();
}

// A null value or text that is not a number converts to 0. For the timeout, 0 becomes 20000; for
// the two versions 0 is kept, since only a negative number is replaced by 3.
void DefineEstadoEnvioNFCe(const QVariant& timeout, const QVariant& versaoDF,
                           const QVariant& versaoQRCode) {
    EnvioTimeout = timeout.toInt();
    if (EnvioTimeout <= 0)
        EnvioTimeout = 20000;
    VersaoDFe = versaoDF.toInt();
    if (VersaoDFe < 0)
        VersaoDFe = 3;
    VersaoQRCodeNFCe = versaoQRCode.toInt();
    if (VersaoQRCodeNFCe < 0)
        VersaoQRCodeNFCe = 3;
}

// Must run before the components are configured, because Configura reads the three globals set
// here. The record holds its own values, so it stays readable after the commit.
void TDM::CarregaEstadoNFCe() {
    QSqlDatabase db = IBDatabase.Banco();
    TTransacao t(db);
    const QSqlRecord p = Parametros(db);
    t.Commit();
    DefineEstadoEnvioNFCe(p.value(QStringLiteral("ENVIO_TIMEOUT")),
                          p.value(QStringLiteral("VERSAO_DF")),
                          p.value(QStringLiteral("VERSAO_QRCODE")));
}

void TDM::NFCeStatusChange(QObject* /*Sender*/) {
    // Indexed by the numeric status, so the order must match the component's enumeration. Entry 0
    // is only a filler that keeps the positions aligned.
    static const char* const textos[] = {
        nullptr,
        "Verificando Status do servico...",
        "Enviando dados da NFC-e...",
        "Recebendo dados da NFC-e...",
        "Consultando NFC-e...",
        "Enviando cancelamento de NFC-e...",
        "Enviando pedido de Inutilização...",
        "Consultando Recibo de Lote...",
        "Consultando Cadastro...",
        "Enviando E-mail...",
        "Enviando Carta de Correção...",
        "Enviando Evento...",
    };
    const int status = static_cast<int>(NFCe.Status());
    // The window is hidden, not destroyed, so the next phase reuses it. A status past the table,
    // 12 or more, leaves the window as it is.
    if (status == velk::stIdle) {
        if (frmStatus)
            frmStatus->hide();
    } else if (status < int(std::size(textos))) {
        MostraJanelaStatus(QString::fromUtf8(textos[status]));
    }
    QCoreApplication::processEvents();
}

// An empty text hides the window. Standard exceptions end in the log, so a failing status display
// does not interrupt the work it reports on.
void TDM::Status(const QString& Texto) {
    try {
        if (Texto.isEmpty()) {
            if (frmStatus)
                frmStatus->hide();
            return;
        }
        MostraJanelaStatus(u' ' + Texto);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro na janela de status: ") + QString::fromUtf8(e.what()));
    }
}

// Null until a first status has been shown, since this does not create the window; the caller must
// test it and must not keep it as its own.
TfrmStatus* TDM::JanelaStatus() const {
    return frmStatus;
}
