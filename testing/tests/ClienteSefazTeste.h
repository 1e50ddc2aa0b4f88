#pragma once
// A SOAP 1.2 client of the fake tax authority for its own tests: it posts
// with the test certificate, as the point of sale would.
#include "SefazFalsa.h"
#include "VelkTeste.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <memory>

namespace velk::teste {

inline const QString kSenha = QStringLiteral("1234");
inline const QByteArray kNFe = QByteArrayLiteral("http://www.portalfiscal.inf.br/nfe");

struct LiberaCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberaLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

inline size_t Junta(char* dados, size_t tamanho, size_t n, void* destino) {
    static_cast<QByteArray*>(destino)->append(dados, static_cast<qsizetype>(tamanho * n));
    return tamanho * n;
}

struct Resposta {
    long status = 0;
    QByteArray corpo;
};

// Posts a SOAP 1.2 request to `url` with `certificado`, trusting the server
// certificates issued by the CA of the PEM file `caminhoAc`.
inline Resposta
PostaSoap(const QString& url, const QString& caminhoAc, const CertificadoTeste& certificado,
          const QByteArray& envelope,
          const QByteArray& tipo = QByteArrayLiteral("application/soap+xml; charset=utf-8")) {
    std::unique_ptr<CURL, LiberaCurl> curl(curl_easy_init());
    CURL* c = curl.get();
    Resposta r;
    const QByteArray endereco = url.toUtf8();
    const QByteArray ca = QFile::encodeName(caminhoAc);
    const QByteArray pfx = certificado.pkcs12(kSenha);
    const QByteArray senha = kSenha.toUtf8();
    curl_blob blob{const_cast<char*>(pfx.constData()), static_cast<size_t>(pfx.size()),
                   CURL_BLOB_COPY};
    std::unique_ptr<curl_slist, LiberaLista> cabecalhos(
        curl_slist_append(nullptr, ("Content-Type: " + tipo).constData()));
    curl_easy_setopt(c, CURLOPT_URL, endereco.constData());
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, "P12");
    curl_easy_setopt(c, CURLOPT_SSLCERT_BLOB, &blob);
    curl_easy_setopt(c, CURLOPT_KEYPASSWD, senha.constData());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, envelope.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(envelope.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Junta);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.corpo);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    EXPECT_EQ(curl_easy_perform(c), CURLE_OK);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    return r;
}

// `mensagem` in the SOAP 1.2 envelope of the service at `url`.
inline QByteArray EnvelopeSoap(const QString& url, const QByteArray& mensagem) {
    const QString ns = url.section(u'/', -1).remove(QStringLiteral(".asmx"));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
           "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body>"
           "<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" +
           ns.toUtf8() + "\">" + mensagem + "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
}

// A SOAP 1.2 client with the test certificate.
struct Cliente {
    Cliente() : certificado(ac.emiteA1()), sefaz(ac) {}

    Resposta
    Posta(ServicoSefaz servico, const QByteArray& envelope,
          const QByteArray& tipo = QByteArrayLiteral("application/soap+xml; charset=utf-8")) {
        return PostaSoap(sefaz.url(servico), sefaz.caminhoAc(), certificado, envelope, tipo);
    }

    // The message of the answer to `mensagem` sent in a proper envelope.
    QByteArray Pede(ServicoSefaz servico, const QByteArray& mensagem) {
        const Resposta r = Posta(servico, Envelope(servico, mensagem));
        EXPECT_EQ(r.status, 200);
        return SefazFalsa::MensagemDaResposta(r.corpo);
    }

    QByteArray Envelope(ServicoSefaz servico, const QByteArray& mensagem) const {
        return EnvelopeSoap(sefaz.url(servico), mensagem);
    }

    AcTeste ac;
    CertificadoTeste certificado;
    SefazFalsa sefaz;
};

inline QByteArray ConsSit(const QString& chave) {
    return "<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
           "versao=\"4.00\"><tpAmb>2</tpAmb>"
           "<xServ>CONSULTAR</xServ><chNFe>" +
           chave.toUtf8() + "</chNFe></consSitNFe>";
}

// A voiding request with placeholder signature values: the schema wants the
// block, not a real signature.
inline const QByteArray kInutNFe = QByteArrayLiteral(
    "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut "
    "Id=\"ID35241234567800019565001000000001000000010\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ>"
    "<cUF>35</cUF><ano>24</ano><CNPJ>12345678000195</CNPJ><mod>65</mod><serie>1</serie>"
    "<nNFIni>1</nNFIni><nNFFin>10</nNFFin><xJust>Numeracao pulada por falha do sistema</xJust>"
    "</infInut><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
    "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
    "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
    "<Reference URI=\"#ID35241234567800019565001000000001000000010\"><Transforms>"
    "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
    "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
    "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
    "<DigestValue>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</DigestValue></Reference></SignedInfo>"
    "<SignatureValue>QUJDRA==</SignatureValue><KeyInfo><X509Data><X509Certificate>TUlJQg=="
    "</X509Certificate></X509Data></KeyInfo></Signature></inutNFe>");

// The signed cancellation of the test data, as its envEvento.
inline QByteArray EnvEvento() {
    QFile f(PastaDados() + QStringLiteral("/evento-cancelamento-assinado.xml"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray texto = f.readAll();
    const qsizetype i = texto.indexOf("<envEvento");
    return texto.mid(i, texto.indexOf("</envEvento>") + 12 - i);
}

inline const QString kChaveEvento = QStringLiteral("35150300822602000124550010009923461099234656");

// The cancellation of EnvEvento for another key, protocol and sequence (the
// stand-in checks the schema, not the signature).
inline QByteArray Cancelamento(const QString& chave, const QString& nProt, int sequencia = 1) {
    QByteArray texto = EnvEvento();
    texto.replace(kChaveEvento.toUtf8() + "01\"",
                  chave.toUtf8() + QByteArray::number(sequencia).rightJustified(2, '0') + '"');
    texto.replace("<nSeqEvento>1</nSeqEvento>",
                  "<nSeqEvento>" + QByteArray::number(sequencia) + "</nSeqEvento>");
    texto.replace(kChaveEvento.toUtf8(), chave.toUtf8());
    texto.replace("<nProt>123456789101234</nProt>", "<nProt>" + nProt.toUtf8() + "</nProt>");
    return texto;
}

// A voiding of the numbers `inicio` to `fim` of series 1 of the NFC-e of the
// rules' tests' issuer (placeholder signature values, as kInutNFe).
inline QByteArray Inutiliza(int inicio, int fim) {
    const QByteArray ini = QByteArray::number(inicio);
    const QByteArray fin = QByteArray::number(fim);
    const QByteArray id =
        "ID35261234567800019565001" + ini.rightJustified(9, '0') + fin.rightJustified(9, '0');
    QByteArray texto = kInutNFe;
    texto.replace("ID35241234567800019565001000000001000000010", id);
    texto.replace("<ano>24</ano>", "<ano>26</ano>");
    texto.replace("<nNFIni>1</nNFIni><nNFFin>10</nNFFin>",
                  "<nNFIni>" + ini + "</nNFIni><nNFFin>" + fin + "</nNFFin>");
    return texto;
}

} // namespace velk::teste
