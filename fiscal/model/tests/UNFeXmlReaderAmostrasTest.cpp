// Real documents read by TNFeXmlReader, each checked against what the file
// itself says, found with XPath straight through libxml2.
#include "ConsultaXPathTeste.h"
#include "ImprimeQt.h"
#include "UNFeXmlReader.h"
#include "VelkTeste.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <iostream>

using namespace velk;
using teste::ConfereComArquivo;
using teste::Consulta;
using teste::kInf;

namespace {

QByteArray LeArquivo(const QString& caminho) {
    QFile f(caminho);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << caminho.toStdString();
    return f.readAll();
}

struct CasoAmostra {
    const char* arquivo;
    int itens;
    const char* vNF;
};
void PrintTo(const CasoAmostra& caso, std::ostream* os) {
    *os << caso.arquivo;
}

class AmostraNFe : public testing::TestWithParam<CasoAmostra> {};

} // namespace

TEST_P(AmostraNFe, LidaConfereComOArquivo) {
    const CasoAmostra caso = GetParam();
    const QByteArray xml = LeArquivo(teste::PastaDados() + "/nfe/" + caso.arquivo);
    TNFe nfe;
    TNFeXmlReader leitor(&nfe);
    leitor.SetArquivo(xml);
    ASSERT_TRUE(leitor.LerXml());
    ConfereComArquivo(nfe, Consulta(xml));
    // the figures themselves, so that an XPath that finds nothing cannot pass
    EXPECT_EQ(nfe.Det.Count(), caso.itens);
    EXPECT_EQ(nfe.Total.ICMSTot.vNF, *Currency::DeTextoXml(QString::fromLatin1(caso.vNF)));
    EXPECT_EQ(nfe.infNFe.Versao, 4.0);
    EXPECT_EQ(nfe.infNFe.ID.size(), 47);
    EXPECT_FALSE(nfe.Emit.CNPJCPF.isEmpty());
    EXPECT_GT(nfe.pag.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Arquivos, AmostraNFe,
    testing::Values(CasoAmostra{"nfce_offline_with_retevento.xml", 4, "30.00"},
                    CasoAmostra{"nfce_signed_with_qrcode.xml", 1, "1.00"},
                    CasoAmostra{"nfce_offline_without_qrcode.xml", 2, "150.00"},
                    CasoAmostra{"nfe_proc_unsigned.xml", 3, "95700.68"},
                    CasoAmostra{"nfe_proc_csosn202.xml", 1, "500.00"},
                    CasoAmostra{"nfe_proc_with_fcp.xml", 1, "100.00"}),
    [](const testing::TestParamInfo<CasoAmostra>& info) {
        return QFileInfo(QString::fromLatin1(info.param.arquivo)).completeBaseName().toStdString();
    });

// An nfeProc whose envelope carries a cancellation answer after protNFe: the
// note and its authorisation are read, the answer is not.
TEST(AmostraNFeRetEvento, LeNotaEProtocoloIgnoraRetEvento) {
    TNFe nfe;
    TNFeXmlReader leitor(&nfe);
    leitor.SetArquivo(LeArquivo(teste::PastaDados() + "/nfe/nfce_offline_with_retevento.xml"));
    ASSERT_TRUE(leitor.LerXml());
    EXPECT_EQ(nfe.procNFe.nProt, QStringLiteral("141200000160021"));
    EXPECT_EQ(nfe.procNFe.cStat, 100);
    EXPECT_EQ(nfe.procNFe.xMotivo, QStringLiteral("Autorizado o uso da NF-e"));
    EXPECT_EQ(nfe.procNFe.tpAmb, taHomologacao);
    EXPECT_EQ(nfe.Ide.tpAmb, taProducao);
    EXPECT_EQ(nfe.Ide.tpEmis, teOffLine);
    EXPECT_EQ(nfe.Dest.xNome, QStringLiteral("Lumer Informática Serviços Digitais LTDA"));
    EXPECT_EQ(nfe.Dest.EnderDest.xMun, QStringLiteral("Santa Gertrudes do Assaí de Baixo"));
    EXPECT_EQ(nfe.Det[0].Imposto.ICMS.CSOSN, csosn500);
    EXPECT_EQ(nfe.pag[0].tPag, fpCartaoDebito);
    EXPECT_EQ(nfe.signature.URI(),
              QStringLiteral("#NFe41200323285089000185650010000013051817822496"));
    EXPECT_EQ(nfe.signature.DigestValue(), QStringLiteral("OZImXzkhvK2D0ABoXkChyiO2KxQ="));
    EXPECT_TRUE(nfe.infNFeSupl.qrCode.startsWith(
        QStringLiteral("http://www.fazenda.pr.gov.br/nfce/qrcode?p=41200323285089000185")));
}

// Every .xml of the folder named by VELK_EXTRA_SAMPLES: one line per file
// (name, ok or the error, key, items, vNF); a file that reads is also checked
// against its own XPath answers. A named folder that is missing or holds no
// XML, and any file that does not read, fail the test: a check that read
// nothing must not pass.
TEST(AmostraNFeExtra, PastaDoAmbiente) {
    const QString pasta = qEnvironmentVariable("VELK_EXTRA_SAMPLES");
    if (pasta.isEmpty())
        GTEST_SKIP() << "VELK_EXTRA_SAMPLES não definida";
    ASSERT_TRUE(QFileInfo(pasta).isDir()) << "pasta inexistente: " << pasta.toStdString();
    const QFileInfoList arquivos =
        QDir(pasta).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(arquivos.isEmpty()) << "nenhum .xml em " << pasta.toStdString();
    for (const QFileInfo& info : arquivos) {
        const QByteArray xml = LeArquivo(info.absoluteFilePath());
        TNFe nfe;
        TNFeXmlReader leitor(&nfe);
        leitor.SetArquivo(xml);
        QString resultado = QStringLiteral("ok");
        bool lido = false;
        try {
            lido = leitor.LerXml();
        } catch (const std::exception& e) {
            resultado = QString::fromUtf8(e.what());
        }
        std::cout << info.fileName().toStdString() << " | " << resultado.toStdString() << " | "
                  << nfe.infNFe.ID.mid(3).toStdString() << " | " << nfe.Det.Count() << " | "
                  << nfe.Total.ICMSTot.vNF.ParaTextoXml(2).toStdString() << std::endl;
        EXPECT_TRUE(lido) << info.fileName().toStdString() << ": " << resultado.toStdString();
        const Consulta consulta(xml);
        if (lido && consulta.valido() && consulta.conta(kInf) > 0) {
            SCOPED_TRACE(info.fileName().toStdString());
            ConfereComArquivo(nfe, consulta);
        }
    }
}

// The folder test itself, run as its own program: it fails on a missing or
// empty folder and on a file that does not read, passes on real documents.
TEST(AmostraNFeExtra, FalhaQuandoNaoLeuNada) {
    const QString base = teste::PastaSaidaTeste(QStringLiteral("amostras-extra"));
    QDir(base).removeRecursively();
    const QString vazia = base + QStringLiteral("/vazia");
    const QString boa = base + QStringLiteral("/boa");
    const QString ruim = base + QStringLiteral("/ruim");
    for (const QString& p : {vazia, boa, ruim})
        ASSERT_TRUE(QDir().mkpath(p));
    const QString amostra = teste::PastaDados() + "/nfe/nfce_signed_with_qrcode.xml";
    ASSERT_TRUE(QFile::copy(amostra, boa + "/a.xml"));
    ASSERT_TRUE(QFile::copy(amostra, ruim + "/a.xml"));
    QFile quebrado(ruim + "/b.xml");
    ASSERT_TRUE(quebrado.open(QIODevice::WriteOnly));
    quebrado.write("<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><protNFe/></nfeProc>");
    quebrado.close();

    const struct {
        QString pasta;
        int saida;
        const char* linha; // a line the run prints
    } casos[] = {
        {base + QStringLiteral("/falta"), 1, "pasta inexistente"},
        {vazia, 1, "nenhum .xml"},
        {ruim, 1, "b.xml | Arquivo xml incorreto."},
        {boa, 0, "a.xml | ok | 43211105730928000145650010000002401717268120 | 1 | 1.00"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.pasta.toStdString());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELK_EXTRA_SAMPLES"), c.pasta);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=AmostraNFeExtra.PastaDoAmbiente")});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QByteArray saida = p.readAll();
        EXPECT_EQ(p.exitCode(), c.saida) << saida.constData();
        EXPECT_TRUE(saida.contains(c.linha)) << saida.constData();
    }
}
