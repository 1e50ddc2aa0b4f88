/*
 * Builds complete fiscal documents in memory and gives the tests the means to write them, pick
 * elements out of the XML and validate the result. NFCeBase fills a consumer document, and NFeBase
 * starts from it and overrides what differs. The QR code embeds the access key, so PreencheQrCode
 * has to run after the last change to a field that enters the key, which is the order ParaEnviar
 * follows. Escreve turns a model into XML and alerts; Elemento and Elementos search that text,
 * while GravaDocumento saves it to a file whose path ValidaContraEsquema can take.
 */
#include "NFeDocumentosTeste.h"

#include "UFisChaveAcesso.h"
#include "VelkTeste.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace velk::teste {

// The parts form a QDateTime without a zone, which Qt takes as local time, before becoming the day
// count stored in the model.
double Dias(int ano, int mes, int dia, int hora, int minuto, int segundo) {
    return DataHoraParaDias(QDateTime(QDate(ano, mes, dia), QTime(hora, minuto, segundo)));
}

// The text must be one DeTextoXml accepts, with a point as decimal separator ("1.32"), because its
// result is dereferenced directly.
Currency C(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

void AssinaturaFicticia(TNFe& nfe) {
    // PreencheQrCode encodes this same digest text in the offline QR code; change both together,
    // or the QR code and the signature block will disagree.
    nfe.signature.SetDigestValue(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA="));
    nfe.signature.SetSignatureValue(QStringLiteral("QUJDRA=="));
    nfe.signature.SetX509Certificate(QStringLiteral("TUlJQg=="));
}

TNFe NFCeBase() {
    TNFe nfe;
    nfe.infNFe.Versao = 4.0;
    TIde& ide = nfe.Ide;
    ide.cUF = 35;
    ide.cNF = 12345678;
    ide.natOp = QStringLiteral("VENDA AO CONSUMIDOR");
    ide.modelo = 65;
    ide.serie = 1;
    ide.nNF = 1001;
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
    ide.verProc = QStringLiteral("VELK NFCe 1.2.7");

    TEmit& emitente = nfe.Emit;
    emitente.CNPJCPF = QStringLiteral("11222333000181");
    emitente.xNome = QStringLiteral("MERCADINHO BOM PRECO LTDA");
    emitente.xFant = QStringLiteral("BOM PRECO");
    emitente.EnderEmit.xLgr = QStringLiteral("RUA DAS FLORES");
    emitente.EnderEmit.nro = QStringLiteral("100");
    emitente.EnderEmit.xBairro = QStringLiteral("CENTRO");
    emitente.EnderEmit.cMun = 3550308;
    emitente.EnderEmit.xMun = QStringLiteral("SAO PAULO");
    emitente.EnderEmit.UF = QStringLiteral("SP");
    emitente.EnderEmit.CEP = 1001000;
    emitente.EnderEmit.fone = QStringLiteral("(11) 3333-4444");
    emitente.IE = QStringLiteral("110.042.490.114");
    emitente.CRT = crtSimplesNacional;

    TDetCollectionItem& item = nfe.Det.New();
    TProd& prod = item.Prod;
    prod.nItem = 1;
    prod.cProd = QStringLiteral("001");
    prod.cEAN = QStringLiteral("SEM GTIN");
    prod.cEANTrib = QStringLiteral("SEM GTIN");
    prod.xProd = QStringLiteral("BISCOITO D'AGUA & SAL 200G");
    prod.NCM = QStringLiteral("19053100");
    prod.CFOP = QStringLiteral("5102");
    prod.uCom = QStringLiteral("UN");
    // The figures have to agree with one another: 2 units at 5.5 make the 11 of vProd, which
    // returns in the totals and in the payment.
    prod.qCom = C("2");
    prod.vUnCom = 5.5;
    prod.vProd = C("11");
    prod.uTrib = QStringLiteral("UN");
    prod.qTrib = C("2");
    prod.vUnTrib = 5.5;
    prod.IndTot = itSomaTotalNFe;
    TImposto& imp = item.Imposto;
    imp.vTotTrib = C("1.50");
    imp.ICMS.orig = oeNacional;
    imp.ICMS.CSOSN = csosn102;
    imp.PIS.CST = pis49;
    imp.COFINS.CST = cof49;

    // The totals are typed in, not summed from the items, so a test that adds or changes an item
    // must adjust them as well.
    TICMSTot& tot = nfe.Total.ICMSTot;
    tot.vProd = C("11");
    tot.vNF = C("11");
    tot.vTotTrib = C("1.50");
    nfe.Transp.modFrete = mfSemFrete;

    TpagCollectionItem& pag = nfe.pag.New();
    pag.indPag = ipVista;
    pag.tPag = fpDinheiro;
    pag.vPag = C("11");

    nfe.InfAdic.infCpl = QStringLiteral("Obrigado pela preferencia & volte sempre");
    nfe.infRespTec.CNPJ = QStringLiteral("11444777000161");
    nfe.infRespTec.xContato = QStringLiteral("SUPORTE VELK");
    nfe.infRespTec.email = QStringLiteral("suporte@velk.com.br");
    nfe.infRespTec.fone = QStringLiteral("1130000000");

    // Last on purpose: issuer, date, series, number and emission type enter the key that the QR
    // code carries.
    PreencheQrCode(nfe);
    return nfe;
}

void PreencheQrCode(TNFe& nfe) {
    {
        TNFeXmlWriter w(nfe); // fills infNFe.ID with the key of the model as it is
        w.GerarXml();
    }
    // Drops the "NFe" prefix of the ID, since the QR code takes the bare 44-character key.
    const QString chave = nfe.infNFe.ID.mid(3);
    const QString ambiente = TipoAmbienteParaTexto(nfe.Ide.tpAmb);
    const QString hash = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
    QString parametros;
    // The offline form adds the day of emission, the total and the digest between the environment
    // and the closing "1" and hash; the other form goes from the environment straight to those
    // two.
    if (nfe.Ide.tpEmis == teOffLine) {
        // The day takes two digits with a leading zero: for 1 May it is "01".
        const QString dia = QStringLiteral("%1").arg(DiasParaDataHora(nfe.Ide.dEmi).date().day(), 2,
                                                     10, QChar(u'0'));
        // The hexadecimal is of the Base64 characters themselves, not of the bytes they stand for:
        // "A" becomes 41 and "=" becomes 3D.
        const QString digVal =
            QString::fromLatin1(QByteArray("AAAAAAAAAAAAAAAAAAAAAAAAAAA=").toHex().toUpper());
        parametros = QStringList{chave,  "2", ambiente, dia, nfe.Total.ICMSTot.vNF.ParaTextoXml(2),
                                 digVal, "1", hash}
                         .join(u'|');
    } else {
        parametros = QStringList{chave, "2", ambiente, "1", hash}.join(u'|');
    }
    nfe.infNFeSupl.qrCode =
        QStringLiteral("https://www.nfce.fazenda.sp.gov.br/qrcode?p=") + parametros;
    nfe.infNFeSupl.urlChave = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/consulta");
}

// Works on a copy, so the caller's document keeps its code and QR code.
TNFe ParaEnviar(TNFe nfe) {
    // The code is part of the key, so it must change before the QR code is made again. A document
    // without a QR code, such as the one from NFeBase, skips that second step.
    nfe.Ide.cNF = GerarCodigoNumerico(nfe.Ide.nNF);
    if (!nfe.infNFeSupl.qrCode.isEmpty())
        PreencheQrCode(nfe);
    return nfe;
}

TNFe NFeBase() {
    TNFe nfe = NFCeBase();
    TIde& ide = nfe.Ide;
    // The model and number change after NFCeBase has already written the document once, so
    // infNFe.ID still holds the consumer document's key until the next write computes it again.
    ide.modelo = 55;
    ide.nNF = 5001;
    ide.tpImp = tiRetrato;
    ide.indFinal = cfNao;
    ide.indPres = pcNao;
    ide.natOp = QStringLiteral("VENDA DE MERCADORIA");
    ide.idDest = doInterestadual;
    nfe.Emit.CRT = crtRegimeNormal;

    TDest& dest = nfe.Dest;
    dest.CNPJCPF = QStringLiteral("33000167000101");
    dest.xNome = QStringLiteral("DISTRIBUIDORA <NORTE> LTDA");
    dest.EnderDest.xLgr = QStringLiteral("AV. BRASIL");
    dest.EnderDest.nro = QStringLiteral("2000");
    dest.EnderDest.xBairro = QStringLiteral("JARDIM");
    dest.EnderDest.cMun = 3304557;
    dest.EnderDest.xMun = QStringLiteral("RIO DE JANEIRO");
    dest.EnderDest.UF = QStringLiteral("RJ");
    dest.EnderDest.CEP = 20000000;
    dest.indIEDest = inNaoContribuinte;

    TDetCollectionItem& item = nfe.Det[0];
    item.Prod.CFOP = QStringLiteral("6102");
    TImposto& imp = item.Imposto;
    // Replaces the whole group so that the CSOSN set by NFCeBase doesn't remain beside the CST.
    imp.ICMS = TICMS();
    imp.ICMS.CST = cst00;
    imp.ICMS.modBC = dbiValorOperacao;
    // Each tax is the base of 11 times its rate, rounded to cents: 12% gives 1.32, 1.65% gives
    // 0.1815 and so 0.18, and 7.6% gives 0.836 and so 0.84. The totals below repeat these amounts
    // for the single item.
    imp.ICMS.vBC = C("11");
    imp.ICMS.pICMS = C("12");
    imp.ICMS.vICMS = C("1.32");
    imp.PIS.CST = pis01;
    imp.PIS.vBC = C("11");
    imp.PIS.pPIS = C("1.65");
    imp.PIS.vPIS = C("0.18");
    imp.COFINS.CST = cof01;
    imp.COFINS.vBC = C("11");
    imp.COFINS.pCOFINS = C("7.6");
    imp.COFINS.vCOFINS = C("0.84");

    TICMSTot& tot = nfe.Total.ICMSTot;
    tot.vBC = C("11");
    tot.vICMS = C("1.32");
    tot.vPIS = C("0.18");
    tot.vCOFINS = C("0.84");
    // Removes the QR code and consultation address inherited from NFCeBase; ParaEnviar also relies
    // on the empty QR code to leave this document without one.
    nfe.infNFeSupl = TinfNFeSupl();
    return nfe;
}

Escrita Escreve(TNFe& nfe, const std::function<void(TNFeXmlWriter&)>& ajusta) {
    TNFeXmlWriter w(nfe);
    // Set before `ajusta` runs, so a test can still choose another time zone mode.
    w.TimeZoneConf.ModoDeteccao = tzPCN;
    if (ajusta)
        ajusta(w);
    // A failed write is recorded and the function goes on, because gtest's ASSERT macros can't be
    // used in a function that returns a value.
    EXPECT_TRUE(w.GerarXml());
    return {QString::fromUtf8(w.Document().Xml()), w.ListaDeAlertas()};
}

QString Elemento(const QString& xml, const QString& nome) {
    const QStringList todos = Elementos(xml, nome);
    return todos.isEmpty() ? QString() : todos.first();
}

QStringList Elementos(const QString& xml, const QString& nome) {
    // After the name there must be a blank, "/>" or ">", so a search for "det" doesn't pick up
    // "<detPag>". The body match is lazy and stops at the first end tag, which would cut an
    // element holding another of the same name. The dot doesn't match line breaks, so the XML is
    // expected without them inside the element. The name goes into the pattern unescaped.
    const QRegularExpression re(u'<' + nome + QStringLiteral("(?: [^>]*)?(?:/>|>.*?</") + nome +
                                u'>' + u')');
    QStringList r;
    auto it = re.globalMatch(xml);
    while (it.hasNext())
        r << it.next().captured(0);
    return r;
}

QString Alerta(const QString& id, const QString& tag, const QString& descricao,
               const QString& mensagem) {
    // %TAGNIVEL% stays in the text as it is, because arg replaces numbered markers. The four
    // values go in with one call, so a "%1" inside a value isn't replaced in turn.
    return QStringLiteral("TAG:%TAGNIVEL% ID:%1/%2(%3) - %4.").arg(id, tag, descricao, mensagem);
}

QString GravaDocumento(const QString& xml, const QString& nome) {
    const QString arquivo = PastaSaidaTeste(QStringLiteral("nfe")) + u'/' + nome + ".xml";
    QFile f(arquivo);
    // Truncate discards what an earlier run left under the same name.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "não gravei " << arquivo.toStdString();
    f.write(xml.toUtf8());
    return arquivo;
}

QString ValidaContraEsquema(const QString& arquivo, const QString& esquema) {
    QProcess p;
    p.start(QStringLiteral("xmllint"),
            {QStringLiteral("--noout"), QStringLiteral("--schema"), esquema, arquivo});
    // Also reached when xmllint can't be started, so this message may mean that the tool isn't
    // installed, not just that it took over 60 seconds.
    if (!p.waitForFinished(60000))
        return QStringLiteral("xmllint não terminou");
    // The exit code has meaning only after a normal exit, so a crash is tested first and counts as
    // not valid.
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return {};
    return QString::fromUtf8(p.readAllStandardError());
}

QString EsquemaNFeAtual(const QString& raiz) {
    // The folder comes from a macro defined by the build, while the older set below is read from
    // the tests' own data folder.
    return QString::fromUtf8(VELK_SCHEMAS_DIR) + u'/' + raiz;
}

QString EsquemaNFeAnterior(const QString& raiz) {
    return PastaDados() + QStringLiteral("/schemas-anterior/") + raiz;
}

} // namespace velk::teste
