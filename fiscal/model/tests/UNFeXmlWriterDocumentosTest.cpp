// Complete NFC-e and NF-e documents from the writer, checked by xmllint against
// the newest schema set and against the older one without the tax-reform
// groups. Every document stays in the build tree's test-output/nfe/.
#include "NFeDocumentosTeste.h"
#include "UNFeXmlReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

// One row of the document table. modelo55 picks the base document, NF-e when true and NFC-e when
// false, and prepara turns it into the case. nome serves as the file name and, without its
// hyphens, as the test name, so two rows must still differ once the hyphens are gone.
struct Documento {
    const char* nome;
    bool modelo55;
    std::function<void(TNFe&)> prepara;
    // Texts the document must hold: what makes it the case it stands for.
    QStringList contem;
    // Schema root the file is validated against. A row that fills the protocol ends in a protNFe
    // after the NFe element, so it names the procNFe root instead.
    const char* raizEsquema = "nfe_v4.00.xsd";
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Documento; otherwise a failing parameter is printed as raw bytes.
void PrintTo(const Documento& d, std::ostream* os) {
    *os << d.nome;
}

// Appends a copy of item 1 and makes it another product. The assignment replaces the whole item,
// so the number and product fields are set after it. Taxes, quantity and prices stay as item 1 has
// them at the moment of the call.
TDetCollectionItem& SegundoItem(TNFe& n) {
    TDetCollectionItem& item = n.Det.New();
    item = n.Det[0];
    item.Prod.nItem = 2;
    item.Prod.cProd = QStringLiteral("002");
    item.Prod.xProd = QStringLiteral("SUCO DE UVA 1L");
    item.Prod.NCM = QStringLiteral("20096100");
    return item;
}

// Two items of 5.50 and 11.00 paid 5.00 in cash and 11.50 by credit card.
void DinheiroECartao(TNFe& n) {
    n.Dest.CNPJCPF = QStringLiteral("529.982.247-25");
    n.Dest.xNome = QStringLiteral("MARIA <CLIENTE> SOUZA");
    n.Dest.indIEDest = inNaoContribuinte;
    TDetCollectionItem& item = SegundoItem(n);
    // The copy still carries the 11.00 of item 1, so quantity, unit price and value change
    // together: 1 x 5.50 = 5.50. The totals follow, 11.00 + 5.50 = 16.50.
    item.Prod.qCom = C("1");
    item.Prod.qTrib = C("1");
    item.Prod.vProd = C("5.5");
    item.Prod.vUnCom = 5.5;
    item.Prod.vUnTrib = 5.5;
    n.Total.ICMSTot.vProd = C("16.5");
    n.Total.ICMSTot.vNF = C("16.5");
    // Drops the payment of the base document; the two added below already make up the total, 5.00
    // + 11.50 = 16.50.
    n.pag.Clear();
    TpagCollectionItem& dinheiro = n.pag.New();
    dinheiro.indPag = ipVista;
    dinheiro.tPag = fpDinheiro;
    dinheiro.vPag = C("5");
    TpagCollectionItem& cartao = n.pag.New();
    cartao.indPag = ipVista;
    cartao.tPag = fpCartaoCredito;
    cartao.vPag = C("11.5");
    cartao.tpIntegra = tiPagNaoIntegrado;
    cartao.CNPJ = QStringLiteral("11444777000161");
    cartao.tBand = bcVisa;
    cartao.cAut = QStringLiteral("123456");
}

// A normal-regime shop: ICMS, PIS and COFINS with their values.
void RegimeNormal(TNFe& n) {
    // Changes the regime and the two contributions but not the ICMS group: the callers replace
    // that one themselves after this call.
    n.Emit.CRT = crtRegimeNormal;
    TImposto& imp = n.Det[0].Imposto;
    // The values are rounded to cents: 11.00 x 1.65% = 0.1815 gives 0.18, and 11.00 x 7.6% = 0.836
    // gives 0.84. The totals repeat them, so they hold for a document with one item.
    imp.PIS.CST = pis01;
    imp.PIS.vBC = C("11");
    imp.PIS.pPIS = C("1.65");
    imp.PIS.vPIS = C("0.18");
    imp.COFINS.CST = cof01;
    imp.COFINS.vBC = C("11");
    imp.COFINS.pCOFINS = C("7.6");
    imp.COFINS.vCOFINS = C("0.84");
    n.Total.ICMSTot.vPIS = C("0.18");
    n.Total.ICMSTot.vCOFINS = C("0.84");
}

// Tax already withheld earlier in the chain, shared by the CSOSN 500 and CST 60 rows: 10.00 x 18%
// = 1.80, less the 1.00 of the substitute's own tax, leaves 0.80.
void STRetido(TICMS& icms) {
    icms.vBCSTRet = C("10");
    icms.pST = C("18");
    icms.vICMSSubstituto = C("1");
    icms.vICMSSTRet = C("0.8");
}

void Transporte(TNFe& n) {
    TTransp& t = n.Transp;
    t.modFrete = mfContaEmitente;
    t.Transporta.CNPJCPF = QStringLiteral("11444777000161");
    t.Transporta.xNome = QStringLiteral("TRANSPORTES RAPIDOS & CIA LTDA");
    t.Transporta.IE = QStringLiteral("110.042.490.114");
    t.Transporta.xEnder = QStringLiteral("RODOVIA DOS BANDEIRANTES KM 20");
    t.Transporta.xMun = QStringLiteral("SAO PAULO");
    t.Transporta.UF = QStringLiteral("SP");
    t.retTransp.vServ = C("100");
    t.retTransp.vBCRet = C("100");
    t.retTransp.pICMSRet = C("12");
    t.retTransp.vICMSRet = C("12");
    t.retTransp.CFOP = QStringLiteral("5353");
    t.retTransp.cMunFG = 3550308;
    t.veicTransp.placa = QStringLiteral("ABC1D23");
    t.veicTransp.UF = QStringLiteral("SP");
    t.veicTransp.RNTC = QStringLiteral("12345678");
    TReboqueCollectionItem& reboque = t.Reboque.New();
    reboque.placa = QStringLiteral("XYZ9A87");
    reboque.UF = QStringLiteral("SP");
    TVolCollectionItem& vol = t.Vol.New();
    vol.qVol = 2;
    vol.esp = QStringLiteral("CAIXA");
    vol.marca = QStringLiteral("BOM PRECO");
    vol.nVol = QStringLiteral("1/2");
    vol.pesoL = C("10.5");
    vol.pesoB = C("11.25");
    // The writer gives each seal a lacres element of its own, which is why the table looks for a
    // lacres closed right after the first number.
    vol.Lacres.New().nLacre = QStringLiteral("LACRE-001");
    vol.Lacres.New().nLacre = QStringLiteral("LACRE-002");
    TobsContCollectionItem& obs = n.InfAdic.obsCont.New();
    obs.xCampo = QStringLiteral("PEDIDO");
    obs.xTexto = QStringLiteral("PED-2024-001");
    n.compra.xPed = QStringLiteral("PED-2024-001");
}

void Duplicatas(TNFe& n) {
    TFat& fat = n.Cobr.Fat;
    fat.nFat = QStringLiteral("5001");
    fat.vOrig = C("11");
    fat.vLiq = C("11");
    // 11.00 does not divide by three, so the last instalment takes the odd cent: 3.67 + 3.67 +
    // 3.66 = 11.00.
    const char* valores[] = {"3.67", "3.67", "3.66"};
    for (int i = 0; i < 3; ++i) {
        TDupCollectionItem& d = n.Cobr.Dup.New();
        // Three digits padded with zeros, 001 to 003, falling due on the first of June, July and
        // August.
        d.nDup = QStringLiteral("%1").arg(i + 1, 3, 10, QChar(u'0'));
        d.dVenc = Dias(2024, 6 + i, 1);
        d.vDup = C(valores[i]);
    }
    n.pag.Clear();
    TpagCollectionItem& boleto = n.pag.New();
    boleto.indPag = ipPrazo;
    boleto.tPag = fpBoletoBancario;
    boleto.vPag = C("11");
}

// One item with taxed IPI and one outside IPI.
void IPI(TNFe& n) {
    TIPI& ipi = n.Det[0].Imposto.IPI;
    ipi.CST = ipi50;
    ipi.cEnq = QStringLiteral("999");
    ipi.vBC = C("11");
    ipi.pIPI = C("10");
    ipi.vIPI = C("1.1");
    TDetCollectionItem& item = SegundoItem(n);
    // SegundoItem copied the IPI filled in above, so the group is reset before CST 53; otherwise
    // the untaxed item would keep the base, rate and value of item 1.
    item.Imposto.IPI = TIPI();
    item.Imposto.IPI.CST = ipi53;
    TICMSTot& tot = n.Total.ICMSTot;
    // Both items carry the same ICMS, PIS and COFINS, so those totals double, for example 2 x 1.32
    // = 2.64. IPI comes from item 1 alone and is added to the products: 22.00 + 1.10 = 23.10,
    // which the payment must match.
    tot.vBC = C("22");
    tot.vICMS = C("2.64");
    tot.vPIS = C("0.36");
    tot.vCOFINS = C("1.68");
    tot.vProd = C("22");
    tot.vIPI = C("1.1");
    tot.vNF = C("23.1");
    n.pag[0].vPag = C("23.1");
}

void Autorizada(TNFe& n) {
    TProcNFe& proc = n.procNFe;
    proc.tpAmb = n.Ide.tpAmb;
    proc.verAplic = QStringLiteral("SP_NFCE_PL_009_V400");
    // The key is the document ID without its three-letter NFe prefix. The ID is filled in by
    // writing, so this depends on the first Escreve in Monta.
    proc.chNFe = n.infNFe.ID.mid(3);
    proc.dhRecbto = Dias(2024, 5, 1, 10, 20, 35);
    proc.nProt = QStringLiteral("135240000000001");
    proc.digVal = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    proc.cStat = 100;
    proc.xMotivo = QStringLiteral("Autorizado o uso da NF-e");
}

// Each row runs through both tests below. The texts in contem are matched as plain substrings of
// the output, so they include the escaping and number format that the writer produces.
const Documento kDocumentos[] = {
    {"nfce-dinheiro-com-troco",
     false,
     [](TNFe& n) {
         n.pag[0].vPag = C("20");
         n.pag.vTroco = C("9");
     },
     {"<CSOSN>102</CSOSN>", "BISCOITO D'AGUA &amp; SAL 200G",
      "<vPag>20.00</vPag></detPag><vTroco>9.00</vTroco></pag>"}},
    {"nfce-dinheiro-e-cartao",
     false,
     DinheiroECartao,
     {"<xNome>MARIA &lt;CLIENTE&gt; SOUZA</xNome>", "<CPF>52998224725</CPF>",
      "<card><tpIntegra>2</tpIntegra><CNPJ>11444777000161</CNPJ><tBand>01</tBand>"
      "<cAut>123456</cAut></card>"}},
    {"nfce-csosn500-cartao-sem-bandeira",
     false,
     [](TNFe& n) {
         TICMS& icms = n.Det[0].Imposto.ICMS;
         icms.CSOSN = csosn500;
         STRetido(icms);
         n.Det[0].Prod.CFOP = QStringLiteral("5405");
         n.pag[0].tPag = fpCartaoDebito;
         n.pag[0].tpIntegra = tiPagIntegrado;
     },
     {"<ICMSSN500>", "<card><tpIntegra>1</tpIntegra></card>"}},
    {"nfce-icms00",
     false,
     [](TNFe& n) {
         RegimeNormal(n);
         TICMS& icms = n.Det[0].Imposto.ICMS;
         // Clears the simplified-regime fields of the base before the normal-regime code is set;
         // 11.00 x 18% = 1.98.
         icms = TICMS();
         icms.CST = cst00;
         icms.modBC = dbiValorOperacao;
         icms.vBC = C("11");
         icms.pICMS = C("18");
         icms.vICMS = C("1.98");
         n.Total.ICMSTot.vBC = C("11");
         n.Total.ICMSTot.vICMS = C("1.98");
     },
     {"<ICMS00>", "<PISAliq><CST>01</CST><vBC>11.00</vBC><pPIS>1.6500</pPIS>"}},
    {"nfce-icms60",
     false,
     [](TNFe& n) {
         RegimeNormal(n);
         TICMS& icms = n.Det[0].Imposto.ICMS;
         icms = TICMS();
         icms.CST = cst60;
         STRetido(icms);
         n.Det[0].Prod.CFOP = QStringLiteral("5405");
     },
     {"<ICMS60><orig>0</orig><CST>60</CST>"}},
    {"nfce-contingencia-offline",
     false,
     [](TNFe& n) {
         n.Ide.tpEmis = teOffLine;
         n.Ide.dhCont = Dias(2024, 5, 1, 10, 15, 0);
         n.Ide.xJust = QStringLiteral("SEM CONEXAO COM A SEFAZ NO MOMENTO DA VENDA");
     },
     {"<tpEmis>9</tpEmis>", "<dhCont>2024-05-01T10:15:00-03:00</dhCont>"}},
    {"nfce-autorizada",
     false,
     Autorizada,
     {"</NFe><protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb>", "<cStat>100</cStat>"},
     "procNFe_v4.00.xsd"},
    {"nfe-transporte",
     true,
     Transporte,
     {"<modFrete>0</modFrete><transporta><CNPJ>11444777000161</CNPJ>",
      "<xNome>DISTRIBUIDORA &lt;NORTE&gt; LTDA</xNome>", "<veicTransp>", "<reboque>",
      "<lacres><nLacre>LACRE-001</nLacre></lacres>", "<retTransp>"}},
    {"nfe-cobranca-duplicatas",
     true,
     Duplicatas,
     {"<cobr><fat><nFat>5001</nFat><vOrig>11.00</vOrig><vDesc>0.00</vDesc><vLiq>11.00</vLiq>"
      "</fat><dup><nDup>001</nDup><dVenc>2024-06-01</dVenc><vDup>3.67</vDup></dup>",
      "<indPag>1</indPag><tPag>15</tPag>"}},
    {"nfe-ipi",
     true,
     IPI,
     {"<IPITrib><CST>50</CST><vBC>11.00</vBC><pIPI>10.0000</pIPI><vIPI>1.10</vIPI></IPITrib>",
      "<IPINT><CST>53</CST></IPINT>", "<vIPI>1.10</vIPI><vIPIDevol>0.00</vIPIDevol>"}},
};

// A CSRT makes the closing group carry its hash as a real receipt does.
void ComCSRT(TNFeXmlWriter& w) {
    // Both are needed: with the code but a zero id the writer leaves the hash out.
    w.IdCSRT = 1;
    w.CSRT = QStringLiteral("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO");
}

// Builds the model for one row. The first writing is made for its side effect on the model and its
// text is dropped. QR code and signature come after prepara, so they are added to the document as
// the case left it.
TNFe Monta(const Documento& doc) {
    TNFe nfe = doc.modelo55 ? NFeBase() : NFCeBase();
    Escreve(nfe, ComCSRT); // the key, for the cases that refer to it
    doc.prepara(nfe);
    if (!doc.modelo55)
        PreencheQrCode(nfe);
    AssinaturaFicticia(nfe);
    return nfe;
}

// Holds no state of its own; each test builds its model anew from the row, so the tests do not
// depend on their order.
class DocumentoCompleto : public ::testing::TestWithParam<Documento> {};

TEST_P(DocumentoCompleto, ValidoNosDoisConjuntosDeEsquemas) {
    const Documento& doc = GetParam();
    TNFe nfe = Monta(doc);
    const Escrita e = Escreve(nfe, ComCSRT);

    EXPECT_TRUE(e.alertas.isEmpty()) << e.alertas.join(u'\n').toStdString();
    for (const QString& trecho : doc.contem)
        EXPECT_TRUE(e.xml.contains(trecho)) << trecho.toStdString();
    EXPECT_TRUE(e.xml.contains(QStringLiteral("<hashCSRT>")));

    // The checks are EXPECTs, so a document that misses a text is still saved and validated, and
    // one run shows all its failures.
    const QString arquivo = GravaDocumento(e.xml, QString::fromLatin1(doc.nome));
    const QString raiz = QString::fromLatin1(doc.raizEsquema);
    // An empty result means the schema accepted the file; anything else is the validator's output
    // and appears in the failure message.
    EXPECT_EQ(ValidaContraEsquema(arquivo, EsquemaNFeAtual(raiz)).toStdString(), "");
    EXPECT_EQ(ValidaContraEsquema(arquivo, EsquemaNFeAnterior(raiz)).toStdString(), "");
}

// Written, read back into a fresh model and written again: the same text.
TEST_P(DocumentoCompleto, LidoEEscritoDeNovoDaOMesmoTexto) {
    TNFe nfe = Monta(GetParam());
    const Escrita primeira = Escreve(nfe, ComCSRT);
    TNFe lido;
    TNFeXmlReader leitor(&lido);
    // The reader fills lido through the pointer it was given, so lido has to outlive it.
    leitor.SetArquivo(primeira.xml.toUtf8());
    ASSERT_TRUE(leitor.LerXml());
    // The secret code is not part of the document and cannot be read back, so the writer gets it
    // again here; without it the second text would lack the hash.
    const Escrita segunda = Escreve(lido, ComCSRT);
    EXPECT_EQ(segunda.xml.toStdString(), primeira.xml.toStdString());
}

INSTANTIATE_TEST_SUITE_P(NFeXmlWriter, DocumentoCompleto, ::testing::ValuesIn(kDocumentos),
                         [](const auto& info) {
                             // GoogleTest allows no hyphens in test names: nfce-icms00 runs as
                             // nfceicms00.
                             std::string nome = info.param.nome;
                             std::erase(nome, '-');
                             return nome;
                         });

// The schema check itself must be able to fail: a document without its
// payment group is refused by both sets.
TEST(NFeXmlWriterDocumentos, EsquemaRecusaDocumentoSemPagamento) {
    TNFe nfe = NFCeBase();
    AssinaturaFicticia(nfe);
    QString xml = Escreve(nfe).xml;
    const QString pag = Elemento(xml, QStringLiteral("pag"));
    // With nothing found there would be nothing to cut out, and the rest of the test would run on
    // an unchanged document.
    ASSERT_FALSE(pag.isEmpty());
    xml.remove(pag);
    // Not a complete document: kept out of the folder of finished ones.
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("sem-pag.xml"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml.toUtf8());
    // Closing flushes the buffer, so the external validator reads the whole file.
    f.close();
    EXPECT_TRUE(ValidaContraEsquema(arquivo, EsquemaNFeAtual()).contains(QStringLiteral("pag")));
    EXPECT_TRUE(ValidaContraEsquema(arquivo, EsquemaNFeAnterior()).contains(QStringLiteral("pag")));
}

} // namespace
