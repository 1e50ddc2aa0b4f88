/*
 * Builds the text of one document from a plain struct, posts it and reads the answer back. A test
 * takes the note of Venda, changes fields and hands it to Envia, which has Xml write the document,
 * wraps it in a batch, sends it through the Cliente and cuts the protocol out of the reply. Totals
 * are stored, not derived while writing, so Totaliza must run again after items change, unless a
 * mismatch is wanted. Xml also stores the access key in the note, which QRCode and later lookups
 * by key depend on.
 */
#pragma once
// A schema-valid NFC-e for the tests of the fake tax authority, made of
// fields and items whose totals are their exact sums, with a version-3 QR
// code of the fake; the cases change one field or one piece of the text.
#include "ClienteSefazTeste.h"

#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace velk::teste {

// Money in cents, quantities and unit prices in ten-thousandths: the sums of
// the tests are exact integers.
inline QString Reais(qint64 centavos) {
    // The sign is written apart because integer division loses it below one real: -5 gives "-", 0
    // and 05, so "-0.05". The cents are padded to two digits.
    return QStringLiteral("%1%2.%3")
        .arg(centavos < 0 ? QStringLiteral("-") : QString())
        .arg(qAbs(centavos) / 100)
        .arg(qAbs(centavos) % 100, 2, 10, QLatin1Char('0'));
}

// Expects a value of zero or more, since the sign is not split off as in Reais. 15000 gives 1 and
// 5000, so "1.5000"; the padding keeps 10005 as "1.0005".
inline QString Quatro(qint64 decimilesimos) {
    return QStringLiteral("%1.%2")
        .arg(decimilesimos / 10000)
        .arg(decimilesimos % 10000, 4, 10, QLatin1Char('0'));
}

// The amounts are independent fields: changing qCom or vUnCom does not move vProd or vICMS. The
// defaults agree with each other, as 2.0000 x 3.5000 is 7.00.
struct Item {
    QString cEAN = QStringLiteral("SEM GTIN");
    QString cEANTrib = QStringLiteral("SEM GTIN");
    QString CFOP = QStringLiteral("5102");
    qint64 qCom = 20000;   // 2.0000
    qint64 vUnCom = 35000; // 3.5000
    qint64 vProd = 700;    // 7.00
    qint64 vDesc = 0;
    qint64 vICMS = 126; // 18 % of vProd
    qint64 vTotTrib = 100;
    // Makes Xml write the item's IBSCBS group and Totaliza count the item in those totals. While
    // it is false, the two amounts below are ignored.
    bool ibscbs = false;
    // At the rates Xml writes, 0.1000 and 0.9000 percent, a base of 7.00 gives 0.7 and 6.3 cents,
    // rounded here to 1 and 6. They stay fixed when vProd changes.
    qint64 vIBSUF = 1;
    qint64 vCBS = 6;
};

struct Pagamento {
    QString tPag;
    qint64 vPag;
};

// The defaults describe an online NFC-e, but itens, pagamentos and totais start empty; Venda fills
// them. Empty strings and empty functions mean that the optional part is left out or the text is
// left alone.
struct Nota {
    QString cUF = QStringLiteral("35");
    QString UF = QStringLiteral("SP");
    QString mod = QStringLiteral("65");
    int serie = 1;
    int nNF = 1001;
    QString cNF = QStringLiteral("40316928");
    QString tpEmis = QStringLiteral("1");
    QString tpAmb = QStringLiteral("2");
    QString dhEmi = QStringLiteral("2026-12-17T10:15:00-03:00");
    QString idDest = QStringLiteral("1");
    QString tpImp = QStringLiteral("4");
    QString indFinal = QStringLiteral("1");
    QString indPres = QStringLiteral("1");
    // Xml looks at dhCont alone to decide whether to write both this and xJust, so a reason
    // without a time is not written.
    QString dhCont;
    QString xJust;
    QString CNPJ = QStringLiteral("12345678000195");
    // When both consumer documents are filled, the CPF wins, in Xml and in QRCode alike.
    QString destCPF;
    QString destCNPJ;
    QString modFrete = QStringLiteral("9");
    QList<Item> itens;
    QList<Pagamento> pagamentos;
    bool semTroco = false;
    // The totals: the items' sums unless a case types another value.
    QMap<QString, qint64> totais;
    // Kept apart from totais and written only when comIBSCBSTot is set, so a case can ask for the
    // group even though no item has IBS and CBS.
    QMap<QString, qint64> totaisIBSCBS;
    bool comIBSCBSTot = false;
    // What a case changes in the text: the key of the Id, the check digit,
    // the change, the supplement, the QR code.
    std::function<QString(QString)> mexeNaChave;
    // Raises the digit by one in both the key and cDV, so the two still agree and the digit itself
    // is what is wrong.
    bool dvErrado = false;
    qint64 trocoAMais = 0;
    bool semSuplemento = false;
    // Receives the whole QR code URL, address included, before it is escaped for the XML.
    std::function<QString(QString)> mexeNoQR;
    QString chave; // set by Xml()

    // The key without its check digit: 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8 = 43 characters, provided
    // each string field has its full width. Year and month come from dhEmi, so 2026-12-17 gives
    // "2612"; serie and nNF are padded with zeros.
    QString Chave43() const {
        return cUF + dhEmi.mid(2, 2) + dhEmi.mid(5, 2) + CNPJ + mod +
               QString::number(serie).rightJustified(3, u'0') +
               QString::number(nNF).rightJustified(9, u'0') + tpEmis + cNF;
    }
};

// Modulo 11 over the key, with weights 2 to 9 repeating from the right. The key of the default
// fields sums to 638, remainder 0, digit 0; with nNF 1002 the sum is 641, remainder 3, digit 8.
inline int Dv(const QString& chave43) {
    int soma = 0;
    int peso = 2;
    for (qsizetype i = chave43.size() - 1; i >= 0; --i) {
        // Subtracting 48 turns '0' to '9' into their values and also gives letters one, 'A' being
        // 17, which an alphanumeric CNPJ in the key needs.
        soma += (chave43.at(i).unicode() - 48) * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    // Remainders 0 and 1 would give 11 and 10, which do not fit one digit, so both become 0.
    return soma % 11 < 2 ? 0 : 11 - soma % 11;
}

// The items' sums into the totals.
inline void Totaliza(Nota& n) {
    qint64 vProd = 0, vDesc = 0, vICMS = 0, vTotTrib = 0, vIBSUF = 0, vCBS = 0, vBCIBS = 0;
    bool ibscbs = false;
    for (const Item& i : n.itens) {
        vProd += i.vProd;
        vDesc += i.vDesc;
        vICMS += i.vICMS;
        vTotTrib += i.vTotTrib;
        if (i.ibscbs) {
            ibscbs = true;
            // The IBS and CBS base is net of the discount, unlike the ICMS base below, which is
            // the gross vProd. Xml writes the items' bases the same way, so the sums match.
            vBCIBS += i.vProd - i.vDesc;
            vIBSUF += i.vIBSUF;
            vCBS += i.vCBS;
        }
    }
    // Replaces the whole map, so a total a case added, such as vFrete, disappears and reads as
    // zero again. For the note of Venda, vProd is 2200, vDesc 100 and vNF 2100.
    n.totais = {{"vBC", vProd},   {"vICMS", vICMS},       {"vProd", vProd},
                {"vDesc", vDesc}, {"vNF", vProd - vDesc}, {"vTotTrib", vTotTrib}};
    n.comIBSCBSTot = ibscbs;
    // vIBS equals vIBSUF because Xml writes the municipal share as 0.00.
    n.totaisIBSCBS = {{"vBCIBSCBS", vBCIBS}, {"vIBSUF", vIBSUF}, {"vIBS", vIBSUF}, {"vCBS", vCBS}};
}

// The change a payment of the total leaves.
inline qint64 Troco(const Nota& n) {
    qint64 pago = 0;
    for (const Pagamento& p : n.pagamentos)
        pago += p.vPag;
    return pago - n.totais.value(QStringLiteral("vNF"));
}

inline QByteArray Base64Der(X509* x509) {
    unsigned char* der = nullptr;
    // With a null output pointer OpenSSL allocates the buffer itself. The bytes are encoded into a
    // new array before the buffer is freed below; the certificate stays the caller's.
    const int tamanho = i2d_X509(x509, &der);
    const QByteArray r = QByteArray(reinterpret_cast<const char*>(der), tamanho).toBase64();
    OPENSSL_free(der);
    return r;
}

inline QString AssinaSha1(EVP_PKEY* chave, const QByteArray& texto) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    size_t tamanho = 0;
    EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, chave);
    // The first call has no output buffer and only asks for the largest signature size; the second
    // one signs and sets tamanho to the bytes really written, which is why the result is cut to
    // it.
    EVP_DigestSign(ctx.get(), nullptr, &tamanho,
                   reinterpret_cast<const unsigned char*>(texto.constData()), size_t(texto.size()));
    QByteArray assinatura(qsizetype(tamanho), '\0');
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &tamanho,
                   reinterpret_cast<const unsigned char*>(texto.constData()), size_t(texto.size()));
    return QString::fromLatin1(assinatura.left(qsizetype(tamanho)).toBase64());
}

// Goes into each document as its DigestValue. It has the length of a Base64 SHA-1 value but is not
// computed from the document, so it stays the same when fields change.
inline const QString kDigest = QStringLiteral("qfFd4lbQ0M6i8Xq1b2c3d4e5f6g=");

// The version-3 QR code of the document; offline signed with the certificate's key.
inline QString QRCode(const Nota& n, const SefazFalsa& sefaz, const CertificadoTeste& certificado) {
    QString texto = n.chave + QStringLiteral("|3|") + n.tpAmb;
    if (n.tpEmis == u"9") {
        const QString tipo = !n.destCPF.isEmpty()    ? QStringLiteral("2")
                             : !n.destCNPJ.isEmpty() ? QStringLiteral("1")
                                                     : QString();
        const QString id = !n.destCPF.isEmpty() ? n.destCPF.rightJustified(14, u'0') : n.destCNPJ;
        texto += u'|' + n.dhEmi.mid(8, 2) + u'|' + Reais(n.totais.value(QStringLiteral("vNF"))) +
                 u'|' + tipo + u'|' + id;
        // The signature covers the text up to the consumer's number, without the bar that precedes
        // the signature: the right side is evaluated before anything is appended.
        texto += u'|' + AssinaSha1(certificado.chave(), texto.toUtf8());
    }
    return sefaz.urlQRCode(n.tpAmb == u"1") + QStringLiteral("?p=") + texto;
}

// Escapes the value, so the & of a URL survives in the XML; markup passed as a value would come
// out as text. An empty value still writes an empty element.
inline QString E(const char* nome, const QString& valor) {
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(nome), valor.toHtmlEscaped());
}

// Takes the note by reference because it stores the key in it. It does not check or repair
// anything: stale totals or odd fields are written as they are, which is what the cases rely on.
inline QByteArray Xml(Nota& n, const SefazFalsa& sefaz, const CertificadoTeste& certificado) {
    const QString chave43 = n.Chave43();
    // The modulo keeps a spoiled digit to one character: 9 becomes 0.
    const QString cDV = QString::number((Dv(chave43) + (n.dvErrado ? 1 : 0)) % 10);
    // The hook gets the full 44 characters. What it returns goes into the Id, the signature's
    // reference and the QR code, while the fields of ide keep their own values.
    n.chave = n.mexeNaChave ? n.mexeNaChave(chave43 + cDV) : chave43 + cDV;
    QString x = QStringLiteral("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe "
                               "versao=\"4.00\" Id=\"NFe") +
                n.chave + QStringLiteral("\"><ide>") + E("cUF", n.cUF) + E("cNF", n.cNF) +
                E("natOp", QStringLiteral("VENDA")) + E("mod", n.mod) +
                E("serie", QString::number(n.serie)) + E("nNF", QString::number(n.nNF)) +
                E("dhEmi", n.dhEmi) + E("tpNF", QStringLiteral("1")) + E("idDest", n.idDest) +
                E("cMunFG", QStringLiteral("3550308")) + E("tpImp", n.tpImp) +
                E("tpEmis", n.tpEmis) + E("cDV", cDV) + E("tpAmb", n.tpAmb) +
                E("finNFe", QStringLiteral("1")) + E("indFinal", n.indFinal) +
                E("indPres", n.indPres) + E("procEmi", QStringLiteral("0")) +
                E("verProc", QStringLiteral("VELK 1.0"));
    if (!n.dhCont.isEmpty())
        x += E("dhCont", n.dhCont) + E("xJust", n.xJust);
    x += QStringLiteral("</ide><emit>") + E("CNPJ", n.CNPJ) +
         E("xNome", QStringLiteral("EMPRESA TESTE LTDA")) + QStringLiteral("<enderEmit>") +
         E("xLgr", QStringLiteral("RUA DAS FLORES")) + E("nro", QStringLiteral("100")) +
         E("xBairro", QStringLiteral("CENTRO")) + E("cMun", QStringLiteral("3550308")) +
         E("xMun", QStringLiteral("SAO PAULO")) + E("UF", n.UF) +
         E("CEP", QStringLiteral("01001000")) + QStringLiteral("</enderEmit>") +
         E("IE", QStringLiteral("111222333444")) + E("CRT", QStringLiteral("3")) +
         QStringLiteral("</emit>");
    if (!n.destCPF.isEmpty() || !n.destCNPJ.isEmpty())
        x += QStringLiteral("<dest>") +
             (n.destCPF.isEmpty() ? E("CNPJ", n.destCNPJ) : E("CPF", n.destCPF)) +
             E("indIEDest", QStringLiteral("9")) + QStringLiteral("</dest>");
    int numero = 0;
    for (const Item& i : n.itens) {
        ++numero; // the item's number, its code and its name's number
        x += QStringLiteral("<det nItem=\"%1\"><prod>").arg(numero) +
             E("cProd", QString::number(numero)) + E("cEAN", i.cEAN) +
             E("xProd", QStringLiteral("PRODUTO %1").arg(numero)) +
             E("NCM", QStringLiteral("64042000")) + E("CFOP", i.CFOP) +
             E("uCom", QStringLiteral("UN")) + E("qCom", Quatro(i.qCom)) +
             E("vUnCom", Quatro(i.vUnCom)) + E("vProd", Reais(i.vProd)) +
             E("cEANTrib", i.cEANTrib) + E("uTrib", QStringLiteral("UN")) +
             E("qTrib", Quatro(i.qCom)) + E("vUnTrib", Quatro(i.vUnCom));
        // A zero discount is left out rather than written as 0.00.
        if (i.vDesc)
            x += E("vDesc", Reais(i.vDesc));
        x += E("indTot", QStringLiteral("1")) + QStringLiteral("</prod><imposto>") +
             E("vTotTrib", Reais(i.vTotTrib)) + QStringLiteral("<ICMS><ICMS00>") +
             E("orig", QStringLiteral("0")) + E("CST", QStringLiteral("00")) +
             E("modBC", QStringLiteral("3")) + E("vBC", Reais(i.vProd)) +
             E("pICMS", QStringLiteral("18.00")) + E("vICMS", Reais(i.vICMS)) +
             QStringLiteral("</ICMS00></ICMS><PIS><PISNT><CST>07</CST></PISNT></PIS>"
                            "<COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>");
        if (i.ibscbs)
            x += QStringLiteral("<IBSCBS><CST>000</CST><cClassTrib>000001</cClassTrib>"
                                "<gIBSCBS>") +
                 E("vBC", Reais(i.vProd - i.vDesc)) + QStringLiteral("<gIBSUF>") +
                 E("pIBSUF", QStringLiteral("0.1000")) + E("vIBSUF", Reais(i.vIBSUF)) +
                 QStringLiteral("</gIBSUF><gIBSMun><pIBSMun>0.0000</pIBSMun><vIBSMun>0.00"
                                "</vIBSMun></gIBSMun>") +
                 E("vIBS", Reais(i.vIBSUF)) + QStringLiteral("<gCBS>") +
                 E("pCBS", QStringLiteral("0.9000")) + E("vCBS", Reais(i.vCBS)) +
                 QStringLiteral("</gCBS></gIBSCBS></IBSCBS>");
        x += QStringLiteral("</imposto></det>");
    }
    // A total missing from the map reads as 0 and is written as 0.00, so each ICMSTot field named
    // here is present even though Totaliza fills six of them.
    const auto t = [&n](const char* campo) { return E(campo, Reais(n.totais.value(campo))); };
    x += QStringLiteral("<total><ICMSTot>") + t("vBC") + t("vICMS") + t("vICMSDeson") + t("vFCP") +
         t("vBCST") + t("vST") + t("vFCPST") + t("vFCPSTRet") + t("vProd") + t("vFrete") +
         t("vSeg") + t("vDesc") + t("vII") + t("vIPI") + t("vIPIDevol") + t("vPIS") + t("vCOFINS") +
         t("vOutro") + t("vNF") + t("vTotTrib") + QStringLiteral("</ICMSTot>");
    if (n.comIBSCBSTot) {
        const auto g = [&n](const char* campo) {
            return E(campo, Reais(n.totaisIBSCBS.value(campo)));
        };
        x += QStringLiteral("<IBSCBSTot>") + g("vBCIBSCBS") +
             QStringLiteral("<gIBS><gIBSUF><vDif>0.00</vDif><vDevTrib>0.00</vDevTrib>") +
             g("vIBSUF") +
             QStringLiteral("</gIBSUF><gIBSMun><vDif>0.00</vDif><vDevTrib>0.00</vDevTrib>"
                            "<vIBSMun>0.00</vIBSMun></gIBSMun>") +
             g("vIBS") +
             QStringLiteral("<vCredPres>0.00</vCredPres><vCredPresCondSus>0.00"
                            "</vCredPresCondSus></gIBS><gCBS><vDif>0.00</vDif><vDevTrib>0.00"
                            "</vDevTrib>") +
             g("vCBS") +
             QStringLiteral("<vCredPres>0.00</vCredPres><vCredPresCondSus>0.00"
                            "</vCredPresCondSus></gCBS></IBSCBSTot>");
    }
    x += QStringLiteral("</total><transp>") + E("modFrete", n.modFrete) +
         QStringLiteral("</transp><pag>");
    for (const Pagamento& p : n.pagamentos)
        x += QStringLiteral("<detPag>") + E("tPag", p.tPag) + E("vPag", Reais(p.vPag)) +
             QStringLiteral("</detPag>");
    // A positive trocoAMais forces the element even when there is no excess or semTroco is set.
    // Paid 30.00 for 21.00 it writes 9.00, or 9.01 with one cent more.
    if ((Troco(n) > 0 && !n.semTroco) || n.trocoAMais)
        x += E("vTroco", Reais(Troco(n) + n.trocoAMais));
    x += QStringLiteral("</pag></infNFe>");
    const QString qr = QRCode(n, sefaz, certificado);
    // The hook runs before E escapes the URL. The supplement belongs to model 65, so another model
    // gets none whatever semSuplemento says.
    if (n.mod == u"65" && !n.semSuplemento)
        x += QStringLiteral("<infNFeSupl>") + E("qrCode", n.mexeNoQR ? n.mexeNoQR(qr) : qr) +
             E("urlChave", sefaz.urlConsulta(n.tpAmb == u"1")) + QStringLiteral("</infNFeSupl>");
    x +=
        QStringLiteral("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                       "<CanonicalizationMethod "
                       "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                       "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
                       "<Reference URI=\"#NFe") +
        n.chave +
        QStringLiteral(
            "\"><Transforms><Transform "
            "Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/><Transform "
            "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
            "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
            "<DigestValue>") +
        kDigest +
        QStringLiteral("</DigestValue></Reference></SignedInfo><SignatureValue>QUJDRA=="
                       "</SignatureValue><KeyInfo><X509Data><X509Certificate>") +
        QString::fromLatin1(Base64Der(certificado.x509())) +
        QStringLiteral("</X509Certificate></X509Data></KeyInfo></Signature></NFe>");
    return x.toUtf8();
}

// A sale of two items, 7.00 and 15.00 less 1.00 of discount, paid with 30.00
// in cash: 9.00 of change.
inline Nota Venda() {
    Nota n;
    Item a;
    Item b;
    b.cEAN = QStringLiteral("7891000315507");
    b.cEANTrib = b.cEAN;
    // 1.5000 x 10.0000 is 15.00, and 18 % of that is the 2.70 of vICMS; the discount does not
    // lower the ICMS base.
    b.qCom = 15000;
    b.vUnCom = 100000;
    b.vProd = 1500;
    b.vDesc = 100;
    b.vICMS = 270;
    b.vTotTrib = 200;
    n.itens = {a, b};
    n.pagamentos = {{QStringLiteral("01"), 3000}};
    // Must come after the items are in place. A caller that changes them later has to call it
    // again.
    Totaliza(n);
    return n;
}

// The content of the first element with this name and no attributes, or an empty string when there
// is none. Entities are not decoded. The first match counts, so callers cut the text to the part
// they mean.
inline QString Campo(const QByteArray& xml, const char* nome) {
    const QByteArray abre = QByteArray("<") + nome + '>';
    const qsizetype i = xml.indexOf(abre);
    if (i < 0)
        return {};
    const qsizetype f = xml.indexOf(QByteArray("</") + nome + '>', i);
    return QString::fromUtf8(xml.mid(i + abre.size(), f - i - abre.size()));
}

struct Protocolo {
    QString cStat;
    QString xMotivo;
    QString nProt;
};

// Sends the document alone in a synchronous batch; the protocol of the answer.
// The document alone in a synchronous batch.
inline QByteArray Envi(Cliente& cliente, Nota& n) {
    // Xml runs here, so n.chave is current once this returns.
    return QByteArrayLiteral("<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                             "versao=\"4.00\"><idLote>1</idLote><indSinc>1</indSinc>") +
           Xml(n, cliente.sefaz, cliente.certificado) + "</enviNFe>";
}

inline Protocolo Envia(Cliente& cliente, Nota& n) {
    const QByteArray resposta = cliente.Pede(ServicoSefaz::Autorizacao, Envi(cliente, n));
    EXPECT_EQ(Campo(resposta, "cStat").toStdString(), "104") << resposta.toStdString();
    // An empty schema error shows that a rejection comes from a rule and not from a malformed
    // document.
    EXPECT_EQ(cliente.sefaz.requisicoes().back().erroSchema.toStdString(), "");
    // The batch has a cStat of its own, 104, ahead of the document's. Cutting at the protocol
    // makes Campo find the document's.
    const QByteArray prot = resposta.mid(resposta.indexOf("<protNFe"));
    return {Campo(prot, "cStat"), Campo(prot, "xMotivo"), Campo(prot, "nProt")};
}

// Offline: entry time and reason of the contingency.
inline void Contingencia(Nota& n) {
    // Besides filling the two fields, this changes the key, which contains tpEmis, and makes
    // QRCode write the signed offline form. The entry time is ten minutes before the default
    // dhEmi.
    n.tpEmis = QStringLiteral("9");
    n.dhCont = QStringLiteral("2026-12-17T10:05:00-03:00");
    n.xJust = QStringLiteral("Sem comunicacao com a SEFAZ");
}

} // namespace velk::teste
