// The tax-reform groups of the writer, case by case: each case changes a
// plain NFC-e or NF-e and names the exact text of some elements (or their
// absence) and the alerts the write gives.
#include "NFeDocumentosTeste.h"

#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace velk;
using namespace velk::teste;

namespace {

// Returns a reference into the first item, so a case edits the document in place; the document
// must already hold an item.
TIBSCBS& IBSCBS(TNFe& n) {
    return n.Det[0].Imposto.IBSCBS;
}

// An item with a situation code, the general class "000001" and every value zero.
void Zerado(TNFe& n, TCSTIBSCBS cst = cst000) {
    // Only the two codes are set here. The zero amounts are whatever the base document holds, so
    // kZerado000 depends on the base leaving them at zero.
    IBSCBS(n).CST = cst;
    IBSCBS(n).cClassTrib = QStringLiteral("000001");
}

// Totals the model may hold whatever the items say.
void TotaisPreenchidos(TNFe& n) {
    TIBSCBSTot& t = n.Total.IBSCBSTot;
    t.vBCIBSCBS = 100;
    t.gIBS.vIBS = 1;
    t.gCBS.vCBS = 9;
}

// Rates come out with four decimals and amounts with two. The optional parts, such as gRed, are
// absent when zero, while the mandatory zeros stay.
const char* const kZerado000 =
    "<IBSCBS><CST>000</CST><cClassTrib>000001</cClassTrib><gIBSCBS><vBC>0.00</vBC><gIBSUF>"
    "<pIBSUF>0.0000</pIBSUF><vIBSUF>0.00</vIBSUF></gIBSUF><gIBSMun><pIBSMun>0.0000</pIBSMun>"
    "<vIBSMun>0.00</vIBSMun></gIBSMun><vIBS>0.00</vIBS><gCBS><pCBS>0.0000</pCBS><vCBS>0.00</vCBS>"
    "</gCBS></gIBSCBS></IBSCBS>";

// A valid access key of another issuer's NF-e.
const char* const kChave = "35260106916714000120550010000012451440396743";

// An item with the selective tax's codes and nothing else.
TgIS& IS(TNFe& n) {
    // vBCIS stays untouched, and BaseISZeroSemIS relies on that; a case that wants the item's IS
    // element has to set the base itself.
    TgIS& is = n.Det[0].Imposto.ISel;
    is.CSTIS = QStringLiteral("000");
    is.cClassTribIS = QStringLiteral("000001");
    return is;
}

// resto is raw XML placed right after the key: "<nItem>1</nItem>" when the item number is 1, or an
// empty text when it is 0.
QString Referenciado(const QString& chave, const char* resto) {
    return QStringLiteral("<DFeReferenciado><chaveAcesso>") + chave +
           QStringLiteral("</chaveAcesso>") + QString::fromLatin1(resto) +
           QStringLiteral("</DFeReferenciado>");
}

// Drops the final 3 of kChave and appends 4, so the key keeps its 44 digits and only the check
// digit is wrong. It must stay above kCasos, whose initialisation reads it.
const QString kChaveErrada = QString::fromLatin1(kChave).chopped(1) + u'4';

struct Caso {
    const char* nome;
    bool modelo55;
    std::function<void(TNFe&)> prepara;
    // Element name and its exact text; an empty text when the document must
    // not have the element.
    std::vector<std::pair<const char*, QString>> esperados;
    // Left out, it means the write must give no alerts at all, not that alerts are ignored.
    QStringList alertas = {};
};

// GoogleTest finds this by argument lookup and prints the case name; without it a failure would
// show the raw bytes of the structure.
void PrintTo(const Caso& c, std::ostream* os) {
    *os << c.nome;
}

const Caso kCasos[] = {
    {"Cst000Zerado", false, [](TNFe& n) { Zerado(n); }, {{"IBSCBS", kZerado000}}},
    {"Cst550NFCeSemGrupo",
     false,
     [](TNFe& n) { Zerado(n, cst550); },
     {{"IBSCBS", "<IBSCBS><CST>550</CST><cClassTrib>000001</cClassTrib></IBSCBS>"}}},
    {"Cst550NFeComGrupo",
     true,
     [](TNFe& n) { Zerado(n, cst550); },
     {{"IBSCBS", QString::fromLatin1(kZerado000).replace("<CST>000</CST>", "<CST>550</CST>")}}},
    {"ClasseVaziaSemGrupoNemTotal",
     false,
     [](TNFe& n) {
         // The situation code alone is not enough: with cClassTrib empty the item has no group,
         // and then the filled totals (100, 1 and 9) are not written either.
         IBSCBS(n).CST = cst000;
         TotaisPreenchidos(n);
     },
     {{"IBSCBS", ""}, {"IBSCBSTot", ""}}},
    {"TotalZerado",
     false,
     [](TNFe& n) { Zerado(n); },
     {{"IBSCBSTot", "<IBSCBSTot><vBCIBSCBS>0.00</vBCIBSCBS></IBSCBSTot>"}}},
    {"TotalIBSSoCreditoPresumido",
     false,
     [](TNFe& n) {
         // One nonzero field, 1.50, brings out the whole gIBS with its zeros, while gCBS, still
         // all zero, stays out.
         Zerado(n);
         n.Total.IBSCBSTot.gIBS.vCredPres = 1.5;
     },
     {{"IBSCBSTot",
       "<IBSCBSTot><vBCIBSCBS>0.00</vBCIBSCBS><gIBS><gIBSUF><vDif>0.00</vDif><vDevTrib>0.00</"
       "vDevTrib><vIBSUF>0.00</vIBSUF></gIBSUF>"
       "<gIBSMun><vDif>0.00</vDif><vDevTrib>0.00</vDevTrib><vIBSMun>0.00</vIBSMun></gIBSMun>"
       "<vIBS>0.00</vIBS><vCredPres>1.50</vCredPres><vCredPresCondSus>0.00</vCredPresCondSus>"
       "</gIBS></IBSCBSTot>"}}},
    {"CreditoSobCondicaoSubstituiOSimples",
     true,
     [](TNFe& n) {
         // Of the three values the rate 1 and the conditional 2.00 are written; the plain credit
         // of 1 is dropped because the conditional one takes its place.
         Zerado(n);
         TgCredPresOper& c = IBSCBS(n).gCredPresOper;
         c.vBCCredPres = 100;
         c.cCredPres = cp02;
         c.gIBSCredPres = {1, 1, 2};
     },
     {{"gCredPresOper",
       "<gCredPresOper><vBCCredPres>100.00</vBCCredPres><cCredPres>02</cCredPres><gIBSCredPres>"
       "<pCredPres>1.0000</pCredPres><vCredPresCondSus>2.00</vCredPresCondSus></gIBSCredPres>"
       "</gCredPresOper>"}}},
    {"CreditoDaOperacaoExcluiZonaFranca",
     false,
     [](TNFe& n) {
         // Both credits are filled, yet only gCredPresOper may appear, even with a zero base.
         Zerado(n);
         IBSCBS(n).gCredPresOper.cCredPres = cp01;
         IBSCBS(n).gCredPresIBSZFM = {Dias(2026, 3, 1), tcpBensConsumoFinal, 5};
     },
     {{"gCredPresIBSZFM", ""},
      {"gCredPresOper",
       "<gCredPresOper><vBCCredPres>0.00</vBCCredPres><cCredPres>01</cCredPres></gCredPresOper>"}}},
    {"EnteSemOperacaoSemCompraGov",
     true,
     [](TNFe& n) {
         // Without tpOperGov the entity and the reducer of 10 have no effect, on the header or on
         // the item.
         Zerado(n);
         n.Ide.gCompraGov.tpEnteGov = tcgUniao;
         n.Ide.gCompraGov.pRedutor = 10;
     },
     {{"gCompraGov", ""}, {"IBSCBS", kZerado000}}},
    {"CompraGovForcaReducao",
     true,
     [](TNFe& n) {
         // With both types set, gRed and gTribCompraGov appear even though every rate in them is
         // zero.
         Zerado(n);
         n.Ide.gCompraGov.tpEnteGov = tcgUniao;
         n.Ide.gCompraGov.tpOperGov = togFornecimento;
     },
     {{"gIBSUF", "<gIBSUF><pIBSUF>0.0000</pIBSUF><gRed><pRedAliq>0.0000</pRedAliq><pAliqEfet>"
                 "0.0000</pAliqEfet></gRed><vIBSUF>0.00</vIBSUF></gIBSUF>"},
      {"gTribCompraGov",
       "<gTribCompraGov><pAliqIBSUF>0.0000</pAliqIBSUF><vTribIBSUF>0.00</vTribIBSUF>"
       "<pAliqIBSMun>0.0000</pAliqIBSMun><vTribIBSMun>0.00</vTribIBSMun><pAliqCBS>0.0000"
       "</pAliqCBS><vTribCBS>0.00</vTribCBS></gTribCompraGov>"}}},
    {"BaseISZeroSemIS",
     false,
     [](TNFe& n) {
         // The item's 3 is dropped because its base is zero, but ISTot follows the total's own vIS
         // and is still written.
         IS(n).vIS = 3;
         n.Total.ISTot.vIS = 3;
     },
     {{"IS", ""}, {"ISTot", "<ISTot><vIS>3.00</vIS></ISTot>"}}},
    {"ValorISZeroSemISTot",
     false,
     [](TNFe& n) {
         // The reverse of the case above: 2% of 11 gives 0.22 on the item, but the model's total
         // was left at zero, so ISTot is absent.
         TgIS& is = IS(n);
         is.vBCIS = 11;
         is.pIS = 2;
         is.qTrib = 2;
         is.uTrib = QStringLiteral("UN");
         is.vIS = 0.22;
     },
     {{"ISTot", ""},
      {"IS", "<IS><CSTIS>000</CSTIS><cClassTribIS>000001</cClassTribIS><vBCIS>11.00</vBCIS>"
             "<pIS>2.00</pIS><uTrib>UN</uTrib><qTrib>2.0000</qTrib><vIS>0.22</vIS></IS>"}}},
    {"EstornoGrandeSemAlerta",
     true,
     [](TNFe& n) {
         Zerado(n);
         IBSCBS(n).gEstornoCred.vIBSEstCred = 150000;
         n.Total.IBSCBSTot.gEstornoCred.vIBSEstCred = 150000;
     },
     {{"gEstornoCred",
       "<gEstornoCred><vIBSEstCred>150000.00</vIBSEstCred><vCBSEstCred>0.00</vCBSEstCred>"
       "</gEstornoCred>"}}},
    {"ChaveValida",
     true,
     [](TNFe& n) {
         n.Det[0].DFeReferenciado = {QString::fromLatin1(kChave), 1};
     },
     {{"DFeReferenciado", Referenciado(QString::fromLatin1(kChave), "<nItem>1</nItem>")}}},
    {"ChaveComDigitoErradoEscritaComAlerta",
     true,
     [](TNFe& n) {
         // The wrong key is still written unchanged; the fault shows only as an alert. Item number
         // 0 leaves nItem out.
         n.Det[0].DFeReferenciado = {kChaveErrada, 0};
     },
     {{"DFeReferenciado", Referenciado(kChaveErrada, "")}},
     {Alerta("VB02", "chaveAcesso", "", "Conteúdo inválido")}},
};

class CasoIBSCBS : public testing::TestWithParam<Caso> {};

} // namespace

TEST_P(CasoIBSCBS, TextoExatoEAlertas) {
    const Caso& caso = GetParam();
    TNFe nfe = caso.modelo55 ? NFeBase() : NFCeBase();
    caso.prepara(nfe);
    const Escrita e = Escreve(nfe);
    // An element that must be absent is expected as an empty text, so presence and absence share
    // one comparison.
    for (const auto& [nome, esperado] : caso.esperados)
        EXPECT_EQ(Elemento(e.xml, QString::fromLatin1(nome)).toStdString(), esperado.toStdString())
            << nome;
    // The whole list is compared, so an extra alert fails the case as much as a missing one.
    EXPECT_EQ(e.alertas, caso.alertas) << e.alertas.join(u'\n').toStdString();
}

// GoogleTest needs these names to be unique and made only of letters, digits and underscores,
// which binds every nome in the table.
INSTANTIATE_TEST_SUITE_P(NFeXmlWriterIBSCBS, CasoIBSCBS, testing::ValuesIn(kCasos),
                         [](const auto& info) { return std::string(info.param.nome); });

// The totals come from the model as it stands: two items do not add up.
TEST(NFeXmlWriterIBSCBS, TotaisNaoSaoSomados) {
    TNFe nfe = NFCeBase();
    Zerado(nfe);
    IBSCBS(nfe).gIBSCBS.vBC = 11;
    TDetCollectionItem& segundo = nfe.Det.New();
    segundo = nfe.Det[0];
    // Set after the copy, which would otherwise overwrite it with the first item's number.
    segundo.Prod.nItem = 2;
    // The two items carry a base of 11 each, so a sum would give 22; 7 can only come from the
    // model.
    nfe.Total.IBSCBSTot.vBCIBSCBS = 7;
    const Escrita e = Escreve(nfe);
    EXPECT_EQ(Elemento(e.xml, QStringLiteral("IBSCBSTot")).toStdString(),
              "<IBSCBSTot><vBCIBSCBS>7.00</vBCIBSCBS></IBSCBSTot>");
}

// The flag of the totals belongs to one write: a second write of the same
// writer after the item lost its group has no totals.
TEST(NFeXmlWriterIBSCBS, SinalDosTotaisValePorEscrita) {
    TNFe nfe = NFCeBase();
    Zerado(nfe);
    TNFeXmlWriter w(nfe);
    w.TimeZoneConf.ModoDeteccao = tzPCN;
    ASSERT_TRUE(w.GerarXml());
    EXPECT_TRUE(w.Document().Xml().contains("<IBSCBSTot>"));
    // The writer was built before this change, so the second write must read the document again.
    // The code 000 stays; the empty class alone removes the group.
    IBSCBS(nfe).cClassTrib.clear();
    ASSERT_TRUE(w.GerarXml());
    EXPECT_FALSE(w.Document().Xml().contains("<IBSCBSTot>"));
}
