// The resend job of contingency receipts against the fake tax authority over
// HTTPS: which sales it picks, what each answer writes into the sale, the
// authorised receipt it saves, the hand-over of the others to the issue
// routine on the user-interface thread, and the sale screen's timer enabled
// again however the job ends.
#include "UDM.h"

#include "CertificadoTeste.h"
#include "Func.h"
#include "NfceTeste.h"
#include "PartidaTeste.h"
#include "SefazFalsa.h"
#include "TerminalTeste.h"
#include "UCaminhos.h"
#include "UFisCampo.h"
#include "UFisChaveAcesso.h"
#include "UFisNFe.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeWebServices.h"
#include "ULog.h"
#include "UMultiThreadNew.h"
#include "URelogio.h"
#include "UVendaAtual.h"
#include "VelkTeste.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

using velk::teste::CenarioSefaz;
using velk::teste::SefazFalsa;
using velk::teste::ServicoSefaz;

namespace {

const QString kCNPJ = QStringLiteral("42530613000180");
const QString kSenha = QStringLiteral("senha da loja");
const QDateTime kAutorizacao(QDate(2021, 11, 11), QTime(19, 10, 5));
const QDateTime kReenvio(QDate(2021, 11, 12), QTime(8, 0, 0));

QByteArray Le(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

velk::teste::OpcoesCertificado Loja() {
    velk::teste::OpcoesCertificado o;
    o.cnpj = kCNPJ;
    o.razaoSocial = QStringLiteral("LOJA DO TESTE LTDA");
    // Valid at the receipts' dates as well as now (the TLS peer checks the real clock).
    o.validoDe = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    o.validoAte = QDateTime::currentDateTime().addYears(1);
    return o;
}

// A key of the shop of another number.
QString Chave(int nNF) {
    return velk::MontarChaveAcesso(43, kCNPJ, 1, kAutorizacao, nNF, 1, 12345678, 65);
}

struct ChamadaEmissao {
    int venda = 0;
    bool reenvio = false;
    bool naInterface = false;
};

// The shop in Rio Grande do Sul (homologation): its certificate in the
// installation's folder, the fake authority, the terminal database, the sale
// screen's timer (stopped) and the issue routine the sale layer would register.
struct MundoReenvio {
    MundoReenvio() : certificado(ac.emiteA1(Loja())), sefaz(ac) {
        const QString pasta = velk::RaizVelk() + QStringLiteral("/certificados");
        certificado.gravaEm(pasta, kSenha, QStringLiteral("loja"));
        teste::EscreveInstalacao(QStringLiteral("[Certificados]\nPasta=%1\n[SenhasCertificados]\n"
                                                "%2=%3\n")
                                     .arg(pasta, certificado.serialHex(), kSenha));
        transmitidas = velk::RaizVelk() + QStringLiteral("/transmitidas");
        m.sql(QStringLiteral("UPDATE PARAMETROS SET NUMERO_SERIE_CERTIFICADO = '%1', "
                             "SENHA_CERTIFICADO = NULL, ESTADO_NFE = 'RS', NFCE_AMBIENTE = 2, "
                             "NFCE_PASTA_TRANSMITIDAS = '%2';")
                  .arg(certificado.serialHex(), transmitidas));
        QDir().mkpath(velk::PastaPrograma() + QStringLiteral("Schemas"));
        QFile::link(
            QDir(velk::teste::PastaDados() + QStringLiteral("/../../Schemas/ve400")).absolutePath(),
            velk::PastaPrograma() + QStringLiteral("Schemas/ve400"));
        CNPJEmitente = kCNPJ;
        VersaoDFe = 3;
        VersaoQRCodeNFCe = 3;
        InternetAtiva = true;
        m.dm().NFCe_Auto.Configuracoes().WebServices().SetParams(
            sefaz.TabelaServicos(QStringLiteral("NFCe"), QStringLiteral("RS")));
        m.dm().NFCe_Auto.SSL().SetArquivoCA(sefaz.caminhoAc());

        timer.setInterval(3600 * 1000);
        tela.show();
        TControlesTelaVenda controles;
        controles.Tela = &tela;
        controles.AutoEnvioNFCe = &timer;
        RegistraTelaVenda(controles);
        RegistraEmiteNFCe([this](int venda, bool reenvio) {
            chamadas.push_back(
                {venda, reenvio,
                 QThread::currentThread() == QCoreApplication::instance()->thread()});
            return true;
        });
        velk::FixaRelogio(kAutorizacao);
    }

    ~MundoReenvio() {
        RegistraEmiteNFCe({});
        RemoveTelaVenda();
        velk::DefineRelogio({});
    }

    // A receipt of the shop signed and authorised by the authority, its signed
    // file kept in the issue folder of its date as the contingency left it;
    // its key.
    QString AutorizadaPelaSefaz() {
        velk::TFisNFe emissor;
        auto& c = emissor.Configuracoes();
        c.Geral().SetModeloDF(velk::moNFCe);
        c.Geral().SetVersaoDF(velk::ve400);
        c.Geral().SetSSLCryptLib(velk::cryOpenSSL);
        c.Geral().SetSSLHttpLib(velk::httpWinHttp);
        c.Geral().SetSSLXmlSignLib(velk::xsLibXml2);
        c.Geral().SetValidarDigest(false);
        c.Geral().SetIdCSC(QStringLiteral("000001"));
        c.Geral().SetCSC(QStringLiteral("CSC-DE-TESTE-0123456789"));
        c.WebServices().SetUF(QStringLiteral("RS"));
        c.WebServices().SetAmbiente(velk::taHomologacao);
        c.WebServices().SetParams(
            sefaz.TabelaServicos(QStringLiteral("NFCe"), QStringLiteral("RS")));
        c.Certificados().SetSenha(kSenha.toUtf8());
        c.Certificados().SetDadosPFX(certificado.pkcs12(kSenha));
        c.Arquivos().SetPathSalvar(velk::RaizVelk() + QStringLiteral("/emissor"));
        c.Arquivos().SetPathSchemas(velk::PastaPrograma() + QStringLiteral("Schemas/ve400"));
        emissor.SSL().SetArquivoCA(sefaz.caminhoAc());

        velk::TNotasFiscais& notas = emissor.NotasFiscais();
        // From a text: a note read from a file is saved back beside it.
        EXPECT_TRUE(notas.LoadFromString(velk::teste::NfceTeste()));
        velk::NotaFiscal& nota = notas.Items(0);
        nota.NFe().Ide.dEmi = velk::DataHoraParaDias(kAutorizacao.addSecs(-60));
        nota.NFe().Emit.CNPJCPF = kCNPJ;
        nota.NFe().infNFeSupl = velk::TinfNFeSupl();
        notas.Assinar();
        const QString chave = nota.NumID();
        const QString pasta = transmitidas + u'/' + kCNPJ + QStringLiteral("/202111");
        QDir().mkpath(pasta);
        QFile f(pasta + u'/' + chave + QStringLiteral("-nfe.xml"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(nota.XMLOriginal());
        f.close();
        EXPECT_TRUE(emissor.WebServices().Envia(QStringLiteral("1"), true));
        EXPECT_FALSE(sefaz.protocolo(chave).isEmpty());
        return chave;
    }

    // Runs the job as the sale screen's timer does and waits for its end: the
    // timer enabled again and the thread gone. False when it did not end.
    bool Roda() {
        velk::FixaRelogio(kReenvio);
        m.dm().EnviaNFCePendenteAuto();
        return EsperaFim();
    }

    bool EsperaFim() { return EsperaJob() && timer.isActive(); }

    // The job's thread gone, and what it handed to this thread delivered.
    static bool EsperaJob() {
        QDeadlineTimer prazo(std::chrono::minutes(5));
        while (ListaMultiThread.Count() > 0 && !prazo.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
        return ListaMultiThread.Count() == 0;
    }

    // The keys consulted, in order.
    QStringList Consultadas() const {
        static const QRegularExpression chNFe(QStringLiteral("<chNFe>(\\d{44})</chNFe>"));
        QStringList chaves;
        for (const auto& r : sefaz.requisicoes(ServicoSefaz::ConsultaProtocolo))
            chaves << chNFe.match(QString::fromUtf8(r.mensagem)).captured(1);
        return chaves;
    }

    QString Venda(int codigo) {
        return m.linha(QStringLiteral("SELECT OFFLINE, NFCE_STATUS, NFCE_CSTAT, CANCELADA_VEN, "
                                      "NFCE_CANCELADA, NUM_ENVIOS, NFCE_PROTOCOLO, "
                                      "CAST(NFCE_DATA_AUT AS VARCHAR(30)) FROM VENDAS "
                                      "WHERE COD_VEN = %1")
                           .arg(codigo));
    }

    // A contingency sale of the shop.
    void Pendente(int codigo, const QString& chave, const QString& cStat, const QString& envios) {
        m.sql(QStringLiteral("INSERT INTO VENDAS (COD_VEN, COD_EMP, COD_CAI, DATA_VEN, "
                             "CHAVE_NFCE, OFFLINE, NFCE_CANCELADA, CANCELADA_VEN, NFCE_STATUS, "
                             "NFCE_CSTAT, NUM_ENVIOS) VALUES (%1, 1, 1, '2021-11-11', '%2', 1, "
                             "'N', 0, 'Não enviada', %3, %4);")
                  .arg(codigo)
                  .arg(chave, cStat, envios));
    }

    velk::teste::AcTeste ac;
    velk::teste::CertificadoTeste certificado;
    SefazFalsa sefaz;
    teste::MundoCompleto m;
    QString transmitidas;
    QWidget tela;
    QTimer timer;
    std::vector<ChamadaEmissao> chamadas;
};

QString Protocolo(const QByteArray& protNFe) {
    static const QRegularExpression nProt(QStringLiteral("<nProt>(\\d+)</nProt>"));
    return nProt.match(QString::fromUtf8(protNFe)).captured(1);
}

} // namespace

// Every answer that reports a registered cancellation, in time or late (101,
// 151, 155), is read alike: the sale is recorded cancelled with the
// authorisation protocol the answer carries and is never handed over to be
// sent again.
TEST(ReenvioAutomatico, CancelamentoEmQualquerCodigo) {
    MundoReenvio w;
    const int codigos[] = {101, 151, 155};
    for (int i = 0; i < 3; ++i) {
        w.Pendente(311 + i, Chave(311 + i), QStringLiteral("0"), QStringLiteral("0"));
        w.m.sql(QStringLiteral("INSERT INTO NEWCAIXA_MOVIMENTOS (COD_EMP, COD_CAI, MODULO, VALOR, "
                               "CANCELADO, COD_VEN) VALUES (1, 1, 'VENDA_PDV', 29, 0, %1);")
                    .arg(311 + i));
        w.sefaz.enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(codigos[i]));
    }
    ASSERT_TRUE(w.Roda());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(codigos[i]);
        EXPECT_EQ(w.Venda(311 + i).toStdString(),
                  QStringLiteral("0|Cancelada|101|1|S|1|%1|2021-11-12 08:00:00.0000")
                      .arg(Protocolo(w.sefaz.protocolo(Chave(311 + i))))
                      .toStdString());
        EXPECT_EQ(w.m.linha(QStringLiteral("SELECT COUNT(*) FROM ITENS_VENDA WHERE COD_VEN = %1 "
                                           "AND COALESCE(VENDA_CANCELADA, 0) = 0")
                                .arg(311 + i)),
                  QStringLiteral("0"));
    }
    // The movements stay in the cash history, none of them counted.
    EXPECT_EQ(w.m.linha(QStringLiteral("SELECT COUNT(*) || '|' || SUM(CANCELADO) FROM "
                                       "NEWCAIXA_MOVIMENTOS WHERE COD_VEN BETWEEN 311 AND 313")),
              QStringLiteral("3|3"));
    EXPECT_TRUE(w.chamadas.empty());
}

// One run over every kind of pending sale: only those still unresolved and
// tried at most five times are looked up, in order; each answer is written
// into its sale, the authorised receipt is saved as a valid nfeProc, nothing
// is sent by the job itself, and the unknown receipt goes to the issue
// routine, with the resend flag, on the user-interface thread.
TEST(ReenvioAutomatico, ConsultaCadaPendenteEEntregaAsDesconhecidas) {
    MundoReenvio w;
    const QString autorizada = w.AutorizadaPelaSefaz();
    w.Pendente(301, autorizada + u' ', QStringLiteral("0"), QStringLiteral("NULL"));
    w.Pendente(302, Chave(302), QStringLiteral("0"), QStringLiteral("6"));
    w.Pendente(303, Chave(303), QStringLiteral("NULL"), QStringLiteral("0"));
    w.Pendente(304, Chave(304), QStringLiteral("999"), QStringLiteral("1"));
    w.Pendente(305, Chave(305), QStringLiteral("0"), QStringLiteral("2"));
    w.Pendente(306, Chave(306), QStringLiteral("0"), QStringLiteral("4"));
    // A refused receipt the till gave up: it waits for its voiding.
    w.Pendente(307, Chave(307), QStringLiteral("539"), QStringLiteral("0"));
    w.m.sql(QStringLiteral("UPDATE VENDAS SET CANCELADA_VEN = 1 WHERE COD_VEN = 307;"));
    // The closings had stored each sale's money before its issue.
    for (const int venda : {301, 304, 305, 306})
        w.m.sql(QStringLiteral("INSERT INTO NEWCAIXA_MOVIMENTOS (COD_EMP, COD_CAI, MODULO, VALOR, "
                               "COD_VEN) VALUES (1, 1, 'VENDA_PDV', 29, %1);")
                    .arg(venda));
    // In the order of the sales: what it knows, 150, 101, then what it knows (nothing).
    w.sefaz.enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(0));
    w.sefaz.enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(150));
    w.sefaz.enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(101));

    ASSERT_TRUE(w.Roda());

    EXPECT_EQ(
        w.Consultadas().join(u' ').toStdString(),
        QStringList({autorizada, Chave(304), Chave(305), Chave(306)}).join(u' ').toStdString());
    EXPECT_EQ(w.sefaz.requisicoes(ServicoSefaz::Autorizacao).size(), 1u);
    for (const auto& r : w.sefaz.requisicoes(ServicoSefaz::ConsultaProtocolo))
        EXPECT_TRUE(r.erroSchema.isEmpty()) << r.erroSchema.toStdString();

    const struct {
        int venda;
        QString esperado;
    } casos[] = {
        {301, QStringLiteral("0|Autorizada|100|0|N|1|%1|2021-11-11 19:10:05.0000")
                  .arg(Protocolo(w.sefaz.protocolo(autorizada)))},
        {302, QStringLiteral("1|Não enviada|0|0|N|6|<nulo>|<nulo>")},
        {303, QStringLiteral("1|Não enviada|<nulo>|0|N|0|<nulo>|<nulo>")},
        {304, QStringLiteral("0|Autorizada|150|0|N|2|%1|2021-11-12 08:00:00.0000")
                  .arg(Protocolo(w.sefaz.protocolo(Chave(304))))},
        {305, QStringLiteral("0|Cancelada|101|1|S|3|%1|2021-11-12 08:00:00.0000")
                  .arg(Protocolo(w.sefaz.protocolo(Chave(305))))},
        {306, QStringLiteral("1|Não enviada|0|0|N|5|<nulo>|<nulo>")},
        {307, QStringLiteral("1|Não enviada|539|1|N|0|<nulo>|<nulo>")},
    };
    for (const auto& c : casos)
        EXPECT_EQ(w.Venda(c.venda).toStdString(), c.esperado.toStdString()) << c.venda;
    // The cancelled receipt's money went back to the customer: the cash no
    // longer counts it; the others keep theirs.
    EXPECT_EQ(w.m.linha(QStringLiteral(
                  "SELECT CAST(LIST(COD_VEN, ' ') AS VARCHAR(100)) FROM "
                  "(SELECT COD_VEN FROM "
                  "NEWCAIXA_MOVIMENTOS WHERE COALESCE(CANCELADO, 0) = 0 ORDER BY COD_VEN)")),
              QStringLiteral("301 304 306"));
    EXPECT_EQ(w.m.linha(QStringLiteral("SELECT NFCE_RETORNO FROM VENDAS WHERE COD_VEN = 301")),
              QStringLiteral("Autorizado o uso da NF-e"));

    ASSERT_EQ(w.chamadas.size(), 1u);
    EXPECT_EQ(w.chamadas[0].venda, 306);
    EXPECT_TRUE(w.chamadas[0].reenvio);
    EXPECT_TRUE(w.chamadas[0].naInterface);

    // The signed file became the authorised receipt, valid against its schema.
    const QString arquivo = w.transmitidas + u'/' + kCNPJ + QStringLiteral("/202111/") +
                            autorizada + QStringLiteral("-nfe.xml");
    const QByteArray nfeProc = Le(arquivo);
    EXPECT_TRUE(nfeProc.contains("<nfeProc")) << nfeProc.left(200).toStdString();
    EXPECT_TRUE(nfeProc.contains(w.sefaz.protocolo(autorizada)));
    const QString saida = velk::teste::PastaSaidaTeste(QStringLiteral("resend")) + u'/' +
                          autorizada + QStringLiteral("-nfe.xml");
    QFile::remove(saida);
    ASSERT_TRUE(QFile::copy(arquivo, saida));
    QProcess xmllint;
    xmllint.setProcessChannelMode(QProcess::MergedChannels);
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--noout"), QStringLiteral("--schema"),
                   velk::PastaPrograma() + QStringLiteral("Schemas/ve400/procNFe_v4.00.xsd"),
                   saida});
    ASSERT_TRUE(xmllint.waitForFinished(-1));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAll().toStdString();

    // The signed file of 304 did not exist: logged, the sale updated all the same.
    EXPECT_TRUE(QString::fromUtf8(Le(velk::ArquivoLog()))
                    .contains(QStringLiteral("XML assinado da venda 304 não encontrado")));
    // The job's connection was closed on the job's thread.
    for (const QString& nome : QSqlDatabase::connectionNames())
        EXPECT_FALSE(nome.startsWith(QStringLiteral("IBDataAuto"))) << nome.toStdString();
}

// However the job ends, it consults nothing it should not and the timer is
// enabled again: without internet it does nothing; with the database out of
// reach it logs and stops; with no issue routine registered an unknown
// receipt waits for the next run, logged.
TEST(ReenvioAutomatico, TimerReativadoEmTodoCaso) {
    const struct {
        const char* caso;
        bool internet;
        bool bancoFora;
        bool rotina;
        int consultas;
        QString envios;
        QString log;
    } casos[] = {
        {"sem internet", false, false, true, 0, QStringLiteral("<nulo>"), {}},
        {"banco fora", true, true, true, 0, QStringLiteral("<nulo>"),
         QStringLiteral("Reenvio automático de NFC-e: ")},
        {"sem rotina", true, false, false, 1, QStringLiteral("1"),
         QStringLiteral("Reenvio automático: venda 401 aguarda o próximo envio (emissão da "
                        "NFC-e indisponível)")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        MundoReenvio w;
        w.Pendente(401, Chave(401), QStringLiteral("0"), QStringLiteral("NULL"));
        InternetAtiva = c.internet;
        if (c.bancoFora)
            w.m.dm().IBDataAuto.Database = velk::RaizVelk() + QStringLiteral("/nao-existe.fdb");
        if (!c.rotina)
            RegistraEmiteNFCe({});
        QFile::remove(velk::ArquivoLog());

        ASSERT_TRUE(w.Roda());
        EXPECT_EQ(w.sefaz.requisicoes().size(), std::size_t(c.consultas));
        EXPECT_EQ(w.m.linha(QStringLiteral("SELECT NUM_ENVIOS FROM VENDAS WHERE COD_VEN = 401")),
                  c.envios);
        EXPECT_TRUE(w.chamadas.empty());
        const QString log = QString::fromUtf8(Le(velk::ArquivoLog()));
        if (c.log.isEmpty())
            EXPECT_TRUE(log.isEmpty()) << log.toStdString();
        else
            EXPECT_TRUE(log.contains(c.log)) << log.toStdString();
    }
}

// The program closes while the job waits for the issue routine: the event
// loop quits with the call still queued, the job stops waiting and ends, and
// the routine never runs afterwards. (Quitting closes the sale screen, so
// there is no timer to enable.)
TEST(ReenvioAutomatico, EncerrarOProgramaNaoEsperaAEmissao) {
    MundoReenvio w;
    w.Pendente(501, Chave(501), QStringLiteral("0"), QStringLiteral("0"));
    w.Pendente(502, Chave(502), QStringLiteral("0"), QStringLiteral("0"));

    // The first call the job queues on the application is dropped and the
    // loop told to quit, as happens when the main window closes.
    struct Encerra : QObject {
        bool eventFilter(QObject* alvo, QEvent* e) override {
            if (alvo != QCoreApplication::instance() || e->type() != QEvent::MetaCall || feito)
                return false;
            feito = true;
            QCoreApplication::quit();
            return true;
        }
        bool feito = false;
    } encerra;
    qApp->installEventFilter(&encerra);
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, [] { QCoreApplication::quit(); });
    limite.start(std::chrono::minutes(5));
    velk::FixaRelogio(kReenvio);
    w.m.dm().EnviaNFCePendenteAuto();
    QCoreApplication::exec();
    qApp->removeEventFilter(&encerra);
    ASSERT_TRUE(encerra.feito);

    ASSERT_TRUE(w.EsperaJob());
    EXPECT_TRUE(w.chamadas.empty());
    // Closing stopped the job before the second sale.
    EXPECT_EQ(w.Consultadas(), QStringList({Chave(501)}));
    EXPECT_EQ(w.m.linhas(QStringLiteral("SELECT NUM_ENVIOS FROM VENDAS WHERE COD_VEN IN (501, "
                                        "502) ORDER BY COD_VEN")),
              QStringLiteral("1\n0"));
    EXPECT_TRUE(QString::fromUtf8(Le(velk::ArquivoLog()))
                    .contains(QStringLiteral("Reenvio automático: venda 501 não reenviada, "
                                             "programa em encerramento")));
}
