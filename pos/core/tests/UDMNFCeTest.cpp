// The fiscal components configured from PARAMETROS: web-service time-out,
// environment, the background component left apart from the user-interface
// one, and a status request that reaches the tax authority with the
// certificate found by its serial number.
#include "UDM.h"

#include "CertificadoTeste.h"
#include "PartidaTeste.h"
#include "SefazFalsa.h"
#include "TerminalTeste.h"
#include "UCaminhos.h"
#include "UFisNFeWSStatus.h"
#include "UFisNFeWebServices.h"
#include "UIniFile.h"
#include "UStatus.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using velk::teste::SefazFalsa;
using velk::teste::ServicoSefaz;

namespace {

// Every setting of a component, as its INI section would keep it.
QByteArray Configuracao(velk::TFisNFe& nfce) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("nfce.ini"));
    {
        velk::TIniFile ini(arquivo);
        nfce.Configuracoes().GravarIni(ini);
    }
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ConfiguraNFCe, TempoAmbienteEComponenteDeFundoSeparado) {
    teste::MundoCompleto m;
    TDM& dm = m.dm();

    const struct {
        int envio;
        int esperado;
    } tempos[] = {{0, 20000}, {30000, 30000}};
    for (const auto& c : tempos) {
        EnvioTimeout = c.envio;
        dm.ConfiguraNFCe();
        EXPECT_EQ(dm.NFCe.Configuracoes().WebServices().TimeOut(), c.esperado) << c.envio;
    }

    const struct {
        int codigo;
        velk::TFisTipoAmbiente ambiente;
    } ambientes[] = {{1, velk::taProducao}, {2, velk::taHomologacao}};
    for (const auto& c : ambientes) {
        m.sql(QStringLiteral("UPDATE PARAMETROS SET NFCE_AMBIENTE = %1;").arg(c.codigo));
        dm.ConfiguraNFCe();
        std::thread job([&dm] {
            dm.ConfiguraNFCeAuto();
            dm.IBDataAuto.Disconnect();
        });
        job.join();
        EXPECT_EQ(dm.NFCe.Configuracoes().WebServices().Ambiente(), c.ambiente) << c.codigo;
        EXPECT_EQ(dm.NFCe_Auto.Configuracoes().WebServices().Ambiente(), c.ambiente) << c.codigo;
    }

    // The background component's configuration leaves the other one as it was.
    m.sql(QStringLiteral("UPDATE PARAMETROS SET NFCE_AMBIENTE = 1, ESTADO_NFE = 'MG';"));
    dm.ConfiguraNFCe();
    const QByteArray antes = Configuracao(dm.NFCe);
    m.sql(QStringLiteral("UPDATE PARAMETROS SET NFCE_AMBIENTE = 2, ESTADO_NFE = 'SP', "
                         "NFCE_ID_TOKEN = '000009', NFCE_PASTA_TRANSMITIDAS = 'C:\\outra';"));
    std::thread job([&dm] {
        dm.ConfiguraNFCeAuto();
        dm.IBDataAuto.Disconnect();
    });
    job.join();
    EXPECT_EQ(dm.NFCe_Auto.Configuracoes().WebServices().UF(), QStringLiteral("SP"));
    EXPECT_EQ(dm.NFCe_Auto.Configuracoes().Geral().IdCSC(), QStringLiteral("000009"));
    EXPECT_EQ(Configuracao(dm.NFCe), antes);
    EXPECT_EQ(dm.NFCe.Configuracoes().Geral().FormatoAlerta(),
              QStringLiteral("%TAG%(%DESCRICAO%) - %MSG%."));
    EXPECT_EQ(dm.NFCe_Auto.Configuracoes().Geral().FormatoAlerta(),
              QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."));
}

// After the configuration a status request reaches the tax authority with the
// certificate found by serial number in the installation's certificate
// folder, its password kept by the installation; the status window shows the
// phase and hides at the end.
TEST(ConfiguraNFCe, StatusDoServicoComOCertificadoDaInstalacao) {
    velk::teste::AcTeste ac;
    velk::teste::OpcoesCertificado opcoes;
    opcoes.cnpj = QStringLiteral("11222333000181");
    opcoes.razaoSocial = QStringLiteral("MERCADINHO BOA VISTA LTDA");
    const velk::teste::CertificadoTeste certificado = ac.emiteA1(opcoes);
    SefazFalsa sefaz(ac);

    teste::MundoCompleto m;
    const QString pasta = velk::RaizVelk() + QStringLiteral("/certificados");
    certificado.gravaEm(pasta, QStringLiteral("senha da loja"), QStringLiteral("loja"));
    // A second file in the folder that the serial number does not choose.
    ac.emiteA1().gravaEm(pasta, QStringLiteral("senha da loja"), QStringLiteral("outra"));
    teste::EscreveInstalacao(QStringLiteral("[Certificados]\nPasta=%1\n[SenhasCertificados]\n"
                                            "%2=senha da loja\n")
                                 .arg(pasta, certificado.serialHex()));
    m.sql(QStringLiteral("UPDATE PARAMETROS SET NUMERO_SERIE_CERTIFICADO = '%1', "
                         "SENHA_CERTIFICADO = NULL, ESTADO_NFE = 'SP', NFCE_AMBIENTE = 2;")
              .arg(certificado.serialHex()));

    // The published schemas in the program folder, as the installation delivers them.
    QDir().mkpath(velk::PastaPrograma() + QStringLiteral("Schemas"));
    QFile::link(
        QDir(velk::teste::PastaDados() + QStringLiteral("/../../Schemas/ve400")).absolutePath(),
        velk::PastaPrograma() + QStringLiteral("Schemas/ve400"));
    TDM& dm = m.dm();
    // As the main menu loads them from PARAMETROS.
    VersaoDFe = 3;
    VersaoQRCodeNFCe = 3;
    dm.NFCe.Configuracoes().WebServices().SetParams(sefaz.TabelaServicos());
    dm.NFCe.SSL().SetArquivoCA(sefaz.caminhoAc());
    dm.ConfiguraNFCe();
    ASSERT_TRUE(dm.NFCe.WebServices().StatusServico().Executar());

    const auto pedidos = sefaz.requisicoes(ServicoSefaz::StatusServico);
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].assuntoCertificado, certificado.assunto());
    EXPECT_TRUE(pedidos[0].erroSchema.isEmpty()) << pedidos[0].erroSchema.toStdString();
    ASSERT_NE(dm.JanelaStatus(), nullptr);
    EXPECT_EQ(dm.JanelaStatus()->lblStatus()->text(),
              QStringLiteral("Verificando Status do servico..."));
    EXPECT_FALSE(dm.JanelaStatus()->isVisible());

    dm.Status(QStringLiteral("Enviando lote"));
    EXPECT_EQ(dm.JanelaStatus()->lblStatus()->text(), QStringLiteral(" Enviando lote"));
    EXPECT_TRUE(dm.JanelaStatus()->isVisible());
    dm.Status(QString());
    EXPECT_FALSE(dm.JanelaStatus()->isVisible());
}

// An installation may name its own services table and an extra authority for
// the HTTPS services: the background component too reaches the authority they
// name, without anything set on the component by hand; with neither set the
// program folder's table stays in use.
TEST(ConfiguraNFCe, TabelaDeServicosEAutoridadeDaInstalacao) {
    velk::teste::AcTeste ac;
    velk::teste::OpcoesCertificado opcoes;
    opcoes.cnpj = QStringLiteral("11222333000181");
    opcoes.razaoSocial = QStringLiteral("MERCADINHO BOA VISTA LTDA");
    const velk::teste::CertificadoTeste certificado = ac.emiteA1(opcoes);
    SefazFalsa sefaz(ac);

    teste::MundoCompleto m;
    TDM& dm = m.dm();
    dm.ConfiguraNFCe();
    EXPECT_EQ(dm.NFCe.Configuracoes().Arquivos().IniServicos(),
              velk::PastaPrograma() + QStringLiteral("FisNFeServicos.ini"));
    EXPECT_TRUE(dm.NFCe.SSL().ArquivoCA().isEmpty());

    const QString pasta = velk::RaizVelk() + QStringLiteral("/certificados");
    certificado.gravaEm(pasta, QStringLiteral("senha da loja"), QStringLiteral("loja"));
    const QString tabela = velk::RaizVelk() + QStringLiteral("/sefaz/servicos.ini");
    QDir().mkpath(QFileInfo(tabela).absolutePath());
    {
        QFile f(tabela);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sefaz.TabelaServicos(QStringLiteral("NFCe"), QStringLiteral("MG"))
                    .join(QStringLiteral("\r\n"))
                    .toUtf8());
    }
    teste::EscreveInstalacao(QStringLiteral("[Certificados]\nPasta=%1\n[SenhasCertificados]\n"
                                            "%2=senha da loja\n[Servicos]\nTabelaNFe=%3\n"
                                            "ACExtra=%4\n")
                                 .arg(pasta, certificado.serialHex(), tabela, sefaz.caminhoAc()));
    m.sql(QStringLiteral("UPDATE PARAMETROS SET NUMERO_SERIE_CERTIFICADO = '%1', "
                         "SENHA_CERTIFICADO = NULL, ESTADO_NFE = 'MG', NFCE_AMBIENTE = 2;")
              .arg(certificado.serialHex()));
    QDir().mkpath(velk::PastaPrograma() + QStringLiteral("Schemas"));
    QFile::link(
        QDir(velk::teste::PastaDados() + QStringLiteral("/../../Schemas/ve400")).absolutePath(),
        velk::PastaPrograma() + QStringLiteral("Schemas/ve400"));
    VersaoDFe = 3;
    VersaoQRCodeNFCe = 3;

    bool autorizado = false;
    std::thread job([&dm, &autorizado] {
        dm.ConfiguraNFCeAuto();
        autorizado = dm.NFCe_Auto.WebServices().StatusServico().Executar();
        dm.IBDataAuto.Disconnect();
    });
    job.join();
    EXPECT_TRUE(autorizado);
    EXPECT_EQ(dm.NFCe_Auto.Configuracoes().Arquivos().IniServicos(), tabela);
    EXPECT_EQ(dm.NFCe_Auto.SSL().ArquivoCA(), sefaz.caminhoAc());
    const auto pedidos = sefaz.requisicoes(ServicoSefaz::StatusServico);
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].assuntoCertificado, certificado.assunto());
}
