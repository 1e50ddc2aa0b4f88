/*
 * Builds small invoice models in memory, runs them through the XML writer and compares the text,
 * the alerts and the values left in the model with literals. A test usually takes one of two base
 * models, changes a few fields and hands it to Escreve, which fixes the time zone and returns the
 * document with its alerts. Two tables drive the ICMS group of an item, one for accepted codes and
 * one for refused ones. Documents meant to be complete also go to xmllint, after filler closing
 * groups are added and with signature values set beforehand. The last tests join an invoice and
 * its protocol into an nfeProc, which works on text and not on the model.
 */
#include "UNFeXmlWriter.h"

#include "ImprimeQt.h"
#include "NFeDocumentosTeste.h"
#include "UFisChaveAcesso.h"
#include "UFisDFeException.h"
#include "UFisGerador.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velk;
using teste::Alerta;
using teste::AssinaturaFicticia;
using teste::C;
using teste::Dias;
using teste::Elemento;

namespace {

const QString kNS = QStringLiteral("http://www.portalfiscal.inf.br/nfe");

// A cash NFC-e of a simplified-regime shop with one item, CSOSN 102.
TNFe NFCeSimples() {
    TNFe nfe;
    nfe.infNFe.Versao = 4.0;
    TIde& ide = nfe.Ide;
    // These fields, with the issue date and the issuer's CNPJ, feed the 44-digit access key. The
    // key is repeated as a literal in the QR code below, in the whole-document test and in kProt,
    // so a change here must be carried to those places.
    ide.cUF = 35;
    ide.cNF = 12345678;
    ide.natOp = QStringLiteral("VENDA AO CONSUMIDOR");
    ide.modelo = 65;
    ide.serie = 1;
    ide.nNF = 123;
    // Local time without an offset; the writer adds the offset from its time zone setting. Year
    // and month also enter the access key, here as 2405.
    ide.dEmi = Dias(2024, 5, 1, 10, 20, 30);
    ide.tpNF = tnSaida;
    ide.idDest = doInterna;
    ide.cMunFG = 3550308;
    ide.tpImp = tiNFCe;
    ide.tpEmis = teNormal;
    ide.tpAmb = taProducao;
    ide.finNFe = fnNormal;
    ide.indFinal = cfConsumidorFinal;
    ide.indPres = pcPresencial;
    ide.procEmi = peAplicativoContribuinte;
    ide.verProc = QStringLiteral("VELK 1.0");

    TEmit& emt = nfe.Emit;
    emt.CNPJCPF = QStringLiteral("11222333000181");
    emt.xNome = QStringLiteral("MERCADINHO BOM PRECO LTDA");
    emt.xFant = QStringLiteral("BOM PRECO");
    emt.EnderEmit.xLgr = QStringLiteral("RUA DAS FLORES");
    emt.EnderEmit.nro = QStringLiteral("100");
    emt.EnderEmit.xBairro = QStringLiteral("CENTRO");
    emt.EnderEmit.cMun = 3550308;
    emt.EnderEmit.xMun = QStringLiteral("SAO PAULO");
    emt.EnderEmit.UF = QStringLiteral("SP");
    // Held as a number, so the leading zero of the postal code is lost here and the writer has to
    // restore it: 1001000 is expected as 01001000.
    emt.EnderEmit.CEP = 1001000;
    emt.EnderEmit.cPais = 1058;
    emt.EnderEmit.xPais = QStringLiteral("BRASIL");
    // Punctuated on purpose, like the state registration below: the expected XML has 1133334444
    // and 110042490114, which shows that the writer strips the formatting.
    emt.EnderEmit.fone = QStringLiteral("(11) 3333-4444");
    emt.IE = QStringLiteral("110.042.490.114");
    emt.CRT = crtSimplesNacional;

    TDetCollectionItem& item = nfe.Det.New();
    TProd& prod = item.Prod;
    prod.nItem = 1;
    prod.cProd = QStringLiteral("001");
    prod.xProd = QStringLiteral("REFRIGERANTE LATA 350ML");
    prod.NCM = QStringLiteral("22021000");
    prod.CFOP = QStringLiteral("5102");
    prod.uCom = QStringLiteral("UN");
    // Quantity 2 at 5.50 gives the 11.00 that comes back as the product total, the invoice total
    // and the payment. Tests that change the quantity or the price do not recompute those totals.
    prod.qCom = C("2");
    prod.vUnCom = 5.5;
    prod.vProd = C("11");
    prod.uTrib = QStringLiteral("UN");
    prod.qTrib = C("2");
    prod.vUnTrib = 5.5;
    prod.IndTot = itSomaTotalNFe;
    item.Imposto.ICMS.orig = oeNacional;
    item.Imposto.ICMS.CSOSN = csosn102;

    nfe.Total.ICMSTot.vProd = C("11");
    nfe.Total.ICMSTot.vNF = C("11");
    nfe.Transp.modFrete = mfSemFrete;
    TpagCollectionItem& pag = nfe.pag.New();
    pag.tPag = fpDinheiro;
    pag.vPag = C("11");

    // The value after p= starts with the access key of this very model, split over two literals,
    // and the whole-document test expects the two to agree. Being longer than the minimum size and
    // having the p parameter, it gives no alert.
    nfe.infNFeSupl.qrCode = QStringLiteral(
        "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=35240511222333000181650010000001"
        "231123456788|2|1|1|0123456789ABCDEF0123456789ABCDEF01234567");
    nfe.infNFeSupl.urlChave = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/consulta");
    return nfe;
}

// An NF-e of a normal-regime company to a company, one item with CST 00.
TNFe NFeNormal() {
    // Starts from the consumer invoice and overrides what differs, so a change to that base
    // reaches the tests of both models. Fields not touched below, such as issuer address, number
    // and issue date, are shared.
    TNFe nfe = NFCeSimples();
    nfe.Ide.modelo = 55;
    nfe.Ide.tpImp = tiRetrato;
    nfe.Ide.indFinal = cfNao;
    nfe.Ide.natOp = QStringLiteral("VENDA DE MERCADORIA");
    nfe.Emit.CRT = crtRegimeNormal;
    // The schema and the writer treat the recipient of model 55 more fully than that of model 65:
    // here the address is expected in the XML as well.
    nfe.Dest.CNPJCPF = QStringLiteral("33000167000101");
    nfe.Dest.xNome = QStringLiteral("CLIENTE COMPRADOR S/A");
    nfe.Dest.EnderDest.xLgr = QStringLiteral("AV. BRASIL");
    nfe.Dest.EnderDest.nro = QStringLiteral("2000");
    nfe.Dest.EnderDest.xBairro = QStringLiteral("JARDIM");
    nfe.Dest.EnderDest.cMun = 3304557;
    nfe.Dest.EnderDest.xMun = QStringLiteral("RIO DE JANEIRO");
    nfe.Dest.EnderDest.UF = QStringLiteral("RJ");
    nfe.Dest.EnderDest.CEP = 20000000;
    nfe.Dest.EnderDest.cPais = 1058;
    nfe.Dest.EnderDest.xPais = QStringLiteral("BRASIL");
    nfe.Dest.indIEDest = inNaoContribuinte;
    // The issuer is in SP and the recipient in RJ, hence an interstate destination, and the item's
    // CFOP moves from 5102 to 6102 to match it.
    nfe.Ide.idDest = doInterestadual;
    nfe.Det[0].Prod.CFOP = QStringLiteral("6102");
    TICMS& icms = nfe.Det[0].Imposto.ICMS;
    // The base model filled the code of the simplified regime. It is emptied before CST is set so
    // that the item carries one tax code and not two.
    icms.CSOSN = csosnVazio;
    icms.CST = cst00;
    icms.modBC = dbiValorOperacao;
    // The amounts agree with the item: 12% of 11.00 is 1.32. The ICMS table test throws this group
    // away before it applies a case.
    icms.vBC = C("11");
    icms.pICMS = C("12");
    icms.vICMS = C("1.32");
    // Drops the QR code and the lookup address inherited from the consumer invoice; the test of
    // the normal-regime document expects no infNFeSupl.
    nfe.infNFeSupl = TinfNFeSupl();
    return nfe;
}

// What one run of the writer gives back. Both members are copies, so they stay valid after the
// writer inside Escreve is gone.
struct TEscrita {
    QString xml;
    QStringList alertas;
};

// Takes the model by mutable reference because the writer stores values in it, such as the key,
// the check digit and the GTIN text; callers inspect these afterwards. Calling it twice on one
// model therefore starts the second run from what the first one left. Each call makes a new
// writer, so alerts of one run do not leak into the next.
TEscrita Escreve(TNFe& nfe, const std::function<void(TNFeXmlWriter&)>& ajusta = {}) {
    TNFeXmlWriter w(nfe);
    // Set before the callback so that a test can replace it. Without a fixed mode the offset in
    // the expected dates, -03:00 for state 35, could depend on the machine.
    w.TimeZoneConf.ModoDeteccao = tzPCN;
    // The default argument is an empty std::function, and calling an empty one throws
    // std::bad_function_call.
    if (ajusta)
        ajusta(w);
    // A non-fatal check: the function has a return value, which rules out ASSERT here. On failure
    // the caller still gets the text and the alerts, and its own checks show more of what went
    // wrong.
    EXPECT_TRUE(w.GerarXml());
    return {QString::fromUtf8(w.Document().Xml()), w.ListaDeAlertas()};
}

// The groups after the items (totals, transport, payment) are not ours: the
// goldens of this unit look at the document without them.
QString SemGruposDeFechamento(const QString& xml) {
    // The last closing tag is wanted, since an invoice may have several items. The final bracket
    // is part of the search text, so the closing tag of detPag in the payment group is not
    // mistaken for it.
    const qsizetype fimDet = xml.lastIndexOf(QStringLiteral("</det>"));
    const qsizetype fimInf = xml.indexOf(QStringLiteral("</infNFe>"));
    // With no item, or with no end of infNFe after the last item, there is nothing to cut and the
    // text comes back whole. A missing end tag gives -1, which is below any valid position and is
    // caught by the second condition.
    if (fimDet < 0 || fimInf < fimDet)
        return xml;
    // Six is the length of the closing det tag, so the cut begins just behind it. Everything from
    // there to the end of infNFe goes; supplement and signature stay.
    const qsizetype corte = fimDet + 6;
    return xml.left(corte) + xml.mid(fimInf);
}

// Until totals, transport and payment are written by the writer, a document
// checked against the schema gets minimal ones here.
QString ComGruposDeFechamento(const QString& xml) {
    // Makes the helper harmless once the writer emits totals itself: a second total group would
    // break the schema's sequence.
    if (xml.contains(QStringLiteral("<total>")))
        return xml;
    // The amounts repeat the 11.00 item. The schema checks structure and number formats, not sums,
    // so the same filler serves items whose tax, freight or discount differ.
    const QString grupos = QStringLiteral(
        "<total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson>"
        "<vFCP>0.00</vFCP><vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST>"
        "<vFCPSTRet>0.00</vFCPSTRet><vProd>11.00</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg>"
        "<vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol>"
        "<vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro><vNF>11.00</vNF>"
        "</ICMSTot></total><transp><modFrete>9</modFrete></transp>"
        "<pag><detPag><tPag>01</tPag><vPag>11.00</vPag></detPag></pag>");
    // The agropecuario group follows payment in the schema's sequence, so the filler has to go in
    // front of it. Without that group the end of infNFe is the right place.
    qsizetype pos = xml.indexOf(QStringLiteral("<agropecuario>"));
    if (pos < 0)
        pos = xml.indexOf(QStringLiteral("</infNFe>"));
    QString r = xml;
    r.insert(pos, grupos);
    return r;
}

// Leaves the document in the test output folder and checks it with xmllint
// against the NF-e schema; the message of xmllint on failure.
QString ValidaNoEsquema(const QString& xml, const QString& nome) {
    // An empty result means the document was accepted, which is why the callers compare with an
    // empty QString. The name becomes part of the output file, so it should differ between cases
    // that are worth keeping side by side.
    return teste::ValidaContraEsquema(teste::GravaDocumento(ComGruposDeFechamento(xml), nome),
                                      teste::EsquemaNFeAtual());
}

} // namespace

// --- ICMS group ------------------------------------------------------------------------

namespace {

// One row of the ICMS table: the inputs that choose a group, two writer options, and the exact
// text expected for the group. The row name becomes the test name and part of the name of the
// validated file.
struct CasoICMS {
    const char* nome;
    double versao;
    TpcnCRT crt;
    // Receives the whole invoice besides the tax group, since some results depend on the state,
    // the environment or the final-consumer flag rather than on the item.
    std::function<void(TNFe&, TICMS&)> prepara;
    // Goes to ForcarGerarTagRejeicao938, which governs whether CST 60 writes its withheld-tax
    // fields even when they are zero.
    TForcarGeracaoTag f938;
    // Goes to ForcarGerarTagRejeicao906, which governs the effective-tax fields of CST 60 in sales
    // to a final consumer.
    TForcarGeracaoTag f906;
    const char* esperado; // the ICMS element
};

// Sets the simplified-regime code and empties the other one, so a row cannot pass because of a
// code left from before. The invoice parameter is unused and is there to keep the same shape as
// the callbacks.
void SN(TNFe& nfe, TICMS& icms, TCSOSNIcms csosn) {
    (void)nfe;
    icms.CST = cstVazio;
    icms.CSOSN = csosn;
}

// Mirror of SN for the normal regime: the simplified code is emptied and CST is set.
void CST(TNFe& nfe, TICMS& icms, TCSTIcms cst) {
    (void)nfe;
    icms.CSOSN = csosnVazio;
    icms.CST = cst;
}

// A full own-tax example shared by two rows: 18% of 10.00 is 1.80. The rows differ in layout
// version, and so in the decimals of the rate: 18.0000 in 4.00 and 18.00 in 3.00.
void CST00Exemplo(TNFe& nfe, TICMS& icms) {
    CST(nfe, icms, cst00);
    icms.modBC = dbiValorOperacao;
    icms.vBC = C("10");
    icms.pICMS = C("18");
    icms.vICMS = C("1.80");
}

// The expected strings fix element order, decimals and which zero values are left out. Amounts
// follow one pattern: a base of 11.00 with a 40% margin gives 15.40, 18% of that is 2.77, and less
// 1.98 of own tax leaves the 0.79 of substitution tax.
const CasoICMS kCasosICMS[] =
    {
        {"SN102", 4.0, crtSimplesNacional, [](TNFe& n, TICMS& i) { SN(n, i, csosn102); }, fgtNunca,
         fgtNunca, R"(<ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>)"},
        {"SN102SemOrigem", 4.0, crtSimplesNacional,
         [](TNFe& n, TICMS& i) {
             // The origin is emptied after the code is set; the expected group then leaves out the
             // orig element instead of writing it blank.
             SN(n, i, csosn102);
             i.orig = oeVazio;
         },
         fgtNunca, fgtNunca, R"(<ICMS><ICMSSN102><CSOSN>102</CSOSN></ICMSSN102></ICMS>)"},
        {"SN500Zeros", 4.0, crtSimplesNacional, [](TNFe& n, TICMS& i) { SN(n, i, csosn500); },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMSSN500><orig>0</orig><CSOSN>500</CSOSN></ICMSSN500></ICMS>)"},
        {"SN500Retido", 4.0, crtSimplesNacional,
         [](TNFe& n, TICMS& i) {
             // One non-zero withheld value is enough to bring the block: pST and vICMSSTRet appear
             // with zeros beside the 10.00. The row before it, with zeros throughout, writes none
             // of them.
             SN(n, i, csosn500);
             i.vBCSTRet = C("10");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMSSN500><orig>0</orig><CSOSN>500</CSOSN><vBCSTRet>10.00</vBCSTRet><pST>0.0000</pST><vICMSSTRet>0.00</vICMSSTRet></ICMSSN500></ICMS>)"},
        {"SN101", 4.0, crtMEI,
         [](TNFe& n, TICMS& i) {
             // Uses the MEI regime to show that it takes the same path as the simplified one. The
             // credit is 1.25% of 11.00, 0.1375, rounded to 0.14.
             SN(n, i, csosn101);
             i.pCredSN = C("1.25");
             i.vCredICMSSN = C("0.14");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>1.2500</pCredSN><vCredICMSSN>0.14</vCredICMSSN></ICMSSN101></ICMS>)"},
        {"SN201", 4.0, crtSimplesNacional,
         [](TNFe& n, TICMS& i) {
             // Fills the substitution tax, its poverty-fund part and the credit together, to fix
             // the order of the three blocks. The fund value is 2% of 15.40, which is 0.308 and
             // rounds to 0.31.
             SN(n, i, csosn201);
             i.modBCST = dbisMargemValorAgregado;
             i.pMVAST = C("40");
             i.vBCST = C("15.40");
             i.pICMSST = C("18");
             i.vICMSST = C("0.79");
             i.vBCFCPST = C("15.40");
             i.pFCPST = C("2");
             i.vFCPST = C("0.31");
             i.pCredSN = C("1.25");
             i.vCredICMSSN = C("0.14");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMSSN201><orig>0</orig><CSOSN>201</CSOSN><modBCST>4</modBCST><pMVAST>40.0000</pMVAST><vBCST>15.40</vBCST><pICMSST>18.0000</pICMSST><vICMSST>0.79</vICMSST><vBCFCPST>15.40</vBCFCPST><pFCPST>2.0000</pFCPST><vFCPST>0.31</vFCPST><pCredSN>1.2500</pCredSN><vCredICMSSN>0.14</vCredICMSSN></ICMSSN201></ICMS>)"},
        {"SN202", 4.0, crtSimplesNacional,
         [](TNFe& n, TICMS& i) {
             // Code 203 shares the element of 202: the tag name is ICMSSN202 while the CSOSN
             // inside stays 203. The margin is left at zero and so is absent from the expected
             // text.
             SN(n, i, csosn203);
             i.modBCST = dbisMargemValorAgregado;
             i.vBCST = C("15.40");
             i.pICMSST = C("18");
             i.vICMSST = C("0.79");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMSSN202><orig>0</orig><CSOSN>203</CSOSN><modBCST>4</modBCST><vBCST>15.40</vBCST><pICMSST>18.0000</pICMSST><vICMSST>0.79</vICMSST></ICMSSN202></ICMS>)"},
        {"SN900", 4.0, crtSimplesNacional,
         [](TNFe& n, TICMS& i) {
             // Gives just the own-tax block. The substitution and credit blocks, whose values are
             // zero, must not show up. The tax is 18% of 11.00, 1.98.
             SN(n, i, csosn900);
             i.modBC = dbiValorOperacao;
             i.vBC = C("11");
             i.pICMS = C("18");
             i.vICMS = C("1.98");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMSSN900><orig>0</orig><CSOSN>900</CSOSN><modBC>3</modBC><vBC>11.00</vBC><pICMS>18.0000</pICMS><vICMS>1.98</vICMS></ICMSSN900></ICMS>)"},
        {"SNVazio", 4.0, crtSimplesNacional, [](TNFe& n, TICMS& i) { CST(n, i, cst00); }, fgtNunca,
         fgtNunca, R"(<ICMS><ICMSSN><orig>0</orig><CSOSN></CSOSN></ICMSSN></ICMS>)"},
        {"CST00", 4.0, crtRegimeNormal, [](TNFe& n, TICMS& i) { CST00Exemplo(n, i); }, fgtNunca,
         fgtNunca,
         R"(<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>10.00</vBC><pICMS>18.0000</pICMS><vICMS>1.80</vICMS></ICMS00></ICMS>)"},
        {"CST00FCP", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // The poverty-fund pair is written after the four own-tax fields, which remain in
             // place with zeros. This separates fields the group needs from fields that appear
             // when they have a value.
             CST(n, i, cst00);
             i.pFCP = C("2");
             i.vFCP = C("0.22");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>0</modBC><vBC>0.00</vBC><pICMS>0.0000</pICMS><vICMS>0.00</vICMS><pFCP>2.0000</pFCP><vFCP>0.22</vFCP></ICMS00></ICMS>)"},
        {"CST00Layout300", 3.0, crtRegimeNormal, [](TNFe& n, TICMS& i) { CST00Exemplo(n, i); },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>10.00</vBC><pICMS>18.00</pICMS><vICMS>1.80</vICMS></ICMS00></ICMS>)"},
        {"CST10", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // For CST 10 the own-tax block is written even when its values are zero, while
             // optional parts such as the margin and the fund are left out.
             CST(n, i, cst10);
             i.modBCST = dbisMargemValorAgregado;
             i.vBCST = C("15.40");
             i.pICMSST = C("18");
             i.vICMSST = C("0.79");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS10><orig>0</orig><CST>10</CST><modBC>0</modBC><vBC>0.00</vBC><pICMS>0.0000</pICMS><vICMS>0.00</vICMS><modBCST>4</modBCST><vBCST>15.40</vBCST><pICMSST>18.0000</pICMSST><vICMSST>0.79</vICMSST></ICMS10></ICMS>)"},
        {"Part10", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // The shared form of CST 10 uses the element ICMSPart but keeps the plain code 10
             // inside. It adds the own-operation percentage and the state that receives the
             // substitution tax.
             CST(n, i, cstPart10);
             i.vBCST = C("15.40");
             i.pICMSST = C("18");
             i.vICMSST = C("0.79");
             i.pBCOp = C("50");
             i.UFST = QStringLiteral("RJ");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMSPart><orig>0</orig><CST>10</CST><modBC>0</modBC><vBC>0.00</vBC><pICMS>0.0000</pICMS><vICMS>0.00</vICMS><modBCST>0</modBCST><vBCST>15.40</vBCST><pICMSST>18.0000</pICMSST><vICMSST>0.79</vICMSST><pBCOp>50.0000</pBCOp><UFST>RJ</UFST></ICMSPart></ICMS>)"},
        {"CST20Deson", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // The relief value, its reason and the deduction flag go together after the own tax.
             // The reduction percentage sits between modBC and the base, as the schema's sequence
             // asks.
             CST(n, i, cst20);
             i.pRedBC = C("10");
             i.vICMSDeson = C("0.13");
             i.motDesICMS = mdiOutros;
             i.indDeduzDeson = tieSim;
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS20><orig>0</orig><CST>20</CST><modBC>0</modBC><pRedBC>10.0000</pRedBC><vBC>0.00</vBC><pICMS>0.0000</pICMS><vICMS>0.00</vICMS><vICMSDeson>0.13</vICMSDeson><motDesICMS>9</motDesICMS><indDeduzDeson>1</indDeduzDeson></ICMS20></ICMS>)"},
        {"CST30", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // CST 30 has no own tax, so the text moves straight from the code to the substitution
             // block.
             CST(n, i, cst30);
             i.vBCST = C("15.40");
             i.pICMSST = C("18");
             i.vICMSST = C("0.79");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS30><orig>0</orig><CST>30</CST><modBCST>0</modBCST><vBCST>15.40</vBCST><pICMSST>18.0000</pICMSST><vICMSST>0.79</vICMSST></ICMS30></ICMS>)"},
        {"CST40SemDeson", 4.0, crtRegimeNormal, [](TNFe& n, TICMS& i) { CST(n, i, cst40); },
         fgtNunca, fgtNunca, R"(<ICMS><ICMS40><orig>0</orig><CST>40</CST></ICMS40></ICMS>)"},
        {"CST41Deson", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // Codes 40 and 41 share the element ICMS40, and the code inside tells them apart.
             // With a relief value the pair of value and reason is added; the row for code 40
             // without one ends at the code.
             CST(n, i, cst41);
             i.vICMSDeson = C("5");
             i.motDesICMS = mdiOutros;
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS40><orig>0</orig><CST>41</CST><vICMSDeson>5.00</vICMSDeson><motDesICMS>9</motDesICMS></ICMS40></ICMS>)"},
        {"CST51SP", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // Clears modBC, which would otherwise be written as 0. For the default state, 35, the
             // deferral fields are expected even when they are zero.
             CST(n, i, cst51);
             i.modBC = dbiNenhum;
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS51><orig>0</orig><CST>51</CST><pRedBC>0.0000</pRedBC><vBC>0.00</vBC><pICMS>0.0000</pICMS><vICMSOp>0.00</vICMSOp><pDif>0.0000</pDif><vICMSDif>0.00</vICMSDif><vICMS>0.00</vICMS></ICMS51></ICMS>)"},
        {"CST51MG", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // State and city are changed together so that the city code keeps belonging to the
             // state. Here the zero fields of the deferral group are dropped and the base of 11.00
             // stands alone, in contrast to the SP row with the same code.
             n.Ide.cUF = 31;
             n.Ide.cMunFG = 3106200;
             CST(n, i, cst51);
             i.modBC = dbiNenhum;
             i.vBC = C("11");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS51><orig>0</orig><CST>51</CST><vBC>11.00</vBC></ICMS51></ICMS>)"},
        {"CST60Retido", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // A withheld value makes the base, rate and tax appear. The vICMSSubstituto field
             // stays out because it is zero, whereas the forced row that follows writes it as
             // 0.00.
             CST(n, i, cst60);
             i.vBCSTRet = C("10");
             i.vICMSSTRet = C("1.80");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>10.00</vBCSTRet><pST>0.0000</pST><vICMSSTRet>1.80</vICMSSTRet></ICMS60></ICMS>)"},
        {"CST60Forcado938",
         4.0, crtRegimeNormal, [](TNFe& n, TICMS& i) { CST(n, i, cst60); }, fgtSempre, fgtNunca, R"(<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>0.00</vBCSTRet><pST>0.0000</pST><vICMSSubstituto>0.00</vICMSSubstituto><vICMSSTRet>0.00</vICMSSTRet></ICMS60></ICMS>)"},
        {"CST60Forcado906ConsumidorFinal", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // The base model is not a sale to a final consumer, so the flag has to be raised for
             // the option to act. The next row keeps the flag down with the same option and gets a
             // bare group.
             CST(n, i, cst60);
             n.Ide.indFinal = cfConsumidorFinal;
         },
         fgtNunca, fgtSempre,
         R"(<ICMS><ICMS60><orig>0</orig><CST>60</CST><pRedBCEfet>0.0000</pRedBCEfet><vBCEfet>0.00</vBCEfet><pICMSEfet>0.0000</pICMSEfet><vICMSEfet>0.00</vICMSEfet></ICMS60></ICMS>)"},
        {"CST60Forcado906SemConsumidorFinal", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) { CST(n, i, cst60); }, fgtNunca, fgtSempre,
         R"(<ICMS><ICMS60><orig>0</orig><CST>60</CST></ICMS60></ICMS>)"},
        {"CST60SomenteProducaoEmProducao", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) { CST(n, i, cst60); }, fgtSomenteProducao, fgtNunca,
         R"(<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>0.00</vBCSTRet><pST>0.0000</pST><vICMSSubstituto>0.00</vICMSSubstituto><vICMSSTRet>0.00</vICMSSTRet></ICMS60></ICMS>)"},
        {"CST60SomenteProducaoEmHomologacao", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // With the production-only setting the environment decides: in homologation the zero
             // fields are left out, while the row above, in production, has them.
             CST(n, i, cst60);
             n.Ide.tpAmb = taHomologacao;
         },
         fgtSomenteProducao, fgtNunca,
         R"(<ICMS><ICMS60><orig>0</orig><CST>60</CST></ICMS60></ICMS>)"},
        {"CST70", 4.0, crtSimplesExcessoReceita,
         [](TNFe& n, TICMS& i) {
             // Uses the simplified regime with excess revenue, which takes the CST groups like the
             // normal regime and not the CSOSN ones. It also fixes the relief pair as the last
             // part of the group.
             CST(n, i, cst70);
             i.pRedBC = C("10");
             i.vBCST = C("15.40");
             i.pICMSST = C("18");
             i.vICMSST = C("0.79");
             i.vICMSDeson = C("0.13");
             i.motDesICMS = mdiOutros;
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS70><orig>0</orig><CST>70</CST><modBC>0</modBC><pRedBC>10.0000</pRedBC><vBC>0.00</vBC><pICMS>0.0000</pICMS><vICMS>0.00</vICMS><modBCST>0</modBCST><vBCST>15.40</vBCST><pICMSST>18.0000</pICMSST><vICMSST>0.79</vICMSST><vICMSDeson>0.13</vICMSDeson><motDesICMS>9</motDesICMS></ICMS70></ICMS>)"},
        {"CST70DesonLayout300", 3.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // In layout 3.00 the relief pair is already expected for CST 70. Rates and reduction
             // have two decimals here, against four in the row before.
             CST(n, i, cst70);
             i.vICMSDeson = C("0.13");
             i.motDesICMS = mdiOutros;
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS70><orig>0</orig><CST>70</CST><modBC>0</modBC><pRedBC>0.00</pRedBC><vBC>0.00</vBC><pICMS>0.00</pICMS><vICMS>0.00</vICMS><modBCST>0</modBCST><vBCST>0.00</vBCST><pICMSST>0.00</pICMSST><vICMSST>0.00</vICMSST><vICMSDeson>0.13</vICMSDeson><motDesICMS>9</motDesICMS></ICMS70></ICMS>)"},
        {"CST20DesonLayout300", 3.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // Just the relief value is given, with no reason, and the expected text has no relief
             // element. The row therefore holds the opposite result to the CST 70 one in the same
             // layout.
             CST(n, i, cst20);
             i.vICMSDeson = C("0.13");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS20><orig>0</orig><CST>20</CST><modBC>0</modBC><pRedBC>0.00</pRedBC><vBC>0.00</vBC><pICMS>0.00</pICMS><vICMS>0.00</vICMS></ICMS20></ICMS>)"},
        {"CST90", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // With no own-tax values the whole first block is absent, unlike CST 10, where it is
             // written with zeros. For CST 90 the two blocks are optional one by one.
             CST(n, i, cst90);
             i.vBCST = C("15.40");
             i.pICMSST = C("18");
             i.vICMSST = C("0.79");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS90><orig>0</orig><CST>90</CST><modBCST>0</modBCST><vBCST>15.40</vBCST><pICMSST>18.0000</pICMSST><vICMSST>0.79</vICMSST></ICMS90></ICMS>)"},
        {"Part90", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // The shared form of CST 90 with both blocks filled. The margin has two decimals
             // here, 40.00, while the CSOSN 201 row has four; the difference is expected, so a
             // common format for the field would break a row.
             CST(n, i, cstPart90);
             i.modBC = dbiValorOperacao;
             i.vBC = C("11");
             i.pICMS = C("12");
             i.vICMS = C("1.32");
             i.modBCST = dbisMargemValorAgregado;
             i.pMVAST = C("40");
             i.vBCST = C("15.40");
             i.pICMSST = C("18");
             i.vICMSST = C("0.79");
             i.pBCOp = C("50");
             i.UFST = QStringLiteral("RJ");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMSPart><orig>0</orig><CST>90</CST><modBC>3</modBC><vBC>11.00</vBC><pICMS>12.0000</pICMS><vICMS>1.32</vICMS><modBCST>4</modBCST><pMVAST>40.00</pMVAST><vBCST>15.40</vBCST><pICMSST>18.0000</pICMSST><vICMSST>0.79</vICMSST><pBCOp>50.0000</pBCOp><UFST>RJ</UFST></ICMSPart></ICMS>)"},
        {"Rep60Layout400", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // In layout 4.00 the transfer of withheld tax has its own element, ICMSST. The two
             // destination fields are written even when they are zero.
             CST(n, i, cstRep60);
             i.vBCSTRet = C("10");
             i.vICMSSTRet = C("1.80");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMSST><orig>0</orig><CST>60</CST><vBCSTRet>10.00</vBCSTRet><vICMSSTRet>1.80</vICMSSTRet><vBCSTDest>0.00</vBCSTDest><vICMSSTDest>0.00</vICMSSTDest></ICMSST></ICMS>)"},
        {"Rep60Layout310", 3.1, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // The same data as the row before in layout 3.10, where the element is called ICMS60.
             // The test checks the text of this row but not the schema, which it applies from 4.00
             // on.
             CST(n, i, cstRep60);
             i.vBCSTRet = C("10");
             i.vICMSSTRet = C("1.80");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>10.00</vBCSTRet><vICMSSTRet>1.80</vICMSSTRet><vBCSTDest>0.00</vBCSTDest><vICMSSTDest>0.00</vICMSSTDest></ICMS60></ICMS>)"},
        {"Rep41", 4.0, crtRegimeNormal, [](TNFe& n, TICMS& i) { CST(n, i, cstRep41); }, fgtNunca,
         fgtNunca,
         R"(<ICMS><ICMSST><orig>0</orig><CST>41</CST><vBCSTRet>0.00</vBCSTRet><vICMSSTRet>0.00</vICMSSTRet><vBCSTDest>0.00</vBCSTDest><vICMSSTDest>0.00</vICMSSTDest></ICMSST></ICMS>)"},
        {"CST02NoSimples", 4.0, crtSimplesNacional,
         [](TNFe& n, TICMS& i) {
             // Although the issuer is in the simplified regime, this fuel code is accepted as a
             // CST and gets its own group. The tax is 100 units at 1.45, which gives 145.00.
             CST(n, i, cst02);
             i.qBCMono = C("100");
             i.adRemICMS = C("1.4500");
             i.vICMSMono = C("145");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS02><orig>0</orig><CST>02</CST><qBCMono>100.0000</qBCMono><adRemICMS>1.4500</adRemICMS><vICMSMono>145.00</vICMSMono></ICMS02></ICMS>)"},
        {"CST15SemQuantidade", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // A reduction and its reason are filled while the quantity is zero. The mandatory
             // fields are written as zeros and the reduction pair is dropped.
             CST(n, i, cst15);
             i.pRedAdRem = C("10");
             i.motRedAdRem = motOutros;
         },
         fgtNunca,
         fgtNunca, R"(<ICMS><ICMS15><orig>0</orig><CST>15</CST><qBCMono>0.0000</qBCMono><adRemICMS>0.0000</adRemICMS><vICMSMono>0.00</vICMSMono><qBCMonoReten>0.0000</qBCMonoReten><adRemICMSReten>0.0000</adRemICMSReten><vICMSMonoReten>0.00</vICMSMonoReten></ICMS15></ICMS>)"},
        {"CST15", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // Adds a quantity of 100 to the previous row, and the reduction pair now appears.
             // Compare the two to see that the quantity decides.
             CST(n, i, cst15);
             i.qBCMono = C("100");
             i.pRedAdRem = C("10");
             i.motRedAdRem = motOutros;
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS15><orig>0</orig><CST>15</CST><qBCMono>100.0000</qBCMono><adRemICMS>0.0000</adRemICMS><vICMSMono>0.00</vICMSMono><qBCMonoReten>0.0000</qBCMonoReten><adRemICMSReten>0.0000</adRemICMSReten><vICMSMonoReten>0.00</vICMSMonoReten><pRedAdRem>10.00</pRedAdRem><motRedAdRem>9</motRedAdRem></ICMS15></ICMS>)"},
        {"CST53Diferimento100", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // A full deferral is written with two decimals, 100.00. The next row, 33.3333, has
             // four: the number of decimals depends on the value.
             CST(n, i, cst53);
             i.qBCMono = C("100");
             i.pDif = C("100");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS53><orig>0</orig><CST>53</CST><qBCMono>100.0000</qBCMono><pDif>100.00</pDif></ICMS53></ICMS>)"},
        {"CST53Diferimento33", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             CST(n, i, cst53);
             i.qBCMono = C("100");
             i.pDif = C("33.3333");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS53><orig>0</orig><CST>53</CST><qBCMono>100.0000</qBCMono><pDif>33.3333</pDif></ICMS53></ICMS>)"},
        {"CST61", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             // The tax withheld earlier is 50 units at 1.20, 60.00. The fields end in Ret and form
             // a group apart from those of CST 02 and 15.
             CST(n, i, cst61);
             i.qBCMonoRet = C("50");
             i.adRemICMSRet = C("1.2");
             i.vICMSMonoRet = C("60");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS61><orig>0</orig><CST>61</CST><qBCMonoRet>50.0000</qBCMonoRet><adRemICMSRet>1.2000</adRemICMSRet><vICMSMonoRet>60.00</vICMSMonoRet></ICMS61></ICMS>)"},
};

// No shared setup is needed; the class exists to carry the row type for the table below.
class ICMS : public ::testing::TestWithParam<CasoICMS> {};

} // namespace

// Applies one row to the normal-regime invoice and compares the item's ICMS element character by
// character. The row is set in a fixed order: layout and regime first, then an empty tax group,
// then the callback, so a callback may still override what came before.
TEST_P(ICMS, GrupoDoItem) {
    const CasoICMS& caso = GetParam();
    TNFe nfe = NFeNormal();
    nfe.infNFe.Versao = caso.versao;
    nfe.Emit.CRT = caso.crt;
    TICMS& icms = nfe.Det[0].Imposto.ICMS;
    // Removes the CST 00 values of the base model. Without it the base of 11.00 and the rate of
    // 12% would show up in rows that expect zeros.
    icms = TICMS();
    caso.prepara(nfe, icms);
    // The schema demands a signature block, and with the default option the writer emits one when
    // the signature values are present.
    AssinaturaFicticia(nfe);
    const TEscrita e = Escreve(nfe, [&](TNFeXmlWriter& w) {
        w.Opcoes().ForcarGerarTagRejeicao938 = caso.f938;
        w.Opcoes().ForcarGerarTagRejeicao906 = caso.f906;
    });
    const QString icmsXml = Elemento(e.xml, QStringLiteral("ICMS"));
    EXPECT_EQ(icmsXml, QString::fromUtf8(caso.esperado));
    // Two kinds of row are not sent to the schema: layouts before 4.00, and the ICMSSN element
    // written when CSOSN is missing, which the schema does not know.
    if (caso.versao >= 4.0 && !icmsXml.contains(QStringLiteral("<ICMSSN>"))) {
        EXPECT_EQ(ValidaNoEsquema(e.xml, QStringLiteral("icms-") + caso.nome), QString());
    }
}

// Test names come from the rows. GoogleTest accepts letters, digits and underscores and needs them
// to be unique, so new rows must keep to that.
INSTANTIATE_TEST_SUITE_P(NFeXmlWriter, ICMS, ::testing::ValuesIn(kCasosICMS),
                         [](const auto& info) { return std::string(info.param.nome); });

namespace {

// A row of codes that must give no ICMS group: the regime and code to set, and the alert to look
// for in full.
struct CasoICMSInvalido {
    const char* nome;
    TpcnCRT crt;
    TCSTIcms cst;
    const char* alerta;
};

// The placeholder for the tag level stays in the text: the alert list holds it as written here, so
// a comparison must include it literally.
const char* const kAlertaCST = "TAG:%TAGNIVEL% ID:N12/CST(Tributação do ICMS) - Conteúdo inválido.";

// The refused codes come from the same enumeration as the accepted ones, so the compiler cannot
// catch them and the writer has to answer at run time.
const CasoICMSInvalido kCasosICMSInvalido[] = {
    {"Vazio", crtRegimeNormal, cstVazio, kAlertaCST},
    {"CST45", crtRegimeNormal, cst45, kAlertaCST},
    {"OutraUF", crtRegimeNormal, cstICMSOutraUF, kAlertaCST},
    {"SN", crtSimplesExcessoReceita, cstICMSSN, kAlertaCST},
    {"CST01", crtRegimeNormal, cst01, kAlertaCST},
    {"CST12", crtRegimeNormal, cst12, kAlertaCST},
    {"CST13", crtRegimeNormal, cst13, kAlertaCST},
    {"CST14", crtRegimeNormal, cst14, kAlertaCST},
    {"CST21", crtRegimeNormal, cst21, kAlertaCST},
    {"CST72", crtRegimeNormal, cst72, kAlertaCST},
    {"CST73", crtRegimeNormal, cst73, kAlertaCST},
    {"CST74", crtRegimeNormal, cst74, kAlertaCST},
    {"Part20", crtRegimeNormal, cstPart20, kAlertaCST},
    {"RegimeDesconhecido", static_cast<TpcnCRT>(9), cst00,
     "TAG:%TAGNIVEL% ID:C21/CRT(Código de Regime Tributário) - Conteúdo inválido."},
};

// Separate from the other fixture because its rows carry a different type.
class ICMSSemGrupo : public ::testing::TestWithParam<CasoICMSInvalido> {};

} // namespace

// Codes that no ICMS group of the layout takes give an alert and no ICMS.
TEST_P(ICMSSemGrupo, AlertaSemElemento) {
    // The tax values of the base model are left in place on purpose: even with a base and a rate
    // filled, a refused code must produce no group.
    const CasoICMSInvalido& caso = GetParam();
    TNFe nfe = NFeNormal();
    nfe.Emit.CRT = caso.crt;
    nfe.Det[0].Imposto.ICMS.CST = caso.cst;
    const TEscrita e = Escreve(nfe);
    // Checked first because the next check would also pass on an empty string, which is what
    // Elemento gives when the element is absent.
    EXPECT_TRUE(e.xml.contains(QStringLiteral("<imposto>"))) << e.xml.toStdString();
    // Only the item's taxes: the totals hold ICMSTot.
    EXPECT_FALSE(Elemento(e.xml, QStringLiteral("imposto")).contains(QStringLiteral("<ICMS")))
        << e.xml.toStdString();
    // Looks for the alert in the list instead of comparing the whole list, so other alerts for the
    // same row do not matter.
    EXPECT_TRUE(e.alertas.contains(QString::fromUtf8(caso.alerta)))
        << e.alertas.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(NFeXmlWriter, ICMSSemGrupo, ::testing::ValuesIn(kCasosICMSInvalido),
                         [](const auto& info) { return std::string(info.param.nome); });

// A simplified-regime item with no CSOSN still gets a group, with the element empty. The full-list
// comparison shows that the missing value is reported once and that nothing else is.
TEST(NFeXmlWriter, ICMSSNSemCSOSNAlertaOCampoVazio) {
    TNFe nfe = NFCeSimples();
    nfe.Det[0].Imposto.ICMS.CSOSN = csosnVazio;
    nfe.Det[0].Imposto.ICMS.CST = cst00;
    const TEscrita e = Escreve(nfe);
    EXPECT_TRUE(e.xml.contains(
        QStringLiteral("<ICMS><ICMSSN><orig>0</orig><CSOSN></CSOSN></ICMSSN></ICMS>")));
    EXPECT_EQ(e.alertas, QStringList{QStringLiteral(
                             "TAG:%TAGNIVEL% ID:N12a/CSOSN(Código de Situação da Operação – "
                             "Simples Nacional) - Nenhum valor informado.")});
}

// --- whole documents ------------------------------------------------------------------

TEST(NFeXmlWriter, NFCeDeUmItemNoSimples) {
    TNFe nfe = NFCeSimples();
    AssinaturaFicticia(nfe);
    // Uses the writer directly and not Escreve, because the test needs the same object for two
    // runs and for its file name.
    TNFeXmlWriter w(nfe);
    w.TimeZoneConf.ModoDeteccao = tzPCN;
    ASSERT_TRUE(w.GerarXml());
    const QByteArray primeiro = w.Document().Xml();
    // The second run works on a model the first one has already completed with key, check digit
    // and GTIN. Equal bytes show that those stored values do not change the output.
    ASSERT_TRUE(w.GerarXml());
    EXPECT_EQ(w.Document().Xml(), primeiro); // the signature depends on it
    EXPECT_TRUE(w.ListaDeAlertas().isEmpty()) << w.ListaDeAlertas().join(u'\n').toStdString();

    // Read in parts: 35 state, 2405 year and month, 11222333000181 CNPJ, 65 model, 001 series,
    // 000000123 number, 1 emission type, 12345678 numeric code, 8 check digit. For the last digit
    // the weights 2 to 9 run from the right; the sum is 498, its remainder by 11 is 3, and 11 less
    // 3 is 8.
    const QString chave = QStringLiteral("35240511222333000181650010000001231123456788");
    // The comparison includes the line break at the end of the document. Totals, transport and
    // payment are cut out first, so this text does not have to follow changes to them.
    EXPECT_EQ(
        SemGruposDeFechamento(QString::fromUtf8(primeiro)),
        QStringLiteral("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe") +
            chave +
            QStringLiteral(
                "\" versao=\"4.00\"><ide><cUF>35</cUF><cNF>12345678</cNF>"
                "<natOp>VENDA AO CONSUMIDOR</natOp><mod>65</mod><serie>1</serie><nNF>123</nNF>"
                "<dhEmi>2024-05-01T10:20:30-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest>"
                "<cMunFG>3550308</cMunFG><tpImp>4</tpImp><tpEmis>1</tpEmis><cDV>8</cDV>"
                "<tpAmb>1</tpAmb><finNFe>1</finNFe><indFinal>1</indFinal><indPres>1</indPres>"
                "<procEmi>0</procEmi><verProc>VELK 1.0</verProc></ide><emit>"
                "<CNPJ>11222333000181</CNPJ><xNome>MERCADINHO BOM PRECO LTDA</xNome>"
                "<xFant>BOM PRECO</xFant><enderEmit><xLgr>RUA DAS FLORES</xLgr><nro>100</nro>"
                "<xBairro>CENTRO</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF>"
                "<CEP>01001000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais>"
                "<fone>1133334444</fone></enderEmit><IE>110042490114</IE><CRT>1</CRT></emit>"
                "<det nItem=\"1\"><prod><cProd>001</cProd><cEAN>SEM GTIN</cEAN>"
                "<xProd>REFRIGERANTE LATA 350ML</xProd><NCM>22021000</NCM><CFOP>5102</CFOP>"
                "<uCom>UN</uCom><qCom>2.0000</qCom><vUnCom>5.5000000000</vUnCom>"
                "<vProd>11.00</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib>"
                "<qTrib>2.0000</qTrib><vUnTrib>5.5000000000</vUnTrib><indTot>1</indTot></prod>"
                "<imposto><ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>"
                "</imposto></det></infNFe><infNFeSupl><qrCode>"
                "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=") +
            chave +
            QStringLiteral(
                "|2|1|1|0123456789ABCDEF0123456789ABCDEF01234567</qrCode><urlChave>"
                "https://www.nfce.fazenda.sp.gov.br/consulta</urlChave></infNFeSupl>"
                "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/"
                "REC-xml-c14n-20010315\"></CanonicalizationMethod><SignatureMethod "
                "Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"></SignatureMethod>"
                "<Reference URI=\"#NFe") +
            chave +
            QStringLiteral(
                "\"><Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/"
                "xmldsig#enveloped-signature\"></Transform><Transform Algorithm=\"http://"
                "www.w3.org/TR/2001/REC-xml-c14n-20010315\"></Transform></Transforms>"
                "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\">"
                "</DigestMethod><DigestValue>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</DigestValue>"
                "</Reference></SignedInfo><SignatureValue>QUJDRA==</SignatureValue><KeyInfo>"
                "<X509Data><X509Certificate>TUlJQg==</X509Certificate></X509Data></KeyInfo>"
                "</Signature></NFe>\n"));
    // The writer leaves in the model what it wrote.
    EXPECT_EQ(nfe.infNFe.ID, QStringLiteral("NFe") + chave);
    EXPECT_EQ(nfe.Ide.cDV, 8);
    // The model had no GTIN; the text put into the XML is stored back, and a caller that reads the
    // model sees the same as the document.
    EXPECT_EQ(nfe.Det[0].Prod.cEAN, QStringLiteral("SEM GTIN"));
    EXPECT_EQ(nfe.signature.URI(), QStringLiteral("#NFe") + chave);
    // The file name uses the bare key, without the NFe prefix that the identifier carries.
    EXPECT_EQ(w.ObterNomeArquivo(), chave + QStringLiteral("-nfe.xml"));
    EXPECT_EQ(ValidaNoEsquema(QString::fromUtf8(primeiro), QStringLiteral("nfce-csosn102")),
              QString());
}

// Covers the recipient block of model 55 with its address, and an empty alert list for the base
// model as it stands. Tests that compare the whole list after changing one field rely on that.
TEST(NFeXmlWriter, NFeComDestinatarioNoRegimeNormal) {
    TNFe nfe = NFeNormal();
    AssinaturaFicticia(nfe);
    const TEscrita e = Escreve(nfe);
    EXPECT_TRUE(e.alertas.isEmpty()) << e.alertas.join(u'\n').toStdString();
    EXPECT_EQ(Elemento(e.xml, QStringLiteral("dest")),
              QStringLiteral(
                  "<dest><CNPJ>33000167000101</CNPJ><xNome>CLIENTE COMPRADOR S/A</xNome>"
                  "<enderDest><xLgr>AV. BRASIL</xLgr><nro>2000</nro><xBairro>JARDIM</xBairro>"
                  "<cMun>3304557</cMun><xMun>RIO DE JANEIRO</xMun><UF>RJ</UF><CEP>20000000</CEP>"
                  "<cPais>1058</cPais><xPais>BRASIL</xPais></enderDest><indIEDest>9</indIEDest>"
                  "</dest>"));
    EXPECT_FALSE(e.xml.contains(QStringLiteral("infNFeSupl")));
    EXPECT_EQ(ValidaNoEsquema(e.xml, QStringLiteral("nfe-cst00")), QString());
}

TEST(NFeXmlWriter, CodigoNumericoSorteadoFicaNoModelo) {
    TNFe nfe = NFCeSimples();
    // Zero asks the writer to draw a numeric code. The result is random, so the checks are on
    // range and consistency and not on a fixed key.
    nfe.Ide.cNF = 0;
    TNFeXmlWriter w(nfe);
    w.TimeZoneConf.ModoDeteccao = tzPCN;
    ASSERT_TRUE(w.GerarXml());
    EXPECT_GT(nfe.Ide.cNF, 0);
    EXPECT_LE(nfe.Ide.cNF, 99999999);
    // The drawn code must differ from the invoice number, 123 here.
    EXPECT_NE(nfe.Ide.cNF, nfe.Ide.nNF);
    // Skips the three letters of the NFe prefix and leaves the 44 digits.
    const QString chave = nfe.infNFe.ID.mid(3);
    EXPECT_TRUE(nfe.infNFe.ID.startsWith(QStringLiteral("NFe")));
    EXPECT_TRUE(ValidarChaveAcesso(chave)) << chave.toStdString();
    // The eight digits from offset 35 are the numeric code: 2 + 4 + 14 + 2 + 3 + 9 + 1 digits come
    // before it. The code is padded with zeros, so 42 would read 00000042.
    EXPECT_EQ(chave.mid(35, 8), QStringLiteral("%1").arg(nfe.Ide.cNF, 8, 10, QChar(u'0')));
    EXPECT_EQ(nfe.Ide.cDV, chave.right(1).toInt());
    const QString id = nfe.infNFe.ID;
    // The drawn code is now in the model and is no longer zero, so a second run keeps it. A new
    // draw would change the key of a document that may already be signed.
    ASSERT_TRUE(w.GerarXml());
    EXPECT_EQ(nfe.infNFe.ID, id);
}

TEST(NFeXmlWriter, AvulsaDaOCNPJDaChave) {
    TNFe nfe = NFeNormal();
    nfe.Avulsa.CNPJ = QStringLiteral("33000167000101");
    const TEscrita e = Escreve(nfe);
    // After the NFe prefix and the six digits of state and date, the next 14 are the CNPJ. They
    // are the Avulsa one and not the issuer's 11222333000181.
    EXPECT_EQ(nfe.infNFe.ID.mid(3).mid(6, 14), QStringLiteral("33000167000101"));
    EXPECT_TRUE(e.xml.contains(QStringLiteral("</emit><avulsa><CNPJ>33000167000101</CNPJ>")));
}

TEST(NFeXmlWriter, ComProtocoloARaizENfeProc) {
    TNFe nfe = NFCeSimples();
    // A protocol number in the model is what makes the writer put nfeProc around the invoice;
    // nothing else is set for it.
    nfe.procNFe.nProt = QStringLiteral("135240000000001");
    TNFeXmlWriter w(nfe);
    ASSERT_TRUE(w.GerarXml());
    TFisXmlNode* raiz = w.Document().Root();
    ASSERT_NE(raiz, nullptr);
    EXPECT_EQ(raiz->Name(), QStringLiteral("nfeProc"));
    EXPECT_EQ(raiz->Attributes().Items(QStringLiteral("versao"))->Content(),
              QStringLiteral("4.00"));
    // A fatal check, because the next line reads the first child.
    ASSERT_GE(raiz->Childrens().Count(), 1);
    EXPECT_EQ(raiz->Childrens()[0]->Name(), QStringLiteral("NFe"));
    EXPECT_TRUE(QString::fromUtf8(w.Document().Xml())
                    .startsWith(QStringLiteral("<nfeProc xmlns=\"") + kNS +
                                QStringLiteral("\" versao=\"4.00\"><NFe xmlns=\"") + kNS +
                                QStringLiteral("\"><infNFe")));

    // The writer works on the caller's model and not on a copy: clearing the number here changes
    // its next run. The model must therefore outlive the writer.
    nfe.procNFe.nProt.clear();
    ASSERT_TRUE(w.GerarXml());
    EXPECT_EQ(w.Document().Root()->Name(), QStringLiteral("NFe"));
}

TEST(NFeXmlWriter, FalhaNaoDeixaArvoreParcial) {
    TNFe nfe = NFCeSimples();
    TNFeXmlWriter w(nfe);
    // A good run comes first so that there is a tree to lose; otherwise the checks at the end
    // could not tell a cleared document from one never built.
    ASSERT_TRUE(w.GerarXml());
    ASSERT_NE(w.Document().Root(), nullptr);
    w.TimeZoneConf.ModoDeteccao = tzManual;
    // Not in the form of sign, hours and minutes, so generation throws instead of adding an alert.
    w.TimeZoneConf.TimeZoneStr = QStringLiteral("3h");
    try {
        w.GerarXml();
        // Reached if nothing was thrown. It fails the test and returns at once, skipping the
        // checks on the document.
        FAIL() << "esperava a exceção";
    } catch (const EFisDFeException& e) {
        EXPECT_STREQ(e.what(), "Fuso horário inválido: \"3h\"");
    }
    // The tree of the earlier run must be gone as well, so a caller that catches the exception
    // cannot send an old or half-built document by mistake.
    EXPECT_EQ(w.Document().Root(), nullptr);
    EXPECT_TRUE(w.Document().Xml().trimmed().isEmpty());
}

// Shows that the mode chooses the offset and that the clock time is not converted: 10:20:30 stays
// the same in every row.
TEST(NFeXmlWriter, FusoHorarioDasDatas) {
    struct Caso {
        TTimeZoneModoDeteccao modo;
        const char* zona;
        int cUF;
        const char* esperado;
    };
    // In automatic mode the state decides: 35 gives -03:00, 13 gives -04:00 and 12 gives -05:00.
    // In manual mode the given text is used, and Z is written out as +00:00.
    const Caso casos[] = {
        {tzPCN, "", 35, "2024-05-01T10:20:30-03:00"},
        {tzPCN, "", 13, "2024-05-01T10:20:30-04:00"},
        {tzPCN, "", 12, "2024-05-01T10:20:30-05:00"},
        {tzManual, "-02:00", 35, "2024-05-01T10:20:30-02:00"},
        {tzManual, "Z", 35, "2024-05-01T10:20:30+00:00"},
    };
    for (const Caso& c : casos) {
        TNFe nfe = NFCeSimples();
        nfe.Ide.cUF = c.cUF;
        const TEscrita e = Escreve(nfe, [&](TNFeXmlWriter& w) {
            // Replaces the mode Escreve has just set, which works because the callback runs after
            // it and before generation.
            w.TimeZoneConf.ModoDeteccao = c.modo;
            w.TimeZoneConf.TimeZoneStr = QString::fromLatin1(c.zona);
        });
        EXPECT_EQ(Elemento(e.xml, QStringLiteral("dhEmi")),
                  QStringLiteral("<dhEmi>%1</dhEmi>").arg(QString::fromLatin1(c.esperado)))
            << c.cUF << " " << c.zona;
    }
}

TEST(NFeXmlWriter, QrCodeTextoOuCDATA) {
    const QString curto = QStringLiteral("https://nfce.exemplo.gov.br/qrcode-sem-parametro-a");
    // Fixes the length the first block depends on. The address in the second block also has 50
    // characters, so the p parameter is the difference that matters between the two.
    ASSERT_EQ(curto.size(), 50);
    {
        TNFe nfe = NFCeSimples();
        // With no p parameter the address is wrapped in CDATA. The opening mark has nine
        // characters and the closing one three, which takes 50 to 62.
        nfe.infNFeSupl.qrCode = curto;
        const TEscrita e = Escreve(nfe);
        EXPECT_TRUE(e.xml.contains(QStringLiteral("<qrCode><![CDATA[") + curto +
                                   QStringLiteral("]]></qrCode>")));
        // The size counts the twelve characters of the wrapping: 62 is enough.
        EXPECT_TRUE(e.alertas.isEmpty()) << e.alertas.join(u'\n').toStdString();
    }
    {
        TNFe nfe = NFCeSimples();
        const QString comP = QStringLiteral("https://nfce.exemplo.gov.br/qrcode?p=1234567890123");
        // With the p parameter the address is written as plain text and its 50 characters count
        // alone, which is below the minimum. The alert does not stop the element from being
        // written.
        nfe.infNFeSupl.qrCode = comP;
        const TEscrita e = Escreve(nfe);
        EXPECT_TRUE(
            e.xml.contains(QStringLiteral("<qrCode>") + comP + QStringLiteral("</qrCode>")));
        EXPECT_EQ(e.alertas,
                  QStringList{Alerta(
                      "ZX02", "qrCode", "Texto com o QR-Code impresso no DANFE NFC-e.",
                      QStringLiteral("Tamanho menor que o mínimo permitido [") + comP + u']')});
    }
    {
        TNFe nfe = NFCeSimples();
        // Layout 3.10 has the QR code but not the lookup address, which the model still holds.
        nfe.infNFe.Versao = 3.1;
        const TEscrita e = Escreve(nfe);
        EXPECT_TRUE(e.xml.contains(QStringLiteral("<infNFeSupl><qrCode>")));
        EXPECT_FALSE(e.xml.contains(QStringLiteral("urlChave")));
    }
    {
        TNFe nfe = NFCeSimples();
        // The lookup address remains filled, yet without a QR code the whole supplement is left
        // out.
        nfe.infNFeSupl.qrCode.clear();
        const TEscrita e = Escreve(nfe);
        EXPECT_FALSE(e.xml.contains(QStringLiteral("infNFeSupl")));
        EXPECT_FALSE(e.xml.contains(QStringLiteral("urlChave")));
    }
}

TEST(NFeXmlWriter, BlocoDeAssinaturaPelaOpcao) {
    // Three states of the signature data, since a partly filled signature does not count as
    // present and does not count as absent either.
    enum Valores { Nenhum, Parcial, Todos };
    struct Caso {
        TFisTagAssinatura opcao;
        Valores valores;
        bool escreve;
    };
    // The Parcial rows are the ones to watch: with one value filled, both conditional options
    // write nothing. The other two options follow the name alone and are tried with one state
    // each.
    const Caso casos[] = {
        {taSomenteSeAssinada, Nenhum, false},
        {taSomenteSeAssinada, Parcial, false},
        {taSomenteSeAssinada, Todos, true},
        {taSempre, Nenhum, true},
        {taNunca, Todos, false},
        {taSomenteParaNaoAssinada, Nenhum, true},
        {taSomenteParaNaoAssinada, Todos, false},
        {taSomenteParaNaoAssinada, Parcial, false},
    };
    for (const Caso& c : casos) {
        TNFe nfe = NFCeSimples();
        if (c.valores == Todos)
            AssinaturaFicticia(nfe);
        // Sets one of the values a signature needs and leaves the others empty.
        if (c.valores == Parcial)
            nfe.signature.SetDigestValue(QStringLiteral("AAAA"));
        const TEscrita e =
            Escreve(nfe, [&](TNFeXmlWriter& w) { w.Opcoes().GerarTagAssinatura = c.opcao; });
        // The search text includes the end of the supplement, so it also fixes the place of the
        // block right behind it.
        EXPECT_EQ(e.xml.contains(QStringLiteral("</infNFeSupl><Signature xmlns=")), c.escreve)
            << int(c.opcao) << " " << int(c.valores);
        if (c.escreve) {
            // The reference to the invoice is filled from the generated identifier even when there
            // was no signature data in the model, as in the taSempre row.
            EXPECT_TRUE(
                e.xml.contains(QStringLiteral("<Reference URI=\"") + u'#' + nfe.infNFe.ID + u'"'));
        }
    }
}

TEST(NFeXmlWriter, OpcoesPadrao) {
    // An empty model is enough because nothing is generated; the test reads the settings of a new
    // writer.
    TNFe nfe;
    TNFeXmlWriter w(nfe);
    const TNFeXmlWriterOptions& o = w.Opcoes();
    EXPECT_FALSE(o.AjustarTagNro);
    EXPECT_TRUE(o.GerarTagIPIparaNaoTributado);
    EXPECT_FALSE(o.NormatizarMunicipios);
    // The other tests count on this default: they call AssinaturaFicticia to get a signature block
    // and do not touch the option.
    EXPECT_EQ(o.GerarTagAssinatura, taSomenteSeAssinada);
    EXPECT_TRUE(o.PathArquivoMunicipios.isEmpty());
    EXPECT_FALSE(o.ValidarInscricoes);
    EXPECT_FALSE(o.ValidarListaServicos);
    EXPECT_TRUE(o.CamposFatObrigatorios);
    // The CST 60 rows with bare groups describe the default behaviour for this reason: both
    // options start as fgtNunca.
    EXPECT_EQ(o.ForcarGerarTagRejeicao938, fgtNunca);
    EXPECT_EQ(o.ForcarGerarTagRejeicao906, fgtNunca);
}

// --- identification and parties ---------------------------------------------------------

TEST(NFeXmlWriter, AlertaNoFormatoPadrao) {
    TNFe nfe = NFCeSimples();
    // A state code that does not exist. The list is searched and not compared whole, since such a
    // code can touch other fields too.
    nfe.Ide.cUF = 99;
    const TEscrita e = Escreve(nfe);
    EXPECT_TRUE(e.alertas.contains(
        QStringLiteral("TAG:%TAGNIVEL% ID:B02/cUF(Código IBGE da UF) - Conteúdo inválido.")))
        << e.alertas.join(u'\n').toStdString();
}

// Covers when a consumer invoice has a recipient block and what goes into it. The address block is
// not expected in any of the rows.
TEST(NFeXmlWriter, DestinatarioDaNFCe) {
    struct Caso {
        const char* nome;
        std::function<void(TNFe&)> prepara;
        const char* dest; // empty: no dest
    };
    const Caso casos[] = {
        {"SemConsumidor", [](TNFe&) {}, ""},
        {"ComCPF", [](TNFe& n) { n.Dest.CNPJCPF = QStringLiteral("12345678909"); },
         "<dest><CPF>12345678909</CPF><indIEDest>9</indIEDest></dest>"},
        {"ComCPFENome",
         [](TNFe& n) {
             // Same person number as the row above, now with punctuation; the expected element
             // holds digits alone.
             n.Dest.CNPJCPF = QStringLiteral("123.456.789-09");
             n.Dest.xNome = QStringLiteral("JOSE DA SILVA");
         },
         "<dest><CPF>12345678909</CPF><xNome>JOSE DA SILVA</xNome><indIEDest>9</indIEDest>"
         "</dest>"},
        {"Exterior", [](TNFe& n) { n.Dest.EnderDest.UF = QStringLiteral("EX"); },
         "<dest><indIEDest>9</indIEDest></dest>"},
        {"Homologacao",
         [](TNFe& n) {
             // In homologation the given name is replaced by the fixed notice. The document number
             // is kept.
             n.Ide.tpAmb = taHomologacao;
             n.Dest.CNPJCPF = QStringLiteral("12345678909");
             n.Dest.xNome = QStringLiteral("JOSE DA SILVA");
         },
         "<dest><CPF>12345678909</CPF><xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR "
         "FISCAL</xNome><indIEDest>9</indIEDest></dest>"},
    };
    for (const Caso& c : casos) {
        TNFe nfe = NFCeSimples();
        // Set for all rows, including the one without a consumer: the contributor flag by itself
        // does not make the writer emit a recipient.
        nfe.Dest.indIEDest = inNaoContribuinte;
        c.prepara(nfe);
        const TEscrita e = Escreve(nfe);
        EXPECT_EQ(Elemento(e.xml, QStringLiteral("dest")), QString::fromUtf8(c.dest)) << c.nome;
    }
}

TEST(NFeXmlWriter, HomologacaoNaNFCeTrocaNomesEOModeloGuarda) {
    TNFe nfe = NFCeSimples();
    nfe.Ide.tpAmb = taHomologacao;
    nfe.Dest.CNPJCPF = QStringLiteral("12345678909");
    nfe.Dest.indIEDest = inNaoContribuinte;
    TDetCollectionItem& segundo = nfe.Det.New();
    // Copies the whole first item, its number included, which is why the number is set again on
    // the next line. Both items then start with the same description, so a difference after the
    // run comes from the writer.
    segundo = nfe.Det[0];
    segundo.Prod.nItem = 2;
    const TEscrita e = Escreve(nfe);
    const QString textoProd =
        QStringLiteral("NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
    // The replacement texts are stored in the model as well as in the XML, so later users of the
    // model see the notice and not the original name.
    EXPECT_EQ(nfe.Dest.xNome,
              QStringLiteral("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL"));
    // The first item takes the notice and the second keeps its own description.
    EXPECT_EQ(nfe.Det[0].Prod.xProd, textoProd);
    EXPECT_EQ(nfe.Det[1].Prod.xProd, QStringLiteral("REFRIGERANTE LATA 350ML"));
    EXPECT_TRUE(e.xml.contains(QStringLiteral("<xProd>") + textoProd + "</xProd>"));
    EXPECT_TRUE(e.xml.contains(QStringLiteral("<xProd>REFRIGERANTE LATA 350ML</xProd>")));
}

TEST(NFeXmlWriter, DocumentoDoDestinatarioDaNFe) {
    struct Caso {
        const char* documento;
        const char* elemento;
    };
    // Digits are counted after punctuation is removed. Nine digits are taken as a CPF and filled
    // to 11; twelve are taken as a CNPJ and filled to 14.
    const Caso casos[] = {
        {"123456789", "<CPF>00123456789</CPF>"},
        {"123456789012", "<CNPJ>00123456789012</CNPJ>"},
        {"33.000.167/0001-01", "<CNPJ>33000167000101</CNPJ>"},
    };
    for (const Caso& c : casos) {
        TNFe nfe = NFeNormal();
        nfe.Dest.CNPJCPF = QString::fromLatin1(c.documento);
        const TEscrita e = Escreve(nfe);
        EXPECT_TRUE(e.xml.contains(QStringLiteral("<dest>") + QString::fromLatin1(c.elemento)))
            << c.documento;
    }
}

TEST(NFeXmlWriter, DestinatarioEstrangeiro) {
    TNFe nfe = NFeNormal();
    AssinaturaFicticia(nfe);
    nfe.Ide.idDest = doExterior;
    nfe.Det[0].Prod.CFOP = QStringLiteral("7102");
    // With no document the foreign-identifier element is written, empty, in place of CNPJ or CPF.
    nfe.Dest.CNPJCPF.clear();
    // A country other than 1058 makes the writer put the fixed foreign values for city, name and
    // state in the XML, whatever the model says.
    nfe.Dest.EnderDest.cPais = 1600;
    nfe.Dest.EnderDest.xPais = QStringLiteral("CHINA");
    // A zero postal code is left out of the address instead of being written as zeros.
    nfe.Dest.EnderDest.CEP = 0;
    const TEscrita e = Escreve(nfe);
    EXPECT_TRUE(e.xml.contains(QStringLiteral(
        "<dest><idEstrangeiro></idEstrangeiro><xNome>CLIENTE COMPRADOR S/A</xNome><enderDest>"
        "<xLgr>AV. BRASIL</xLgr><nro>2000</nro><xBairro>JARDIM</xBairro><cMun>9999999</cMun>"
        "<xMun>EXTERIOR</xMun><UF>EX</UF><cPais>1600</cPais><xPais>CHINA</xPais></enderDest>")))
        << e.xml.toStdString();
    EXPECT_EQ(nfe.Dest.EnderDest.cMun, 3304557); // the model keeps its address
    EXPECT_EQ(ValidaNoEsquema(e.xml, QStringLiteral("nfe-exterior")), QString());
}

// Punctuation is stripped from a numeric registration, but the word ISENTO has to pass untouched,
// so a plain digits-only filter would not do.
TEST(NFeXmlWriter, InscricaoDoEmitente) {
    const std::pair<const char*, const char*> casos[] = {
        {"110.042.490-114", "<IE>110042490114</IE>"},
        {"ISENTO", "<IE>ISENTO</IE>"},
    };
    for (const auto& [ie, esperado] : casos) {
        TNFe nfe = NFCeSimples();
        nfe.Emit.IE = QString::fromLatin1(ie);
        const TEscrita e = Escreve(nfe);
        EXPECT_TRUE(e.xml.contains(QStringLiteral("</enderEmit>") + QString::fromLatin1(esperado)))
            << ie;
    }
}

TEST(NFeXmlWriter, ValidarInscricoes) {
    TNFe nfe = NFeNormal();
    // Three wrong registrations at once, each of which must give an alert of its own. The checks
    // run because the option is switched on in the callback; it is off by default.
    nfe.Emit.IE = QStringLiteral("123");
    nfe.Dest.IE = QStringLiteral("999");
    nfe.Dest.indIEDest = inContribuinte;
    nfe.Dest.ISUF = QStringLiteral("123456789");
    const TEscrita e = Escreve(nfe, [](TNFeXmlWriter& w) { w.Opcoes().ValidarInscricoes = true; });
    EXPECT_TRUE(e.alertas.contains(Alerta("C17", "IE", "Inscrição Estadual do Emitente",
                                          QStringLiteral("Conteúdo inválido"))));
    EXPECT_TRUE(e.alertas.contains(Alerta("E17", "IE", "Inscrição Estadual do Destinatário",
                                          QStringLiteral("Conteúdo inválido"))));
    EXPECT_TRUE(e.alertas.contains(
        Alerta("E18", "ISUF", "Inscrição na SUFRAMA", QStringLiteral("Conteúdo inválido"))));
    // A refused registration is still written; the alert informs and does not remove the value.
    EXPECT_TRUE(e.xml.contains(QStringLiteral("<indIEDest>1</indIEDest><IE>999</IE>")));

    // An empty value gives a different message from a wrong one under the same field code.
    nfe.Emit.IE.clear();
    const TEscrita semIE =
        Escreve(nfe, [](TNFeXmlWriter& w) { w.Opcoes().ValidarInscricoes = true; });
    EXPECT_TRUE(semIE.alertas.contains(Alerta("C17", "IE", "Inscrição Estadual do Emitente",
                                              QStringLiteral("Nenhum valor informado"))));
}

// Each row names a fragment that must appear and one that must not. Fragments that span
// neighbouring tags also fix the order of the elements around the optional one.
TEST(NFeXmlWriter, IdentificacaoPorVersaoEModelo) {
    struct Caso {
        const char* nome;
        std::function<void(TNFe&)> prepara;
        const char* contem;
        const char* naoContem;
    };
    // In the contingency rows one of the two fields is filled and both elements are expected, the
    // other one empty. The two layout 2.00 rows show dates without an offset, and an issue date
    // without the time.
    const Caso casos[] = {
        {"SemIndPagEm400", [](TNFe&) {}, "<natOp>VENDA AO CONSUMIDOR</natOp><mod>", "<indPag>"},
        {"IndPagEm310", [](TNFe& n) { n.infNFe.Versao = 3.1; }, "<indPag>0</indPag>", "urlChave"},
        {"SaidaSoNaNFe",
         [](TNFe& n) {
             // The exit date belongs to model 55. The next row gives the same date to the consumer
             // invoice and expects it to be ignored.
             n.Ide.modelo = 55;
             n.Ide.dSaiEnt = Dias(2024, 5, 2, 8);
         },
         "</dhEmi><dhSaiEnt>2024-05-02T08:00:00-03:00</dhSaiEnt><tpNF>", "<dPrevEntrega>"},
        {"SaidaIgnoradaNaNFCe", [](TNFe& n) { n.Ide.dSaiEnt = Dias(2024, 5, 2, 8); }, "<tpNF>",
         "dhSaiEnt"},
        {"NotaDeDebito",
         [](TNFe& n) {
             // The type of debit note counts only when the purpose is a debit note; the row that
             // follows sets the type alone and expects no element.
             n.Ide.finNFe = fnDebito;
             n.Ide.tpNFDebito = tdAnulacao;
         },
         "<finNFe>6</finNFe><tpNFDebito>02</tpNFDebito><indFinal>", "tpNFCredito"},
        {"DebitoSoNaNotaDeDebito", [](TNFe& n) { n.Ide.tpNFDebito = tdAnulacao; },
         "<finNFe>1</finNFe><indFinal>", "tpNFDebito"},
        {"Intermediador", [](TNFe& n) { n.Ide.indIntermed = iiOperacaoSemIntermediador; },
         "<indPres>1</indPres><indIntermed>0</indIntermed><procEmi>", "<cIndOp>"},
        {"ContingenciaSoComJustificativa",
         [](TNFe& n) { n.Ide.xJust = QStringLiteral("SEM COMUNICACAO COM A SEFAZ"); },
         "</verProc><dhCont></dhCont><xJust>SEM COMUNICACAO COM A SEFAZ</xJust></ide>", "<NFref>"},
        {"ContingenciaSoComData", [](TNFe& n) { n.Ide.dhCont = Dias(2024, 5, 1, 9, 0, 1); },
         "<dhCont>2024-05-01T09:00:01-03:00</dhCont><xJust></xJust></ide>", "<NFref>"},
        {"ContingenciaEm200",
         [](TNFe& n) {
             // Both contingency fields are filled so that the row tests the date format of the old
             // layout and not the missing-field behaviour.
             n.infNFe.Versao = 2.0;
             n.Ide.dhCont = Dias(2024, 5, 1, 9, 0, 1);
             n.Ide.xJust = QStringLiteral("SEM COMUNICACAO COM A SEFAZ");
         },
         "<dhCont>2024-05-01T09:00:01</dhCont>", "<dhEmi>"},
        {"DataDeEmissaoEm200", [](TNFe& n) { n.infNFe.Versao = 2.0; },
         "<nNF>123</nNF><dEmi>2024-05-01</dEmi><tpNF>", "idDest"},
    };
    for (const Caso& c : casos) {
        TNFe nfe = NFCeSimples();
        c.prepara(nfe);
        const TEscrita e = Escreve(nfe);
        EXPECT_TRUE(e.xml.contains(QString::fromUtf8(c.contem))) << c.nome << "\n"
                                                                 << e.xml.toStdString();
        EXPECT_FALSE(e.xml.contains(QString::fromUtf8(c.naoContem))) << c.nome;
    }
}

TEST(NFeXmlWriter, ContingenciaSemDataAlerta) {
    TNFe nfe = NFCeSimples();
    nfe.Ide.xJust = QStringLiteral("SEM COMUNICACAO COM A SEFAZ");
    const TEscrita e = Escreve(nfe);
    // The justification alone opens the contingency pair, and the empty date then gives exactly
    // one alert.
    EXPECT_EQ(e.alertas,
              QStringList{Alerta("B28", "dhCont", "Data e Hora da entrada em contingência",
                                 QStringLiteral("Nenhum valor informado"))});
}

TEST(NFeXmlWriter, DocumentosReferenciados) {
    TNFe nfe = NFeNormal();
    AssinaturaFicticia(nfe);
    nfe.Ide.finNFe = fnDevolucao;
    TNFrefCollectionItem& ambos = nfe.Ide.NFref.New();
    // Given with the NFe prefix of an identifier; the expected element has the 44 digits alone.
    // The same entry also holds a CT-e key, and both are written inside one NFref.
    ambos.refNFe = QStringLiteral("NFe35240511222333000181550010000000011123456780");
    ambos.refCTe = QStringLiteral("35240511222333000181570010000000011123456789");
    TNFrefCollectionItem& papel = nfe.Ide.NFref.New();
    papel.RefNF.cUF = 35;
    // Month 13 does not exist. The value goes to the XML as given and the alert list tells of the
    // invalid period.
    papel.RefNF.AAMM = QStringLiteral("2413");
    papel.RefNF.CNPJ = QStringLiteral("11222333000181");
    // Written with two digits, 04, and reported as an invalid model.
    papel.RefNF.modelo = 4;
    papel.RefNF.serie = 1;
    papel.RefNF.nNF = 77;
    TNFrefCollectionItem& cupom = nfe.Ide.NFref.New();
    cupom.RefECF.modelo = ECFModRef2D;
    // The register number is filled to three digits and the coupon number to six: 1 becomes 001
    // and 1234 becomes 001234.
    cupom.RefECF.nECF = QStringLiteral("1");
    cupom.RefECF.nCOO = QStringLiteral("1234");
    const TEscrita e = Escreve(nfe);
    EXPECT_TRUE(e.xml.contains(QStringLiteral(
        "</verProc><NFref><refNFe>35240511222333000181550010000000011123456780</refNFe>"
        "<refCTe>35240511222333000181570010000000011123456789</refCTe></NFref>"
        "<NFref><refNF><cUF>35</cUF><AAMM>2413</AAMM><CNPJ>11222333000181</CNPJ><mod>04</mod>"
        "<serie>1</serie><nNF>77</nNF></refNF></NFref>"
        "<NFref><refECF><mod>2D</mod><nECF>001</nECF><nCOO>001234</nCOO></refECF></NFref></ide>")))
        << e.xml.toStdString();
    EXPECT_TRUE(e.alertas.contains(
        Alerta("B16", "AAMM", "Ano e Mês de emissão", QStringLiteral("Periodo inválido"))));
    EXPECT_TRUE(e.alertas.contains(Alerta("B18", "mod", "Modelo do Documento Fiscal",
                                          QStringLiteral("Modelo de documento inválido"))));
}

TEST(NFeXmlWriter, AgropecuarioSoComReceituarios) {
    // Both parts of the group are filled at first, which shows the precedence: with a prescription
    // present, the transit guide is left out.
    TNFe nfe = NFeNormal();
    TdefensivoCollectionItem& d = nfe.agropecuario.defensivo.New();
    d.nReceituario = QStringLiteral("REC-001");
    d.CPFRespTec = QStringLiteral("12345678909");
    nfe.agropecuario.guiaTransito.tpGuia = static_cast<TtpGuia>(1);
    nfe.agropecuario.guiaTransito.UFGuia = QStringLiteral("SP");
    nfe.agropecuario.guiaTransito.nGuia = QStringLiteral("123");
    const TEscrita e = Escreve(nfe);
    EXPECT_EQ(Elemento(e.xml, QStringLiteral("agropecuario")),
              QStringLiteral("<agropecuario><defensivo><nReceituario>REC-001</nReceituario>"
                             "<CPFRespTec>12345678909</CPFRespTec></defensivo></agropecuario>"));

    // Without prescriptions the same guide data, still in the model, is now written.
    nfe.agropecuario.defensivo.Clear();
    const TEscrita guia = Escreve(nfe);
    EXPECT_TRUE(Elemento(guia.xml, QStringLiteral("agropecuario"))
                    .startsWith(QStringLiteral("<agropecuario><guiaTransito><tpGuia>")));
    EXPECT_TRUE(guia.xml.contains(QStringLiteral("<UFGuia>SP</UFGuia><nGuia>123</nGuia>")));
}

TEST(NFeXmlWriter, AutorizadosAlemDoLimite) {
    TNFe nfe = NFeNormal();
    // One more than the limit of ten. The surplus entry is written too, so the alert is the sole
    // sign; cutting the list silently would fail the count.
    for (int i = 0; i < 11; ++i)
        nfe.autXML.New().CNPJCPF = QStringLiteral("12345678909");
    const TEscrita e = Escreve(nfe);
    EXPECT_EQ(e.xml.count(QStringLiteral("<autXML><CPF>12345678909</CPF></autXML>")), 11);
    EXPECT_EQ(e.alertas,
              QStringList{Alerta("GA01", "autXML", "Autorização para obter XML",
                                 QStringLiteral("Número de ocorrências maior que o máximo "
                                                "permitido - Máximo 10"))});
}

TEST(NFeXmlWriter, RetiradaEEntrega) {
    TNFe nfe = NFeNormal();
    AssinaturaFicticia(nfe);
    nfe.Retirada.CNPJCPF = QStringLiteral("11222333000181");
    nfe.Retirada.xLgr = QStringLiteral("RUA DO DEPOSITO");
    // One digit, and two in the delivery address, to see the number filled to three places by
    // AjustarTagNro: 007 and 012.
    nfe.Retirada.nro = QStringLiteral("7");
    nfe.Retirada.xBairro = QStringLiteral("INDUSTRIAL");
    nfe.Retirada.cMun = 3550308;
    nfe.Retirada.xMun = QStringLiteral("SAO PAULO");
    nfe.Retirada.UF = QStringLiteral("SP");
    nfe.Entrega.CNPJCPF = QStringLiteral("12345678909");
    nfe.Entrega.xNome = QStringLiteral("JOSE DA SILVA");
    nfe.Entrega.xLgr = QStringLiteral("RUA B");
    nfe.Entrega.nro = QStringLiteral("12");
    nfe.Entrega.xBairro = QStringLiteral("VILA");
    nfe.Entrega.cMun = 3304557;
    nfe.Entrega.xMun = QStringLiteral("RIO DE JANEIRO");
    nfe.Entrega.UF = QStringLiteral("RJ");
    nfe.Entrega.IE = QStringLiteral("12.345.678");
    const TEscrita e = Escreve(nfe, [](TNFeXmlWriter& w) { w.Opcoes().AjustarTagNro = true; });
    // The fragment runs from the end of the recipient to the start of the item and so fixes the
    // place and order of both blocks. The pickup address has no name, and the element is then
    // absent.
    EXPECT_TRUE(e.xml.contains(QStringLiteral(
        "</dest><retirada><CNPJ>11222333000181</CNPJ><xLgr>RUA DO DEPOSITO</xLgr><nro>007</nro>"
        "<xBairro>INDUSTRIAL</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF>"
        "</retirada><entrega><CPF>12345678909</CPF><xNome>JOSE DA SILVA</xNome><xLgr>RUA B</xLgr>"
        "<nro>012</nro><xBairro>VILA</xBairro><cMun>3304557</cMun><xMun>RIO DE JANEIRO</xMun>"
        "<UF>RJ</UF><IE>12345678</IE></entrega><det")))
        << e.xml.toStdString();
    EXPECT_EQ(ValidaNoEsquema(e.xml, QStringLiteral("nfe-retirada-entrega")), QString());
}

TEST(NFeXmlWriter, MunicipioNormatizadoPelaTabela) {
    // The folder is new and empty, so the results cannot come from a municipality file put there.
    // It is declared before the writers that receive its path and is removed at the end of the
    // test.
    QTemporaryDir pasta;
    TNFe nfe = NFCeSimples();
    // The code has to be found from the name and state of the base model: SAO PAULO in SP gives
    // 3550308.
    nfe.Emit.EnderEmit.cMun = 0;
    const TEscrita e = Escreve(nfe, [&](TNFeXmlWriter& w) {
        w.Opcoes().NormatizarMunicipios = true;
        w.Opcoes().PathArquivoMunicipios = pasta.path();
    });
    EXPECT_TRUE(e.xml.contains(QStringLiteral("<cMun>3550308</cMun><xMun>SAO PAULO</xMun>")))
        << e.xml.toStdString();

    // The reverse direction: a code with no name and with a state that contradicts it. The code
    // wins, and SP becomes RJ in the XML.
    nfe.Emit.EnderEmit.cMun = 3304557;
    nfe.Emit.EnderEmit.xMun.clear();
    nfe.Emit.EnderEmit.UF = QStringLiteral("SP");
    const TEscrita porCodigo = Escreve(nfe, [&](TNFeXmlWriter& w) {
        w.Opcoes().NormatizarMunicipios = true;
        w.Opcoes().PathArquivoMunicipios = pasta.path();
    });
    EXPECT_TRUE(porCodigo.xml.contains(QStringLiteral("<cMun>3304557</cMun>")));
    EXPECT_TRUE(porCodigo.xml.contains(QStringLiteral("<UF>RJ</UF>")))
        << porCodigo.xml.toStdString();
}

TEST(NFeXmlWriter, FusoDoSistema) {
    const QByteArray antes = qgetenv("TZ");
    // Lisbon is on summer time on 1 May, one hour ahead of UTC. The result, +01:00, cannot be
    // confused with the -03:00 that the state-based mode gives for the same invoice.
    qputenv("TZ", "Europe/Lisbon");
    TNFe nfe = NFCeSimples();
    const TEscrita e =
        Escreve(nfe, [](TNFeXmlWriter& w) { w.TimeZoneConf.ModoDeteccao = tzSistema; });
    EXPECT_TRUE(e.xml.contains(QStringLiteral("<dhEmi>2024-05-01T10:20:30+01:00</dhEmi>")))
        << e.xml.toStdString();
    qputenv("TZ", antes);
}

// Every optional element of identification, issuer and product filled: the
// order is the schema's.
TEST(NFeXmlWriter, NFeCompletaNaOrdemDoEsquema) {
    TNFe nfe = NFeNormal();
    AssinaturaFicticia(nfe);
    nfe.Ide.dPrevEntrega = Dias(2024, 5, 10);
    nfe.Ide.cMunFGIBS = 3550308;
    nfe.Ide.dSaiEnt = Dias(2024, 5, 2, 8);
    nfe.Ide.indIntermed = iiOperacaoSemIntermediador;
    nfe.Ide.NFref.New().refNFe = QStringLiteral("35240511222333000181550010000000011123456780");
    nfe.Emit.IEST = QStringLiteral("123456789");
    nfe.Emit.IM = QStringLiteral("12345");
    nfe.Emit.CNAE = QStringLiteral("4711302");
    nfe.Emit.EnderEmit.xCpl = QStringLiteral("LOJA 2");
    // Turned into a contributor because the registration that follows goes with that status.
    nfe.Dest.indIEDest = inContribuinte;
    nfe.Dest.IE = QStringLiteral("12.345.678");
    nfe.Dest.Email = QStringLiteral("compras@cliente.com.br");
    nfe.Dest.EnderDest.fone = QStringLiteral("2133334444");
    nfe.autXML.New().CNPJCPF = QStringLiteral("11222333000181");
    TProd& prod = nfe.Det[0].Prod;
    // A GTIN whose check digit is right: with weights 1 and 3 the first twelve digits add up to
    // 73, and 7 completes 80.
    prod.cEAN = QStringLiteral("7891000315507");
    prod.cEANTrib = QStringLiteral("7891000315507");
    prod.cBarra = QStringLiteral("ABC123");
    prod.cBarraTrib = QStringLiteral("ABC123");
    prod.NVE.New().NVE = QStringLiteral("AA0001");
    prod.CEST = QStringLiteral("0300200");
    prod.indEscala = ieRelevante;
    prod.CNPJFab = QStringLiteral("11222333000181");
    prod.cBenef = QStringLiteral("SP000001");
    prod.tpCredPresIBSZFM = tcpBensConsumoFinal;
    prod.EXTIPI = QStringLiteral("01");
    prod.vFrete = C("1.5");
    prod.vSeg = C("0.5");
    prod.vDesc = C("0.25");
    prod.vOutro = C("0.1");
    prod.indBemMovelUsado = tieSim;
    prod.xPed = QStringLiteral("PED-1");
    // The expected element holds 1: the letters are removed and the digits are kept.
    prod.nItemPed = QStringLiteral("item 1");
    prod.nFCI = QStringLiteral("12232531-74B2-4FDD-87A6-CF0AD3E55386");
    TRastroCollectionItem& r = prod.rastro.New();
    r.nLote = QStringLiteral("L1");
    r.qLote = C("2");
    r.dFab = Dias(2024, 1, 1);
    r.dVal = Dias(2025, 1, 1);
    r.cAgreg = QStringLiteral("AG1");
    // In the schema this is one of the alternatives for a specific product, next to vehicle,
    // medicine, weapon and fuel, so none of those is filled here.
    prod.nRECOPI = QStringLiteral("20240501123456789012");
    nfe.Det[0].infAdProd = QStringLiteral("ITEM COM TUDO");
    // The item total follows from the values above: 11.00 + 1.50 + 0.50 - 0.25 + 0.10 = 12.85.
    nfe.Det[0].vItem = C("12.85");
    const TEscrita e = Escreve(nfe);
    // The fragments name the neighbours that are easiest to misplace; the order of the rest is
    // left to the schema check at the end.
    EXPECT_TRUE(e.xml.contains(QStringLiteral(
        "<NCM>22021000</NCM><NVE>AA0001</NVE><CEST>0300200</CEST><indEscala>S</indEscala>"
        "<CNPJFab>11222333000181</CNPJFab><cBenef>SP000001</cBenef>"
        "<tpCredPresIBSZFM>1</tpCredPresIBSZFM><EXTIPI>01</EXTIPI><CFOP>6102</CFOP>")))
        << e.xml.toStdString();
    EXPECT_TRUE(e.xml.contains(QStringLiteral(
        "<vFrete>1.50</vFrete><vSeg>0.50</vSeg><vDesc>0.25</vDesc><vOutro>0.10</vOutro>"
        "<indTot>1</indTot><indBemMovelUsado>1</indBemMovelUsado><xPed>PED-1</xPed>"
        "<nItemPed>1</nItemPed>")));
    EXPECT_TRUE(e.xml.contains(
        QStringLiteral("<dhSaiEnt>2024-05-02T08:00:00-03:00</dhSaiEnt>"
                       "<dPrevEntrega>2024-05-10</dPrevEntrega><tpNF>1</tpNF><idDest>2</idDest>"
                       "<cMunFG>3550308</cMunFG><cMunFGIBS>3550308</cMunFGIBS>")));
    EXPECT_EQ(ValidaNoEsquema(e.xml, QStringLiteral("nfe-completa")), QString());
}

// --- items and products -----------------------------------------------------------------

TEST(NFeXmlWriter, SemGTINDepoisDaVigencia) {
    struct Caso {
        double emissao;
        double versao;
        const char* esperado;
    };
    // The first two rows stand one second apart on the two sides of the start date: from 2
    // December 2018 in layout 4.00 a missing GTIN is written as SEM GTIN, before it as an empty
    // element. The older layout keeps the empty element at a later date too.
    const Caso casos[] = {
        {Dias(2018, 12, 2), 4.0, "SEM GTIN"},
        {Dias(2018, 12, 1, 23, 59, 59), 4.0, ""},
        {Dias(2024, 5, 1), 3.1, ""},
    };
    for (const Caso& c : casos) {
        TNFe nfe = NFCeSimples();
        nfe.Ide.dEmi = c.emissao;
        nfe.infNFe.Versao = c.versao;
        const TEscrita e = Escreve(nfe);
        const QString gtin = QString::fromLatin1(c.esperado);
        EXPECT_TRUE(e.xml.contains(QStringLiteral("<cEAN>") + gtin + QStringLiteral("</cEAN>")))
            << e.xml.toStdString();
        EXPECT_TRUE(
            e.xml.contains(QStringLiteral("<cEANTrib>") + gtin + QStringLiteral("</cEANTrib>")));
        // The model receives what was written in both situations: the text from the start date on,
        // and an empty value before it.
        EXPECT_EQ(nfe.Det[0].Prod.cEAN, gtin);
        EXPECT_EQ(nfe.Det[0].Prod.cEANTrib, gtin);
    }
}

TEST(NFeXmlWriter, GTINComDigitoErrado) {
    TNFe nfe = NFCeSimples();
    nfe.Det[0].Prod.cEAN = QStringLiteral("7891000315507");
    // The same number as above with the last digit raised by one, so the check digit is wrong. The
    // value is written anyway and just this field is reported.
    nfe.Det[0].Prod.cEANTrib = QStringLiteral("7891000315508");
    const TEscrita e = Escreve(nfe);
    EXPECT_TRUE(e.xml.contains(QStringLiteral("<cEAN>7891000315507</cEAN>")));
    EXPECT_TRUE(e.xml.contains(QStringLiteral("<cEANTrib>7891000315508</cEANTrib>")));
    EXPECT_EQ(e.alertas, QStringList{Alerta("I12", "cEANTrib", "GTIN da unidade tributável",
                                            QStringLiteral("Conteúdo inválido"))});
}

TEST(NFeXmlWriter, CESTSoComDigitos) {
    TNFe nfe = NFCeSimples();
    // Filled but without a single digit, which counts as empty. The scale indicator and the
    // manufacturer depend on this code and disappear with it although they have values.
    nfe.Det[0].Prod.CEST = QStringLiteral(".-");
    nfe.Det[0].Prod.indEscala = ieRelevante;
    nfe.Det[0].Prod.CNPJFab = QStringLiteral("11222333000181");
    const TEscrita sem = Escreve(nfe);
    EXPECT_FALSE(sem.xml.contains(QStringLiteral("<CEST>")));
    EXPECT_FALSE(sem.xml.contains(QStringLiteral("<indEscala>")));
    EXPECT_FALSE(sem.xml.contains(QStringLiteral("<CNPJFab>")));

    nfe.Det[0].Prod.CEST = QStringLiteral("03.002.00");
    const TEscrita com = Escreve(nfe);
    EXPECT_TRUE(com.xml.contains(
        QStringLiteral("<NCM>22021000</NCM><CEST>0300200</CEST><indEscala>S</indEscala>"
                       "<CNPJFab>11222333000181</CNPJFab><CFOP>")))
        << com.xml.toStdString();
}

TEST(NFeXmlWriter, PrecoUnitarioPorVersao) {
    struct Caso {
        double versao;
        const char* vUnCom;
    };
    // Ten decimals in layout 4.00 and four in 1.10, where 1.2345678901 is rounded to 1.2346.
    const Caso casos[] = {{4.0, "1.2345678901"}, {1.1, "1.2346"}};
    for (const Caso& c : casos) {
        TNFe nfe = NFCeSimples();
        nfe.infNFe.Versao = c.versao;
        nfe.Det[0].Prod.vUnCom = 1.2345678901;
        const TEscrita e = Escreve(nfe);
        EXPECT_EQ(Elemento(e.xml, QStringLiteral("vUnCom")),
                  QStringLiteral("<vUnCom>%1</vUnCom>").arg(QString::fromLatin1(c.vUnCom)));
    }
}

TEST(NFeXmlWriter, ItensMantemSuaNumeracao) {
    TNFe nfe = NFCeSimples();
    TDetCollectionItem& outro = nfe.Det.New();
    outro = nfe.Det[0];
    // The item number is taken from the model and not from the position: the second item is
    // written as 5.
    outro.Prod.nItem = 5;
    // Set after the copy, so the text and the item total belong to the first item alone.
    nfe.Det[0].infAdProd = QStringLiteral("LOTE 12");
    nfe.Det[0].vItem = C("11");
    const TEscrita e = Escreve(nfe);
    EXPECT_TRUE(e.xml.contains(QStringLiteral("<det nItem=\"1\"><prod>")));
    EXPECT_TRUE(e.xml.contains(QStringLiteral("<det nItem=\"5\"><prod>")));
    EXPECT_TRUE(e.xml.contains(
        QStringLiteral("</imposto><infAdProd>LOTE 12</infAdProd><vItem>11.00</vItem></det>")));
}

TEST(NFeXmlWriter, DeclaracaoDeImportacao) {
    TNFe nfe = NFeNormal();
    AssinaturaFicticia(nfe);
    nfe.Det[0].Prod.CFOP = QStringLiteral("3102");
    // An entry from abroad, so that direction, destination and CFOP agree with the import
    // declaration.
    nfe.Ide.tpNF = tnEntrada;
    nfe.Ide.idDest = doExterior;
    TDICollectionItem& di = nfe.Det[0].Prod.DI.New();
    di.nDi = QStringLiteral("2412345678");
    di.dDi = Dias(2024, 4, 20);
    di.xLocDesemb = QStringLiteral("PORTO DE SANTOS");
    di.UFDesemb = QStringLiteral("SP");
    di.dDesemb = Dias(2024, 4, 22);
    // By sea the freight surcharge element is written even at zero, 0.00 here. The second half of
    // the test changes the route to air and expects it to be absent.
    di.tpViaTransp = tvMaritima;
    di.tpIntermedio = tiContaPropria;
    di.cExportador = QStringLiteral("EXP-01");
    TAdiCollectionItem& adi = di.adi.New();
    adi.nAdicao = 1;
    adi.nSeqAdi = 1;
    adi.cFabricante = QStringLiteral("FAB-01");
    const TEscrita e = Escreve(nfe);
    EXPECT_TRUE(e.xml.contains(QStringLiteral(
        "<indTot>1</indTot><DI><nDI>2412345678</nDI><dDI>2024-04-20</dDI>"
        "<xLocDesemb>PORTO DE SANTOS</xLocDesemb><UFDesemb>SP</UFDesemb>"
        "<dDesemb>2024-04-22</dDesemb><tpViaTransp>1</tpViaTransp><vAFRMM>0.00</vAFRMM>"
        "<tpIntermedio>1</tpIntermedio><cExportador>EXP-01</cExportador><adi><nAdicao>1</nAdicao>"
        "<nSeqAdic>1</nSeqAdic><cFabricante>FAB-01</cFabricante></adi></DI></prod>")))
        << e.xml.toStdString();
    EXPECT_EQ(ValidaNoEsquema(e.xml, QStringLiteral("nfe-importacao")), QString());

    nfe.Det[0].Prod.DI[0].tpViaTransp = tvAerea;
    const TEscrita aerea = Escreve(nfe);
    EXPECT_FALSE(aerea.xml.contains(QStringLiteral("vAFRMM")));
}

TEST(NFeXmlWriter, ExportacaoIndireta) {
    TNFe nfe = NFeNormal();
    TdetExportCollectionItem& ex = nfe.Det[0].Prod.detExport.New();
    // A key and a quantity, with no export registration. The indirect-export block is still
    // written whole, and the registration comes out as an empty element.
    ex.chNFe = QStringLiteral("35240511222333000181550010000000011123456780");
    ex.qExport = C("2");
    const TEscrita e = Escreve(nfe);
    EXPECT_TRUE(e.xml.contains(QStringLiteral(
        "<detExport><exportInd><nRE></nRE><chNFe>35240511222333000181550010000000011123456780"
        "</chNFe><qExport>2.0000</qExport></exportInd></detExport>")))
        << e.xml.toStdString();
}

TEST(NFeXmlWriter, RastreabilidadeAlemDoLimite) {
    TNFe nfe = NFeNormal();
    // One batch over the limit of 500. As with the authorised readers, all of them are written and
    // a single alert reports the excess, not one per surplus batch.
    for (int i = 0; i < 501; ++i) {
        TRastroCollectionItem& r = nfe.Det[0].Prod.rastro.New();
        r.nLote = QStringLiteral("L%1").arg(i);
        r.qLote = C("1");
        r.dFab = Dias(2024, 1, 1);
        r.dVal = Dias(2025, 1, 1);
    }
    const TEscrita e = Escreve(nfe);
    EXPECT_EQ(e.xml.count(QStringLiteral("<rastro>")), 501);
    // The first batch stands for the rest: quantity with three decimals, dates without time, and
    // no element for the aggregation code that was left empty.
    EXPECT_TRUE(e.xml.contains(
        QStringLiteral("<rastro><nLote>L0</nLote><qLote>1.000</qLote><dFab>2024-01-01</dFab>"
                       "<dVal>2025-01-01</dVal></rastro>")));
    EXPECT_EQ(e.alertas, QStringList{Alerta("I80", "rastro", "Rastreabilidade do produto",
                                            QStringLiteral("Número de ocorrências maior que o "
                                                           "máximo permitido - Máximo 500"))});
}

TEST(NFeXmlWriter, MedicamentoEArma) {
    TNFe nfe = NFeNormal();
    AssinaturaFicticia(nfe);
    TMedCollectionItem& med = nfe.Det[0].Prod.med.New();
    med.cProdANVISA = QStringLiteral("1234567890123");
    med.vPMC = C("35.9");
    const TEscrita e = Escreve(nfe);
    EXPECT_TRUE(e.xml.contains(QStringLiteral(
        "<med><cProdANVISA>1234567890123</cProdANVISA><vPMC>35.90</vPMC></med></prod>")));
    EXPECT_EQ(ValidaNoEsquema(e.xml, QStringLiteral("nfe-medicamento")), QString());

    // Medicine and weapon are alternatives in the schema, so the first has to be removed before
    // the second is added and the document validated again.
    nfe.Det[0].Prod.med.Clear();
    TArmaCollectionItem& arma = nfe.Det[0].Prod.arma.New();
    arma.tpArma = taUsoRestrito;
    arma.nSerie = QStringLiteral("A123");
    arma.nCano = QStringLiteral("C456");
    arma.descr = QStringLiteral("PISTOLA CALIBRE .380");
    const TEscrita a = Escreve(nfe);
    EXPECT_TRUE(a.xml.contains(
        QStringLiteral("<arma><tpArma>1</tpArma><nSerie>A123</nSerie><nCano>C456</nCano>"
                       "<descr>PISTOLA CALIBRE .380</descr></arma></prod>")))
        << a.xml.toStdString();
    EXPECT_EQ(ValidaNoEsquema(a.xml, QStringLiteral("nfe-arma")), QString());
}

TEST(NFeXmlWriter, VeiculoNovo) {
    TNFe nfe = NFeNormal();
    AssinaturaFicticia(nfe);
    TveicProd& v = nfe.Det[0].Prod.veicProd;
    // Some tags differ from the field names in case: tpOP is written as tpOp and Cilin as cilin.
    // The expected fragments hold the schema's spelling.
    v.tpOP = toVendaConcessionaria;
    v.chassi = QStringLiteral("9BWZZZ377VT004251");
    v.cCor = QStringLiteral("01");
    v.xCor = QStringLiteral("BRANCO");
    v.pot = QStringLiteral("80");
    v.Cilin = QStringLiteral("1000");
    v.pesoL = QStringLiteral("950");
    v.pesoB = QStringLiteral("1000");
    v.nSerie = QStringLiteral("123");
    v.tpComb = QStringLiteral("16");
    v.nMotor = QStringLiteral("MOTOR123");
    v.CMT = QStringLiteral("1.5000");
    v.dist = QStringLiteral("2500");
    v.anoMod = 2024;
    v.anoFab = 2024;
    v.tpPint = QStringLiteral("S");
    v.tpVeic = 6;
    v.espVeic = 1;
    v.VIN = QStringLiteral("N");
    v.condVeic = cvAcabado;
    v.cMod = QStringLiteral("123456");
    v.cCorDENATRAN = QStringLiteral("11");
    v.lota = 5;
    // Zero is a real value for this field, so the element must be written, unlike optional amounts
    // that vanish at zero.
    v.tpRest = 0;
    const TEscrita e = Escreve(nfe);
    EXPECT_TRUE(e.xml.contains(QStringLiteral("<veicProd><tpOp>1</tpOp><chassi>")))
        << e.xml.toStdString();
    EXPECT_TRUE(e.xml.contains(QStringLiteral("<cilin>1000</cilin>")));
    EXPECT_TRUE(e.xml.contains(QStringLiteral("<lota>5</lota><tpRest>0</tpRest></veicProd>")));
    EXPECT_EQ(ValidaNoEsquema(e.xml, QStringLiteral("nfe-veiculo")), QString());
}

TEST(NFeXmlWriter, CombustivelGLP) {
    struct Caso {
        const char* pGLP;
        const char* esperado;
    };
    // The two forms of the percentage: a full 100 has two decimals and lower values have four.
    // Each form goes through the schema in its own file.
    const Caso casos[] = {{"100", "<pGLP>100.00</pGLP>"}, {"60.5", "<pGLP>60.5000</pGLP>"}};
    for (const Caso& c : casos) {
        TNFe nfe = NFeNormal();
        AssinaturaFicticia(nfe);
        TComb& comb = nfe.Det[0].Prod.comb;
        comb.cProdANP = 210203001;
        comb.descANP = QStringLiteral("GLP");
        comb.pGLP = C(c.pGLP);
        // Zero on purpose: for this product code the two gas shares are expected as 0.0000 beside
        // the first one and not left out.
        comb.pGNn = C("0");
        comb.pGNi = C("0");
        comb.UFcons = QStringLiteral("SP");
        comb.encerrante.nBico = 1;
        comb.encerrante.nTanque = 2;
        comb.encerrante.vEncIni = C("1000");
        comb.encerrante.vEncFin = C("1013");
        const TEscrita e = Escreve(nfe);
        EXPECT_TRUE(
            e.xml.contains(QStringLiteral("<comb><cProdANP>210203001</cProdANP>"
                                          "<descANP>GLP</descANP>") +
                           QString::fromLatin1(c.esperado) +
                           QStringLiteral("<pGNn>0.0000</pGNn><pGNi>0.0000</pGNi>"
                                          "<UFCons>SP</UFCons><encerrante><nBico>1</nBico>"
                                          "<nTanque>2</nTanque><vEncIni>1000.000</vEncIni>"
                                          "<vEncFin>1013.000</vEncFin></encerrante></comb>")))
            << e.xml.toStdString();
        EXPECT_EQ(ValidaNoEsquema(e.xml, QStringLiteral("nfe-glp-") + QString::fromLatin1(c.pGLP)),
                  QString());
    }
}

TEST(NFeXmlWriter, CombustivelComCIDEEOrigem) {
    TNFe nfe = NFeNormal();
    TComb& comb = nfe.Det[0].Prod.comb;
    comb.cProdANP = 320102001;
    comb.descANP = QStringLiteral("GASOLINA C COMUM");
    // Not a valid state. It is written as it stands and gives the one alert of the test, which is
    // also why there is no schema check here.
    comb.UFcons = QStringLiteral("XX");
    // The contribution is 100 units at 0.10, which gives 10.00. The block comes before pBio and
    // the origin entries in the expected order.
    comb.CIDE.qBCProd = C("100");
    comb.CIDE.vAliqProd = C("0.1");
    comb.CIDE.vCIDE = C("10");
    comb.pBio = C("12");
    TorigCombCollectionItem& o = comb.origComb.New();
    o.indImport = iiNacional;
    o.cUFOrig = 35;
    o.pOrig = C("100");
    const TEscrita e = Escreve(nfe);
    EXPECT_TRUE(e.xml.contains(QStringLiteral(
        "<UFCons>XX</UFCons><CIDE><qBCProd>100.0000</qBCProd><vAliqProd>0.1000</vAliqProd>"
        "<vCIDE>10.00</vCIDE></CIDE><pBio>12.0000</pBio><origComb><indImport>0</indImport>"
        "<cUFOrig>35</cUFOrig><pOrig>100.0000</pOrig></origComb></comb>")))
        << e.xml.toStdString();
    EXPECT_EQ(e.alertas, QStringList{Alerta("LA06", "UFcons", "Sigla da UF de consumo",
                                            QStringLiteral("Conteúdo inválido"))});
}

// --- tax head of an item ------------------------------------------------------------------

TEST(NFeXmlWriter, ImpostosClassicosPorFinalidade) {
    // Tells which purposes and situations still carry the older taxes. The rows come in
    // contrasting pairs, such as two types of debit note, two of credit note, and a service item
    // in two layouts.
    struct Caso {
        const char* nome;
        std::function<void(TNFe&)> prepara;
        bool comICMS;
    };
    const Caso casos[] = {
        {"Normal", [](TNFe&) {}, true},
        {"DebitoAnulacao",
         [](TNFe& n) {
             n.Ide.finNFe = fnDebito;
             n.Ide.tpNFDebito = tdAnulacao;
         },
         false},
        {"DebitoPerdaEmEstoque",
         [](TNFe& n) {
             n.Ide.finNFe = fnDebito;
             n.Ide.tpNFDebito = tdPerdaEmEstoque;
         },
         true},
        {"CreditoRetorno",
         [](TNFe& n) {
             n.Ide.finNFe = fnCredito;
             n.Ide.tpNFCredito = tcRetorno;
         },
         true},
        {"CreditoMultaJuros",
         [](TNFe& n) {
             n.Ide.finNFe = fnCredito;
             n.Ide.tpNFCredito = static_cast<TtpNFCredito>(1);
         },
         false},
        {"RecebimentoDePagamentoDoGoverno",
         [](TNFe& n) { n.Ide.gCompraGov.tpOperGov = togRecebimentoPag; }, false},
        {"ServicoPelaListaEm400",
         [](TNFe& n) { n.Det[0].Imposto.ISSQN.cListServ = QStringLiteral("01.01"); }, false},
        {"ServicoPelaListaEm300",
         [](TNFe& n) {
             n.infNFe.Versao = 3.0;
             // The same kind of service item as the row before but in layout 3.00, where the ICMS
             // group is kept.
             n.Det[0].Imposto.ISSQN.cListServ = QStringLiteral("0101");
         },
         true},
    };
    for (const Caso& c : casos) {
        TNFe nfe = NFeNormal();
        nfe.Det[0].Imposto.vTotTrib = C("2.5");
        c.prepara(nfe);
        const TEscrita e = Escreve(nfe);
        // The approximate tax total is expected in every row, with or without ICMS, so leaving out
        // the older taxes must not take it away.
        EXPECT_TRUE(e.xml.contains(QStringLiteral("<imposto><vTotTrib>2.50</vTotTrib>"))) << c.nome;
        // The closing bracket in the search text matters: it keeps the totals group, ICMSTot, from
        // counting as the item's tax.
        EXPECT_EQ(e.xml.contains(QStringLiteral("<ICMS>")), c.comICMS) << c.nome;
    }
}

// --- nfeProc composition ------------------------------------------------------------------

namespace {

// The key is that of the consumer base model and the digest equals the one AssinaturaFicticia
// leaves in the document, so protocol and invoice belong together.
const QString kProt = QStringLiteral(
    "<protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic>"
    "<chNFe>35240511222333000181650010000001231123456788</chNFe>"
    "<dhRecbto>2024-05-01T10:20:35-03:00</dhRecbto><nProt>135240000000001</nProt>"
    "<digVal>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</digVal><cStat>100</cStat>"
    "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>");

} // namespace

TEST(ProcNFe, ComposicaoDoNfeProc) {
    TProcNFe proc;
    // The declaration in front of the invoice must be removed, since XML allows it just at the
    // very start; the result has one, in front of nfeProc.
    proc.XML_NFe = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"") + kNS +
                   QStringLiteral("\"><infNFe Id=\"NFe1\"/></NFe>");
    proc.XML_prot = QStringLiteral("<protNFe versao='4.00'><infProt/></protNFe>");
    proc.Versao = QStringLiteral("4.00");
    ASSERT_TRUE(proc.GerarXML());
    // The two inputs are expected as given, with single quotes and self-closing tags intact, so
    // they are joined as text and not parsed and written again. Here versao precedes xmlns, while
    // the writer's own nfeProc has the opposite order.
    EXPECT_EQ(proc.Gerador().ArquivoFormatoXML,
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
                             "xmlns=\"") +
                  kNS + QStringLiteral("\"><NFe xmlns=\"") + kNS +
                  QStringLiteral("\"><infNFe Id=\"NFe1\"/></NFe><protNFe versao='4.00'>"
                                 "<infProt/></protNFe></nfeProc>"));
    EXPECT_TRUE(proc.Gerador().ListaDeAlertas.isEmpty());
}

TEST(ProcNFe, NFeDeUmNfeProcAnterior) {
    TProcNFe proc;
    // An input that already is an nfeProc: the invoice is taken out of it, and the old protocol
    // gives way to the new one instead of being nested or repeated.
    proc.XML_NFe = QStringLiteral("<nfeProc versao=\"4.00\" xmlns=\"") + kNS +
                   QStringLiteral("\"><NFe xmlns=\"") + kNS +
                   QStringLiteral("\"><infNFe/></NFe><protNFe/></nfeProc>");
    proc.XML_prot = kProt;
    proc.Versao = QStringLiteral("4.00");
    ASSERT_TRUE(proc.GerarXML());
    const QString& xml = proc.Gerador().ArquivoFormatoXML;
    EXPECT_EQ(xml.count(QStringLiteral("<nfeProc")), 1);
    EXPECT_TRUE(
        xml.contains(QStringLiteral("\"><infNFe/></NFe>") + kProt + QStringLiteral("</nfeProc>")));
}

TEST(ProcNFe, NFeSemNamespaceRecebeODaNFe) {
    TProcNFe proc;
    // The composer adds the NF-e namespace to a root that lacks it; the rest of the element is
    // unchanged.
    proc.XML_NFe = QStringLiteral("<NFe><infNFe/></NFe>");
    proc.XML_prot = kProt;
    proc.Versao = QStringLiteral("4.00");
    ASSERT_TRUE(proc.GerarXML());
    EXPECT_TRUE(proc.Gerador().ArquivoFormatoXML.contains(QStringLiteral("<NFe xmlns=\"") + kNS +
                                                          QStringLiteral("\"><infNFe/></NFe>")));
}

TEST(ProcNFe, EntradaVaziaFalhaSemTexto) {
    struct Caso {
        const char* nfe;
        const char* prot;
        const char* alerta;
    };
    // A missing part and a part of the wrong kind give different messages. In each row one input
    // is acceptable, so the alert points to the other.
    const Caso casos[] = {
        {"<NFe xmlns=\"x\"></NFe>", "",
         "TAG: ID:/protNFe(Protocolo de autorização) - Nenhum valor informado."},
        {"", "<protNFe/>", "TAG: ID:/NFe(NF-e assinada) - Nenhum valor informado."},
        {"<outro/>", "<protNFe/>", "TAG: ID:/NFe(NF-e assinada) - Conteúdo inválido."},
    };
    for (const Caso& c : casos) {
        TProcNFe proc;
        proc.XML_NFe = QString::fromUtf8(c.nfe);
        proc.XML_prot = QString::fromUtf8(c.prot);
        proc.Versao = QStringLiteral("4.00");
        EXPECT_FALSE(proc.GerarXML()) << c.alerta;
        // On failure there is no partial text that a caller could store as a finished document.
        EXPECT_TRUE(proc.Gerador().ArquivoFormatoXML.isEmpty());
        EXPECT_EQ(proc.Gerador().ListaDeAlertas, QStringList{QString::fromUtf8(c.alerta)});
    }
}

// The road of an authorised NFC-e: the writer's document and the authority's
// protocol make an nfeProc the schema accepts.
TEST(ProcNFe, DocumentoDoEscritorComProtocoloValido) {
    TNFe nfe = NFCeSimples();
    AssinaturaFicticia(nfe);
    const TEscrita e = Escreve(nfe);
    TProcNFe proc;
    // The filler goes into the invoice before the joining, because the procNFe schema also checks
    // the invoice inside.
    proc.XML_NFe = ComGruposDeFechamento(e.xml);
    proc.XML_prot = kProt;
    proc.Versao = QStringLiteral("4.00");
    ASSERT_TRUE(proc.GerarXML());
    const QString arquivo =
        teste::PastaSaidaTeste(QStringLiteral("nfe")) + QStringLiteral("/nfeproc-nfce.xml");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(proc.Gerador().ArquivoFormatoXML.toUtf8());
    // Closed before xmllint starts, as buffered data might otherwise not be on disk yet.
    f.close();
    QProcess p;
    p.start(QStringLiteral("xmllint"),
            {QStringLiteral("--noout"), QStringLiteral("--schema"),
             QString::fromUtf8(VELK_SCHEMAS_DIR) + QStringLiteral("/procNFe_v4.00.xsd"), arquivo});
    // Up to 60 seconds. It also returns false when xmllint could not be started, and the fatal
    // check then stops the test before an exit code without meaning is read.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}
