#include "UNFeXmlWriter.h"

#include "ImprimeQt.h"
#include "UFisChaveAcesso.h"
#include "UFisDFeException.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velk;

namespace {

const QString kNS = QStringLiteral("http://www.portalfiscal.inf.br/nfe");

double Dias(int a, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return DataHoraParaDias(QDateTime(QDate(a, m, d), QTime(h, mi, s)));
}

Currency C(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

// Placeholder signature values: the schema wants the block, not a real signature.
void AssinaturaFicticia(TNFe& nfe) {
    nfe.signature.SetDigestValue(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA="));
    nfe.signature.SetSignatureValue(QStringLiteral("QUJDRA=="));
    nfe.signature.SetX509Certificate(QStringLiteral("TUlJQg=="));
}

// A cash NFC-e of a simplified-regime shop with one item, CSOSN 102.
TNFe NFCeSimples() {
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
    emt.EnderEmit.CEP = 1001000;
    emt.EnderEmit.cPais = 1058;
    emt.EnderEmit.xPais = QStringLiteral("BRASIL");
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

    nfe.infNFeSupl.qrCode = QStringLiteral(
        "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=35240511222333000181650010000001"
        "231123456788|2|1|1|0123456789ABCDEF0123456789ABCDEF01234567");
    nfe.infNFeSupl.urlChave = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/consulta");
    return nfe;
}

// An NF-e of a normal-regime company to a company, one item with CST 00.
TNFe NFeNormal() {
    TNFe nfe = NFCeSimples();
    nfe.Ide.modelo = 55;
    nfe.Ide.tpImp = tiRetrato;
    nfe.Ide.indFinal = cfNao;
    nfe.Ide.natOp = QStringLiteral("VENDA DE MERCADORIA");
    nfe.Emit.CRT = crtRegimeNormal;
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
    nfe.Ide.idDest = doInterestadual;
    nfe.Det[0].Prod.CFOP = QStringLiteral("6102");
    TICMS& icms = nfe.Det[0].Imposto.ICMS;
    icms.CSOSN = csosnVazio;
    icms.CST = cst00;
    icms.modBC = dbiValorOperacao;
    icms.vBC = C("11");
    icms.pICMS = C("12");
    icms.vICMS = C("1.32");
    nfe.infNFeSupl = TinfNFeSupl();
    return nfe;
}

struct TEscrita {
    QString xml;
    QStringList alertas;
};

TEscrita Escreve(TNFe& nfe, const std::function<void(TNFeXmlWriter&)>& ajusta = {}) {
    TNFeXmlWriter w(nfe);
    w.TimeZoneConf.ModoDeteccao = tzPCN;
    if (ajusta)
        ajusta(w);
    EXPECT_TRUE(w.GerarXml());
    return {QString::fromUtf8(w.Document().Xml()), w.ListaDeAlertas()};
}

// The text of the first element of that name (start tag to end tag).
QString Elemento(const QString& xml, const QString& nome) {
    const QRegularExpression re(u'<' + nome + QStringLiteral("[ >].*?</") + nome + u'>');
    const QRegularExpressionMatch m = re.match(xml);
    if (m.hasMatch())
        return m.captured(0);
    const QRegularExpression vazio(u'<' + nome + QStringLiteral("( [^>]*)?/>"));
    return vazio.match(xml).captured(0);
}

QString Alerta(const QString& id, const QString& tag, const QString& descricao,
               const QString& msg) {
    return QStringLiteral("TAG:%TAGNIVEL% ID:%1/%2(%3) - %4.").arg(id, tag, descricao, msg);
}

// The groups after the items (totals, transport, payment) are not ours: the
// goldens of this unit look at the document without them.
QString SemGruposDeFechamento(const QString& xml) {
    const qsizetype fimDet = xml.lastIndexOf(QStringLiteral("</det>"));
    const qsizetype fimInf = xml.indexOf(QStringLiteral("</infNFe>"));
    if (fimDet < 0 || fimInf < fimDet)
        return xml;
    const qsizetype corte = fimDet + 6;
    return xml.left(corte) + xml.mid(fimInf);
}

// Until totals, transport and payment are written by the writer, a document
// checked against the schema gets minimal ones here.
QString ComGruposDeFechamento(const QString& xml) {
    if (xml.contains(QStringLiteral("<total>")))
        return xml;
    const QString grupos = QStringLiteral(
        "<total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson>"
        "<vFCP>0.00</vFCP><vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST>"
        "<vFCPSTRet>0.00</vFCPSTRet><vProd>11.00</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg>"
        "<vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol>"
        "<vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro><vNF>11.00</vNF>"
        "</ICMSTot></total><transp><modFrete>9</modFrete></transp>"
        "<pag><detPag><tPag>01</tPag><vPag>11.00</vPag></detPag></pag>");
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
    const QString arquivo = teste::PastaSaidaTeste(QStringLiteral("nfe")) + u'/' + nome + ".xml";
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("não gravei ") + arquivo;
    f.write(ComGruposDeFechamento(xml).toUtf8());
    f.close();
    QProcess p;
    p.start(QStringLiteral("xmllint"),
            {QStringLiteral("--noout"), QStringLiteral("--schema"),
             QString::fromUtf8(VELK_SCHEMAS_DIR) + QStringLiteral("/nfe_v4.00.xsd"), arquivo});
    if (!p.waitForFinished(60000))
        return QStringLiteral("xmllint não terminou");
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return {};
    return QString::fromUtf8(p.readAllStandardError());
}

} // namespace

// --- ICMS group ------------------------------------------------------------------------

namespace {

struct CasoICMS {
    const char* nome;
    double versao;
    TpcnCRT crt;
    std::function<void(TNFe&, TICMS&)> prepara;
    TForcarGeracaoTag f938;
    TForcarGeracaoTag f906;
    const char* esperado; // the ICMS element
};

void SN(TNFe& nfe, TICMS& icms, TCSOSNIcms csosn) {
    (void)nfe;
    icms.CST = cstVazio;
    icms.CSOSN = csosn;
}

void CST(TNFe& nfe, TICMS& icms, TCSTIcms cst) {
    (void)nfe;
    icms.CSOSN = csosnVazio;
    icms.CST = cst;
}

void CST00Exemplo(TNFe& nfe, TICMS& icms) {
    CST(nfe, icms, cst00);
    icms.modBC = dbiValorOperacao;
    icms.vBC = C("10");
    icms.pICMS = C("18");
    icms.vICMS = C("1.80");
}

const CasoICMS kCasosICMS[] =
    {
        {"SN102", 4.0, crtSimplesNacional, [](TNFe& n, TICMS& i) { SN(n, i, csosn102); }, fgtNunca,
         fgtNunca, R"(<ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>)"},
        {"SN102SemOrigem", 4.0, crtSimplesNacional,
         [](TNFe& n, TICMS& i) {
             SN(n, i, csosn102);
             i.orig = oeVazio;
         },
         fgtNunca, fgtNunca, R"(<ICMS><ICMSSN102><CSOSN>102</CSOSN></ICMSSN102></ICMS>)"},
        {"SN500Zeros", 4.0, crtSimplesNacional, [](TNFe& n, TICMS& i) { SN(n, i, csosn500); },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMSSN500><orig>0</orig><CSOSN>500</CSOSN></ICMSSN500></ICMS>)"},
        {"SN500Retido", 4.0, crtSimplesNacional,
         [](TNFe& n, TICMS& i) {
             SN(n, i, csosn500);
             i.vBCSTRet = C("10");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMSSN500><orig>0</orig><CSOSN>500</CSOSN><vBCSTRet>10.00</vBCSTRet><pST>0.0000</pST><vICMSSTRet>0.00</vICMSSTRet></ICMSSN500></ICMS>)"},
        {"SN101", 4.0, crtMEI,
         [](TNFe& n, TICMS& i) {
             SN(n, i, csosn101);
             i.pCredSN = C("1.25");
             i.vCredICMSSN = C("0.14");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>1.2500</pCredSN><vCredICMSSN>0.14</vCredICMSSN></ICMSSN101></ICMS>)"},
        {"SN201", 4.0, crtSimplesNacional,
         [](TNFe& n, TICMS& i) {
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
             CST(n, i, cst41);
             i.vICMSDeson = C("5");
             i.motDesICMS = mdiOutros;
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS40><orig>0</orig><CST>41</CST><vICMSDeson>5.00</vICMSDeson><motDesICMS>9</motDesICMS></ICMS40></ICMS>)"},
        {"CST51SP", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             CST(n, i, cst51);
             i.modBC = dbiNenhum;
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS51><orig>0</orig><CST>51</CST><pRedBC>0.0000</pRedBC><vBC>0.00</vBC><pICMS>0.0000</pICMS><vICMSOp>0.00</vICMSOp><pDif>0.0000</pDif><vICMSDif>0.00</vICMSDif><vICMS>0.00</vICMS></ICMS51></ICMS>)"},
        {"CST51MG", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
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
             CST(n, i, cst60);
             n.Ide.tpAmb = taHomologacao;
         },
         fgtSomenteProducao, fgtNunca,
         R"(<ICMS><ICMS60><orig>0</orig><CST>60</CST></ICMS60></ICMS>)"},
        {"CST70", 4.0, crtSimplesExcessoReceita,
         [](TNFe& n, TICMS& i) {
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
             CST(n, i, cst70);
             i.vICMSDeson = C("0.13");
             i.motDesICMS = mdiOutros;
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS70><orig>0</orig><CST>70</CST><modBC>0</modBC><pRedBC>0.00</pRedBC><vBC>0.00</vBC><pICMS>0.00</pICMS><vICMS>0.00</vICMS><modBCST>0</modBCST><vBCST>0.00</vBCST><pICMSST>0.00</pICMSST><vICMSST>0.00</vICMSST><vICMSDeson>0.13</vICMSDeson><motDesICMS>9</motDesICMS></ICMS70></ICMS>)"},
        {"CST20DesonLayout300", 3.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             CST(n, i, cst20);
             i.vICMSDeson = C("0.13");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS20><orig>0</orig><CST>20</CST><modBC>0</modBC><pRedBC>0.00</pRedBC><vBC>0.00</vBC><pICMS>0.00</pICMS><vICMS>0.00</vICMS></ICMS20></ICMS>)"},
        {"CST90", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             CST(n, i, cst90);
             i.vBCST = C("15.40");
             i.pICMSST = C("18");
             i.vICMSST = C("0.79");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS90><orig>0</orig><CST>90</CST><modBCST>0</modBCST><vBCST>15.40</vBCST><pICMSST>18.0000</pICMSST><vICMSST>0.79</vICMSST></ICMS90></ICMS>)"},
        {"Part90", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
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
             CST(n, i, cstRep60);
             i.vBCSTRet = C("10");
             i.vICMSSTRet = C("1.80");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMSST><orig>0</orig><CST>60</CST><vBCSTRet>10.00</vBCSTRet><vICMSSTRet>1.80</vICMSSTRet><vBCSTDest>0.00</vBCSTDest><vICMSSTDest>0.00</vICMSSTDest></ICMSST></ICMS>)"},
        {"Rep60Layout310", 3.1, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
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
             CST(n, i, cst02);
             i.qBCMono = C("100");
             i.adRemICMS = C("1.4500");
             i.vICMSMono = C("145");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS02><orig>0</orig><CST>02</CST><qBCMono>100.0000</qBCMono><adRemICMS>1.4500</adRemICMS><vICMSMono>145.00</vICMSMono></ICMS02></ICMS>)"},
        {"CST15SemQuantidade", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             CST(n, i, cst15);
             i.pRedAdRem = C("10");
             i.motRedAdRem = motOutros;
         },
         fgtNunca,
         fgtNunca, R"(<ICMS><ICMS15><orig>0</orig><CST>15</CST><qBCMono>0.0000</qBCMono><adRemICMS>0.0000</adRemICMS><vICMSMono>0.00</vICMSMono><qBCMonoReten>0.0000</qBCMonoReten><adRemICMSReten>0.0000</adRemICMSReten><vICMSMonoReten>0.00</vICMSMonoReten></ICMS15></ICMS>)"},
        {"CST15", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
             CST(n, i, cst15);
             i.qBCMono = C("100");
             i.pRedAdRem = C("10");
             i.motRedAdRem = motOutros;
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS15><orig>0</orig><CST>15</CST><qBCMono>100.0000</qBCMono><adRemICMS>0.0000</adRemICMS><vICMSMono>0.00</vICMSMono><qBCMonoReten>0.0000</qBCMonoReten><adRemICMSReten>0.0000</adRemICMSReten><vICMSMonoReten>0.00</vICMSMonoReten><pRedAdRem>10.00</pRedAdRem><motRedAdRem>9</motRedAdRem></ICMS15></ICMS>)"},
        {"CST53Diferimento100", 4.0, crtRegimeNormal,
         [](TNFe& n, TICMS& i) {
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
             CST(n, i, cst61);
             i.qBCMonoRet = C("50");
             i.adRemICMSRet = C("1.2");
             i.vICMSMonoRet = C("60");
         },
         fgtNunca, fgtNunca,
         R"(<ICMS><ICMS61><orig>0</orig><CST>61</CST><qBCMonoRet>50.0000</qBCMonoRet><adRemICMSRet>1.2000</adRemICMSRet><vICMSMonoRet>60.00</vICMSMonoRet></ICMS61></ICMS>)"},
};

class ICMS : public ::testing::TestWithParam<CasoICMS> {};

} // namespace

TEST_P(ICMS, GrupoDoItem) {
    const CasoICMS& caso = GetParam();
    TNFe nfe = NFeNormal();
    nfe.infNFe.Versao = caso.versao;
    nfe.Emit.CRT = caso.crt;
    TICMS& icms = nfe.Det[0].Imposto.ICMS;
    icms = TICMS();
    caso.prepara(nfe, icms);
    AssinaturaFicticia(nfe);
    const TEscrita e = Escreve(nfe, [&](TNFeXmlWriter& w) {
        w.Opcoes().ForcarGerarTagRejeicao938 = caso.f938;
        w.Opcoes().ForcarGerarTagRejeicao906 = caso.f906;
    });
    const QString icmsXml = Elemento(e.xml, QStringLiteral("ICMS"));
    EXPECT_EQ(icmsXml, QString::fromUtf8(caso.esperado));
    if (caso.versao >= 4.0 && !icmsXml.contains(QStringLiteral("<ICMSSN>")))
        EXPECT_EQ(ValidaNoEsquema(e.xml, QStringLiteral("icms-") + caso.nome), QString());
}

INSTANTIATE_TEST_SUITE_P(NFeXmlWriter, ICMS, ::testing::ValuesIn(kCasosICMS),
                         [](const auto& info) { return std::string(info.param.nome); });
