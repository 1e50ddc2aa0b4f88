// The signing facade: settings, back-end choices, digests and signatures, the
// certificate's CNPJ check.
#include "SSLTeste.h"
#include "UFisDFeOpenSSL.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/x509.h>

using namespace velk;
using namespace velk::teste;

namespace {

// Gives the expected digest straight from OpenSSL, so CalcHash is compared with a result that
// doesn't pass through the facade. The name is one OpenSSL knows, such as "RIPEMD160". A failure
// is recorded by EXPECT_EQ and the function still returns, so the test goes on.
QByteArray DigestOpenSSL(const char* nome, const QByteArray& dados) {
    // EVP_MAX_MD_SIZE fits the largest digest OpenSSL offers; tamanho then says how many bytes
    // were really written, such as 20 for SHA-1, and the copy returned is cut to that.
    unsigned char saida[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    EXPECT_EQ(EVP_Digest(dados.constData(), static_cast<size_t>(dados.size()), saida, &tamanho,
                         EVP_get_digestbyname(nome), nullptr),
              1);
    return QByteArray(reinterpret_cast<const char*>(saida), tamanho);
}

// An RSA PKCS #1 v1.5 check made by OpenSSL alone, with the certificate's key.
bool ConfereAssinatura(X509* certificado, const EVP_MD* md, const QByteArray& dados,
                       const QByteArray& assinatura) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // The && stops before the verification when the setup fails. Both results are compared with 1
    // because OpenSSL may also return a negative value on error, which would count as true in a
    // plain test. The public key is borrowed from the certificate and must not be freed here.
    const bool ok =
        EVP_DigestVerifyInit(ctx, nullptr, md, nullptr, X509_get0_pubkey(certificado)) == 1 &&
        EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(assinatura.constData()),
                         static_cast<size_t>(assinatura.size()),
                         reinterpret_cast<const unsigned char*>(dados.constData()),
                         static_cast<size_t>(dados.size())) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

} // namespace

TEST(DFeSSL, ClearVoltaAosPadroes) {
    // Most settings are moved away from their defaults first, so the checks after Clear prove a
    // reset. SSLHttpLib, StoreLocation, PastaCertificados and TimeOutPorThread are not touched
    // before, so for them the test shows just the default value.
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(cryOpenSSL);
    ssl.SetSSLXmlSignLib(xsLibXml2);
    ssl.SetSSLType(LT_TLSv1_3);
    ssl.SetSSLDgst(dgstSHA256);
    ssl.SetSSLC14NMode(cmC14N_EXCLUSIVE);
    ssl.SetStoreName(QStringLiteral("Outra"));
    ssl.SetTimeOut(1);
    ssl.SetUseCertificateHTTP(false);
    ssl.SetNumeroSerie(QStringLiteral("ab"));
    ssl.SetSenha("x");
    ssl.Clear();

    EXPECT_EQ(ssl.SSLCryptLib(), cryNone);
    EXPECT_EQ(ssl.SSLHttpLib(), httpNone);
    EXPECT_EQ(ssl.SSLXmlSignLib(), xsNone);
    // The class names prove that the back-end objects themselves went back to the base classes,
    // not just the stored enum values.
    EXPECT_EQ(ssl.SSLCryptClass().ClassName(), QStringLiteral("TDFeSSLCryptClass"));
    EXPECT_EQ(ssl.SSLHttpClass().ClassName(), QStringLiteral("TDFeSSLHttpClass"));
    EXPECT_EQ(ssl.SSLXmlSignClass().ClassName(), QStringLiteral("TDFeSSLXmlSignClass"));
    EXPECT_EQ(ssl.SSLType(), LT_TLSv1_2);
    EXPECT_EQ(ssl.SSLDgst(), dgstSHA1);
    EXPECT_EQ(ssl.SSLC14NMode(), cmC14N_1_0);
    EXPECT_EQ(ssl.StoreLocation(), slCurrentUser);
    EXPECT_EQ(ssl.StoreName(), QStringLiteral("My"));
    EXPECT_EQ(ssl.PastaCertificados(), QStringLiteral("Certificados"));
    EXPECT_EQ(ssl.TimeOut(), 5000);
    EXPECT_FALSE(ssl.TimeOutPorThread());
    EXPECT_TRUE(ssl.UseCertificateHTTP());
    EXPECT_TRUE(ssl.NumeroSerie().isEmpty());
    EXPECT_TRUE(ssl.Senha().isEmpty());
}

// Setting one certificate source clears those it excludes; an empty value is
// only stored.
TEST(DFeSSL, FontesDoCertificadoSeExcluem) {
    enum Fonte { Arquivo, Dados, Url, Serie };
    // Fills one source, or passes it an empty value, so that the table below can describe each
    // case as data.
    const auto define = [](TDFeSSL& ssl, Fonte fonte, bool vazio) {
        switch (fonte) {
        case Arquivo:
            ssl.SetArquivoPFX(vazio ? QString() : QStringLiteral("/tmp/a.pfx"));
            break;
        case Dados:
            ssl.SetDadosPFX(vazio ? QByteArray() : QByteArrayLiteral("dados"));
            break;
        case Url:
            ssl.SetURLPFX(vazio ? QString() : QStringLiteral("https://exemplo/a.pfx"));
            break;
        case Serie:
            ssl.SetNumeroSerie(vazio ? QString() : QStringLiteral("AB"));
            break;
        }
    };
    // Tells whether a source still holds a value, which is how the loop sees what a setter
    // cleared.
    const auto definida = [](const TDFeSSL& ssl, Fonte fonte) {
        switch (fonte) {
        case Arquivo:
            return !ssl.ArquivoPFX().isEmpty();
        case Dados:
            return !ssl.DadosPFX().isEmpty();
        case Url:
            return !ssl.URLPFX().isEmpty();
        case Serie:
            return !ssl.NumeroSerie().isEmpty();
        }
        return false;
    };
    // Each row sets anterior with a value, then nova, and says whether anterior must survive. File
    // and URL are the pair that coexist, in both orders: {Url, Arquivo, false, true} keeps the URL
    // after the file is set. In the last two rows nova is empty, so the earlier source stays.
    const struct {
        Fonte anterior, nova;
        bool novaVazia, anteriorFica;
    } casos[] = {
        {Serie, Arquivo, false, false}, {Dados, Arquivo, false, false},
        {Url, Arquivo, false, true},    {Arquivo, Dados, false, false},
        {Url, Dados, false, false},     {Serie, Dados, false, false},
        {Serie, Url, false, false},     {Dados, Url, false, false},
        {Arquivo, Url, false, true},    {Arquivo, Serie, false, false},
        {Dados, Serie, false, false},   {Url, Serie, false, false},
        {Serie, Arquivo, true, true},   {Arquivo, Dados, true, true},
    };
    for (const auto& c : casos) {
        // The enum is printed as a number: Arquivo 0, Dados 1, Url 2, Serie 3. A failure under "3
        // -> 0" is therefore the serial number followed by the file.
        SCOPED_TRACE(testing::Message() << c.anterior << " -> " << c.nova);
        // A new object per row, since a source left by the previous row would change the result.
        TDFeSSL ssl;
        define(ssl, c.anterior, false);
        define(ssl, c.nova, c.novaVazia);
        EXPECT_EQ(definida(ssl, c.anterior), c.anteriorFica);
        EXPECT_EQ(definida(ssl, c.nova), !c.novaVazia);
    }
    TDFeSSL ssl;
    // The serial number is normalised when stored: spaces and tabs go, inside as well as at the
    // ends, and letters become upper case.
    ssl.SetNumeroSerie(QStringLiteral(" 0a 1b\t2C "));
    EXPECT_EQ(ssl.NumeroSerie(), QStringLiteral("0A1B2C"));
}

TEST(DFeSSL, SenhaIgualMantemOCertificadoEDiferenteDescarrega) {
    AmbienteAssinatura a;
    a.ssl.CarregarCertificado();
    ASSERT_TRUE(a.ssl.CertificadoLido());
    EXPECT_EQ(a.ssl.Senha(), kSenhaPfx);

    // Setting the password already in use counts as no change, so the loaded certificate must
    // survive it.
    a.ssl.SetSenha(kSenhaPfx);
    EXPECT_TRUE(a.ssl.CertificadoLido());
    // A different password makes the loaded certificate stale, so it is dropped at once, and the
    // new password is stored without being tried.
    a.ssl.SetSenha("outra senha");
    EXPECT_FALSE(a.ssl.CertificadoLido());
    EXPECT_EQ(a.ssl.Senha(), QByteArrayLiteral("outra senha"));
}

// Every stored crypto choice that can exist here works on OpenSSL.
TEST(DFeSSL, EscolhasDeCriptografiaUsamOpenSSL) {
    for (const TSSLCryptLib lib : {cryOpenSSL, cryWinCrypt, cryCNGCrypt}) {
        // Built anew for each choice, so a certificate loaded under one library cannot answer for
        // the next. CertCNPJ is asked for without an explicit CarregarCertificado in this test.
        AmbienteAssinatura a;
        a.ssl.SetSSLCryptLib(lib);
        EXPECT_EQ(a.ssl.SSLCryptLib(), lib);
        EXPECT_EQ(a.ssl.SSLCryptClass().ClassName(), QStringLiteral("TDFeOpenSSL"));
        EXPECT_EQ(a.ssl.CertCNPJ(), QStringLiteral("12345678000195"));
    }
}

// A refused choice leaves the previous back end in place and working.
TEST(DFeSSL, EscolhaRecusadaMantemOBackEndAnterior) {
    AmbienteAssinatura a;
    // Loaded before the refusal, so the checks below can tell that the refused choice did not
    // unload it.
    a.ssl.CarregarCertificado();
    EXPECT_EQ(
        MensagemDe([&] { a.ssl.SetSSLCryptLib(cryCapicom); }),
        QStringLiteral("Suporte a libCapicom foi desativado por compilação (DFE_SEM_CAPICOM)"));
    EXPECT_EQ(a.ssl.SSLCryptLib(), cryOpenSSL);
    EXPECT_TRUE(a.ssl.CertificadoLido());
    // The last argument asks for a signature instead of a digest. A size of 256 bytes, where a
    // plain SHA-1 digest has 20, shows that the private key is still usable after the refusal.
    EXPECT_EQ(a.ssl.CalcHash(QByteArray("abc"), dgstSHA1, outBinary, true).size(), 256);

    const struct {
        TSSLXmlSignLib lib;
        const char* inicio;
    } recusas[] = {
        {xsXmlSec, "Suporte a \"xsXmlSec\""},
        {xsMsXml, "Suporte a \"xsMsXml\""},
        {xsMsXmlCapicom, "Suporte a \"xsMsXmlCapicom\""},
    };
    // Just the start of each message is compared. After each refusal both the stored choice and
    // the live object must still be the libxml2 ones.
    for (const auto& r : recusas) {
        EXPECT_TRUE(MensagemDe([&] {
                        a.ssl.SetSSLXmlSignLib(r.lib);
                    }).startsWith(QString::fromUtf8(r.inicio)))
            << r.inicio;
        EXPECT_EQ(a.ssl.SSLXmlSignLib(), xsLibXml2);
        EXPECT_EQ(a.ssl.SSLXmlSignClass().ClassName(), QStringLiteral("TDFeSSLXmlSignLibXml2"));
    }
    QString erro;
    // The document has no signature, and this particular error shows that the libxml2 back end
    // really ran: the base class would raise its "não suportado" text instead of filling erro.
    EXPECT_FALSE(a.ssl.VerificarAssinatura("<a/>", erro, QStringLiteral("a")));
    EXPECT_EQ(erro, QStringLiteral("Erro: Falha ao localizar o nó de Assinatura"));
}

// What the base back ends answer when no real one was chosen.
TEST(DFeSSL, BackEndsBaseRecusamComONomeDaOperacao) {
    // Each action runs on an object with no library chosen, and the text it raises must name the
    // operation and the base class that refused it.
    const struct {
        const char* texto;
        std::function<void(TDFeSSL&)> acao;
    } casos[] = {
        {"\"CalcHash\" não suportado em: TDFeSSLCryptClass",
         [](TDFeSSL& s) { s.CalcHash(QByteArray("a"), dgstSHA1); }},
        {"\"ValidarHash\" não suportado em: TDFeSSLCryptClass",
         [](TDFeSSL& s) { s.ValidarHash(QByteArray("a"), dgstSHA1, "h"); }},
        {"\"SelecionarCertificado\" não suportado em: TDFeSSLCryptClass",
         [](TDFeSSL& s) { s.SelecionarCertificado(); }},
        {"\"LerCertificadosStore\" não suportado em: TDFeSSLCryptClass",
         [](TDFeSSL& s) { s.LerCertificadosStore(); }},
        {"\"CarregarCertificadoPublico\" não suportado em: TDFeSSLCryptClass",
         [](TDFeSSL& s) { s.CarregarCertificadoPublico("TUlJ"); }},
        {"\"CarregarCertificadoDeDadosPFX\" não implementado em: TDFeSSLCryptClass",
         [](TDFeSSL& s) {
             // CarregarCertificado picks its path by the source that is filled: PFX data leads to
             // this message, a serial number to the next one, and no source at all to the error
             // that lists the four options.
             s.SetDadosPFX("x");
             s.CarregarCertificado();
         }},
        {"\"CarregarCertificadoDeNumeroSerie\" não suportado em: TDFeSSLCryptClass",
         [](TDFeSSL& s) {
             s.SetNumeroSerie(QStringLiteral("01"));
             s.CarregarCertificado();
         }},
        {"DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !",
         [](TDFeSSL& s) { s.CarregarCertificado(); }},
        {"TDFeSSLXmlSignClass.Assinar, não implementado",
         [](TDFeSSL& s) { s.Assinar("<a/>", QStringLiteral("a"), QStringLiteral("a")); }},
        {"\"Validar\" não suportado em: TDFeSSLXmlSignClass",
         [](TDFeSSL& s) {
             QString erro;
             s.Validar("<a/>", QStringLiteral(VELK_SCHEMAS_DIR "/nfe_v4.00.xsd"), erro);
         }},
        {"\"ValidarAssinatura\" não suportado em: TDFeSSLXmlSignClass",
         [](TDFeSSL& s) {
             QString erro;
             s.VerificarAssinatura("<a/>", erro);
         }},
    };
    for (const auto& c : casos) {
        // A new object per case matters here: a serial number left by one case would keep the
        // following one from reaching the "não especificados" error.
        TDFeSSL ssl;
        EXPECT_EQ(MensagemDe([&] { c.acao(ssl); }), QString::fromUtf8(c.texto));
    }
}

TEST(DFeSSL, CalcHashNasTresSaidasConfereComOutraImplementacao) {
    AmbienteAssinatura a;
    // The literal holds a zero byte, and QByteArrayLiteral keeps what follows it. Code that
    // measured the text as a C string would stop there and give another digest.
    const QByteArray dados = QByteArrayLiteral("Conteúdo a resumir\r\n\x00\x01 fim");
    const struct {
        TSSLDgst digest;
        const char* nomeOpenSSL;
    } casos[] = {{dgstMD5, "MD5"},
                 {dgstSHA1, "SHA1"},
                 {dgstSHA256, "SHA256"},
                 {dgstSHA512, "SHA512"},
                 {dgstRMD160, "RIPEMD160"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nomeOpenSSL);
        const QByteArray esperado = DigestOpenSSL(c.nomeOpenSSL, dados);
        EXPECT_EQ(a.ssl.CalcHash(dados, c.digest, outBinary), esperado);
        EXPECT_EQ(a.ssl.CalcHash(dados, c.digest, outHexa), esperado.toHex().toUpper());
        EXPECT_EQ(a.ssl.CalcHash(dados, c.digest, outBase64), esperado.toBase64());
        // ValidarHash takes the raw digest bytes here, not their hexadecimal or Base64 form.
        EXPECT_TRUE(a.ssl.ValidarHash(dados, c.digest, esperado));
    }
    // SHA-1 gives 20 bytes, hence 40 hexadecimal digits, in upper case.
    const QByteArray sha1Hexa = a.ssl.CalcHash(dados, dgstSHA1, outHexa);
    EXPECT_EQ(sha1Hexa.size(), 40);
    EXPECT_EQ(sha1Hexa, sha1Hexa.toUpper());
    const QByteArray sha1Base64 = a.ssl.CalcHash(dados, dgstSHA1, outBase64);
    // In Base64, 20 bytes are six groups of three and two bytes left over: seven groups of four
    // characters, 28 in all, the last one ending in a single '='.
    EXPECT_EQ(sha1Base64.size(), 28);
    EXPECT_TRUE(sha1Base64.endsWith('='));
    // A list is hashed as text in which every line ends in CR LF, the last one included; joining
    // the lines with separators alone would give a different digest.
    EXPECT_EQ(a.ssl.CalcHash(QStringList{QStringLiteral("linha 1"), QStringLiteral("linha 2")},
                             dgstSHA1, outBinary),
              QCryptographicHash::hash("linha 1\r\nlinha 2\r\n", QCryptographicHash::Sha1));
}

TEST(DFeSSL, CalcHashDeArquivoEErrosDeEntrada) {
    AmbienteAssinatura a;
    const QString arquivo =
        GravaSaida(QStringLiteral("hash"), QStringLiteral("dados.bin"), QByteArray(100000, 'x'));
    EXPECT_EQ(a.ssl.CalcHashArquivo(arquivo, dgstSHA256, outBinary),
              QCryptographicHash::hash(QByteArray(100000, 'x'), QCryptographicHash::Sha256));

    QByteArray vazio;
    QBuffer bufferVazio(&vazio);
    // The buffer is opened so that the error comes from its having no bytes, not from a closed
    // device.
    bufferVazio.open(QIODevice::ReadOnly);
    // The cast selects the overload that takes a device, which a bare nullptr would not do
    // clearly.
    EXPECT_EQ(MensagemDe([&] { a.ssl.CalcHash(static_cast<QIODevice*>(nullptr), dgstSHA1); }),
              QStringLiteral("Stream inválido"));
    EXPECT_EQ(MensagemDe([&] { a.ssl.CalcHash(&bufferVazio, dgstSHA1); }),
              QStringLiteral("Stream vazio"));
    EXPECT_EQ(MensagemDe([&] { a.ssl.ValidarHash(&bufferVazio, dgstSHA1, "h"); }),
              QStringLiteral("Stream vazio"));
    // An empty expected hash raises an error instead of returning false, so a caller that forgot
    // the value can tell this from a mismatch.
    EXPECT_EQ(MensagemDe([&] { a.ssl.ValidarHash(QByteArray("a"), dgstSHA1, QByteArray()); }),
              QStringLiteral("Hash vazio"));
    // OpenSSL 3 no longer offers the SHA-0 digest.
    EXPECT_TRUE(MensagemDe([&] {
                    // Just the first line of the message is fixed here; the text after the line
                    // break is left unchecked.
                    a.ssl.CalcHash(QByteArray("a"), dgstSHA);
                }).startsWith(QStringLiteral("Erro ao carregar Digest: sha\r\n")));
}

// The RSA signature is the standard PKCS #1 v1.5 one, 256 bytes for a 2048-bit key.
TEST(DFeSSL, AssinaturaConfereNoVerificadorDoOpenSSL) {
    AmbienteAssinatura a;
    const QByteArray dados = QByteArrayLiteral("<SignedInfo>conteúdo</SignedInfo>");
    // Pairs the facade's digest with OpenSSL's own, so that both sides of the check use the same
    // algorithm.
    for (const auto& [digest, md] :
         {std::pair{dgstSHA1, EVP_sha1()}, std::pair{dgstSHA256, EVP_sha256()},
          std::pair{dgstSHA512, EVP_sha512()}}) {
        const QByteArray assinatura = a.ssl.CalcHash(dados, digest, outBinary, true);
        EXPECT_EQ(assinatura.size(), 256);
        // The facade's signature is checked outside the facade first. Otherwise CalcHash and
        // ValidarHash could share a mistake and still agree with each other.
        EXPECT_TRUE(ConfereAssinatura(a.certificado.x509(), md, dados, assinatura));
        EXPECT_TRUE(a.ssl.ValidarHash(dados, digest, assinatura, true));
        // One extra byte in the data must give false, not an exception.
        EXPECT_FALSE(a.ssl.ValidarHash(dados + "x", digest, assinatura, true));
        // This signs a second time and expects the same bytes. That holds because PKCS #1 v1.5
        // signatures are deterministic; a padding with random salt would differ on each call.
        EXPECT_EQ(QByteArray::fromBase64(a.ssl.CalcHash(dados, digest, outBase64, true)),
                  assinatura);
    }
}

// The expected digest must be the whole Hash, not somewhere inside it.
TEST(DFeSSL, ValidarHashComparaODigestInteiro) {
    AmbienteAssinatura a;
    const QByteArray dados = QByteArrayLiteral("documento");
    const QByteArray digest = QCryptographicHash::hash(dados, QCryptographicHash::Sha1);
    EXPECT_TRUE(a.ssl.ValidarHash(dados, dgstSHA1, digest));
    EXPECT_FALSE(a.ssl.ValidarHash(dados, dgstSHA1, "xx" + digest + "yy"));
    // A SHA-1 digest has 20 bytes, so this is a correct prefix one byte short. It would pass if
    // the comparison ran just over the length received.
    EXPECT_FALSE(a.ssl.ValidarHash(dados, dgstSHA1, digest.left(19)));
    EXPECT_FALSE(a.ssl.ValidarHash(dados + ".", dgstSHA1, digest));
}

TEST(DFeSSL, CalcHMACConfereComHMACPublicado) {
    AmbienteAssinatura a;
    const QByteArray mensagem = QByteArrayLiteral("mensagem do QR Code");
    const QByteArray chaveCurta = QByteArrayLiteral("chave");
    // The two keys take the two paths of HMAC. "chave" has 5 bytes and is padded with zeros to the
    // 64-byte block of these three digests, while 100 bytes exceed the block and are hashed first.
    const QByteArray chaveLonga(100, 'k');
    const struct {
        TSSLDgst digest;
        const EVP_MD* md;
    } casos[] = {{dgstMD5, EVP_md5()}, {dgstSHA1, EVP_sha1()}, {dgstSHA256, EVP_sha256()}};
    for (const auto& c : casos) {
        for (const QByteArray& chave : {chaveCurta, chaveLonga}) {
            unsigned char saida[EVP_MAX_MD_SIZE];
            unsigned int tamanho = 0;
            HMAC(c.md, chave.constData(), static_cast<int>(chave.size()),
                 reinterpret_cast<const unsigned char*>(mensagem.constData()),
                 static_cast<size_t>(mensagem.size()), saida, &tamanho);
            EXPECT_EQ(a.ssl.CalcHMAC(mensagem, chave, c.digest),
                      QByteArray(reinterpret_cast<const char*>(saida), tamanho));
        }
    }
    // The block is 64 bytes whatever the digest, so SHA-512 keys are padded to 64.
    QByteArray interno(64, '\x36'), externo(64, '\x5C');
    // Just the 5 key bytes are combined; the other 59 keep the pad value, as XOR with a zero
    // padding byte would leave them. For the first letter, 'c' (0x63), the inner byte becomes 0x55
    // and the outer one 0x3F.
    for (qsizetype i = 0; i < chaveCurta.size(); ++i) {
        interno[i] = static_cast<char>(interno[i] ^ chaveCurta[i]);
        externo[i] = static_cast<char>(externo[i] ^ chaveCurta[i]);
    }
    const auto sha512 = [](const QByteArray& d) {
        return QCryptographicHash::hash(d, QCryptographicHash::Sha512);
    };
    // The inner hash covers its pad and the message; the outer one covers its pad and the raw 64
    // bytes of the inner result. The value is built by hand, and SHA-512 stays out of the table
    // above, because OpenSSL's HMAC uses a 128-byte block for it.
    EXPECT_EQ(a.ssl.CalcHMAC(mensagem, chaveCurta, dgstSHA512),
              sha512(externo + sha512(interno + mensagem)));
}

// A company's document is signed only with a certificate of the same company.
TEST(DFeSSL, ValidarCNPJCertificado) {
    const QString diferente =
        QStringLiteral("O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
    OpcoesCertificado pessoa;
    pessoa.titular = TitularCertificado::Pessoa;
    OpcoesCertificado semDocumento;
    semDocumento.titular = TitularCertificado::SemDocumento;
    // An empty erro means the document is accepted. The first eight digits decide between
    // companies: 12345678000276 matches the certificate's 12345678000195, while 11222333000181
    // does not. Wrong check digits are reported as an invalid CNPJ although those eight digits
    // match. An 11-digit personal document passes with a company certificate, but a company
    // document is refused when the certificate carries no CNPJ.
    const struct {
        const char* caso;
        OpcoesCertificado opcoes;
        const char* documento;
        QString erro;
    } casos[] = {
        {"mesmo CNPJ", {}, "12345678000195", {}},
        {"CNPJ formatado", {}, "12.345.678/0001-95", {}},
        {"outra filial", {}, "12345678000276", {}},
        {"outra empresa", {}, "11222333000181", diferente},
        {"dígito errado",
         {},
         "12345678000100",
         QStringLiteral("Erro CNPJ Documento: CNPJ inválido")},
        {"documento de pessoa", {}, "12345678909", {}},
        {"certificado de pessoa", pessoa, "12345678000195", diferente},
        {"certificado sem documento", semDocumento, "12345678000195", diferente},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // The kind of certificate holder is given at construction, so each case needs its own
        // environment.
        AmbienteAssinatura a(c.opcoes);
        EXPECT_EQ(MensagemDe([&] { a.ssl.ValidarCNPJCertificado(QString::fromUtf8(c.documento)); }),
                  c.erro);
    }
}

// Until a transport back end is chosen, a send fails with the composed HTTP
// text: codes, address, the back end's error and the body received.
TEST(DFeSSL, EnvioSemBackEndDeTransporte) {
    TDFeSSL ssl;
    // No certificate is set up here, so its use in the connection is switched off to let the call
    // reach the transport class.
    ssl.SetUseCertificateHTTP(false);
    QByteArray envelope = QByteArrayLiteral("<soap12:Envelope/>");
    // With no real back end both codes stay 0, and its error and the body are empty, which leaves
    // the blank line at the end of the text.
    EXPECT_EQ(
        MensagemDe([&] {
            ssl.Enviar(envelope, QStringLiteral("https://127.0.0.1:1/ws"), QStringLiteral("acao"));
        }),
        QStringLiteral("Erro Interno: 0\r\nErro HTTP: 0\r\nURL: https://127.0.0.1:1/ws\r\n\r\n"));
    // The caller's envelope must come out of a failed send unchanged.
    EXPECT_EQ(envelope, QByteArrayLiteral("<soap12:Envelope/>"));
    // The request stays readable on the transport object after the failure: the method and content
    // type were filled in although the call gave neither.
    EXPECT_EQ(ssl.SSLHttpClass().Method, QStringLiteral("POST"));
    EXPECT_EQ(ssl.SSLHttpClass().MimeType, QStringLiteral("application/soap+xml; charset=utf-8"));
    EXPECT_EQ(ssl.SSLHttpClass().DataReq, envelope);
    // The final false asks for no exception, so the same failure now comes back as an empty
    // answer.
    EXPECT_TRUE(ssl.Enviar(envelope, QStringLiteral("https://127.0.0.1:1/ws"), QString(), QString(),
                           QStringLiteral("Bearer x"), false)
                    .isEmpty());
    // The authorization argument is sent as given after the header's name. The whole list is
    // compared, so no other header may be left in it, from this call or the one before.
    EXPECT_EQ(ssl.SSLHttpClass().HeaderReq, QStringList{QStringLiteral("Authorization: Bearer x")});
}
