// Write -> read -> write: a document the writer produced, read back into a
// fresh model and written again, gives the same text byte for byte; so does a
// real document once read and written.
#include "ConsultaXPathTeste.h"
#include "ImprimeQt.h"
#include "NFeDocumentosTeste.h"
#include "UNFeXmlReader.h"
#include "UNFeXmlWriter.h"
#include "VelkTeste.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace velk;
using teste::AssinaturaFicticia;
using teste::C;
using teste::Dias;

namespace {

using Ajuste = std::function<void(TNFeXmlWriter&)>;

// Both writes of a round trip go through here, so they run under the same settings. A fresh writer
// is built on each call, so no writer state carries over from the first text to the second.
QByteArray Escreve(TNFe& nfe, const Ajuste& ajuste) {
    TNFeXmlWriter w(nfe);
    // Set before the adjustment runs, so a case could still override it. Both texts must be
    // written under one time zone mode, or their date and time fields might differ for reasons
    // that have nothing to do with reading.
    w.TimeZoneConf.ModoDeteccao = tzPCN;
    // An empty std::function tests as false, and calling one would throw std::bad_function_call.
    // The NFCe, NFe310 and NFe200 cases pass {} and so keep the writer's own options.
    if (ajuste)
        ajuste(w);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one. After a failure the test goes on and compares
    // whatever the document holds.
    EXPECT_TRUE(w.GerarXml());
    return w.Document().Xml();
}

// Starts from a default model on each call, so a value that the reader misses shows up as a
// default instead of being hidden by the model that was written. SetArquivo is given the XML bytes
// themselves here, not a file name.
TNFe Le(const QByteArray& xml) {
    TNFe nfe;
    // The reader is handed the address of the local model and fills it in place during LerXml; the
    // model is then returned by value, so the caller holds no link to the reader.
    TNFeXmlReader leitor(&nfe);
    leitor.SetArquivo(xml);
    EXPECT_TRUE(leitor.LerXml());
    return nfe;
}

// The text of the model, and the text of that text read into a fresh model.
std::pair<QByteArray, QByteArray> IdaEVolta(TNFe& nfe, const Ajuste& ajuste = {}) {
    // This text must be taken before anything is read, since it is both the input of the reader
    // and the expected value of the second write.
    const QByteArray primeiro = Escreve(nfe, ajuste);
    // Needs a name of its own: Escreve takes a non-const reference, and the temporary returned by
    // Le could not bind to it.
    TNFe lido = Le(primeiro);
    // The same adjustment is used as for the first text. With accents kept in one write and not in
    // the other, the two texts would differ even if the reader lost nothing.
    return {primeiro, Escreve(lido, ajuste)};
}

// A cash NFC-e of a simplified-regime shop: three items, QR code, signature,
// and texts with the XML special characters and accents.
TNFe NFCe() {
    // Base model for both documents: NFe() starts from the result and overwrites parts of it. A
    // change to the emitter, the items or the signature here therefore reaches the NF-e cases and
    // the model comparison as well.
    TNFe nfe;
    nfe.infNFe.Versao = 4.0;
    TIde& ide = nfe.Ide;
    ide.cUF = 35;
    ide.cNF = 12345678;
    ide.natOp = QStringLiteral("VENDA AO CONSUMIDOR");
    ide.modelo = 65;
    ide.serie = 1;
    ide.nNF = 123;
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

    TEmit& e = nfe.Emit;
    e.CNPJCPF = QStringLiteral("11222333000181");
    // Holds an ampersand, angle brackets, an apostrophe and an accent in one text. The
    // NFCeComAcentos case looks for the exact escaped form: the ampersand and the brackets become
    // entities, the apostrophe stays as it is.
    e.xNome = QStringLiteral("PADARIA & CONFEITARIA <PÃO D'OURO> LTDA");
    e.xFant = QStringLiteral("PÃO D'OURO");
    e.EnderEmit.xLgr = QStringLiteral("RUA DAS FLORES");
    e.EnderEmit.nro = QStringLiteral("100");
    e.EnderEmit.xCpl = QStringLiteral("LOJA \"A\"");
    e.EnderEmit.xBairro = QStringLiteral("CENTRO");
    e.EnderEmit.cMun = 3550308;
    e.EnderEmit.xMun = QStringLiteral("SÃO PAULO");
    e.EnderEmit.UF = QStringLiteral("SP");
    // The field is a number, so an eight-digit code that starts with zero has seven digits in the
    // model. The NF-e recipient uses 20000000, which fills all eight, so both widths go through
    // the round trip.
    e.EnderEmit.CEP = 1001000;
    e.EnderEmit.cPais = 1058;
    e.EnderEmit.xPais = QStringLiteral("BRASIL");
    e.EnderEmit.fone = QStringLiteral("1133334444");
    e.IE = QStringLiteral("110042490114");
    e.CRT = crtSimplesNacional;

    // Two items carry CSOSN 102 and one carries 500, which yields the ICMSSN102 and ICMSSN500
    // groups that the NFCe case looks for. The names spread the characters that need care in XML
    // over the items, double quotes included.
    const struct {
        const char* cProd;
        const char* xProd;
        TCSOSNIcms csosn;
    } itens[] = {{"001", "PÃO FRANCÊS & MANTEIGA", csosn102},
                 {"002", "REFRIGERANTE 'COLA' <LATA>", csosn500},
                 {"003", "CAFÉ \"ESPECIAL\" 250G", csosn102}};
    for (const auto& i : itens) {
        // The new item is filled through the reference that New() returns, so it is already part
        // of the collection while its fields are set.
        TDetCollectionItem& item = nfe.Det.New();
        TProd& p = item.Prod;
        // Read after New(), so the count includes this item and numbering starts at 1: the first
        // item gets 1, the third gets 3. The index into Det stays zero-based.
        p.nItem = nfe.Det.Count();
        p.cProd = QString::fromLatin1(i.cProd);
        p.cEAN = QStringLiteral("SEM GTIN");
        p.cEANTrib = QStringLiteral("SEM GTIN");
        // The names hold accents as UTF-8 bytes, so fromLatin1 would turn each accented letter
        // into two wrong characters. The codes above are plain digits, for which either conversion
        // gives the same result.
        p.xProd = QString::fromUtf8(i.xProd);
        p.NCM = QStringLiteral("19052090");
        p.CEST = QStringLiteral("1706200");
        p.CFOP = QStringLiteral("5102");
        p.uCom = QStringLiteral("UN");
        p.qCom = C("1.5");
        // Ten decimals given as a floating-point literal, while amounts go through C() from text.
        // The product value is the rounded result: 1.5 x 4.987654321 = 7.4814..., kept as 7.48.
        p.vUnCom = 4.9876543210;
        p.vProd = C("7.48");
        p.uTrib = QStringLiteral("UN");
        p.qTrib = C("1.5");
        p.vUnTrib = 4.9876543210;
        p.vDesc = C("0.48");
        p.IndTot = itSomaTotalNFe;
        item.infAdProd = QStringLiteral("Observação & <nota>");
        item.Imposto.ICMS.orig = oeNacional;
        item.Imposto.ICMS.CSOSN = i.csosn;
    }
    nfe.Dest.indIEDest = inNaoContribuinte;
    // The ampersand before "extra" is there on purpose: the NFCeComAcentos case expects it in the
    // text as an entity, which shows that the address is escaped like any other text.
    nfe.infNFeSupl.qrCode = QStringLiteral(
        "https://www.nfce.fazenda.sp.gov.br/qrcode?p=35240511222333000181650010000001231123456788"
        "|2|1|1|0123456789ABCDEF0123456789ABCDEF01234567&extra=1");
    nfe.infNFeSupl.urlChave = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/consulta");
    // NFe() inherits this signature through its call to NFCe(), and the "<Signature" entry of
    // kGruposNFe depends on that.
    AssinaturaFicticia(nfe);
    return nfe;
}

// An NF-e of a normal-regime company with every party, referenced documents
// of each kind, and items that carry the product groups and ICMS variants.
TNFe NFe(double versao) {
    // Takes over the emitter, three items and signature of the consumer document; what follows
    // replaces or adds to them. The version passed in decides how item 3 is built further down.
    TNFe nfe = NFCe();
    nfe.infNFe.Versao = versao;
    // Assigning a default value empties the QR code group inherited from the consumer document, so
    // that neither the code nor its address remains in the NF-e model.
    nfe.infNFeSupl = TinfNFeSupl();
    TIde& ide = nfe.Ide;
    ide.modelo = 55;
    ide.tpImp = tiRetrato;
    ide.indFinal = cfNao;
    ide.indPres = pcNao;
    ide.idDest = doInterestadual;
    ide.dSaiEnt = Dias(2024, 5, 2, 8, 0, 0);
    // The time is a fraction of a day: 8:15 is 29700 seconds, and 29700 / 86400 = 0.34375. The
    // NFe200 case expects a separate hSaiEnt element, so this field matters even though dSaiEnt
    // carries a time too.
    ide.hSaiEnt = (8 * 3600 + 15 * 60) / 86400.0;
    ide.indPag = ipPrazo;
    ide.natOp = QStringLiteral("VENDA DE MERCADORIA");
    // Five entries follow, each filling a different kind of reference and leaving the others at
    // their defaults. Filling two kinds in one entry would no longer show that the kinds are told
    // apart on reading.
    TNFrefCollectionItem& r1 = ide.NFref.New();
    r1.refNFe = QStringLiteral("35240511222333000181550010000000011123456780");
    TNFrefCollectionItem& r2 = ide.NFref.New();
    r2.RefNF.cUF = 35;
    r2.RefNF.AAMM = QStringLiteral("2404");
    r2.RefNF.CNPJ = QStringLiteral("11222333000181");
    r2.RefNF.modelo = 1;
    r2.RefNF.serie = 1;
    r2.RefNF.nNF = 77;
    TNFrefCollectionItem& r3 = ide.NFref.New();
    r3.RefNFP.cUF = 31;
    r3.RefNFP.AAMM = QStringLiteral("2403");
    r3.RefNFP.CNPJCPF = QStringLiteral("12345678909");
    r3.RefNFP.IE = QStringLiteral("ISENTO");
    r3.RefNFP.modelo = QStringLiteral("4");
    r3.RefNFP.serie = 2;
    r3.RefNFP.nNF = 9;
    TNFrefCollectionItem& r4 = ide.NFref.New();
    r4.refCTe = QStringLiteral("35240511222333000181570010000000011123456789");
    TNFrefCollectionItem& r5 = ide.NFref.New();
    r5.RefECF.modelo = ECFModRef2D;
    // The numbers that follow are texts with leading zeros. Had they passed through an integer on
    // the way, 001 would come back as 1 and the second text would differ.
    r5.RefECF.nECF = QStringLiteral("001");
    r5.RefECF.nCOO = QStringLiteral("001234");

    nfe.Emit.CRT = crtRegimeNormal;
    nfe.Emit.IM = QStringLiteral("12345");
    nfe.Emit.CNAE = QStringLiteral("4711302");
    nfe.Emit.IEST = QStringLiteral("");

    TDest& d = nfe.Dest;
    d.CNPJCPF = QStringLiteral("33000167000101");
    d.xNome = QStringLiteral("CLIENTE & FILHOS <COMÉRCIO> S/A");
    d.EnderDest.xLgr = QStringLiteral("AV. BRASIL");
    d.EnderDest.nro = QStringLiteral("2000");
    d.EnderDest.xBairro = QStringLiteral("JARDIM");
    d.EnderDest.cMun = 3304557;
    d.EnderDest.xMun = QStringLiteral("RIO DE JANEIRO");
    d.EnderDest.UF = QStringLiteral("RJ");
    d.EnderDest.CEP = 20000000;
    d.EnderDest.cPais = 1058;
    d.EnderDest.xPais = QStringLiteral("BRASIL");
    d.EnderDest.fone = QStringLiteral("2122223333");
    d.indIEDest = inNaoContribuinte;
    d.Email = QStringLiteral("compras@cliente.com.br");

    // The pick-up place has a 14-digit CNPJ and the delivery place an 11-digit CPF in the same
    // CNPJCPF field; the two autXML entries repeat that pair. Both kinds of number are thus
    // covered for each group.
    nfe.Retirada.CNPJCPF = QStringLiteral("11222333000181");
    nfe.Retirada.xNome = QStringLiteral("DEPÓSITO CENTRAL");
    nfe.Retirada.xLgr = QStringLiteral("RUA DO DEPOSITO");
    nfe.Retirada.nro = QStringLiteral("7");
    nfe.Retirada.xBairro = QStringLiteral("INDUSTRIAL");
    nfe.Retirada.cMun = 3550308;
    nfe.Retirada.xMun = QStringLiteral("SAO PAULO");
    nfe.Retirada.UF = QStringLiteral("SP");
    nfe.Entrega.CNPJCPF = QStringLiteral("12345678909");
    nfe.Entrega.xNome = QStringLiteral("JOSÉ D'ÁVILA");
    nfe.Entrega.xLgr = QStringLiteral("RUA B");
    nfe.Entrega.nro = QStringLiteral("12");
    nfe.Entrega.xBairro = QStringLiteral("VILA");
    nfe.Entrega.cMun = 3304557;
    nfe.Entrega.xMun = QStringLiteral("RIO DE JANEIRO");
    nfe.Entrega.UF = QStringLiteral("RJ");
    nfe.autXML.New().CNPJCPF = QStringLiteral("44555666000177");
    nfe.autXML.New().CNPJCPF = QStringLiteral("12345678909");

    // item 1: CST 00 with an import declaration, export, batches and NVE
    TDetCollectionItem& i1 = nfe.Det[0];
    i1.Prod.CFOP = QStringLiteral("6102");
    i1.Prod.cEAN = QStringLiteral("7891234567895");
    i1.Prod.cEANTrib = QStringLiteral("7891234567895");
    i1.Prod.xPed = QStringLiteral("PED-1");
    i1.Prod.nItemPed = QStringLiteral("1");
    i1.Prod.vFrete = C("1.10");
    i1.Prod.vSeg = C("0.20");
    i1.Prod.vOutro = C("0.30");
    i1.Prod.NVE.New().NVE = QStringLiteral("AA0001");
    i1.Prod.NVE.New().NVE = QStringLiteral("BB0002");
    TDICollectionItem& di = i1.Prod.DI.New();
    di.nDi = QStringLiteral("2412345678");
    di.dDi = Dias(2024, 4, 20);
    di.xLocDesemb = QStringLiteral("PORTO DE SANTOS");
    di.UFDesemb = QStringLiteral("SP");
    di.dDesemb = Dias(2024, 4, 22);
    di.tpViaTransp = tvMaritima;
    di.vAFRMM = C("12.34");
    di.tpIntermedio = tiContaOrdem;
    di.CNPJ = QStringLiteral("44555666000177");
    di.UFTerceiro = QStringLiteral("RJ");
    di.cExportador = QStringLiteral("EXP-01");
    // Two entries that differ in number and maker (FAB-01, FAB-02), so that a lost, repeated or
    // swapped entry changes the second text. Identical entries would hide a swap.
    for (int a = 1; a <= 2; ++a) {
        TAdiCollectionItem& adi = di.adi.New();
        adi.nAdicao = a;
        adi.nSeqAdi = a;
        adi.cFabricante = QStringLiteral("FAB-0%1").arg(a);
        adi.vDescDI = C("1.5");
    }
    TdetExportCollectionItem& ex = i1.Prod.detExport.New();
    ex.nDraw = QStringLiteral("20240001");
    ex.nRE = QStringLiteral("241234567890");
    ex.chNFe = QStringLiteral("35240511222333000181550010000000011123456780");
    ex.qExport = C("2");
    for (int r = 0; r < 2; ++r) {
        TRastroCollectionItem& ra = i1.Prod.rastro.New();
        ra.nLote = QStringLiteral("LOTE-%1").arg(r);
        ra.qLote = C("1.125");
        ra.dFab = Dias(2024, 1, 1 + r);
        ra.dVal = Dias(2025, 1, 1 + r);
        ra.cAgreg = QStringLiteral("AG%1").arg(r);
    }
    TICMS& c1 = i1.Imposto.ICMS;
    // The item still has the CSOSN set by NFCe(). It is cleared so that the CST alone describes
    // the tax, in line with the emitter's change to the normal regime. The figures fit together:
    // 18% of 7 is 1.26 and 2% of 7 is 0.14.
    c1.CSOSN = csosnVazio;
    c1.CST = cst00;
    c1.modBC = dbiValorOperacao;
    c1.vBC = C("7");
    c1.pICMS = C("18");
    c1.vICMS = C("1.26");
    c1.pFCP = C("2");
    c1.vFCP = C("0.14");

    // item 2: partition (CST 10) of a new vehicle
    TDetCollectionItem& i2 = nfe.Det[1];
    TveicProd& v = i2.Prod.veicProd;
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
    v.cCorDENATRAN = QStringLiteral("04");
    v.lota = 5;
    v.tpRest = 0;
    TICMS& c2 = i2.Imposto.ICMS;
    c2.CSOSN = csosnVazio;
    // Expected in the text as the ICMSPart group. The amounts follow from each other: 12% of 100
    // is 12; a 40% margin lifts the base to 140; 18% of 140 is 25.2, less the 12 already due gives
    // 13.2.
    c2.CST = cstPart10;
    c2.modBC = dbiValorOperacao;
    c2.vBC = C("100");
    c2.pICMS = C("12");
    c2.vICMS = C("12");
    c2.modBCST = dbisMargemValorAgregado;
    c2.pMVAST = C("40");
    c2.vBCST = C("140");
    c2.pICMSST = C("18");
    c2.vICMSST = C("13.2");
    c2.pBCOp = C("50");
    c2.UFST = QStringLiteral("RJ");

    // item 3: repasse (CST 60) of a medicine, plus a weapon and fuel
    TDetCollectionItem& i3 = nfe.Det[2];
    TMedCollectionItem& med = i3.Prod.med.New();
    med.cProdANVISA = QStringLiteral("1234567890123");
    med.vPMC = C("35.9");
    TComb& comb = i3.Prod.comb;
    comb.cProdANP = 320102001;
    comb.descANP = QStringLiteral("GASOLINA C COMUM");
    comb.CODIF = QStringLiteral("123");
    comb.qTemp = C("1000.5");
    comb.UFcons = QStringLiteral("SP");
    // Quantity times rate gives the value: 100 x 0.1 = 10.
    comb.CIDE.qBCProd = C("100");
    comb.CIDE.vAliqProd = C("0.1");
    comb.CIDE.vCIDE = C("10");
    comb.encerrante.nBico = 1;
    comb.encerrante.nBomba = 2;
    comb.encerrante.nTanque = 3;
    comb.encerrante.vEncIni = C("1000.123");
    comb.encerrante.vEncFin = C("1010.456");
    comb.pBio = C("12");
    TorigCombCollectionItem& orig = comb.origComb.New();
    orig.indImport = iiImportado;
    orig.cUFOrig = 35;
    orig.pOrig = C("100");
    TICMS& c3 = i3.Imposto.ICMS;
    c3.CSOSN = csosnVazio;
    // In version 4.00 this code is expected as the ICMSST group, which kGruposNFe lists. The
    // withheld tax is 18% of the base of 10, so 1.8.
    c3.CST = cstRep60;
    c3.vBCSTRet = C("10");
    c3.vICMSSTRet = C("1.8");
    c3.pST = C("18");
    // The callers pass 4.0, 3.1 and 2.0, so the 4.0 models alone get the destination values.
    // ModeloLidoIgualAoEscrito compares the CST and uses 4.0, so it relies on the first branch.
    if (versao >= 4.0) {
        c3.vBCSTDest = C("10");
        c3.vICMSSTDest = C("1.2");
    } else {
        // Below 4.00 a repasse is written as a plain ICMS60, which reads back
        // as CST 60 without the destination values.
        c3.CST = cst60;
    }

    // more items, one per ICMS variant
    const TCSTIcms outros[] = {cst20, cst30, cst40, cst51, cst70,
                               cst90, cst02, cst15, cst53, cst61};
    for (TCSTIcms cst : outros) {
        TDetCollectionItem& item = nfe.Det.New();
        // The copy brings along item 1's collections and its number. The collections are cleared
        // so that import, export, batch and NVE data stay on item 1, and nItem must be set after
        // the copy or it would remain 1; the first item added here gets 4.
        item.Prod = nfe.Det[0].Prod;
        item.Prod.DI.Clear();
        item.Prod.detExport.Clear();
        item.Prod.rastro.Clear();
        item.Prod.NVE.Clear();
        item.Prod.nItem = nfe.Det.Count();
        // Fields of several variants are filled at once with figures that agree: a base of 100 cut
        // by 10% is 90, and 18% of 90 is 16.2; 18% of 120 is 21.6, less 16.2 leaves 5.4; 10 x
        // 1.2345 is 12.345, rounded to 12.35. The model test compares just the CST of this group.
        TICMS& c = item.Imposto.ICMS;
        c.CST = cst;
        c.modBC = dbiValorOperacao;
        c.pRedBC = C("10");
        c.vBC = C("90");
        c.pICMS = C("18");
        c.vICMS = C("16.2");
        c.vICMSOp = C("16.2");
        c.pDif = C("33.3333");
        c.vICMSDif = C("5.4");
        c.modBCST = dbisMargemValorAgregado;
        c.vBCST = C("120");
        c.pICMSST = C("18");
        c.vICMSST = C("5.4");
        c.vICMSDeson = C("1.8");
        c.motDesICMS = mdiOutros;
        c.adRemICMS = C("1.2345");
        c.vICMSMono = C("12.35");
        c.qBCMono = C("10");
        c.adRemICMSReten = C("0.5");
        c.vICMSMonoReten = C("5");
        c.qBCMonoReten = C("10");
        c.pRedAdRem = C("10");
        c.motRedAdRem = motOutros;
        c.vICMSMonoOp = C("12.35");
        c.vICMSMonoDif = C("1");
        c.adRemICMSRet = C("0.25");
        c.vICMSMonoRet = C("2.5");
        c.qBCMonoRet = C("10");
        c.indDeduzDeson = tieSim;
    }

    // a service item: ISSQN in place of ICMS
    TDetCollectionItem& servico = nfe.Det.New();
    // Item 2's product data includes the vehicle, which has to be reset for a service. With three
    // base items and ten variants before it, this item gets number 14.
    servico.Prod = nfe.Det[1].Prod;
    servico.Prod.veicProd = TveicProd();
    servico.Prod.nItem = nfe.Det.Count();
    servico.Prod.xProd = QStringLiteral("INSTALAÇÃO");
    // The tax is 5% of 7, so 0.35. The same base, tax and withheld value are repeated in the ISSQN
    // totals.
    servico.Imposto.ISSQN.vBC = C("7");
    servico.Imposto.ISSQN.vAliq = C("5");
    servico.Imposto.ISSQN.vISSQN = C("0.35");
    servico.Imposto.ISSQN.cMunFG = 3550308;
    servico.Imposto.ISSQN.cListServ = QStringLiteral("14.01");
    servico.Imposto.ISSQN.vISSRet = C("0.1");
    servico.Imposto.ISSQN.indISS = iiExigivel;
    servico.Imposto.ISSQN.cServico = QStringLiteral("1401");
    servico.Imposto.ISSQN.cMun = 3550308;
    servico.Imposto.ISSQN.cPais = 1058;
    servico.Imposto.ISSQN.indIncentivo = iiNao;

    // other taxes and side groups of the first items
    TImposto& t1 = nfe.Det[0].Imposto;
    t1.vTotTrib = C("2.5");
    t1.IPI.cEnq = QStringLiteral("999");
    t1.IPI.CST = ipi50;
    t1.IPI.vBC = C("7");
    t1.IPI.pIPI = C("10");
    t1.IPI.vIPI = C("0.7");
    // Filled by position, as are the other braced groups below. Many of the fields have the same
    // type, so reordering the members of such a struct would move the values to other fields
    // without a compile error.
    t1.II = TII{C("7"), C("1"), C("0.7"), C("0.1")};
    // The value is rounded: 1.65% of 7 is 0.1155, kept as 0.12. The rate and quantity form is left
    // at its default here and is used by item 2 instead.
    t1.PIS = TPIS{pis01, C("7"), C("1.65"), C("0.12"), Currency(), Currency()};
    t1.PISST = TPISST{C("7"), C("1.65"), Currency(), Currency(), C("0.12"), ispPISSTCompoe};
    t1.COFINS.CST = cof01;
    t1.COFINS.vBC = C("7");
    t1.COFINS.pCOFINS = C("7.6");
    t1.COFINS.vCOFINS = C("0.53");
    t1.COFINSST.vBC = C("7");
    t1.COFINSST.pCOFINS = C("7.6");
    t1.COFINSST.vCOFINS = C("0.53");
    t1.COFINSST.indSomaCOFINSST = iscCOFINSSTNaoCompoe;
    // The two shares follow from the rates given: 2% of 7 is 0.14, and the difference between 18%
    // and 12%, applied to 7, is 0.42.
    t1.ICMSUFDest = TICMSUFDest{C("7"),   C("7"),    C("2"),    C("18"),   C("12"),
                                C("100"), C("0.14"), C("0.42"), Currency()};
    nfe.Det[0].pDevol = C("50");
    nfe.Det[0].vIPIDevol = C("0.35");
    nfe.Det[0].obsCont = TobsItem{QStringLiteral("LOTE"), QStringLiteral("L-1")};
    nfe.Det[0].obsFisco = TobsItem{QStringLiteral("FISCO"), QStringLiteral("F-1")};
    // Added after the variant items were copied from item 1, so the presumed credit, like cBenef
    // below, stays on item 1. Moved above that loop, it would be copied to ten more items.
    TCredPresumidoCollectionItem& cred = nfe.Det[0].Prod.CredPresumido.New();
    cred.cCredPresumido = QStringLiteral("SP000001");
    cred.pCredPresumido = 1.5;
    cred.vCredPresumido = 0.11;
    nfe.Det[0].Prod.cBenef = QStringLiteral("SP123456");
    TImposto& t2 = nfe.Det[1].Imposto;
    // Charged by quantity, unlike item 1: 1.5 x 0.1 = 0.15. COFINS on the same item goes by
    // percentage, 3% of 7 being 0.21, so the two forms meet in one item.
    t2.PIS.CST = pis03;
    t2.PIS.qBCProd = C("1.5");
    t2.PIS.vAliqProd = C("0.1");
    t2.PIS.vPIS = C("0.15");
    t2.COFINS.CST = cof99;
    t2.COFINS.vBC = C("7");
    t2.COFINS.pCOFINS = C("3");
    t2.COFINS.vCOFINS = C("0.21");
    TImposto& t3 = nfe.Det[2].Imposto;
    t3.PIS.CST = pis07;
    t3.COFINS.CST = cof07;

    // totals, transport, charges, payment and the closing groups
    TICMSTot& tot = nfe.Total.ICMSTot;
    tot.vBC = C("100");
    tot.vICMS = C("18");
    tot.vICMSDeson = C("1.8");
    tot.vFCPUFDest = C("0.14");
    tot.vICMSUFDest = C("0.42");
    tot.vFCP = C("0.14");
    tot.vBCST = C("140");
    tot.vST = C("13.2");
    tot.vProd = C("97.24");
    tot.vFrete = C("1.1");
    tot.vSeg = C("0.2");
    tot.vDesc = C("0.48");
    tot.vII = C("0.7");
    tot.vIPI = C("0.7");
    tot.vIPIDevol = C("0.35");
    tot.vPIS = C("0.27");
    tot.vCOFINS = C("0.74");
    tot.vOutro = C("0.3");
    tot.vNF = C("112.31");
    tot.vTotTrib = C("2.5");
    TISSQNtot& iss = nfe.Total.ISSQNtot;
    iss.vServ = C("7");
    iss.vBC = C("7");
    iss.vISS = C("0.35");
    iss.dCompet = Dias(2024, 5, 1);
    iss.vISSRet = C("0.1");
    iss.cRegTrib = RTISSMEEPP;
    nfe.Total.retTrib =
        TretTrib{C("0.1"), C("0.2"), C("0.3"), C("10"), C("1.5"), C("10"), C("1.1")};

    TTransp& tr = nfe.Transp;
    tr.modFrete = mfContaDestinatario;
    tr.Transporta = TTransporta{QStringLiteral("44555666000177"),
                                QStringLiteral("TRANSPORTES ÁVILA & CIA"),
                                QStringLiteral(""),
                                QStringLiteral("RODOVIA SP-330 KM 20"),
                                QStringLiteral("CAMPINAS"),
                                QStringLiteral("SP")};
    tr.retTransp =
        TretTransp{C("100"), C("100"), C("12"), C("12"), QStringLiteral("5353"), 3509502};
    tr.veicTransp =
        TveicTransp{QStringLiteral("ABC1D23"), QStringLiteral("SP"), QStringLiteral("12345678")};
    TReboqueCollectionItem& reboque = tr.Reboque.New();
    reboque.placa = QStringLiteral("XYZ9A87");
    reboque.UF = QStringLiteral("MG");
    // The volumes are numbered 1/2 and 2/2 and each has its own seal, so a seal attached to the
    // wrong volume on reading would alter the second text.
    for (int i = 1; i <= 2; ++i) {
        TVolCollectionItem& vol = tr.Vol.New();
        vol.qVol = i;
        vol.esp = QStringLiteral("CAIXA");
        vol.marca = QStringLiteral("BOM PREÇO");
        vol.nVol = QStringLiteral("%1/2").arg(i);
        vol.pesoL = C("10.125");
        vol.pesoB = C("11.5");
        vol.Lacres.New().nLacre = QStringLiteral("LACRE-%1").arg(i);
    }

    nfe.Cobr.Fat = TFat{QStringLiteral("5001"), C("112.31"), C("0"), C("112.31")};
    for (int i = 0; i < 2; ++i) {
        TDupCollectionItem& dup = nfe.Cobr.Dup.New();
        dup.nDup = QStringLiteral("00%1").arg(i + 1);
        // Adding the index to the month gives due dates of 10 June and 10 July; this works because
        // the sum stays within the year.
        dup.dVenc = Dias(2024, 6 + i, 10);
        // The invoice total of 112.31 has no equal halves in cents, so the first instalment takes
        // the extra one: 56.16 + 56.15 = 112.31.
        dup.vDup = i == 0 ? C("56.16") : C("56.15");
    }
    TpagCollectionItem& boleto = nfe.pag.New();
    boleto.indPag = ipPrazo;
    boleto.tPag = fpBoletoBancario;
    boleto.vPag = C("100");
    boleto.dPag = Dias(2024, 6, 10);
    TpagCollectionItem& cartao = nfe.pag.New();
    cartao.indPag = ipVista;
    cartao.tPag = fpCartaoCredito;
    cartao.vPag = C("15");
    cartao.tpIntegra = tiPagIntegrado;
    cartao.CNPJ = QStringLiteral("11444777000161");
    cartao.tBand = bcMasterCard;
    cartao.cAut = QStringLiteral("A1B2C3");
    // Matches the payments above: 100 + 15 = 115, less the 112.31 of the invoice, leaves 2.69 in
    // change.
    nfe.pag.vTroco = C("2.69");

    nfe.infIntermed = TinfIntermed{QStringLiteral("44555666000177"), QStringLiteral("LOJA-1")};
    nfe.InfAdic.infAdFisco = QStringLiteral("REGIME ESPECIAL Nº 123");
    nfe.InfAdic.infCpl = QStringLiteral("Obrigado & volte sempre; <promoção>");
    nfe.InfAdic.obsCont.New() =
        TobsContCollectionItem{QStringLiteral("PEDIDO"), QStringLiteral("PED-2024-001")};
    nfe.InfAdic.obsFisco.New() =
        TobsFiscoCollectionItem{QStringLiteral("TERMO"), QStringLiteral("T-77")};
    nfe.InfAdic.procRef.New() =
        TprocRefCollectionItem{QStringLiteral("PROC-1"), ipJusticaFederal, taTermoAcordo};
    nfe.exporta.UFSaidaPais = QStringLiteral("SP");
    nfe.exporta.xLocExporta = QStringLiteral("PORTO DE SANTOS");
    nfe.exporta.xLocDespacho = QStringLiteral("SANTOS");
    nfe.compra =
        TCompra{QStringLiteral("NE-1"), QStringLiteral("PED-2024-001"), QStringLiteral("CT-9")};
    Tcana& cana = nfe.cana;
    cana.safra = QStringLiteral("2024/2025");
    cana.ref = QStringLiteral("05/2024");
    for (int dia = 1; dia <= 2; ++dia) {
        TForDiaCollectionItem& f = cana.fordia.New();
        f.dia = dia;
        f.qtde = C("10.5");
    }
    // The sugar cane figures agree: two days of 10.5 make 21, plus the earlier 100 makes 121.
    // Below, the price of 500 less the deduction of 1 leaves 499.
    cana.qTotMes = 21;
    cana.qTotAnt = 100;
    cana.qTotGer = 121;
    TDeducCollectionItem& ded = cana.deduc.New();
    ded.xDed = QStringLiteral("TAXA");
    ded.vDed = C("1");
    cana.vFor = C("500");
    cana.vTotDed = C("1");
    cana.vLiqFor = C("499");
    nfe.infRespTec.CNPJ = QStringLiteral("11222333000181");
    nfe.infRespTec.xContato = QStringLiteral("SUPORTE VELK");
    nfe.infRespTec.email = QStringLiteral("suporte@velk.com.br");
    nfe.infRespTec.fone = QStringLiteral("1130000000");

    TdefensivoCollectionItem& def = nfe.agropecuario.defensivo.New();
    def.nReceituario = QStringLiteral("REC-001");
    def.CPFRespTec = QStringLiteral("12345678909");
    return nfe;
}

// One row of the parameterised test. The model is held as a function, so each test builds its own
// copy when it runs and a change made while writing cannot reach another case.
struct CasoModelo {
    const char* nome;
    std::function<TNFe()> monta;
    Ajuste ajuste;
    QStringList grupos; // elements the first text must hold
};

// Searched for in the first text of the NFe400 case. The first entry also fixes the nesting, with
// refNFe directly inside NFref. "<Signature" is left open because attributes may follow the name.
const QStringList kGruposNFe = {
    "<NFref><refNFe>", "<refNF>",      "<refNFP>",   "<refCTe>",   "<refECF>",       "<dest>",
    "<retirada>",      "<entrega>",    "<autXML>",   "<NVE>",      "<DI>",           "<adi>",
    "<detExport>",     "<exportInd>",  "<rastro>",   "<veicProd>", "<med>",          "<comb>",
    "<CIDE>",          "<encerrante>", "<origComb>", "<ICMS00>",   "<ICMSPart>",     "<ICMSST>",
    "<ICMS20>",        "<ICMS30>",     "<ICMS40>",   "<ICMS51>",   "<ICMS70>",       "<ICMS90>",
    "<ICMS02>",        "<ICMS15>",     "<ICMS53>",   "<ICMS61>",   "<agropecuario>", "<Signature"};

// Keeps accented letters in the text. Without them a name such as DEPÓSITO CENTRAL could not read
// back equal to the model, and neither the model comparison nor the check against the source files
// would hold.
const Ajuste kComAcentos = [](TNFeXmlWriter& w) { w.Opcoes().RetirarAcentos = false; };

class IdaEVoltaModelo : public testing::TestWithParam<CasoModelo> {};

// gtest finds this overload by argument-dependent lookup, so it must stay in the same namespace as
// CasoModelo. Without it, a failing case would be shown as a dump of the struct's bytes instead of
// its name.
void PrintTo(const CasoModelo& caso, std::ostream* os) {
    *os << caso.nome;
}

} // namespace

TEST_P(IdaEVoltaModelo, MesmoTextoByteAByte) {
    const CasoModelo& caso = GetParam();
    TNFe nfe = caso.monta();
    const auto [primeiro, segundo] = IdaEVolta(nfe, caso.ajuste);
    // Equal texts alone prove little: a group that the writer leaves out is missing from both.
    // This check shows that the groups were there to be read. The search is done on UTF-8 bytes,
    // so it also fixes the encoding of the accented texts.
    for (const QString& grupo : caso.grupos)
        EXPECT_TRUE(primeiro.contains(grupo.toUtf8())) << grupo.toStdString();
    EXPECT_EQ(segundo, primeiro);
}

// The last argument names the cases. gtest accepts letters, digits and underscores there and needs
// the names to be unique, so versions appear without a dot, as in NFe400. The lambdas bind the
// version because monta takes no arguments.
INSTANTIATE_TEST_SUITE_P(
    Modelos, IdaEVoltaModelo,
    testing::Values(
        CasoModelo{"NFCe", NFCe, {}, {"<ICMSSN102>", "<ICMSSN500>", "<qrCode>", "<Signature"}},
        CasoModelo{"NFCeComAcentos",
                   NFCe,
                   kComAcentos,
                   {"PADARIA &amp; CONFEITARIA &lt;PÃO D'OURO&gt; LTDA", "CAFÉ \"ESPECIAL\"",
                    "Observação &amp; &lt;nota&gt;", "&amp;extra=1"}},
        CasoModelo{"NFe400", [] { return NFe(4.0); }, kComAcentos, kGruposNFe},
        CasoModelo{"NFe310", [] { return NFe(3.1); }, {}, {"<dhEmi>", "<indPag>1</indPag>"}},
        CasoModelo{"NFe200", [] { return NFe(2.0); }, {}, {"<dEmi>", "<hSaiEnt>"}}),
    [](const testing::TestParamInfo<CasoModelo>& info) { return std::string(info.param.nome); });

// The model read back equals the model written, group by group, where the
// writer keeps every value (texts with accents and special characters too).
TEST(IdaEVoltaModelo, ModeloLidoIgualAoEscrito) {
    // The parameterised cases run under the name Modelos/IdaEVoltaModelo, so this plain test
    // belongs to a separate suite at run time. A filter on the bare name picks this test and not
    // the cases above.
    TNFe nfe = NFe(4.0);
    const auto [primeiro, segundo] = IdaEVolta(nfe, kComAcentos);
    // Reads the first text once more, because IdaEVolta returns the texts and not the model it
    // read in between.
    const TNFe lido = Le(primeiro);
    EXPECT_EQ(lido.infNFe, nfe.infNFe);
    EXPECT_EQ(lido.Emit, nfe.Emit);
    EXPECT_EQ(lido.Dest, nfe.Dest);
    EXPECT_EQ(lido.Retirada, nfe.Retirada);
    EXPECT_EQ(lido.Entrega, nfe.Entrega);
    EXPECT_EQ(lido.autXML, nfe.autXML);
    EXPECT_EQ(lido.Ide.NFref, nfe.Ide.NFref);
    EXPECT_EQ(lido.agropecuario, nfe.agropecuario);
    EXPECT_EQ(lido.signature.URI(), nfe.signature.URI());
    EXPECT_EQ(lido.Total, nfe.Total);
    EXPECT_EQ(lido.Transp, nfe.Transp);
    EXPECT_EQ(lido.Cobr, nfe.Cobr);
    EXPECT_EQ(lido.pag, nfe.pag);
    EXPECT_EQ(lido.infIntermed, nfe.infIntermed);
    EXPECT_EQ(lido.InfAdic, nfe.InfAdic);
    EXPECT_EQ(lido.exporta, nfe.exporta);
    EXPECT_EQ(lido.compra, nfe.compra);
    EXPECT_EQ(lido.cana, nfe.cana);
    EXPECT_EQ(lido.infRespTec, nfe.infRespTec);
    // Must stop the test on a mismatch: the loop indexes both collections with the same i and
    // would run past the end of a shorter one.
    ASSERT_EQ(lido.Det.Count(), nfe.Det.Count());
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        // Adds the index to any failure message of this pass. It is zero-based, so a trace of 3
        // means the item with nItem 4.
        SCOPED_TRACE(i);
        EXPECT_EQ(lido.Det[i].Prod.xProd, nfe.Det[i].Prod.xProd);
        EXPECT_EQ(lido.Det[i].Prod.DI, nfe.Det[i].Prod.DI);
        EXPECT_EQ(lido.Det[i].Prod.rastro, nfe.Det[i].Prod.rastro);
        EXPECT_EQ(lido.Det[i].Prod.detExport, nfe.Det[i].Prod.detExport);
        // Compared for all items, not just the one that has a vehicle. The others must read back
        // as the default, which would catch data carried over from one item to the next.
        EXPECT_EQ(lido.Det[i].Prod.veicProd, nfe.Det[i].Prod.veicProd);
        EXPECT_EQ(lido.Det[i].Prod.med, nfe.Det[i].Prod.med);
        EXPECT_EQ(lido.Det[i].Imposto.ICMS.CST, nfe.Det[i].Imposto.ICMS.CST);
        EXPECT_EQ(lido.Det[i].Imposto.II, nfe.Det[i].Imposto.II);
        EXPECT_EQ(lido.Det[i].Imposto.PISST, nfe.Det[i].Imposto.PISST);
        EXPECT_EQ(lido.Det[i].Imposto.ICMSUFDest, nfe.Det[i].Imposto.ICMSUFDest);
        EXPECT_EQ(lido.Det[i].Imposto.ISSQN, nfe.Det[i].Imposto.ISSQN);
        EXPECT_EQ(lido.Det[i].Prod.CredPresumido, nfe.Det[i].Prod.CredPresumido);
        EXPECT_EQ(lido.Det[i].obsCont, nfe.Det[i].obsCont);
        EXPECT_EQ(lido.Det[i].obsFisco, nfe.Det[i].obsFisco);
        EXPECT_EQ(lido.Det[i].pDevol, nfe.Det[i].pDevol);
        EXPECT_EQ(lido.Det[i].vIPIDevol, nfe.Det[i].vIPIDevol);
        EXPECT_EQ(lido.Det[i].infAdProd, nfe.Det[i].infAdProd);
    }
}

// A real document read, written, read and written again. Comparing the two
// writes alone would pass a value lost at the first read: the values read
// back from the written text are also checked against the source file's own
// XPath answers (key, items, taxes, totals, payments).
class IdaEVoltaAmostra : public testing::TestWithParam<const char*> {};

TEST_P(IdaEVoltaAmostra, MesmoTextoByteAByte) {
    QFile arquivo(teste::PastaDados() + "/nfe/" + GetParam());
    // The rest has no meaning without the file, so a missing or unreadable sample ends the test
    // here instead of comparing empty documents.
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    const QByteArray fonte = arquivo.readAll();
    TNFe nfe = Le(fonte);
    // Also protects the use of Det[0] at the end of the test, which needs at least one item.
    ASSERT_GT(nfe.Det.Count(), 0);
    const teste::Consulta daFonte(fonte);
    // Makes sure that the queries find the document in the source at all. If they matched nothing,
    // the comparison below would have no real answers to check against.
    ASSERT_GT(daFonte.conta(teste::kInf), 0);
    {
        // The same comparison runs twice in this test. The trace tells whether a value was already
        // wrong after the first read or got lost in writing.
        SCOPED_TRACE("lido da fonte");
        teste::ConfereComArquivo(nfe, daFonte);
    }

    // The first text is compared with the second, not with the source bytes, so the sample may be
    // laid out differently from what the writer produces.
    const auto [primeiro, segundo] = IdaEVolta(nfe, kComAcentos);
    EXPECT_TRUE(primeiro.contains("<det nItem=\"1\">"));
    EXPECT_TRUE(primeiro.contains("<pag><detPag>"));
    // Checks both directions: a protocol in the model must reach the text, and a document without
    // a protocol number must not gain the group.
    EXPECT_EQ(primeiro.contains("<protNFe"), !nfe.procNFe.nProt.isEmpty());
    EXPECT_EQ(segundo, primeiro);
    {
        // Everything else read back from the written text is the source's.
        SCOPED_TRACE("lido do texto escrito");
        // The ID and the first product name are passed as they stand in nfe after the writes.
        // IdaEVolta takes the model by non-const reference, so a change made there while writing
        // would be included.
        teste::ConfereComArquivo(Le(primeiro), daFonte, {nfe.infNFe.ID, nfe.Det[0].Prod.xProd});
    }
}

INSTANTIATE_TEST_SUITE_P(Arquivos, IdaEVoltaAmostra,
                         testing::Values("nfce_offline_with_retevento.xml",
                                         "nfce_signed_with_qrcode.xml",
                                         "nfce_offline_without_qrcode.xml", "nfe_proc_unsigned.xml",
                                         "nfe_proc_csosn202.xml", "nfe_proc_with_fcp.xml"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Drops the four characters of ".xml", since a dot is not allowed in
                             // a gtest name: nfe_proc_with_fcp.xml becomes nfe_proc_with_fcp. A
                             // new sample needs a name that stays valid and unique after this cut.
                             return QString::fromLatin1(info.param).chopped(4).toStdString();
                         });
