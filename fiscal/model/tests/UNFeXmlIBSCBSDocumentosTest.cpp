// Complete NFC-e and NF-e documents carrying the tax-reform groups: valid
// against the newest schema set, left in the build tree's test-output/nfe/,
// and written again byte for byte after reading. Groups the newest schema set
// does not know yet are written all the same and refused by xmllint.
#include "NFeDocumentosTeste.h"
#include "UNFeXmlReader.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>

using namespace velk;
using namespace velk::teste;

namespace {

// Each table entry describes a document in the making: a name, a model and a function that fills
// the groups of one situation on top of a common base. Monta turns it into a complete TNFe and
// Escreve into XML, and the tests then search that text, validate it and pass it through
// TNFeXmlReader and back. kDocumentos holds what the schema set accepts, kForaDoEsquema what it
// refuses although writer and reader handle it. The last test compares stored seed files with the
// writer's present output, and expects their number to follow the size of kDocumentos.
TImposto& Imposto(TNFe& n) {
    return n.Det[0].Imposto;
}

// The item of 11.00 under a situation, with IBS 0.1 % (state), 0 % (town) and
// CBS 0.9 %, and the totals the sale would put beside it.
TIBSCBS& Tributado(TNFe& n, TCSTIBSCBS cst, const char* classe = "000001") {
    // The gIBSCBS figures are filled whatever the situation; which groups reach the XML is left to
    // the writer. For 550 without gTribRegular, and for 800, the expected text has no gIBSCBS
    // despite the amounts stored here.
    TIBSCBS& g = Imposto(n).IBSCBS;
    g.CST = cst;
    g.cClassTrib = QString::fromLatin1(classe);
    TgIBSCBS& b = g.gIBSCBS;
    // IBS is 11.00 x 0.1 % = 0.011, kept as 0.01, and CBS is 11.00 x 0.9 % = 0.099, kept as 0.10.
    // The town's share is not assigned and is expected in the text as zero.
    b.vBC = 11;
    b.gIBSUF.pIBSUF = 0.1;
    b.gIBSUF.vIBSUF = 0.01;
    b.vIBS = 0.01;
    b.gCBS.pCBS = 0.9;
    b.gCBS.vCBS = 0.1;
    // Nothing here adds up items, so a case that brings in further amounts sets their totals
    // itself, as the deferral does with vDif.
    TIBSCBSTot& t = n.Total.IBSCBSTot;
    t.vBCIBSCBS = 11;
    t.gIBS.gIBSUFTot.vIBSUF = 0.01;
    t.gIBS.vIBS = 0.01;
    t.gCBS.vCBS = 0.1;
    // 11.00 + 0.01 of IBS + 0.10 of CBS = 11.11.
    n.Total.vNFTot = 11.11;
    return g;
}

// Selects situation 620 and hands back its group for the case to fill. The totals are left alone,
// so the sale case expects vBCIBSCBS as 0.00. There a quantity of 2 without rates or amounts
// yields no gMonoPadrao, just the two item totals at zero.
TgIBSCBSMono& Monofasico(TNFe& n) {
    TIBSCBS& g = Imposto(n).IBSCBS;
    g.CST = cst620;
    g.cClassTrib = QStringLiteral("620001");
    return g.gIBSCBSMono;
}

// A debit or credit note of an NF-e.
void Nota(TNFe& n, TpcnFinalidadeNFe fin) {
    n.Ide.finNFe = fin;
    // New() appends an entry and returns it, so a second call would add a reference rather than
    // replace this one.
    TNFrefCollectionItem& ref = n.Ide.NFref.New();
    ref.refNFe = QStringLiteral("35260106916714000120550010000012451440396743");
}

// Must stay above kDocumentos, whose expected texts read these keys while the table is being
// built: objects in one source file are initialised in the order they are defined.
const QStringList kChaves = {
    QStringLiteral("35260106916714000120550010000012451440396743"),
    QStringLiteral("35260111222333000181550010000000011000000019"),
    QStringLiteral("35260111222333000181550010000000021000000024"),
};

// nome is the output file's name, the label gtest prints and, without its hyphens, the test's
// name, so it must be unique in the table. Each fragment in contem has to occur somewhere in the
// written text; their order is not checked.
struct Documento {
    const char* nome;
    bool modelo55;
    std::function<void(TNFe&)> prepara;
    QStringList contem;
};

// gtest finds this by argument type, so it has to stay in the namespace of Documento. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Documento& d, std::ostream* os) {
    *os << d.nome;
}

// Many groups below are filled by position. Reordering the fields of those structs would still
// compile wherever the types fit, and would move amounts into other elements.
const Documento kDocumentos[] = {
    {"nfce-reforma-cst000-is",
     false,
     [](TNFe& n) {
         // The tax is 11.00 x 2 % = 0.22. The fifth value, a rate per unit, is zero and therefore
         // absent from the expected text, where uTrib follows pIS directly; the AdRemIS case gives
         // it 1.5 to bring the element out.
         Imposto(n).ISel = {QStringLiteral("000"),
                            QStringLiteral("000001"),
                            11,
                            2,
                            0,
                            QStringLiteral("UN"),
                            2,
                            0.22};
         n.Total.ISTot.vIS = 0.22;
         Tributado(n, cst000);
     },
     {"<IS><CSTIS>000</CSTIS><cClassTribIS>000001</cClassTribIS><vBCIS>11.00</vBCIS><pIS>2.00</pIS>"
      "<uTrib>UN</uTrib><qTrib>2.0000</qTrib><vIS>0.22</vIS></IS><IBSCBS><CST>000</CST>",
      "<ISTot><vIS>0.22</vIS></ISTot><IBSCBSTot><vBCIBSCBS>11.00</vBCIBSCBS><gIBS>",
      "<vCBS>0.10</vCBS><vCredPres>0.00</vCredPres><vCredPresCondSus>0.00</vCredPresCondSus></gCBS>"
      "</IBSCBSTot><vNFTot>11.11</vNFTot></total>"}},
    {"nfce-reforma-cst510-diferimento",
     false,
     [](TNFe& n) {
         TgIBSCBS& b = Tributado(n, cst510, "510001").gIBSCBS;
         // Half of each tax is deferred: 0.01 x 50 % = 0.005, kept as 0.01, and 0.10 x 50 % = 0.05
         // for CBS. The town's part defers nothing but still expects its gDif, because the
         // percentage is not zero.
         b.gIBSUF.gDif = {50, 0.01};
         b.gIBSMun.gDif = {50, 0};
         b.gCBS.gDif = {50, 0.05};
         n.Total.IBSCBSTot.gIBS.gIBSUFTot.vDif = 0.01;
         n.Total.IBSCBSTot.gCBS.vDif = 0.05;
     },
     {"<pIBSUF>0.1000</pIBSUF><gDif><pDif>50.0000</pDif><vDif>0.01</vDif></gDif>",
      "<pIBSMun>0.0000</pIBSMun><gDif><pDif>50.0000</pDif><vDif>0.00</vDif></gDif>",
      "<pCBS>0.9000</pCBS><gDif><pDif>50.0000</pDif><vDif>0.05</vDif></gDif>"}},
    {"nfce-reforma-cst200-reducao",
     false,
     [](TNFe& n) {
         TgIBSCBS& b = Tributado(n, cst200, "200001").gIBSCBS;
         // The second value is the rate left after the cut: 0.1 x (1 - 0.60) = 0.04 and 0.9 x 0.40
         // = 0.36. The expected vCBS remains the 0.10 stored by Tributado, since the writer copies
         // amounts and does not recalculate them.
         b.gIBSUF.gRed = {60, 0.04};
         b.gIBSMun.gRed = {60, 0};
         b.gCBS.gRed = {60, 0.36};
     },
     {"<gIBSUF><pIBSUF>0.1000</pIBSUF><gRed><pRedAliq>60.0000</pRedAliq><pAliqEfet>0.0400"
      "</pAliqEfet></gRed>",
      "<gCBS><pCBS>0.9000</pCBS><gRed><pRedAliq>60.0000</pRedAliq><pAliqEfet>0.3600</pAliqEfet>"
      "</gRed><vCBS>0.10</vCBS></gCBS>"}},
    {"nfce-reforma-cst620-monofasico",
     false,
     [](TNFe& n) {
         TgIBSCBSMono& m = Monofasico(n);
         // Here both rates come before both amounts: 10 x 0.1 = 1 of IBS and 10 x 0.9 = 9 of CBS.
         m.gMonoPadrao = {10, 0.1, 0.9, 1, 9};
         // Here and in gMonoRet each rate is followed by its own amount instead: 5 x 0.1 = 0.5,
         // then 5 x 0.9 = 4.5.
         m.gMonoReten = {5, 0.1, 0.5, 0.9, 4.5};
         m.gMonoRet = {3, 0.1, 0.3, 0.9, 2.7};
         m.gMonoDif = {10, 0.1, 10, 0.9};
         // The item totals are the standard amounts less the deferred 10 %: 1 - 0.1 = 0.9 and 9 -
         // 0.9 = 8.1.
         m.vTotIBSMonoItem = 0.9;
         m.vTotCBSMonoItem = 8.1;
         n.Total.IBSCBSTot.gMono = {1, 9, 0.5, 4.5, 0.3, 2.7};
     },
     {"<gIBSCBSMono><gMonoPadrao><qBCMono>10.0000</qBCMono><adRemIBS>0.1000</adRemIBS>",
      "<gMonoReten><qBCMonoReten>5.0000</qBCMonoReten>",
      "<gMonoRet><qBCMonoRet>3.0000</qBCMonoRet>", "<gMonoDif><pDifIBS>10.0000</pDifIBS>",
      "<vTotIBSMonoItem>0.90</vTotIBSMonoItem><vTotCBSMonoItem>8.10</vTotCBSMonoItem>",
      "<gMono><vIBSMono>1.00</vIBSMono><vCBSMono>9.00</vCBSMono><vIBSMonoReten>0.50"}},
    {"nfce-reforma-cst620-venda",
     false,
     [](TNFe& n) {
         // What the sale fills: the quantity and zeros.
         Monofasico(n).gMonoPadrao.qBCMono = 2;
     },
     {"<IBSCBS><CST>620</CST><cClassTrib>620001</cClassTrib><gIBSCBSMono><vTotIBSMonoItem>0.00"
      "</vTotIBSMonoItem><vTotCBSMonoItem>0.00</vTotCBSMonoItem></gIBSCBSMono></IBSCBS>",
      "<IBSCBSTot><vBCIBSCBS>0.00</vBCIBSCBS></IBSCBSTot>"}},
    {"nfce-reforma-cst550",
     false,
     [](TNFe& n) { Tributado(n, cst550, "550001"); },
     {"<IBSCBS><CST>550</CST><cClassTrib>550001</cClassTrib></IBSCBS>"}},
    {"nfce-reforma-doacao",
     false,
     [](TNFe& n) { Tributado(n, cst000, "000001").indDoacao = tieSim; },
     {"<cClassTrib>000001</cClassTrib><indDoacao>1</indDoacao><gIBSCBS>"}},
    {"nfce-reforma-credito-presumido",
     false,
     [](TNFe& n) {
         TgCredPresOper& c = Tributado(n, cst000).gCredPresOper;
         c.vBCCredPres = 11;
         c.cCredPres = cp01;
         // The last two values are alternatives: IBS uses the plain credit, 11.00 x 1 % = 0.11,
         // and CBS the suspended one, 11.00 x 2 % = 0.22. The one left at zero is not expected in
         // the item, so one document covers both forms.
         c.gIBSCredPres = {1, 0.11, 0};
         c.gCBSCredPres = {2, 0, 0.22};
         n.Total.IBSCBSTot.gIBS.vCredPres = 0.11;
         n.Total.IBSCBSTot.gCBS.vCredPresCondSus = 0.22;
     },
     {"<gCredPresOper><vBCCredPres>11.00</vBCCredPres><cCredPres>01</cCredPres><gIBSCredPres>"
      "<pCredPres>1.0000</pCredPres><vCredPres>0.11</vCredPres></gIBSCredPres><gCBSCredPres>"
      "<pCredPres>2.0000</pCredPres><vCredPresCondSus>0.22</vCredPresCondSus></gCBSCredPres>"
      "</gCredPresOper>"}},
    {"nfce-reforma-zona-franca",
     false,
     [](TNFe& n) {
         // Only year and month of the date reach the text, as 2026-03.
         Tributado(n, cst000).gCredPresIBSZFM = {Dias(2026, 3, 1), tcpBensConsumoFinal, 0.5};
     },
     {"<gCredPresIBSZFM><competApur>2026-03</competApur><tpCredPresIBSZFM>1</tpCredPresIBSZFM>"
      "<vCredPresIBSZFM>0.50</vCredPresIBSZFM></gCredPresIBSZFM>"}},
    {"nfe-reforma-cst550-regular",
     true,
     [](TNFe& n) {
         // The regular-taxation group is what brings gIBSCBS into a 550 item; the NFC-e entry with
         // the same situation lacks it and expects neither. After the code and class come rate and
         // amount pairs for state, town and CBS.
         Tributado(n, cst550, "550001").gIBSCBS.gTribRegular = {
             cst000, QStringLiteral("000001"), 0.1, 0.01, 0, 0, 0.9, 0.1};
     },
     {"<IBSCBS><CST>550</CST><cClassTrib>550001</cClassTrib><gIBSCBS><vBC>11.00</vBC>",
      "<gTribRegular><CSTReg>000</CSTReg><cClassTribReg>000001</cClassTribReg>"
      "<pAliqEfetRegIBSUF>0.1000</pAliqEfetRegIBSUF>"}},
    {"nfe-reforma-compra-governamental",
     true,
     [](TNFe& n) {
         // A government purchase also changes the rate groups: gIBSMun is expected with a gRed of
         // zeros that this case never fills.
         n.Ide.gCompraGov.tpEnteGov = tcgUniao;
         n.Ide.gCompraGov.tpOperGov = togFornecimento;
         n.Ide.gCompraGov.pRedutor = 10;
         Tributado(n, cst000).gIBSCBS.gTribCompraGov = {0.1, 0.01, 0, 0, 0.9, 0.1};
     },
     {"<gCompraGov><tpEnteGov>1</tpEnteGov><pRedutor>10.0000</pRedutor><tpOperGov>1</tpOperGov>"
      "</gCompraGov></ide>",
      "<gIBSMun><pIBSMun>0.0000</pIBSMun><gRed><pRedAliq>0.0000</pRedAliq><pAliqEfet>0.0000"
      "</pAliqEfet></gRed><vIBSMun>0.00</vIBSMun></gIBSMun>",
      "<gTribCompraGov><pAliqIBSUF>0.1000</pAliqIBSUF>"}},
    {"nfe-reforma-cst800",
     true,
     [](TNFe& n) {
         // The credit transfer stands in place of gIBSCBS, as the expected text closes IBSCBS
         // right after it.
         Tributado(n, cst800, "800001").gTransfCred = {1.5, 2.5};
     },
     {"<IBSCBS><CST>800</CST><cClassTrib>800001</cClassTrib><gTransfCred><vIBS>1.50</vIBS>"
      "<vCBS>2.50</vCBS></gTransfCred></IBSCBS>"}},
    {"nfe-reforma-cst811",
     true,
     [](TNFe& n) {
         Tributado(n, cst811, "811001").gAjusteCompet = {Dias(2026, 2, 1), 1, 2};
     },
     {"<gAjusteCompet><competApur>2026-02</competApur><vIBS>1.00</vIBS><vCBS>2.00</vCBS>"
      "</gAjusteCompet>"}},
    {"nfe-reforma-debito-perda",
     true,
     [](TNFe& n) {
         // The case leaves gEstornoCred alone, yet expects it with zeros at the end of IBSCBS,
         // next to an ordinary ICMS00.
         Nota(n, fnDebito);
         n.Ide.tpNFDebito = tdPerdaEmEstoque;
         Tributado(n, cst000);
     },
     {"<tpNFDebito>07</tpNFDebito>", "<ICMS00>",
      "<gEstornoCred><vIBSEstCred>0.00</vIBSEstCred><vCBSEstCred>0.00</vCBSEstCred>"
      "</gEstornoCred></IBSCBS>"}},
    {"nfe-reforma-estorno-credito",
     true,
     [](TNFe& n) {
         // The item and the total hold separate copies of this group, so both are set, and each
         // fragment ends in a different closing tag to tell them apart.
         Tributado(n, cst000).gEstornoCred = {150000, 20};
         n.Total.IBSCBSTot.gEstornoCred = {150000, 20};
     },
     {"<gEstornoCred><vIBSEstCred>150000.00</vIBSEstCred><vCBSEstCred>20.00</vCBSEstCred>"
      "</gEstornoCred></IBSCBS>",
      "<gEstornoCred><vIBSEstCred>150000.00</vIBSEstCred><vCBSEstCred>20.00</vCBSEstCred>"
      "</gEstornoCred></IBSCBSTot>"}},
    {"nfe-reforma-pagamento-antecipado",
     true,
     [](TNFe& n) {
         Tributado(n, cst000);
         // The expected text repeats refNFe once per key, in the order added here.
         for (const QString& chave : kChaves)
             n.Ide.gPagAntecipado.refNFe.New().refDFEChave = chave;
     },
     {"<gPagAntecipado><refNFe>" + kChaves[0] + "</refNFe><refNFe>" + kChaves[1] +
      "</refNFe><refNFe>" + kChaves[2] + "</refNFe></gPagAntecipado></ide>"}},
    {"nfe-reforma-dfe-referenciado",
     true,
     [](TNFe& n) {
         Tributado(n, cst000);
         // Written after vItem, the last element before it, which Monta has already given a value.
         n.Det[0].DFeReferenciado = {kChaves[0], 3};
     },
     {"</vItem><DFeReferenciado><chaveAcesso>" + kChaves[0] +
          "</chaveAcesso><nItem>3</nItem></DFeReferenciado></det>",
      "<vItem>"}},
};

TNFe Monta(bool modelo55, const std::function<void(TNFe&)>& prepara) {
    TNFe nfe = modelo55 ? NFeBase() : NFCeBase();
    // Set before prepara so that a case can still replace it.
    nfe.Det[0].vItem = C("11");
    prepara(nfe);
    // The QR code and the placeholder signature come after prepara, so that whatever they take
    // from the document includes the case's changes. Only the NFC-e gets a QR code.
    if (!modelo55)
        PreencheQrCode(nfe);
    AssinaturaFicticia(nfe);
    return nfe;
}

// The text written, and the text of that text read into a fresh model.
std::pair<QString, QString> IdaEVolta(TNFe& nfe) {
    const Escrita primeira = Escreve(nfe);
    TNFe lido;
    TNFeXmlReader leitor(&lido);
    leitor.SetArquivo(primeira.xml.toUtf8());
    // A non-fatal check, because ASSERT cannot be used in a function that returns a value; after a
    // failed reading the comparison still runs and shows what is missing.
    EXPECT_TRUE(leitor.LerXml());
    return {primeira.xml, Escreve(lido).xml};
}

class DocumentoReforma : public testing::TestWithParam<Documento> {};

} // namespace

TEST_P(DocumentoReforma, ValidoNoEsquemaMaisNovo) {
    const Documento& doc = GetParam();
    TNFe nfe = Monta(doc.modelo55, doc.prepara);
    const Escrita e = Escreve(nfe);
    // A document meant to be valid must raise no alert in the writer either.
    EXPECT_TRUE(e.alertas.isEmpty()) << e.alertas.join(u'\n').toStdString();
    for (const QString& trecho : doc.contem)
        EXPECT_TRUE(e.xml.contains(trecho)) << trecho.toStdString();
    const QString arquivo = GravaDocumento(e.xml, QString::fromLatin1(doc.nome));
    // An empty answer means the schema accepted the file; otherwise the refusal itself appears in
    // the failure message.
    EXPECT_EQ(ValidaContraEsquema(arquivo, EsquemaNFeAtual()).toStdString(), "");
}

TEST_P(DocumentoReforma, LidoEEscritoDeNovoDaOMesmoTexto) {
    TNFe nfe = Monta(GetParam().modelo55, GetParam().prepara);
    const auto [primeiro, segundo] = IdaEVolta(nfe);
    // Comparing texts reveals what the reader loses or alters, but not what the writer leaves out
    // both times; the contem fragments of the other test cover that.
    EXPECT_EQ(segundo.toStdString(), primeiro.toStdString());
}

INSTANTIATE_TEST_SUITE_P(NFeXmlIBSCBS, DocumentoReforma, testing::ValuesIn(kDocumentos),
                         [](const auto& info) {
                             std::string nome = info.param.nome;
                             // gtest does not accept hyphens in a test name: nfce-reforma-cst550
                             // becomes nfcereformacst550.
                             std::erase(nome, '-');
                             return nome;
                         });

// ---------------------------------------------- groups the schema set lacks

namespace {

// nome goes to gtest unchanged here, so it may hold only letters, digits and underscores.
struct ForaDoEsquema {
    const char* nome;
    bool modelo55;
    std::function<void(TNFe&)> prepara;
    // The element xmllint names in its refusal.
    const char* elemento;
};

void PrintTo(const ForaDoEsquema& d, std::ostream* os) {
    *os << d.nome;
}

void Governo(TNFe& n, TtpEnteGov ente, TtpOperGov operacao) {
    n.Ide.gCompraGov.tpEnteGov = ente;
    n.Ide.gCompraGov.tpOperGov = operacao;
    // The reduction is the same for every caller, leaving the two codes as what distinguishes the
    // government cases.
    n.Ide.gCompraGov.pRedutor = 5;
    Tributado(n, cst000);
}

// In the first four entries the element itself is refused. In the last four, tpEnteGov and
// tpOperGov are known elements, accepted with other codes in kDocumentos, and it is the code that
// is refused.
const ForaDoEsquema kForaDoEsquema[] = {
    {"AdRemIS", false,
     [](TNFe& n) {
         Imposto(n).ISel = {
             QStringLiteral("000"), QStringLiteral("000001"), 11, 2, 1.5, {}, 0, 0.22};
         n.Total.ISTot.vIS = 0.22;
     },
     "adRemIS"},
    {"PercentualDevolucao", false,
     [](TNFe& n) {
         Tributado(n, cst000).gIBSCBS.gIBSUF.gDevTrib = {10, 0.01};
     },
     "pDevTrib"},
    {"ZonaFrancaNaCBS", false,
     [](TNFe& n) {
         Tributado(n, cst000).gIBSCBS.gCBS.gALCZFMCBS = {tpALCZFMCBSOpInd,
                                                         QStringLiteral("123456789"), 0.5, 0.05};
     },
     "gALCZFMCBS"},
    {"ReferenciaAnterior", true,
     [](TNFe& n) {
         Governo(n, tcgEstados, togFornecimento);
         n.Ide.gCompraGov.refDFeAnt.New().refDFEChave = kChaves[1];
     },
     "refDFeAnt"},
    {"EnteConsorcio", true, [](TNFe& n) { Governo(n, tcgConsorcioPublico, togFornecimento); },
     "tpEnteGov"},
    {"EnteComiteGestor", true, [](TNFe& n) { Governo(n, tcgComiteGestorIBS, togFornecimento); },
     "tpEnteGov"},
    {"OperacaoPagamentoRealizado", true,
     [](TNFe& n) { Governo(n, tcgUniao, togFornecimentoPagRealizado); }, "tpOperGov"},
    {"OperacaoFornecimentoPosterior", true,
     [](TNFe& n) { Governo(n, tcgUniao, togRecebimentoPagFornecPosterior); }, "tpOperGov"},
};

class DocumentoForaDoEsquema : public testing::TestWithParam<ForaDoEsquema> {};

} // namespace

// Written and read back all the same; the newest schema set refuses them, so
// such a document stops at validation, before it is sent.
TEST_P(DocumentoForaDoEsquema, IdaEVoltaERecusaDoEsquema) {
    const ForaDoEsquema& caso = GetParam();
    TNFe nfe = Monta(caso.modelo55, caso.prepara);
    const auto [primeiro, segundo] = IdaEVolta(nfe);
    // First make sure the element was written at all; the refusal checked below would otherwise
    // prove nothing about it.
    EXPECT_TRUE(primeiro.contains(u'<' + QString::fromLatin1(caso.elemento) + u'>'));
    EXPECT_EQ(segundo.toStdString(), primeiro.toStdString());

    // Unlike the valid documents, this one is not kept: the folder goes away with the object at
    // the end of the test.
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("fora.xml"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(primeiro.toUtf8());
    // Closing flushes the buffered text, which has to be on disk before the validator opens the
    // file by name.
    f.close();
    const QString recusa = ValidaContraEsquema(arquivo, EsquemaNFeAtual());
    EXPECT_TRUE(recusa.contains(QString::fromLatin1(caso.elemento))) << recusa.toStdString();
    // Shows the first line of the refusal without its path and line number: "/tmp/x/fora.xml:1:
    // element adRemIS: ..." becomes "element adRemIS: ...".
    std::cout << "[xmllint] " << caso.nome << ": "
              << recusa.section(u'\n', 0, 0).section(u':', 2).trimmed().toStdString() << '\n';
}

INSTANTIATE_TEST_SUITE_P(NFeXmlIBSCBS, DocumentoForaDoEsquema, testing::ValuesIn(kForaDoEsquema),
                         [](const auto& info) { return std::string(info.param.nome); });

// The reader fuzzer's seeds of these groups are what the writer writes today:
// each file read and written again is the file.
TEST(NFeXmlIBSCBS, SementesDoFuzzerAtualizadas) {
    const QDir pasta(PastaDados() + QStringLiteral("/nfe-reforma"));
    const QStringList arquivos = pasta.entryList({QStringLiteral("*.xml")}, QDir::Files);
    // One seed for each entry of kDocumentos and one more, so a new entry there needs a new file
    // in this folder.
    EXPECT_EQ(arquivos.size(), std::size(kDocumentos) + 1);
    for (const QString& nome : arquivos) {
        SCOPED_TRACE(nome.toStdString());
        QFile f(pasta.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray texto = f.readAll();
        TNFe nfe;
        TNFeXmlReader leitor(&nfe);
        leitor.SetArquivo(texto);
        ASSERT_TRUE(leitor.LerXml());
        // Accents are kept, since removing them would make a seed that has any differ from its own
        // rewriting.
        const Escrita e = Escreve(nfe, [](TNFeXmlWriter& w) { w.Opcoes().RetirarAcentos = false; });
        EXPECT_EQ(e.xml.toStdString(), QString::fromUtf8(texto).toStdString());
    }
}
