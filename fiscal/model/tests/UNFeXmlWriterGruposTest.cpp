// The groups of the NF-e writer after ICMS: other item taxes and side groups,
// totals, charges, payments, transport and the closing groups.
#include "NFeDocumentosTeste.h"
#include "UFisChaveAcesso.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

// Start of the alert for too many entries; each case appends its limit, as in kMaximo + "4". The
// tables below use this string while they are being built, and globals of one source file are
// initialised from top to bottom, so it must stay above them.
const QString kMaximo =
    QStringLiteral("Número de ocorrências maior que o máximo permitido - Máximo ");

// One case: a model made from a base document, the elements of one tag it
// must give (joined, in document order; empty for none), and every alert.
struct Caso {
    const char* nome;
    // True starts from the NF-e base and false from the NFC-e base. Several rules differ between
    // the two, so one change to the model can have two rows with different results.
    bool modelo55;
    std::function<void(TNFe&)> prepara;
    const char* tag;
    // Whole elements with their tags, so an empty string means that the tag does not occur at all,
    // while an element without content is still given as its pair of tags.
    QString esperado;
    // Compared in full. A row that leaves this out claims that the writer raises no alert.
    QStringList alertas = {};
    // Sets up the writer itself, such as its options, before writing. Rows that leave it out pass
    // an empty function to Escreve.
    std::function<void(TNFeXmlWriter&)> ajusta = {};
};

// Keeps the case name in the GoogleTest output in place of a byte dump; it is found by
// argument-dependent lookup and so belongs next to Caso.
void PrintTo(const Caso& caso, std::ostream* os) {
    *os << caso.nome;
}

// Empty fixture for the three tables of this file, kImpostos, kTotais and kFechamento. Each is
// instantiated under its own prefix, and each row becomes one run of the test below.
class Grupo : public ::testing::TestWithParam<Caso> {};

// Base document, change from the row, writing, then two exact comparisons: the elements of one tag
// and the alerts. Comparing a single tag keeps a row independent of the rest of the document, but
// an alert raised by any other group still fails it.
TEST_P(Grupo, Escrito) {
    const Caso& caso = GetParam();
    TNFe nfe = caso.modelo55 ? NFeBase() : NFCeBase();
    caso.prepara(nfe);
    const Escrita e = Escreve(nfe, caso.ajusta);
    EXPECT_EQ(Elementos(e.xml, QString::fromLatin1(caso.tag)).join(QString()).toStdString(),
              caso.esperado.toStdString());
    EXPECT_EQ(e.alertas.join(u'\n').toStdString(), caso.alertas.join(u'\n').toStdString());
}

// Names are used as they stand, so they may hold only letters and digits and must be unique within
// their table.
auto NomeDoCaso = [](const auto& info) { return std::string(info.param.nome); };

// Taxes of the first item, which both base documents bring along.
TImposto& Imp(TNFe& nfe) {
    return nfe.Det[0].Imposto;
}

// Raised when a group has both its percentage form and its quantity form filled in. In the cases
// below the writer then writes the quantity pair, leaves the percentage pair out and reports this
// text.
const QString kConflitoPIS = QStringLiteral(
    "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e "
    "<vAliqProd>");
// Used for the COFINS group and for its substitution group, which differ in the alert's id and
// description but not in the message.
const QString kConflitoCOFINS = QStringLiteral(
    "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e "
    "<vAliqProd>");

// A service item of an NF-e: ISSQN instead of ICMS.
void Servico(TNFe& nfe, const QString& cListServ) {
    // The tax is consistent, 100.00 x 5% = 5.00. The service code comes from the caller because
    // the cases differ in whether it is on the list and in whether it has its dot.
    TISSQN& iss = Imp(nfe).ISSQN;
    iss.vBC = C("100");
    iss.vAliq = C("5");
    iss.vISSQN = C("5");
    iss.cMunFG = 3550308;
    iss.cListServ = cListServ;
    iss.indISS = iiExigivel;
    iss.indIncentivo = iiNao;
}

void ListaServicos(TNFeXmlWriter& w) {
    w.Opcoes().ValidarListaServicos = true;
}

void Partilha(TNFe& nfe) {
    TICMSUFDest& uf = Imp(nfe).ICMSUFDest;
    uf.vBCUFDest = C("11");
    uf.vBCFCPUFDest = C("11");
    uf.pFCPUFDest = C("2");
    uf.pICMSUFDest = C("18");
    uf.pICMSInter = C("12");
    uf.pICMSInterPart = C("100");
    uf.vFCPUFDest = C("0.22");
    uf.vICMSUFDest = C("0.66");
}

// What one entry made by Creditos must look like. The rate gets four decimals and the value two;
// 11.00 x 2.5% = 0.275 is rounded to 0.28.
const QString kCredito = QStringLiteral(
    "<gCred><cCredPresumido>SP123456</cCredPresumido><pCredPresumido>2.5000</pCredPresumido>"
    "<vCredPresumido>0.28</vCredPresumido></gCred>");

// The entries are identical, so the expected text for several is kCredito repeated. Change the
// values here and there together.
void Creditos(TNFe& nfe, int quantos) {
    for (int i = 0; i < quantos; ++i) {
        TCredPresumidoCollectionItem& c = nfe.Det[0].Prod.CredPresumido.New();
        c.cCredPresumido = QStringLiteral("SP123456");
        c.pCredPresumido = 2.5;
        c.vCredPresumido = 0.28;
    }
}

// Item taxes. The NFC-e base has PIS and COFINS with CST 49 and zeros, the NF-e base CST 01 with
// values. The first rows show how zeros are treated: an NFC-e drops an empty group of CST 01 or 50
// but keeps 49 and 99, while an NF-e writes CST 01 with zeros. A freshly made TPIS counts as CST
// 01.
const Caso kImpostos[] = {
    // PIS and COFINS
    {"PIS01ZeradoNFCe", false, [](TNFe& n) { Imp(n).PIS = TPIS(); }, "PIS", ""},
    {"PIS01ZeradoNFe", true, [](TNFe& n) { Imp(n).PIS = TPIS(); }, "PIS",
     "<PIS><PISAliq><CST>01</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISAliq>"
     "</PIS>"},
    {"PIS49ZeradoNFCe", false, [](TNFe&) {}, "PIS",
     "<PIS><PISOutr><CST>49</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISOutr>"
     "</PIS>"},
    {"PIS99ZeradoNFCe", false, [](TNFe& n) { Imp(n).PIS.CST = pis99; }, "PIS",
     "<PIS><PISOutr><CST>99</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISOutr>"
     "</PIS>"},
    {"PIS50ZeradoNFCe", false, [](TNFe& n) { Imp(n).PIS.CST = pis50; }, "PIS", ""},
    {"PIS07NFCe", false, [](TNFe& n) { Imp(n).PIS.CST = pis07; }, "PIS",
     "<PIS><PISNT><CST>07</CST></PISNT></PIS>"},
    {"PIS03Quantidade", true,
     [](TNFe& n) {
         // Starts from an empty group because the NF-e base has a percentage filled in, and this
         // row is about quantity alone: 10 x 0.1234 = 1.234, written as 1.23.
         Imp(n).PIS = TPIS();
         Imp(n).PIS.CST = pis03;
         Imp(n).PIS.qBCProd = C("10");
         Imp(n).PIS.vAliqProd = C("0.1234");
         Imp(n).PIS.vPIS = C("1.23");
     },
     "PIS",
     "<PIS><PISQtde><CST>03</CST><qBCProd>10.0000</qBCProd><vAliqProd>0.1234</vAliqProd>"
     "<vPIS>1.23</vPIS></PISQtde></PIS>"},
    {"PISOutrConflito",
     true,
     [](TNFe& n) {
         // The base's 11.00 at 1.65% is kept here, so adding a quantity and a unit value makes the
         // conflict. The value fits the quantity form, 5 x 0.20 = 1.00.
         TPIS& p = Imp(n).PIS;
         p.CST = pis99;
         p.qBCProd = C("5");
         p.vAliqProd = C("0.2");
         p.vPIS = C("1");
     },
     "PIS",
     "<PIS><PISOutr><CST>99</CST><qBCProd>5.0000</qBCProd><vAliqProd>0.2000</vAliqProd>"
     "<vPIS>1.00</vPIS></PISOutr></PIS>",
     {Alerta("Q05", "PISOutr", "Grupo PIS outras operações", kConflitoPIS)}},
    {"PIS01LeiauteAntigo", true, [](TNFe& n) { n.infNFe.Versao = 3.0; }, "PIS",
     "<PIS><PISAliq><CST>01</CST><vBC>11.00</vBC><pPIS>1.65</pPIS><vPIS>0.18</vPIS></PISAliq>"
     "</PIS>"},
    {"COFINS01NFe", true, [](TNFe&) {}, "COFINS",
     "<COFINS><COFINSAliq><CST>01</CST><vBC>11.00</vBC><pCOFINS>7.6000</pCOFINS>"
     "<vCOFINS>0.84</vCOFINS></COFINSAliq></COFINS>"},
    {"COFINS04NFCe", false, [](TNFe& n) { Imp(n).COFINS.CST = cof04; }, "COFINS",
     "<COFINS><COFINSNT><CST>04</CST></COFINSNT></COFINS>"},
    {"COFINSOutrConflito",
     false,
     [](TNFe& n) {
         // The NFC-e base has zeros here, so both forms are filled in by hand. The value belongs
         // to the quantity form: 5 x 0.30 = 1.50.
         TCOFINS& c = Imp(n).COFINS;
         c.vBC = C("10");
         c.pCOFINS = C("7.6");
         c.qBCProd = C("5");
         c.vAliqProd = C("0.3");
         c.vCOFINS = C("1.5");
     },
     "COFINS",
     "<COFINS><COFINSOutr><CST>49</CST><qBCProd>5.0000</qBCProd><vAliqProd>0.3000</vAliqProd>"
     "<vCOFINS>1.50</vCOFINS></COFINSOutr></COFINS>",
     {Alerta("S05", "COFINSOutr", "Grupo COFINS outras operações", kConflitoCOFINS)}},
    // substitution groups of PIS and COFINS
    {"PISSTSoValor", true, [](TNFe& n) { Imp(n).PISST.vPIS = C("1"); }, "PISST", ""},
    {"PISSTCompoeTotal", true,
     [](TNFe& n) {
         // The row above shows that a value alone does not bring the group out; base and rate do.
         // 10.00 x 1.65% = 0.165 is rounded to 0.17.
         TPISST& st = Imp(n).PISST;
         st.vBc = C("10");
         st.pPis = C("1.65");
         st.vPIS = C("0.17");
         st.indSomaPISST = ispPISSTCompoe;
     },
     "PISST",
     "<PISST><vBC>10.00</vBC><pPIS>1.6500</pPIS><vPIS>0.17</vPIS><indSomaPISST>1</indSomaPISST>"
     "</PISST>"},
    {"COFINSSTConflito",
     true,
     [](TNFe& n) {
         // The quantity form is kept here as well: 4 x 0.50 = 2.00, while the base and the 7.6%
         // are dropped.
         TCOFINSST& st = Imp(n).COFINSST;
         st.vBC = C("10");
         st.pCOFINS = C("7.6");
         st.qBCProd = C("4");
         st.vAliqProd = C("0.5");
         st.vCOFINS = C("2");
     },
     "COFINSST",
     "<COFINSST><qBCProd>4.0000</qBCProd><vAliqProd>0.5000</vAliqProd><vCOFINS>2.00</vCOFINS>"
     "</COFINSST>",
     {Alerta("T01", "COFINSST", "Grupo de COFINS Substituição Tributária", kConflitoCOFINS)}},
    // IPI
    {"IPI53", true, [](TNFe& n) { Imp(n).IPI.CST = ipi53; }, "IPI",
     "<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>"},
    {"IPI53SemGrupoParaNaoTributado",
     true,
     [](TNFe& n) { Imp(n).IPI.CST = ipi53; },
     "IPI",
     "",
     {},
     [](TNFeXmlWriter& w) { w.Opcoes().GerarTagIPIparaNaoTributado = false; }},
    {"IPI00Zerado", true, [](TNFe&) {}, "IPI", ""},
    {"IPI00ValorSemEnquadramento", true, [](TNFe& n) { Imp(n).IPI.vIPI = C("1.5"); }, "IPI",
     "<IPI><cEnq>999</cEnq><IPITrib><CST>00</CST><vBC>0.00</vBC><pIPI>0.0000</pIPI>"
     "<vIPI>1.50</vIPI></IPITrib></IPI>"},
    {"IPI50Quantidade", true,
     [](TNFe& n) {
         // A code that was given is kept; without one the writer falls back to 999, as in the
         // neighbouring rows. The value is 10 x 0.50 = 5.00.
         TIPI& ipi = Imp(n).IPI;
         ipi.CST = ipi50;
         ipi.cEnq = QStringLiteral("001");
         ipi.qUnid = C("10");
         ipi.vUnid = C("0.5");
         ipi.vIPI = C("5");
     },
     "IPI",
     "<IPI><cEnq>001</cEnq><IPITrib><CST>50</CST><qUnid>10.0000</qUnid><vUnid>0.5000</vUnid>"
     "<vIPI>5.00</vIPI></IPITrib></IPI>"},
    {"IPI50Conflito",
     true,
     [](TNFe& n) {
         // Both forms again, and the quantity pair is the one written. cEnq is not set, so the
         // same row also shows the fallback to 999.
         TIPI& ipi = Imp(n).IPI;
         ipi.CST = ipi50;
         ipi.vBC = C("11");
         ipi.pIPI = C("10");
         ipi.qUnid = C("10");
         ipi.vUnid = C("0.5");
         ipi.vIPI = C("5");
     },
     "IPI",
     "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><qUnid>10.0000</qUnid><vUnid>0.5000</vUnid>"
     "<vIPI>5.00</vIPI></IPITrib></IPI>",
     {Alerta("O07", "IPITrib", "Grupo do IPI tributado",
             "As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG <qUnid> e "
             "<vUnid>")}},
    {"IPINFCe", false,
     [](TNFe& n) {
         // An NFC-e gets no IPI group even with a taxed CST and a value, and no alert tells of it.
         Imp(n).IPI.CST = ipi50;
         Imp(n).IPI.vIPI = C("1");
     },
     "IPI", ""},
    // import tax
    {"IIImportacaoZerado", true, [](TNFe& n) { n.Det[0].Prod.CFOP = QStringLiteral("3102"); }, "II",
     "<II><vBC>0.00</vBC><vDespAdu>0.00</vDespAdu><vII>0.00</vII><vIOF>0.00</vIOF></II>"},
    {"IIVendaZerado", true, [](TNFe&) {}, "II", ""},
    {"IIComValorNFCe", false, [](TNFe& n) { Imp(n).II.vII = C("1"); }, "II",
     "<II><vBC>0.00</vBC><vDespAdu>0.00</vDespAdu><vII>1.00</vII><vIOF>0.00</vIOF></II>"},
    // interstate sharing
    {"ICMSUFDest", true, Partilha, "ICMSUFDest",
     "<ICMSUFDest><vBCUFDest>11.00</vBCUFDest><vBCFCPUFDest>11.00</vBCFCPUFDest>"
     "<pFCPUFDest>2.0000</pFCPUFDest><pICMSUFDest>18.0000</pICMSUFDest>"
     "<pICMSInter>12.00</pICMSInter><pICMSInterPart>100.0000</pICMSInterPart>"
     "<vFCPUFDest>0.22</vFCPUFDest><vICMSUFDest>0.66</vICMSUFDest>"
     "<vICMSUFRemet>0.00</vICMSUFRemet></ICMSUFDest>"},
    {"ICMSUFDestLeiaute310", true,
     [](TNFe& n) {
         // Layout 3.10 has no vBCFCPUFDest, so the field that Partilha fills is dropped from the
         // text without an alert.
         Partilha(n);
         n.infNFe.Versao = 3.1;
     },
     "ICMSUFDest",
     "<ICMSUFDest><vBCUFDest>11.00</vBCUFDest><pFCPUFDest>2.0000</pFCPUFDest>"
     "<pICMSUFDest>18.0000</pICMSUFDest><pICMSInter>12.00</pICMSInter>"
     "<pICMSInterPart>100.0000</pICMSInterPart><vFCPUFDest>0.22</vFCPUFDest>"
     "<vICMSUFDest>0.66</vICMSUFDest><vICMSUFRemet>0.00</vICMSUFRemet></ICMSUFDest>"},
    // service tax
    {"ISSQNItemDaLista",
     true,
     [](TNFe& n) { Servico(n, QStringLiteral("14.01")); },
     "ISSQN",
     "<ISSQN><vBC>100.00</vBC><vAliq>5.0000</vAliq><vISSQN>5.00</vISSQN><cMunFG>3550308</cMunFG>"
     "<cListServ>14.01</cListServ><indISS>1</indISS><indIncentivo>2</indIncentivo></ISSQN>",
     {},
     ListaServicos},
    {"ISSQNItemForaDaLista",
     true,
     [](TNFe& n) { Servico(n, QStringLiteral("99.99")); },
     "ISSQN",
     "<ISSQN><vBC>100.00</vBC><vAliq>5.0000</vAliq><vISSQN>5.00</vISSQN><cMunFG>3550308</cMunFG>"
     "<cListServ>99.99</cListServ><indISS>1</indISS><indIncentivo>2</indIncentivo></ISSQN>",
     {Alerta("U06", "cListServ", "Lista Prestação de Serviços", "Conteúdo inválido")},
     ListaServicos},
    {"ISSQNLeiaute300",
     true,
     [](TNFe& n) {
         // In layout 3.00 the service code has no dot and passes the list check in that form. The
         // rate is written with two decimals, and neither indISS nor indIncentivo appears although
         // Servico sets both.
         Servico(n, QStringLiteral("1401"));
         Imp(n).ISSQN.cSitTrib = ISSQNcSitTribNORMAL;
         n.infNFe.Versao = 3.0;
     },
     "ISSQN",
     "<ISSQN><vBC>100.00</vBC><vAliq>5.00</vAliq><vISSQN>5.00</vISSQN><cMunFG>3550308</cMunFG>"
     "<cListServ>1401</cListServ></ISSQN>",
     {},
     ListaServicos},
    {"ISSQNMunicipioInvalido",
     true,
     [](TNFe& n) {
         // The tag asked for is cMunFG, which the document also holds outside the item. The
         // expected text therefore has two, and the alert belongs to the second.
         Servico(n, QStringLiteral("14.01"));
         Imp(n).ISSQN.cMunFG = 9900001;
     },
     "cMunFG",
     "<cMunFG>3550308</cMunFG><cMunFG>9900001</cMunFG>",
     {Alerta("U05", "cMunFG", "Código do Município FG", "Conteúdo inválido")}},
    // item observations, returned goods, presumed credit
    {"ObsItemSoFisco", false,
     [](TNFe& n) {
         // One of the two observations is enough for the obsItem group, and the empty one leaves
         // no element behind.
         n.Det[0].obsFisco.xCampo = QStringLiteral("LOTE");
         n.Det[0].obsFisco.xTexto = QStringLiteral("L123");
     },
     "obsItem", R"(<obsItem><obsFisco xCampo="LOTE"><xTexto>L123</xTexto></obsFisco></obsItem>)"},
    {"ObsItemCampoLongo",
     false,
     [](TNFe& n) {
         // 25 letters are too many for the field name. The writer raises an alert but does not cut
         // the text.
         n.Det[0].obsCont.xCampo = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY");
         n.Det[0].obsCont.xTexto = QStringLiteral("TEXTO");
     },
     "obsItem",
     R"(<obsItem><obsCont xCampo="ABCDEFGHIJKLMNOPQRSTUVWXY"><xTexto>TEXTO</xTexto></obsCont></obsItem>)",
     {Alerta("VA03", "xCampo", "Identificação do Campo", "Tamanho maior que o máximo permitido")}},
    {"ObsItemCampoVazio",
     false,
     [](TNFe& n) { n.Det[0].obsCont.xTexto = QStringLiteral("TEXTO"); },
     "obsItem",
     R"(<obsItem><obsCont xCampo=""><xTexto>TEXTO</xTexto></obsCont></obsItem>)",
     {Alerta("VA03", "xCampo", "Identificação do Campo", "Nenhum valor informado")}},
    {"Devolucao", true, [](TNFe& n) { n.Det[0].pDevol = C("100"); }, "impostoDevol",
     "<impostoDevol><pDevol>100.00</pDevol><IPI><vIPIDevol>0.00</vIPIDevol></IPI>"
     "</impostoDevol>"},
    {"SemDevolucao", true, [](TNFe&) {}, "impostoDevol", ""},
    {"UmCreditoPresumido", true, [](TNFe& n) { Creditos(n, 1); }, "gCred", kCredito},
    {"CincoCreditosPresumidos",
     true,
     [](TNFe& n) { Creditos(n, 5); },
     "gCred",
     kCredito.repeated(5),
     {Alerta("I05g", "gCred", "Grupo de informações sobre o Crédito Presumido", kMaximo + "4")}},
};

// The prefix becomes part of the full test name, so the three tables can be filtered separately.
INSTANTIATE_TEST_SUITE_P(ImpostosDoItem, Grupo, ::testing::ValuesIn(kImpostos), NomeDoCaso);

// --- totals, charges and payments -------------------------------------------------------

TpagCollectionItem& Pagamento(TNFe& n, TpcnFormaPagamento forma, const char* valor) {
    TpagCollectionItem& p = n.pag.New();
    p.tPag = forma;
    p.vPag = C(valor);
    return p;
}

// Payments, totals and charges. Most rows change a single group of the base, so the numbers in the
// long expected texts that a row does not set come from the base document, such as the 11.00 of
// products and the 1.32 of ICMS.
const Caso kTotais[] = {
    {"DinheiroSemTroco", false,
     [](TNFe& n) {
         n.pag.Clear();
         Pagamento(n, fpDinheiro, "10");
     },
     "pag", "<pag><detPag><tPag>01</tPag><vPag>10.00</vPag></detPag></pag>"},
    {"DinheiroComTroco", false,
     [](TNFe& n) {
         // Change belongs to the payment group as a whole: it follows the last detPag and does not
         // sit inside one.
         n.pag.Clear();
         Pagamento(n, fpDinheiro, "10");
         n.pag.vTroco = C("2.5");
     },
     "pag", "<pag><detPag><tPag>01</tPag><vPag>10.00</vPag></detPag><vTroco>2.50</vTroco></pag>"},
    {"DuasFormasComCartao", false,
     [](TNFe& n) {
         // Just the cash entry gets an indPag, and just that one shows it. The amounts fit
         // together as 5.50 + 6.00 - 0.50 = 11.00.
         n.pag.Clear();
         Pagamento(n, fpDinheiro, "5.5").indPag = ipVista;
         TpagCollectionItem& cartao = Pagamento(n, fpCartaoCredito, "6");
         cartao.tpIntegra = tiPagNaoIntegrado;
         cartao.CNPJ = QStringLiteral("11444777000161");
         cartao.tBand = bcMasterCard;
         cartao.cAut = QStringLiteral("AUT123");
         n.pag.vTroco = C("0.5");
     },
     "pag",
     "<pag><detPag><indPag>0</indPag><tPag>01</tPag><vPag>5.50</vPag></detPag>"
     "<detPag><tPag>03</tPag><vPag>6.00</vPag><card><tpIntegra>2</tpIntegra>"
     "<CNPJ>11444777000161</CNPJ><tBand>02</tBand><cAut>AUT123</cAut></card></detPag>"
     "<vTroco>0.50</vTroco></pag>"},
    // A brand never given is left out, never written as some brand.
    {"CartaoSemBandeira", false,
     [](TNFe& n) {
         // The integration type alone is enough to open the card group.
         n.pag.Clear();
         Pagamento(n, fpCartaoDebito, "11").tpIntegra = tiPagIntegrado;
     },
     "pag",
     "<pag><detPag><tPag>04</tPag><vPag>11.00</vPag><card><tpIntegra>1</tpIntegra></card>"
     "</detPag></pag>"},
    {"CartaoSemTipoDeIntegracao", false,
     [](TNFe& n) {
         // The opposite case: an authorisation code without an integration type produces no card
         // group, and the code is lost without an alert.
         n.pag.Clear();
         Pagamento(n, fpCartaoCredito, "11").cAut = QStringLiteral("AUT123");
     },
     "pag", "<pag><detPag><tPag>03</tPag><vPag>11.00</vPag></detPag></pag>"},
    {"UFPagSemCNPJPag",
     false,
     [](TNFe& n) {
         // The state of the payment brings the CNPJ element with it. As none was given, the
         // element is written empty and reported, so the gap can be seen.
         n.pag.Clear();
         TpagCollectionItem& p = Pagamento(n, fpPagamentoInstantaneo, "11");
         p.UFPag = QStringLiteral("SP");
         p.dPag = Dias(2024, 5, 1);
     },
     "pag",
     "<pag><detPag><tPag>17</tPag><vPag>11.00</vPag><dPag>2024-05-01</dPag><CNPJPag></CNPJPag>"
     "<UFPag>SP</UFPag></detPag></pag>",
     {Alerta("YA03b", "CNPJPag", "CNPJ transacional do pagamento", "Nenhum valor informado")}},
    {"PagamentosDoLeiaute310", false,
     [](TNFe& n) {
         // In layout 3.10 each payment is a pag element of its own, without detPag. indPag and the
         // change are filled in here to show that both are left out; the expected text is the two
         // elements joined.
         n.infNFe.Versao = 3.1;
         n.pag.Clear();
         Pagamento(n, fpDinheiro, "5").indPag = ipVista;
         TpagCollectionItem& cartao = Pagamento(n, fpCartaoDebito, "6");
         cartao.tpIntegra = tiPagIntegrado;
         cartao.tBand = bcVisa;
         n.pag.vTroco = C("1");
     },
     "pag",
     "<pag><tPag>01</tPag><vPag>5.00</vPag></pag><pag><tPag>04</tPag><vPag>6.00</vPag><card>"
     "<tpIntegra>1</tpIntegra><tBand>01</tBand></card></pag>"},
    {"SemPagamentos", false, [](TNFe& n) { n.pag.Clear(); }, "pag", "<pag></pag>"},
    {"ICMSTot", true, [](TNFe&) {}, "ICMSTot",
     "<ICMSTot><vBC>11.00</vBC><vICMS>1.32</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>"
     "<vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet>"
     "<vProd>11.00</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc>"
     "<vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol><vPIS>0.18</vPIS>"
     "<vCOFINS>0.84</vCOFINS><vOutro>0.00</vOutro><vNF>11.00</vNF><vTotTrib>1.50</vTotTrib>"
     "</ICMSTot>"},
    {"ICMSTotMonofasico", true,
     [](TNFe& n) {
         // These fields appear once they have a value, between vFCPSTRet and vProd. The ICMSTot
         // row above, where they are zero, shows none of them, although the ordinary totals are
         // written as 0.00.
         n.Total.ICMSTot.qBCMono = C("100");
         n.Total.ICMSTot.vICMSMono = C("50");
         n.Total.ICMSTot.vICMSMonoRet = C("7");
     },
     "ICMSTot",
     "<ICMSTot><vBC>11.00</vBC><vICMS>1.32</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>"
     "<vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet>"
     "<qBCMono>100.00</qBCMono><vICMSMono>50.00</vICMSMono><vICMSMonoRet>7.00</vICMSMonoRet>"
     "<vProd>11.00</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc>"
     "<vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol><vPIS>0.18</vPIS>"
     "<vCOFINS>0.84</vCOFINS><vOutro>0.00</vOutro><vNF>11.00</vNF><vTotTrib>1.50</vTotTrib>"
     "</ICMSTot>"},
    {"ICMSTotLeiaute310", true,
     [](TNFe& n) {
         // Two similar fields that depend on the layout: 3.10 writes vFCPUFDest and leaves out
         // vFCP, even with a value. The FCP substitution totals and vIPIDevol are gone from the
         // text too.
         n.infNFe.Versao = 3.1;
         n.Total.ICMSTot.vFCPUFDest = C("1");
         n.Total.ICMSTot.vFCP = C("2");
     },
     "ICMSTot",
     "<ICMSTot><vBC>11.00</vBC><vICMS>1.32</vICMS><vICMSDeson>0.00</vICMSDeson>"
     "<vFCPUFDest>1.00</vFCPUFDest><vBCST>0.00</vBCST><vST>0.00</vST><vProd>11.00</vProd>"
     "<vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI>"
     "<vPIS>0.18</vPIS><vCOFINS>0.84</vCOFINS><vOutro>0.00</vOutro><vNF>11.00</vNF>"
     "<vTotTrib>1.50</vTotTrib></ICMSTot>"},
    {"ISSQNtotZerado", true, [](TNFe&) {}, "ISSQNtot", ""},
    {"ISSQNtotSoRetencao", true, [](TNFe& n) { n.Total.ISSQNtot.vISSRet = C("5"); }, "ISSQNtot",
     ""},
    {"ISSQNtot", true,
     [](TNFe& n) {
         // The group is opened by the service amounts; the row before shows that a withheld amount
         // alone does not open it. Fields left at zero are skipped, and the date is written
         // without a time.
         TISSQNtot& t = n.Total.ISSQNtot;
         t.vServ = C("100");
         t.vBC = C("100");
         t.vISS = C("5");
         t.dCompet = Dias(2024, 5, 1);
         t.vISSRet = C("1");
         t.cRegTrib = RTISSMEEPP;
     },
     "ISSQNtot",
     "<ISSQNtot><vServ>100.00</vServ><vBC>100.00</vBC><vISS>5.00</vISS>"
     "<dCompet>2024-05-01</dCompet><vISSRet>1.00</vISSRet><cRegTrib>6</cRegTrib></ISSQNtot>"},
    {"ISSQNtotSemRegimeEspecial", true,
     [](TNFe& n) {
         // The value for no special regime is left out of the text instead of being written as a
         // code.
         n.Total.ISSQNtot.vServ = C("100");
         n.Total.ISSQNtot.dCompet = Dias(2024, 5, 1);
         n.Total.ISSQNtot.cRegTrib = RTISSNenhum;
     },
     "ISSQNtot", "<ISSQNtot><vServ>100.00</vServ><dCompet>2024-05-01</dCompet></ISSQNtot>"},
    {"RetTrib", true, [](TNFe& n) { n.Total.retTrib.vRetPIS = C("1"); }, "retTrib",
     "<retTrib><vRetPIS>1.00</vRetPIS></retTrib>"},
    {"VNFTotZerado", true, [](TNFe&) {}, "vNFTot", ""},
    {"VNFTot", true, [](TNFe& n) { n.Total.vNFTot = 12.34; }, "total",
     "<total><ICMSTot><vBC>11.00</vBC><vICMS>1.32</vICMS><vICMSDeson>0.00</vICMSDeson>"
     "<vFCP>0.00</vFCP><vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST>"
     "<vFCPSTRet>0.00</vFCPSTRet><vProd>11.00</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg>"
     "<vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol>"
     "<vPIS>0.18</vPIS><vCOFINS>0.84</vCOFINS><vOutro>0.00</vOutro><vNF>11.00</vNF>"
     "<vTotTrib>1.50</vTotTrib></ICMSTot><vNFTot>12.34</vNFTot></total>"},
    {"FaturaCamposObrigatorios", true, [](TNFe& n) { n.Cobr.Fat.nFat = QStringLiteral("001"); },
     "cobr",
     "<cobr><fat><nFat>001</nFat><vOrig>0.00</vOrig><vDesc>0.00</vDesc><vLiq>0.00</vLiq></fat>"
     "</cobr>"},
    {"FaturaCamposOpcionais",
     true,
     [](TNFe& n) { n.Cobr.Fat.nFat = QStringLiteral("001"); },
     "cobr",
     "<cobr><fat><nFat>001</nFat></fat></cobr>",
     {},
     [](TNFeXmlWriter& w) { w.Opcoes().CamposFatObrigatorios = false; }},
    {"SoDuplicatas", true,
     [](TNFe& n) {
         // Instalments without an invoice: the charge group holds no fat element, even though the
         // option that makes the invoice fields mandatory is on by default.
         TDupCollectionItem& d = n.Cobr.Dup.New();
         d.nDup = QStringLiteral("001");
         d.dVenc = Dias(2024, 6, 1);
         d.vDup = C("11");
     },
     "cobr", "<cobr><dup><nDup>001</nDup><dVenc>2024-06-01</dVenc><vDup>11.00</vDup></dup></cobr>"},
    {"SemCobranca", true, [](TNFe&) {}, "cobr", ""},
};

INSTANTIATE_TEST_SUITE_P(TotaisEPagamento, Grupo, ::testing::ValuesIn(kTotais), NomeDoCaso);

// --- transport and closing groups ---------------------------------------------------------

TTransporta& Transportadora(TNFe& n) {
    n.Transp.modFrete = mfContaEmitente;
    return n.Transp.Transporta;
}

// Turns on the check of state registrations, which depends on the state, so the cases with a
// number also fill in UF.
void Inscricoes(TNFeXmlWriter& w) {
    w.Opcoes().ValidarInscricoes = true;
}

// Delivers 10 units a day for the given number of days. The number is not limited here, so the
// same helper makes the valid months and the one that is too long.
void Cana(TNFe& n, int dias) {
    Tcana& c = n.cana;
    c.safra = QStringLiteral("2024/2025");
    c.ref = QStringLiteral("05/2024");
    for (int i = 1; i <= dias; ++i) {
        TForDiaCollectionItem& d = c.fordia.New();
        d.dia = i;
        d.qtde = C("10");
    }
    // Month and grand total are equal because the earlier total is left at zero; 31 days give 310.
    // The payment side is 100.00 - 1.00 = 99.00.
    c.qTotMes = 10.0 * dias;
    c.qTotGer = 10.0 * dias;
    TDeducCollectionItem& d = c.deduc.New();
    d.xDed = QStringLiteral("TAXA");
    d.vDed = C("1");
    c.vFor = C("100");
    c.vTotDed = C("1");
    c.vLiqFor = C("99");
}

// The group as the NFC-e base gives it without a CSRT. The hash test cuts off the closing tag and
// appends to this text, so the closing tag must stay the last thing in it.
const QString kRespTec =
    QStringLiteral("<infRespTec><CNPJ>11444777000161</CNPJ><xContato>SUPORTE VELK</xContato>"
                   "<email>suporte@velk.com.br</email><fone>1130000000</fone></infRespTec>");

// Transport and the closing groups. An invalid or excessive entry is reported by an alert but
// still written in full, so the rows with alerts also expect the bad value in the text.
const Caso kFechamento[] = {
    {"SemFrete", false, [](TNFe&) {}, "transp", "<transp><modFrete>9</modFrete></transp>"},
    {"TransportadoraIsenta",
     true,
     [](TNFe& n) {
         // The CNPJ loses its punctuation and the registration its outer blanks. The word ISENTO
         // passes the registration check although it is no number.
         TTransporta& t = Transportadora(n);
         t.CNPJCPF = QStringLiteral("11.444.777/0001-61");
         t.xNome = QStringLiteral("TRANSPORTES RAPIDOS");
         t.IE = QStringLiteral(" ISENTO ");
         t.UF = QStringLiteral("SP");
     },
     "transp",
     "<transp><modFrete>0</modFrete><transporta><CNPJ>11444777000161</CNPJ>"
     "<xNome>TRANSPORTES RAPIDOS</xNome><IE>ISENTO</IE><UF>SP</UF></transporta></transp>",
     {},
     Inscricoes},
    {"TransportadoraIEComPontos",
     true,
     [](TNFe& n) {
         // The dots are removed and the number is valid: by the rule for SP the last check digit
         // of 110042490114 is 4.
         Transportadora(n).IE = QStringLiteral("110.042.490.114");
         Transportadora(n).UF = QStringLiteral("SP");
     },
     "transporta",
     "<transporta><IE>110042490114</IE><UF>SP</UF></transporta>",
     {},
     Inscricoes},
    {"TransportadoraIEInvalida",
     true,
     [](TNFe& n) {
         // Same number with a last digit of 5 where the rule gives 4, so the check fails. The text
         // keeps the wrong number.
         Transportadora(n).IE = QStringLiteral("110.042.490.115");
         Transportadora(n).UF = QStringLiteral("SP");
     },
     "transporta",
     "<transporta><IE>110042490115</IE><UF>SP</UF></transporta>",
     {Alerta("X07", "IE", "Inscrição Estadual do Transportador", "Conteúdo inválido")},
     Inscricoes},
    {"TransportadoraSoUF", true, [](TNFe& n) { Transportadora(n).UF = QStringLiteral("SP"); },
     "transporta", "<transporta><UF>SP</UF></transporta>"},
    {"TransportadoraUFInvalida",
     true,
     [](TNFe& n) { Transportadora(n).UF = QStringLiteral("XX"); },
     "transporta",
     "<transporta><UF>XX</UF></transporta>",
     {Alerta("X10", "UF", "Sigla da UF", "Conteúdo inválido")}},
    {"RetencaoNoTransporte", true,
     [](TNFe& n) {
         // 100.00 x 12% = 12.00. The CFOP is given with a dot and written with its digits alone.
         TretTransp& r = n.Transp.retTransp;
         r.vServ = C("100");
         r.vBCRet = C("100");
         r.pICMSRet = C("12");
         r.vICMSRet = C("12");
         r.CFOP = QStringLiteral("5.353");
         r.cMunFG = 3550308;
     },
     "retTransp",
     "<retTransp><vServ>100.00</vServ><vBCRet>100.00</vBCRet><pICMSRet>12.00</pICMSRet>"
     "<vICMSRet>12.00</vICMSRet><CFOP>5353</CFOP><cMunFG>3550308</cMunFG></retTransp>"},
    {"RetencaoMunicipioInvalido",
     true,
     [](TNFe& n) {
         // No amount is set, and the group is still written, with its four values as 0.00.
         n.Transp.retTransp.CFOP = QStringLiteral("5353");
         n.Transp.retTransp.cMunFG = 9900001;
     },
     "retTransp",
     "<retTransp><vServ>0.00</vServ><vBCRet>0.00</vBCRet><pICMSRet>0.00</pICMSRet>"
     "<vICMSRet>0.00</vICMSRet><CFOP>5353</CFOP><cMunFG>9900001</cMunFG></retTransp>",
     {Alerta("X17", "cMunFG", "Código do município de ocorrência do fato gerador",
             "Conteúdo inválido")}},
    {"VeiculoUFInvalida",
     true,
     [](TNFe& n) {
         // The state of the vehicle is checked with the registration option untouched; that option
         // is for the carrier's registration number.
         n.Transp.veicTransp.placa = QStringLiteral("ABC1D23");
         n.Transp.veicTransp.UF = QStringLiteral("ZZ");
         n.Transp.veicTransp.RNTC = QStringLiteral("12345678");
     },
     "veicTransp",
     "<veicTransp><placa>ABC1D23</placa><UF>ZZ</UF><RNTC>12345678</RNTC></veicTransp>",
     {Alerta("X20", "UF", "Sigla da UF", "Conteúdo inválido")}},
    {"SeisReboques",
     true,
     [](TNFe& n) {
         // One more than the five allowed. All six are written, and a single alert covers the
         // excess.
         for (int i = 0; i < 6; ++i) {
             TReboqueCollectionItem& r = n.Transp.Reboque.New();
             r.placa = QStringLiteral("XYZ9A87");
             r.UF = QStringLiteral("SP");
         }
     },
     "reboque",
     QStringLiteral("<reboque><placa>XYZ9A87</placa><UF>SP</UF></reboque>").repeated(6),
     {Alerta("X22", "reboque", "Reboque", kMaximo + "5")}},
    {"VolumeSemQuantidade", true,
     [](TNFe& n) {
         // The quantity is not set and appears as 0, while brand, numbering and gross weight,
         // equally unset, are skipped. Weights have three decimals.
         TVolCollectionItem& v = n.Transp.Vol.New();
         v.esp = QStringLiteral("CAIXA");
         v.pesoL = C("1.5");
         v.Lacres.New().nLacre = QStringLiteral("L1");
         v.Lacres.New().nLacre = QStringLiteral("L2");
     },
     "vol",
     "<vol><qVol>0</qVol><esp>CAIXA</esp><pesoL>1.500</pesoL><lacres><nLacre>L1</nLacre>"
     "</lacres><lacres><nLacre>L2</nLacre></lacres></vol>"},
    {"VagaoEBalsa", false,
     [](TNFe& n) {
         // Wagon and ferry are written on their own, without carrier or vehicle, after the freight
         // mode that the base already has.
         n.Transp.vagao = QStringLiteral("V1");
         n.Transp.balsa = QStringLiteral("B1");
     },
     "transp", "<transp><modFrete>9</modFrete><vagao>V1</vagao><balsa>B1</balsa></transp>"},
    {"Intermediador", false,
     [](TNFe& n) {
         n.infIntermed.CNPJ = QStringLiteral("11444777000161");
         n.infIntermed.idCadIntTran = QStringLiteral("LOJA123");
     },
     "infIntermed",
     "<infIntermed><CNPJ>11444777000161</CNPJ><idCadIntTran>LOJA123</idCadIntTran>"
     "</infIntermed>"},
    {"IntermediadorLeiaute310", false,
     [](TNFe& n) {
         // The same data as in the row above, but layout 3.10 has no such group, so it is dropped
         // without an alert.
         n.infNFe.Versao = 3.1;
         n.infIntermed.CNPJ = QStringLiteral("11444777000161");
         n.infIntermed.idCadIntTran = QStringLiteral("LOJA123");
     },
     "infIntermed", ""},
    {"InfAdic", false,
     [](TNFe& n) {
         // infCpl is not set here; it is part of the base and must come between the text for the
         // tax office and the observations.
         n.InfAdic.infAdFisco = QStringLiteral("REGIME ESPECIAL 123");
         TobsContCollectionItem& o = n.InfAdic.obsCont.New();
         o.xCampo = QStringLiteral("PEDIDO");
         o.xTexto = QStringLiteral("PED-1");
         TprocRefCollectionItem& p = n.InfAdic.procRef.New();
         p.nProc = QStringLiteral("123");
         p.indProc = ipSEFAZ;
         p.tpAto = taTermoAcordo;
         // Has nothing but a number. indProc is written even so, as 0, while tpAto appears just
         // where it was given.
         n.InfAdic.procRef.New().nProc = QStringLiteral("456");
     },
     "infAdic",
     R"(<infAdic><infAdFisco>REGIME ESPECIAL 123</infAdFisco><infCpl>Obrigado pela preferencia &amp; volte sempre</infCpl>)"
     R"(<obsCont xCampo="PEDIDO"><xTexto>PED-1</xTexto></obsCont><procRef><nProc>123</nProc><indProc>0</indProc><tpAto>08</tpAto></procRef>)"
     R"(<procRef><nProc>456</nProc><indProc>0</indProc></procRef></infAdic>)"},
    {"ObsContCampoLongo",
     false,
     [](TNFe& n) {
         // 21 letters, one more than the field may have; the name is written uncut.
         TobsContCollectionItem& o = n.InfAdic.obsCont.New();
         o.xCampo = QStringLiteral("ABCDEFGHIJKLMNOPQRSTU");
         o.xTexto = QStringLiteral("T");
     },
     "obsCont",
     R"(<obsCont xCampo="ABCDEFGHIJKLMNOPQRSTU"><xTexto>T</xTexto></obsCont>)",
     {Alerta("Z05", "xCampo", "Identificação do Campo", "Tamanho maior que o máximo permitido")}},
    {"OnzeObsFisco",
     false,
     [](TNFe& n) {
         // The eleventh goes over the limit of ten and is written like the others.
         for (int i = 0; i < 11; ++i) {
             TobsFiscoCollectionItem& o = n.InfAdic.obsFisco.New();
             o.xCampo = QStringLiteral("C");
             o.xTexto = QStringLiteral("T");
         }
     },
     "obsFisco",
     QStringLiteral(R"(<obsFisco xCampo="C"><xTexto>T</xTexto></obsFisco>)").repeated(11),
     {Alerta("Z07", "obsFisco", "Observações de interesse do Fisco", kMaximo + "10")}},
    {"Exportacao", true,
     [](TNFe& n) {
         // The place of dispatch is left empty here and gives no element; the next case fills it
         // in.
         n.exporta.UFSaidaPais = QStringLiteral("SP");
         n.exporta.xLocExporta = QStringLiteral("PORTO DE SANTOS");
     },
     "exporta",
     "<exporta><UFSaidaPais>SP</UFSaidaPais><xLocExporta>PORTO DE SANTOS</xLocExporta>"
     "</exporta>"},
    {"ExportacaoUFInvalida",
     true,
     [](TNFe& n) {
         // XX is no state. All three fields are still written, and the alert names the state field
         // alone.
         n.exporta.UFSaidaPais = QStringLiteral("XX");
         n.exporta.xLocExporta = QStringLiteral("PORTO");
         n.exporta.xLocDespacho = QStringLiteral("RECINTO");
     },
     "exporta",
     "<exporta><UFSaidaPais>XX</UFSaidaPais><xLocExporta>PORTO</xLocExporta>"
     "<xLocDespacho>RECINTO</xLocDespacho></exporta>",
     {Alerta("ZA02", "UFSaidaPais", "Sigla da UF de Embarque ou de transposição de fronteira",
             "Conteúdo inválido")}},
    {"Compra", true, [](TNFe& n) { n.compra.xPed = QStringLiteral("PED-1"); }, "compra",
     "<compra><xPed>PED-1</xPed></compra>"},
    {"Cana", true, [](TNFe& n) { Cana(n, 1); }, "cana",
     R"(<cana><safra>2024/2025</safra><ref>05/2024</ref><forDia dia="1"><qtde>10.0000000000</qtde></forDia>)"
     R"(<qTotMes>10.0000000000</qTotMes><qTotAnt>0.0000000000</qTotAnt><qTotGer>10.0000000000</qTotGer>)"
     R"(<deduc><xDed>TAXA</xDed><vDed>1.00</vDed></deduc><vFor>100.00</vFor><vTotDed>1.00</vTotDed>)"
     R"(<vLiqFor>99.00</vLiqFor></cana>)"},
    {"Cana31Dias", true, [](TNFe& n) { Cana(n, 31); }, "qTotMes",
     "<qTotMes>310.0000000000</qTotMes>"},
    {"Cana32Dias",
     true,
     [](TNFe& n) { Cana(n, 32); },
     "qTotMes",
     "<qTotMes>320.0000000000</qTotMes>",
     {Alerta("ZC04", "forDia", "Grupo de Fornecimento diário de cana", kMaximo + "31")}},
    {"RespTecSemCSRT", false, [](TNFe&) {}, "infRespTec", kRespTec},
    {"RespTecIdCSRTZero",
     false,
     [](TNFe& n) {
         // The id and hash in the model do not count. The writer uses its own IdCSRT, which stays
         // zero here, so even with a code set the group is written without them.
         n.infRespTec.idCSRT = 1;
         n.infRespTec.hashCSRT = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
     },
     "infRespTec",
     kRespTec,
     {},
     [](TNFeXmlWriter& w) { w.CSRT = QStringLiteral("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO"); }},
    {"RespTecSemResponsavel", false, [](TNFe& n) { n.infRespTec = TinfRespTec(); }, "infRespTec",
     ""},
};

INSTANTIATE_TEST_SUITE_P(TransporteEFechamento, Grupo, ::testing::ValuesIn(kFechamento),
                         NomeDoCaso);

} // namespace

// Writing changes the model that is passed in. cEnq is not set here, and after Escreve it holds
// the fallback, so code that reads the model later sees what went into the document.
TEST(NFeXmlWriterGrupos, IPISemEnquadramentoFicaComOCodigo999NoModelo) {
    TNFe nfe = NFeBase();
    nfe.Det[0].Imposto.IPI.CST = ipi53;
    Escreve(nfe);
    EXPECT_EQ(nfe.Det[0].Imposto.IPI.cEnq.toStdString(), "999");
}

// One instalment over the limit of 120. The three-digit numbering still fits, and the excess is
// reported once for the whole list.
TEST(NFeXmlWriterGrupos, CentoEVinteUmaDuplicatasSaoEscritasComUmAlerta) {
    TNFe nfe = NFeBase();
    for (int i = 1; i <= 121; ++i) {
        TDupCollectionItem& d = nfe.Cobr.Dup.New();
        d.nDup = QStringLiteral("%1").arg(i, 3, 10, QChar(u'0'));
        d.dVenc = Dias(2024, 6, 1) + i;
        d.vDup = C("1");
    }
    const Escrita e = Escreve(nfe);
    const QStringList dups = Elementos(e.xml, QStringLiteral("dup"));
    // Stops here on a wrong count, because last() must not be called on an empty list.
    ASSERT_EQ(dups.size(), 121);
    // The day count carries over the months: 121 days after 1 June 2024 is 30 September.
    EXPECT_EQ(dups.last().toStdString(),
              "<dup><nDup>121</nDup><dVenc>2024-09-30</dVenc><vDup>1.00</vDup></dup>");
    EXPECT_EQ(e.alertas.join(u'\n').toStdString(),
              Alerta("Y07", "dup", "Numero do item", kMaximo + "120").toStdString());
}

TEST(NFeXmlWriterGrupos, HashCSRTDoCodigoComAChaveDaEscrita) {
    TNFe nfe = NFCeBase();
    const QString csrt = QStringLiteral("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO");
    // The lambda may capture csrt by reference because the local string outlives the call to
    // Escreve.
    const Escrita e = Escreve(nfe, [&](TNFeXmlWriter& w) {
        w.IdCSRT = 1;
        w.CSRT = csrt;
    });
    // Read after the writing, which is what fills in the ID. Without its NFe prefix the key has 44
    // digits.
    const QString chave = nfe.infNFe.ID.mid(3);
    ASSERT_EQ(chave.size(), 44);
    // The hash is worked out here independently: SHA-1 over the code followed directly by the key,
    // in this order and with no separator. The 20 raw bytes, not their hex form, go into Base64,
    // which gives the 28 characters checked below.
    const QByteArray hash =
        QCryptographicHash::hash(csrt.toLatin1() + chave.toLatin1(), QCryptographicHash::Sha1)
            .toBase64();
    ASSERT_EQ(hash.size(), 28);
    // The 13 characters cut off are the closing tag of infRespTec, which is put back after the two
    // new fields. The id 1 is written with two digits, as 01.
    EXPECT_EQ(Elemento(e.xml, QStringLiteral("infRespTec")).toStdString(),
              (kRespTec.chopped(13) + "<idCSRT>01</idCSRT><hashCSRT>" + QString::fromLatin1(hash) +
               "</hashCSRT></infRespTec>")
                  .toStdString());
    // The code itself never goes into the document.
    EXPECT_FALSE(e.xml.contains(csrt));
    EXPECT_TRUE(e.alertas.isEmpty()) << e.alertas.join(u'\n').toStdString();
}

TEST(NFeXmlWriterGrupos, ProtocoloComDataDeRecebimentoNoFusoDoEstado) {
    TNFe nfe = NFCeBase();
    // First writing just to get the ID, from which the protocol's key is taken below; the text is
    // thrown away.
    Escreve(nfe);
    TProcNFe& proc = nfe.procNFe;
    proc.tpAmb = taProducao;
    proc.verAplic = QStringLiteral("SP_NFCE_PL_009_V400");
    proc.chNFe = nfe.infNFe.ID.mid(3);
    // The model's time has no offset. The writer keeps the clock time and adds -03:00.
    proc.dhRecbto = Dias(2024, 5, 1, 10, 20, 35);
    proc.nProt = QStringLiteral("135240000000001");
    proc.digVal = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    proc.cStat = 100;
    proc.xMotivo = QStringLiteral("Autorizado o uso da NF-e");
    const Escrita e = Escreve(nfe);
    // Fixes the place of the protocol, directly after the closed NFe and not inside it; the
    // comparison below looks at its content alone.
    ASSERT_TRUE(e.xml.contains(QStringLiteral("</NFe><protNFe")));
    EXPECT_EQ(
        Elemento(e.xml, QStringLiteral("protNFe")).toStdString(),
        (R"(<protNFe versao="4.00"><infProt><tpAmb>1</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><chNFe>)" +
         proc.chNFe +
         "</chNFe><dhRecbto>2024-05-01T10:20:35-03:00</dhRecbto><nProt>135240000000001</nProt>"
         "<digVal>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</digVal><cStat>100</cStat>"
         "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>")
            .toStdString());
}
