#pragma once
// What a document file says, asked with XPath straight through libxml2, and
// the check that a model read from it holds the same key, items, taxes, totals
// and payments.
#include "ConsultaXPath.h"
#include "UNFeXmlReader.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <memory>

namespace velk::teste {

// The file side of the checks is the shared XPath helper.
using Consulta = ConsultaXPath;

inline const char* const kInf = "//n:NFe/n:infNFe";

// What the writer itself changes in a document it writes again: the key,
// built anew from the fields, and the first item's description in the
// homologation environment. Empty: the source file's value is expected.
struct AlteradoPeloEscritor {
    QString chave;
    QString xProdPrimeiroItem;
};

// Key, number, issuer, items, taxes, totals and payments of the model equal
// the file's.
inline void ConfereComArquivo(const TNFe& nfe, const Consulta& c,
                              const AlteradoPeloEscritor& alterado = {}) {
    ASSERT_TRUE(c.valido());
    const QByteArray inf(kInf);
    const auto x = [&inf](const char* resto) { return QByteArray(inf + resto); };

    const QString chave = alterado.chave.isEmpty() ? c.texto(x("/@Id")) : alterado.chave;
    EXPECT_EQ(nfe.infNFe.ID, chave);
    EXPECT_EQ(nfe.infNFe.ID.size(), 47);
    EXPECT_EQ(QString::number(nfe.Ide.nNF), c.texto(x("/n:ide/n:nNF")));
    EXPECT_EQ(QString::number(nfe.Ide.serie), c.texto(x("/n:ide/n:serie")));
    EXPECT_EQ(QString::number(nfe.Ide.modelo), c.texto(x("/n:ide/n:mod")));
    EXPECT_EQ(nfe.Emit.CNPJCPF, c.texto(x("/n:emit/n:CNPJ")));
    EXPECT_EQ(nfe.Det.Count(), c.conta(x("/n:det")));
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        const QByteArray det = x("/n:det[") + QByteArray::number(i + 1) + "]/n:prod";
        EXPECT_EQ(nfe.Det[i].Prod.xProd, i == 0 && !alterado.xProdPrimeiroItem.isEmpty()
                                             ? alterado.xProdPrimeiroItem
                                             : c.texto(det + "/n:xProd"));
        EXPECT_EQ(nfe.Det[i].Prod.vProd, c.moeda(det + "/n:vProd"));
        EXPECT_EQ(nfe.Det[i].Prod.qCom, c.moeda(det + "/n:qCom"));
        // Taxes of the item, whatever the group of its situation code.
        const QByteArray imposto = x("/n:det[") + QByteArray::number(i + 1) + "]/n:imposto";
        const TICMS& icms = nfe.Det[i].Imposto.ICMS;
        EXPECT_EQ(icms.vBC, c.moeda(imposto + "/n:ICMS/*/n:vBC"));
        EXPECT_EQ(icms.pICMS, c.moeda(imposto + "/n:ICMS/*/n:pICMS"));
        EXPECT_EQ(icms.vICMS, c.moeda(imposto + "/n:ICMS/*/n:vICMS"));
        EXPECT_EQ(nfe.Det[i].Imposto.PIS.vPIS, c.moeda(imposto + "/n:PIS/*/n:vPIS"));
        EXPECT_EQ(nfe.Det[i].Imposto.COFINS.vCOFINS, c.moeda(imposto + "/n:COFINS/*/n:vCOFINS"));
        EXPECT_EQ(nfe.Det[i].Imposto.vTotTrib, c.moeda(imposto + "/n:vTotTrib"));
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
        if (alterado.chave.isEmpty()) {
            EXPECT_EQ(nfe.procNFe.chNFe, c.texto("//n:protNFe/n:infProt/n:chNFe"));
        }
        EXPECT_EQ(nfe.procNFe.nProt, c.texto("//n:protNFe/n:infProt/n:nProt"));
        EXPECT_EQ(QString::number(nfe.procNFe.cStat), c.texto("//n:protNFe/n:infProt/n:cStat"));
    } else {
        EXPECT_TRUE(nfe.procNFe.nProt.isEmpty());
    }
}

} // namespace velk::teste
