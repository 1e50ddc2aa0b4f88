// The start-up checks run while the login window is created: certificate
// expiry boxes, the tax-estimate folder, the back-office imports, a new
// certificate in the back office and a company that does not exist.
#include "USenha.h"

#include "CertificadoTeste.h"
#include "PartidaTeste.h"
#include "RetaguardaTeste.h"
#include "TerminalTeste.h"
#include "UCaminhos.h"
#include "UCarrega.h"
#include "UModal.h"
#include "URelogio.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

using teste::MundoVELK;
using teste::OpcoesMundoVELK;
using velk::teste::RoteiroModal;

namespace {

// The test's own day, so that "in 7 days" never crosses a midnight.
const QDate Hoje(2026, 5, 10);

class RelogioFixo {
public:
    RelogioFixo() { velk::FixaRelogio(QDateTime(Hoje, QTime(12, 0))); }
    ~RelogioFixo() { velk::DefineRelogio({}); }
};

} // namespace

// A certificate that expires in exactly 7 days gives no warning, in 6 days the
// "vence em" box, on the day itself only the "vencido" box.
struct CasoValidade {
    int dias;
    const char* titulo;
    const char* texto;
};

class ValidadeDoCertificado : public testing::TestWithParam<CasoValidade> {};

TEST_P(ValidadeDoCertificado, AvisosNaPartida) {
    const CasoValidade& c = GetParam();
    RelogioFixo relogio;
    const QString data = Hoje.addDays(c.dias).toString(Qt::ISODate);
    OpcoesMundoVELK o;
    o.sqlTerminal = QStringLiteral("UPDATE PARAMETROS SET DATA_VENC_CERTIFICADO = '%1';").arg(data);
    o.sqlRetaguarda = QStringLiteral("UPDATE EMPRESA SET DATA_VAL_CERT = '%1';").arg(data);
    MundoVELK m(o);
    QString texto;
    RoteiroModal roteiro;
    if (c.titulo)
        roteiro.espera(QString::fromUtf8(c.titulo), teste::GuardaTexto(texto));
    roteiro.espera(QStringLiteral("Usuário e Senha"), teste::Entra("maria", "maria1"));
    m.dm().DataModuleCreate();
    EXPECT_EQ(texto.toStdString(), c.texto ? c.texto : "");
    EXPECT_EQ(CodUsuario, 2);
    // The wait window is closed at the end of the checks.
    EXPECT_EQ(frmCarrega, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    VerificacoesIniciais, ValidadeDoCertificado,
    testing::Values(
        CasoValidade{7, nullptr, nullptr},
        CasoValidade{6, "Aviso",
                     "Atenção:\r\rCertificado Digital vence em: 16/05/2026.\r\rRenove seu "
                     "Certificado Digital!\r\rClique em OK para continuar!"},
        CasoValidade{0, "Erro",
                     "Atenção:\r\rCertificado Digital vencido em: 10/05/2026.\r\rNão será "
                     "possível emitir NFC-e até que atualize seu Certificado Digital!\r\rClique "
                     "em OK para continuar!"}),
    [](const testing::TestParamInfo<CasoValidade>& i) {
        return "Vence" + std::to_string(i.param.dias) + "Dias";
    });

// Only the three tax-estimate tables in use stay in IBPT; the stock-reserve
// switch of the back office only ever turns the reserve on.
TEST(VerificacoesIniciais, PastaIBPTEReservaDeEstoque) {
    const struct {
        const char* status;
        const char* reserva;
    } casos[] = {{"NAO", "N"}, {"SIM", "S"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.status);
        OpcoesMundoVELK o;
        o.sqlRetaguarda = QStringLiteral("UPDATE OR INSERT INTO CONFTELA (NREG, SIGLA, DESCRICAO, "
                                         "STATUS) VALUES (900, 'CAD_RES_HAB', 'Reserva', '%1') "
                                         "MATCHING (SIGLA);")
                              .arg(QString::fromLatin1(c.status));
        MundoVELK m(o);
        const QString ibpt = velk::PastaPrograma() + QStringLiteral("IBPT/");
        QDir().mkpath(ibpt);
        const QStringList arquivos = {
            QStringLiteral("TabelaIBPTaxMG26.1.L.csv"), QStringLiteral("TabelaIBPTaxES26.1.L.csv"),
            QStringLiteral("TabelaIBPTaxRJ26.1.L.csv"), QStringLiteral("TabelaIBPTaxSP26.1.L.csv"),
            QStringLiteral("TabelaIBPTaxMG25.2.A.csv")};
        for (const QString& a : arquivos) {
            QFile f(ibpt + a);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Usuário e Senha"), teste::Entra("maria", "maria1"));
        m.dm().DataModuleCreate();
        EXPECT_EQ(QDir(ibpt).entryList(QDir::Files, QDir::Name),
                  (QStringList{QStringLiteral("TabelaIBPTaxES26.1.L.csv"),
                               QStringLiteral("TabelaIBPTaxMG26.1.L.csv"),
                               QStringLiteral("TabelaIBPTaxRJ26.1.L.csv")}));
        EXPECT_EQ(m.linhaTerminal(QStringLiteral("SELECT EST_RESERVA FROM PARAMETROS")),
                  QString::fromLatin1(c.reserva));
    }
}

// A new certificate in the back office: the question, and on yes the
// settings import and a restart of the program.
TEST(VerificacoesIniciais, NovoCertificadoNoVELKAtualizaEReinicia) {
    OpcoesMundoVELK o;
    o.sqlRetaguarda = QStringLiteral("UPDATE EMPRESA SET NFE_NUMSERIE_CERT = '7B00FF';");
    MundoVELK m(o);
    m.dm().IBDatabase.Disconnect(); // the child connects on its own
    EXPECT_EXIT(
        {
            teste::FilhoImprime();
            m.dm().DataModuleCreate();
        },
        testing::ExitedWithCode(0),
        QRegularExpression::escape(
            QStringLiteral("[VELK NFC-e 1.2.7.1] Novo Certificado Digital encontrado no VELK, "
                           "deseja atualizar o Certificado Digital da NFC-e agora?\n[inicia] "
                           "velk_pos_core_tests\n"))
            .toStdString());
    EXPECT_EQ(m.linhaTerminal(QStringLiteral("SELECT NUMERO_SERIE_CERTIFICADO FROM PARAMETROS")),
              QStringLiteral("7B00FF"));
}

// Declined, the start goes on with the old certificate.
TEST(VerificacoesIniciais, NovoCertificadoRecusadoSegue) {
    OpcoesMundoVELK o;
    o.sqlRetaguarda = QStringLiteral("UPDATE EMPRESA SET NFE_NUMSERIE_CERT = '7B00FF';");
    MundoVELK m(o);
    RoteiroModal roteiro;
    roteiro.clica(QStringLiteral("VELK NFC-e 1.2.7.1"), QStringLiteral("Nao"));
    roteiro.espera(QStringLiteral("Usuário e Senha"), teste::Entra("maria", "maria1"));
    m.dm().DataModuleCreate();
    EXPECT_EQ(m.linhaTerminal(QStringLiteral("SELECT NUMERO_SERIE_CERTIFICADO FROM PARAMETROS")),
              QStringLiteral("5A3D1C0E9B7F2A4100C1D2E3"));
}

// A terminal whose company is missing cannot start.
TEST(VerificacoesIniciais, EmpresaNaoCadastradaEncerra) {
    MundoVELK m;
    m.dm().IBDatabase.Disconnect(); // the child connects on its own
    EXPECT_EXIT(
        {
            teste::FilhoImprime();
            m.dm().IBDatabase.Connect();
            CodEmpresa = 77;
            TFrmSenha janela;
        },
        testing::ExitedWithCode(0),
        QRegularExpression::escape(QStringLiteral("[VELK NFC-e 1.2.7.1] Empresa não cadastrada, "
                                                  "verifique as configurações do VELK!\n"))
            .toStdString());
}

// The captions of company, terminal and series, and the wait window with a
// step's text (left as pictures).
TEST(VerificacoesIniciais, LegendasDaEmpresaEJanelaDeEspera) {
    MundoVELK m;
    CodCaixa = 1;
    SerieNFCe = 1;
    TFrmSenha janela;
    EXPECT_EQ(janela.findChild<QLabel*>(QStringLiteral("EmpNome"))->text(),
              QStringLiteral("MERCADINHO BOA VISTA LTDA"));
    EXPECT_EQ(janela.findChild<QLabel*>(QStringLiteral("CxSerie"))->text(),
              QStringLiteral("CAIXA: 001 | SÉRIE: 001"));
    teste::GuardaTela(janela, QStringLiteral("login-empresa-caixa"));
    AbreCarrega();
    TextoCarrega(QStringLiteral("Validando autorização da NFC-e"));
    ASSERT_NE(frmCarrega, nullptr);
    EXPECT_EQ(frmCarrega->windowTitle(), QStringLiteral("CARREGANDO"));
    teste::GuardaTela(*frmCarrega, QStringLiteral("carregando"));
    FechaCarrega();
    EXPECT_EQ(frmCarrega, nullptr);
}

// The terminal's certificate in the installation's store: read, no box; its
// file replaced by random bytes, one box at start (not a failed first sale).
TEST(VerificacoesIniciais, CertificadoIlegivelAvisaNaPartida) {
    const QString serie = QStringLiteral("5A3D1C0E9B7F2A4100C1D2E3");
    const velk::teste::AcTeste ac;
    velk::teste::OpcoesCertificado opcoes;
    opcoes.serial = serie;
    const velk::teste::CertificadoTeste certificado = ac.emiteA1(opcoes);
    const struct {
        bool danificado;
        const char* texto;
    } casos[] = {
        {false, nullptr},
        // The loader's reason for the random bytes stands between the two.
        {true, "Atenção:\r\rNão foi possível ler o Certificado Digital!\r\rCertificado Série: "
               "\"5A3D1C0E9B7F2A4100C1D2E3\", arquivo de certificado ilegível!\r\nloja.pfx: "},
    };
    const QString fim = QStringLiteral("\r\rNão será possível emitir NFC-e até que atualize seu "
                                       "Certificado Digital!\r\rClique em OK para continuar!");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.danificado ? "danificado" : "legível");
        RelogioFixo relogio;
        OpcoesMundoVELK o;
        o.sqlTerminal =
            QStringLiteral("UPDATE PARAMETROS SET DATA_VENC_CERTIFICADO = '2027-12-31';");
        o.sqlRetaguarda = QStringLiteral("UPDATE EMPRESA SET DATA_VAL_CERT = '2027-12-31';");
        MundoVELK m(o);
        const QString pasta = velk::RaizVelk() + QStringLiteral("/certificados");
        const QString arquivo =
            certificado.gravaEm(pasta, QStringLiteral("segredo"), QStringLiteral("loja")).pkcs12;
        teste::EscreveInstalacao(
            QStringLiteral("[Certificados]\nPasta=%1\n[SenhasCertificados]\n%2=segredo\n")
                .arg(pasta, serie));
        if (c.danificado) {
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QByteArray lixo(4096, Qt::Uninitialized);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(lixo.data()),
                                                  lixo.size() / 4);
            f.write(lixo);
        }
        QString texto;
        RoteiroModal roteiro;
        if (c.texto)
            roteiro.espera(QStringLiteral("Erro"), teste::GuardaTexto(texto));
        roteiro.espera(QStringLiteral("Usuário e Senha"), teste::Entra("maria", "maria1"));
        m.dm().DataModuleCreate();
        if (c.texto) {
            EXPECT_TRUE(texto.startsWith(QString::fromUtf8(c.texto))) << texto.toStdString();
            EXPECT_TRUE(texto.endsWith(fim)) << texto.toStdString();
            EXPECT_FALSE(texto.contains(QStringLiteral("não encontrado")));
        } else {
            EXPECT_EQ(texto, QString());
        }
        EXPECT_EQ(roteiro.vistas(), c.texto ? 2 : 1);
        EXPECT_EQ(CodUsuario, 2);
        QDir(pasta).removeRecursively();
    }
}
