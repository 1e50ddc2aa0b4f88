// Real documents read by TNFeXmlReader, each checked against what the file
// itself says, found with XPath straight through libxml2.
#include "ConsultaXPath.h"
#include "ImprimeQt.h"
#include "UNFeXmlReader.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <iostream>

using namespace velk;

namespace {

using Consulta = teste::ConsultaXPath;

QByteArray LeArquivo(const QString& caminho) {
    QFile f(caminho);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << caminho.toStdString();
    return f.readAll();
}

const char* const kInf = "//n:NFe/n:infNFe";

// Key, number, issuer, items, totals and payments of the model equal the file's.
void ConfereComArquivo(const TNFe& nfe, const Consulta& c) {
    ASSERT_TRUE(c.valido());
    const QByteArray inf(kInf);
    const auto x = [&inf](const char* resto) { return QByteArray(inf + resto); };

    EXPECT_EQ(nfe.infNFe.ID, c.texto(x("/@Id")));
    EXPECT_EQ(nfe.infNFe.ID.mid(3), c.texto(x("/@Id")).mid(3));
    EXPECT_EQ(QString::number(nfe.Ide.nNF), c.texto(x("/n:ide/n:nNF")));
    EXPECT_EQ(QString::number(nfe.Ide.serie), c.texto(x("/n:ide/n:serie")));
    EXPECT_EQ(QString::number(nfe.Ide.modelo), c.texto(x("/n:ide/n:mod")));
    EXPECT_EQ(nfe.Emit.CNPJCPF, c.texto(x("/n:emit/n:CNPJ")));
    EXPECT_EQ(nfe.Det.Count(), c.conta(x("/n:det")));
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        const QByteArray det = x("/n:det[") + QByteArray::number(i + 1) + "]/n:prod";
        EXPECT_EQ(nfe.Det[i].Prod.xProd, c.texto(det + "/n:xProd"));
        EXPECT_EQ(nfe.Det[i].Prod.vProd, c.moeda(det + "/n:vProd"));
        EXPECT_EQ(nfe.Det[i].Prod.qCom, c.moeda(det + "/n:qCom"));
    }

    const TICMSTot& t = nfe.Total.ICMSTot;
    const struct {
        const char* tag;
        Currency valor;
    } totais[] = {{"vBC", t.vBC},       {"vICMS", t.vICMS},         {"vICMSDeson", t.vICMSDeson},
                  {"vFCP", t.vFCP},     {"vBCST", t.vBCST},         {"vST", t.vST},
                  {"vFCPST", t.vFCPST}, {"vFCPSTRet", t.vFCPSTRet}, {"vProd", t.vProd},
                  {"vFrete", t.vFrete}, {"vSeg", t.vSeg},           {"vDesc", t.vDesc},
                  {"vII", t.vII},       {"vIPI", t.vIPI},           {"vIPIDevol", t.vIPIDevol},
                  {"vPIS", t.vPIS},     {"vCOFINS", t.vCOFINS},     {"vOutro", t.vOutro},
                  {"vNF", t.vNF},       {"vTotTrib", t.vTotTrib}};
    for (const auto& total : totais)
        EXPECT_EQ(total.valor, c.moeda(x("/n:total/n:ICMSTot/n:") + total.tag)) << total.tag;

    EXPECT_EQ(nfe.pag.vTroco, c.moeda(x("/n:pag/n:vTroco")));
    EXPECT_EQ(nfe.pag.Count(), c.conta(x("/n:pag/n:detPag")));
    for (int i = 0; i < nfe.pag.Count(); ++i) {
        const QByteArray det = x("/n:pag/n:detPag[") + QByteArray::number(i + 1) + "]";
        EXPECT_EQ(FormaPagamentoParaTexto(nfe.pag[i].tPag), c.texto(det + "/n:tPag"));
        EXPECT_EQ(nfe.pag[i].vPag, c.moeda(det + "/n:vPag"));
    }

    if (c.conta("//n:protNFe") > 0) {
        EXPECT_EQ(nfe.procNFe.chNFe, c.texto("//n:protNFe/n:infProt/n:chNFe"));
        EXPECT_EQ(nfe.procNFe.nProt, c.texto("//n:protNFe/n:infProt/n:nProt"));
        EXPECT_EQ(QString::number(nfe.procNFe.cStat), c.texto("//n:protNFe/n:infProt/n:cStat"));
    } else {
        EXPECT_TRUE(nfe.procNFe.nProt.isEmpty());
    }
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
// against its own XPath answers.
TEST(AmostraNFeExtra, PastaDoAmbiente) {
    const QString pasta = qEnvironmentVariable("VELK_EXTRA_SAMPLES");
    if (pasta.isEmpty())
        GTEST_SKIP() << "VELK_EXTRA_SAMPLES não definida";
    const QFileInfoList arquivos =
        QDir(pasta).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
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
        const Consulta consulta(xml);
        if (lido && consulta.valido() && consulta.conta(kInf) > 0) {
            SCOPED_TRACE(info.fileName().toStdString());
            ConfereComArquivo(nfe, consulta);
        }
    }
}
