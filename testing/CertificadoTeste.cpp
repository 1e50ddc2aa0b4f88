/*
 * Makes a small certificate authority with OpenSSL and issues test certificates from it, held in
 * memory or written as PEM and PKCS#12 files. AcTeste owns the root's key and certificate; its
 * issuing methods generate a fresh key, fill an unsigned certificate with NovoCertificado, add the
 * extensions and sign last. The resulting CertificadoTeste carries its certificate, its key and a
 * shared reference to the root, so it can write the chain by itself. Every OpenSSL object sits in
 * a smart pointer, and failures become exceptions through Confere and Falha.
 */
#include "CertificadoTeste.h"

#include <QDir>
#include <QFile>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace velk::teste {

// Drops one reference, not necessarily the certificate: a root shared through Copia lives until
// its last holder lets go.
void detalhe::LiberaX509::operator()(X509* p) const noexcept {
    X509_free(p);
}
void detalhe::LiberaChave::operator()(EVP_PKEY* p) const noexcept {
    EVP_PKEY_free(p);
}

namespace {

using detalhe::ChavePtr;
using detalhe::X509Ptr;

// Turns an OpenSSL free function into a deleter type without state, so each pointer below stays as
// small as a raw one.
template <auto Funcao> struct Libera {
    template <class T> void operator()(T* p) const noexcept { Funcao(p); }
};
using BioPtr = std::unique_ptr<BIO, Libera<BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Libera<BN_free>>;
using NomePtr = std::unique_ptr<X509_NAME, Libera<X509_NAME_free>>;
using ExtensaoPtr = std::unique_ptr<X509_EXTENSION, Libera<X509_EXTENSION_free>>;
using NomesGeraisPtr = std::unique_ptr<GENERAL_NAMES, Libera<GENERAL_NAMES_free>>;
using NomeGeralPtr = std::unique_ptr<GENERAL_NAME, Libera<GENERAL_NAME_free>>;
using ObjetoPtr = std::unique_ptr<ASN1_OBJECT, Libera<ASN1_OBJECT_free>>;
using TipoPtr = std::unique_ptr<ASN1_TYPE, Libera<ASN1_TYPE_free>>;
using OctetosPtr = std::unique_ptr<ASN1_OCTET_STRING, Libera<ASN1_OCTET_STRING_free>>;
using Ia5Ptr = std::unique_ptr<ASN1_IA5STRING, Libera<ASN1_IA5STRING_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Libera<PKCS12_free>>;
struct LiberaPilhaX509 {
    // The stack only lends the certificates: they are not freed with it.
    void operator()(STACK_OF(X509) * p) const noexcept { sk_X509_free(p); }
};
using PilhaX509Ptr = std::unique_ptr<STACK_OF(X509), LiberaPilhaX509>;

// The otherName types emiteA1 writes into the subject alternative name: the first with a company's
// CNPJ, the second with a person's fixed-width record.
const char* const OidCnpj = "2.16.76.1.3.3";
const char* const OidDadosPessoa = "2.16.76.1.3.1";

// Empties OpenSSL's error queue into the message. Entries left in the queue would otherwise turn
// up in the text of a later, unrelated failure.
[[noreturn]] void Falha(const QString& oQue) {
    QString texto = oQue;
    char linha[256];
    while (unsigned long e = ERR_get_error()) {
        ERR_error_string_n(e, linha, sizeof linha);
        texto += QStringLiteral(" | ") + QString::fromLatin1(linha);
    }
    throw std::runtime_error(texto.toStdString());
}

// For pointers and for comparisons that give a bool; returns the value so that a call can be
// wrapped where its result is used.
template <class T> T Confere(T valor, const char* oQue) {
    if (!valor)
        Falha(QString::fromUtf8(oQue));
    return valor;
}

// For OpenSSL's int results, where 1 or more is success and 0 or a negative number is failure. A
// plain int picks this overload over the template, which would let -1 through as true.
void Confere(int resultado, const char* oQue) {
    if (resultado <= 0)
        Falha(QString::fromUtf8(oQue));
}

BioPtr NovaMemoria() {
    return BioPtr(Confere(BIO_new(BIO_s_mem()), "BIO_new"));
}

// The pointer leads into the BIO's own buffer; QByteArray copies the bytes, so the result outlives
// the BIO.
QByteArray Conteudo(BIO* bio) {
    char* dados = nullptr;
    const long tamanho = BIO_get_mem_data(bio, &dados);
    return QByteArray(dados, static_cast<qsizetype>(tamanho));
}

ChavePtr NovaChaveRsa() {
    return ChavePtr(Confere(EVP_RSA_gen(2048), "falha ao gerar chave RSA"));
}

// Adds a reference instead of duplicating: both pointers lead to the same X509, so a change
// through one would show in the other.
X509Ptr Copia(X509* certificado) {
    Confere(X509_up_ref(certificado), "X509_up_ref");
    return X509Ptr(certificado);
}

QByteArray PemDe(const X509* certificado) {
    BioPtr bio = NovaMemoria();
    Confere(PEM_write_bio_X509(bio.get(), certificado), "PEM_write_bio_X509");
    return Conteudo(bio.get());
}

// A short write counts as a failure just like a file that does not open.
void Grava(const QString& caminho, const QByteArray& dados) {
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        arquivo.write(dados) != dados.size())
        throw std::runtime_error(
            QStringLiteral("não foi possível gravar %1").arg(caminho).toStdString());
}

void AdicionaEntrada(X509_NAME* nome, const char* campo, const QString& valor) {
    const QByteArray utf8 = valor.toUtf8();
    // The -1 and 0 append each entry as a new component, so the order of the calls is the order of
    // the name. MBSTRING_UTF8 states the input's encoding, which accented company names need.
    Confere(X509_NAME_add_entry_by_txt(nome, campo, MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(utf8.constData()),
                                       static_cast<int>(utf8.size()), -1, 0),
            "X509_NAME_add_entry_by_txt");
}

void AdicionaExtensao(X509* certificado, X509* emissor, int nid, const char* valor) {
    X509V3_CTX contexto;
    // The context is what lets text values refer to certificates: "hash" is computed from the
    // subject's public key and "keyid:always" copies the issuer's key identifier. The key must
    // therefore already be set, and the issuer must already have its identifier.
    X509V3_set_ctx(&contexto, emissor, certificado, nullptr, nullptr, 0);
    ExtensaoPtr extensao(
        Confere(X509V3_EXT_conf_nid(nullptr, &contexto, nid, valor), "X509V3_EXT_conf_nid"));
    // X509_add_ext stores a copy, so `extensao` is still freed here.
    Confere(X509_add_ext(certificado, extensao.get(), -1), "X509_add_ext");
}

void Empilha(GENERAL_NAMES* nomes, NomeGeralPtr nome) {
    // Ownership passes only after the push succeeds; if Confere throws, `nome` still frees the
    // entry.
    Confere(sk_GENERAL_NAME_push(nomes, nome.get()), "sk_GENERAL_NAME_push");
    nome.release(); // now owned by the stack
}

// otherName whose value is an OCTET STRING with the ASCII text, the ICP-Brasil form.
NomeGeralPtr OutroNome(const char* oid, const QByteArray& texto) {
    // The 1 accepts the dotted numeric form alone, not OpenSSL's short or long names.
    ObjetoPtr tipo(Confere(OBJ_txt2obj(oid, 1), "OBJ_txt2obj"));
    OctetosPtr octetos(Confere(ASN1_OCTET_STRING_new(), "ASN1_OCTET_STRING_new"));
    Confere(ASN1_OCTET_STRING_set(octetos.get(),
                                  reinterpret_cast<const unsigned char*>(texto.constData()),
                                  static_cast<int>(texto.size())),
            "ASN1_OCTET_STRING_set");
    TipoPtr valor(Confere(ASN1_TYPE_new(), "ASN1_TYPE_new"));
    // ASN1_TYPE_set takes over the octet string, hence the release in the call itself.
    ASN1_TYPE_set(valor.get(), V_ASN1_OCTET_STRING, octetos.release());
    NomeGeralPtr nome(Confere(GENERAL_NAME_new(), "GENERAL_NAME_new"));
    // On success the general name owns both parts, so the two releases below must follow it;
    // before that point a throw still frees them here.
    Confere(GENERAL_NAME_set0_othername(nome.get(), tipo.get(), valor.get()),
            "GENERAL_NAME_set0_othername");
    tipo.release();
    valor.release();
    return nome;
}

// For the general names held as IA5 text, here e-mail and DNS. IA5 is plain ASCII, so `texto`
// should hold nothing beyond it.
NomeGeralPtr NomeIa5(int tipo, const QByteArray& texto) {
    Ia5Ptr valor(Confere(ASN1_IA5STRING_new(), "ASN1_IA5STRING_new"));
    Confere(ASN1_STRING_set(valor.get(), texto.constData(), static_cast<int>(texto.size())),
            "ASN1_STRING_set");
    NomeGeralPtr nome(Confere(GENERAL_NAME_new(), "GENERAL_NAME_new"));
    GENERAL_NAME_set0_value(nome.get(), tipo, valor.release());
    return nome;
}

NomeGeralPtr NomeIp(const char* endereco) {
    OctetosPtr ip(Confere(a2i_IPADDRESS(endereco), "a2i_IPADDRESS"));
    NomeGeralPtr nome(Confere(GENERAL_NAME_new(), "GENERAL_NAME_new"));
    GENERAL_NAME_set0_value(nome.get(), GEN_IPADD, ip.release());
    return nome;
}

void DefineSerial(X509* certificado, const QString& serialHex) {
    BnPtr serial;
    if (serialHex.isEmpty()) {
        serial.reset(Confere(BN_new(), "BN_new"));
        // With the top bit set the number is always exactly 127 bits long: never zero, and
        // positive in 16 bytes without an extra sign byte.
        Confere(BN_rand(serial.get(), 127, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY), "BN_rand");
    } else {
        const QByteArray hex = serialHex.toLatin1();
        BIGNUM* lido = nullptr;
        // Returns how many characters it used and stops at the first that is not a hex digit:
        // "12G4" gives 2, not 4, and is refused below.
        const int usados = BN_hex2bn(&lido, hex.constData());
        // Handed to the smart pointer before the check, so the exception does not leak the number.
        serial.reset(lido);
        if (usados != hex.size())
            throw std::runtime_error(
                QStringLiteral("número de série inválido: %1").arg(serialHex).toStdString());
    }
    // Writes straight into the certificate's own serial field. The comparison with nullptr makes a
    // bool, which goes to the template version of Confere.
    Confere(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificado)) != nullptr,
            "BN_to_ASN1_INTEGER");
}

// A v3 certificate with subject, key, serial and validity; extensions come after.
X509Ptr NovoCertificado(EVP_PKEY* chave, X509_NAME* assunto, X509* emissor, const QString& serial,
                        const QDateTime& de, const QDateTime& ate) {
    X509Ptr certificado(Confere(X509_new(), "X509_new"));
    Confere(X509_set_version(certificado.get(), X509_VERSION_3), "X509_set_version");
    DefineSerial(certificado.get(), serial);
    Confere(X509_set_subject_name(certificado.get(), assunto), "X509_set_subject_name");
    // Without an issuer the subject is also the issuer, which is how AcTeste makes its self-signed
    // root.
    Confere(
        X509_set_issuer_name(certificado.get(), emissor ? X509_get_subject_name(emissor) : assunto),
        "X509_set_issuer_name");
    Confere(X509_set_pubkey(certificado.get(), chave), "X509_set_pubkey");
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    // An invalid date means the default: from yesterday, which tolerates clocks slightly behind,
    // to a year from now. Explicit dates are taken as given, so a caller can ask for a certificate
    // that has expired or is not valid yet.
    const QDateTime inicio = de.isValid() ? de : agora.addDays(-1);
    const QDateTime fim = ate.isValid() ? ate : agora.addYears(1);
    Confere(ASN1_TIME_set(X509_getm_notBefore(certificado.get()),
                          static_cast<time_t>(inicio.toSecsSinceEpoch())) != nullptr,
            "ASN1_TIME_set");
    Confere(ASN1_TIME_set(X509_getm_notAfter(certificado.get()),
                          static_cast<time_t>(fim.toSecsSinceEpoch())) != nullptr,
            "ASN1_TIME_set");
    return certificado;
}

// Must be the last step: the signature covers the extensions too, so anything added afterwards
// would make it fail to verify.
void Assina(X509* certificado, EVP_PKEY* chaveEmissor) {
    Confere(X509_sign(certificado, chaveEmissor, EVP_sha256()), "X509_sign");
}

} // namespace

QString TextoAssunto(const X509* certificado) {
    BioPtr bio = NovaMemoria();
    // RFC 2253 prints the components in reverse, so a name added as C, O, CN reads
    // "CN=...,O=ICP-Brasil,C=BR". Clearing ESC_MSB leaves accented letters as UTF-8 instead of
    // backslash hex codes. In this format the function signals an error with -1, hence the test
    // for 0 or more.
    Confere(X509_NAME_print_ex(bio.get(), X509_get_subject_name(certificado), 0,
                               XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) >= 0,
            "X509_NAME_print_ex");
    return QString::fromUtf8(Conteudo(bio.get()));
}

// --- CertificadoTeste -------------------------------------------------------

CertificadoTeste::CertificadoTeste(X509Ptr certificado, ChavePtr chave, X509Ptr ac)
    : m_certificado(std::move(certificado)), m_chave(std::move(chave)), m_ac(std::move(ac)) {}
// Moving hands over the certificate, key and root, leaving the source with null pointers; its
// methods must not be called after that.
CertificadoTeste::CertificadoTeste(CertificadoTeste&&) noexcept = default;
CertificadoTeste& CertificadoTeste::operator=(CertificadoTeste&&) noexcept = default;
CertificadoTeste::~CertificadoTeste() = default;

QByteArray CertificadoTeste::certificadoPem() const {
    return PemDe(m_certificado.get());
}
QByteArray CertificadoTeste::acPem() const {
    return PemDe(m_ac.get());
}

QByteArray CertificadoTeste::chavePem() const {
    BioPtr bio = NovaMemoria();
    // No cipher and no password: the key comes out unencrypted.
    Confere(
        PEM_write_bio_PrivateKey(bio.get(), m_chave.get(), nullptr, nullptr, 0, nullptr, nullptr),
        "PEM_write_bio_PrivateKey");
    return Conteudo(bio.get());
}

QByteArray CertificadoTeste::pkcs12(const QString& senha) const {
    const QByteArray senhaUtf8 = senha.toUtf8();
    PilhaX509Ptr cadeia(Confere(sk_X509_new_null(), "sk_X509_new_null"));
    // The root goes along as the chain, so whoever opens the file also gets the issuer. The stack
    // borrows the pointer, and m_ac remains its owner.
    Confere(sk_X509_push(cadeia.get(), m_ac.get()), "sk_X509_push");
    // MAC left out here and added below, so that it is SHA-256 whatever the default.
    Pkcs12Ptr p12(Confere(PKCS12_create(senhaUtf8.constData(), nullptr, m_chave.get(),
                                        m_certificado.get(), cadeia.get(), NID_aes_256_cbc,
                                        NID_aes_256_cbc, PKCS12_DEFAULT_ITER, -1, 0),
                          "PKCS12_create"));
    // Uses the same password as the encryption, so one password opens the file. The -1 takes its
    // length up to the terminating zero, and the null salt asks OpenSSL to generate one.
    Confere(PKCS12_set_mac(p12.get(), senhaUtf8.constData(), -1, nullptr, 0, PKCS12_DEFAULT_ITER,
                           EVP_sha256()),
            "PKCS12_set_mac");
    BioPtr bio = NovaMemoria();
    Confere(i2d_PKCS12_bio(bio.get(), p12.get()), "i2d_PKCS12_bio");
    return Conteudo(bio.get());
}

QString CertificadoTeste::serialHex() const {
    // The text is upper case with an even number of digits, so a serial given as "abc" comes back
    // as "0ABC"; compare values with that in mind.
    BnPtr serial(Confere(ASN1_INTEGER_to_BN(X509_get0_serialNumber(m_certificado.get()), nullptr),
                         "ASN1_INTEGER_to_BN"));
    char* hex = Confere(BN_bn2hex(serial.get()), "BN_bn2hex");
    const QString texto = QString::fromLatin1(hex);
    // The string was allocated by OpenSSL and has to go back through its own free, once QString
    // has its copy.
    OPENSSL_free(hex);
    return texto;
}

QString CertificadoTeste::assunto() const {
    return TextoAssunto(m_certificado.get());
}

ArquivosCertificado CertificadoTeste::gravaEm(const QString& pasta, const QString& senha,
                                              const QString& nome) const {
    if (!QDir().mkpath(pasta))
        throw std::runtime_error(
            QStringLiteral("não foi possível criar a pasta %1").arg(pasta).toStdString());
    const QDir dir(pasta);
    // With the name "loja" the files are loja.pfx, loja.pem, loja-chave.pem and ac.pem. The last
    // name does not depend on `nome`: certificates of different CAs written to one folder would
    // overwrite each other's ac.pem. The password protects the .pfx alone; the key's PEM is in
    // clear.
    ArquivosCertificado arquivos{
        dir.filePath(nome + QStringLiteral(".pfx")), dir.filePath(nome + QStringLiteral(".pem")),
        dir.filePath(nome + QStringLiteral("-chave.pem")), dir.filePath(QStringLiteral("ac.pem"))};
    Grava(arquivos.pkcs12, pkcs12(senha));
    Grava(arquivos.certificado, certificadoPem());
    Grava(arquivos.chave, chavePem());
    Grava(arquivos.ac, acPem());
    return arquivos;
}

// --- AcTeste ----------------------------------------------------------------

AcTeste::AcTeste(const QString& nome) : m_chave(NovaChaveRsa()) {
    NomePtr assunto(Confere(X509_NAME_new(), "X509_NAME_new"));
    AdicionaEntrada(assunto.get(), "C", QStringLiteral("BR"));
    AdicionaEntrada(assunto.get(), "O", QStringLiteral("ICP-Brasil"));
    AdicionaEntrada(assunto.get(), "CN", nome);
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    // Starts two days back and lasts ten years, so it covers the default period of the
    // certificates it issues, which starts one day back and ends after one year.
    m_certificado = NovoCertificado(m_chave.get(), assunto.get(), nullptr, QString(),
                                    agora.addDays(-2), agora.addYears(10));
    X509* ac = m_certificado.get();
    // Verifiers accept a certificate as an issuer only with CA:TRUE, and the key usage that
    // follows must allow signing certificates.
    AdicionaExtensao(ac, ac, NID_basic_constraints, "critical,CA:TRUE");
    AdicionaExtensao(ac, ac, NID_key_usage, "critical,keyCertSign,cRLSign");
    AdicionaExtensao(ac, ac, NID_subject_key_identifier, "hash");
    // Comes after the subject identifier because the root is its own issuer: "keyid:always" looks
    // for that identifier in this very certificate and fails when it is not there yet.
    AdicionaExtensao(ac, ac, NID_authority_key_identifier, "keyid:always");
    Assina(ac, m_chave.get());
}

AcTeste::AcTeste(X509Ptr certificado, ChavePtr chave)
    : m_certificado(std::move(certificado)), m_chave(std::move(chave)) {}

AcTeste AcTeste::Carrega(const QByteArray& certificadoPem, const QByteArray& chavePem) {
    // The BIO reads the caller's bytes in place, without copying them; both arrays outlive the
    // BIOs made over them.
    BioPtr bioCertificado(Confere(
        BIO_new_mem_buf(certificadoPem.constData(), static_cast<int>(certificadoPem.size())),
        "BIO_new_mem_buf"));
    X509Ptr certificado(Confere(PEM_read_bio_X509(bioCertificado.get(), nullptr, nullptr, nullptr),
                                "certificado da AC ilegível"));
    BioPtr bioChave(
        Confere(BIO_new_mem_buf(chavePem.constData(), static_cast<int>(chavePem.size())),
                "BIO_new_mem_buf"));
    ChavePtr chave(Confere(PEM_read_bio_PrivateKey(bioChave.get(), nullptr, nullptr, nullptr),
                           "chave da AC ilegível"));
    // A key from another pair would still sign without an error, but nothing it signed would
    // verify against this certificate, so the mismatch is caught at loading.
    Confere(X509_check_private_key(certificado.get(), chave.get()),
            "a chave não é a do certificado da AC");
    return AcTeste(std::move(certificado), std::move(chave));
}

QByteArray AcTeste::chavePem() const {
    BioPtr bio = NovaMemoria();
    Confere(
        PEM_write_bio_PrivateKey(bio.get(), m_chave.get(), nullptr, nullptr, 0, nullptr, nullptr),
        "PEM_write_bio_PrivateKey");
    return Conteudo(bio.get());
}

AcTeste::AcTeste(AcTeste&&) noexcept = default;
AcTeste& AcTeste::operator=(AcTeste&&) noexcept = default;
AcTeste::~AcTeste() = default;

QByteArray AcTeste::certificadoPem() const {
    return PemDe(m_certificado.get());
}
QString AcTeste::assunto() const {
    return TextoAssunto(m_certificado.get());
}

QString AcTeste::gravaPem(const QString& caminho) const {
    Grava(caminho, certificadoPem());
    return caminho;
}

CertificadoTeste AcTeste::emiteA1(const OpcoesCertificado& opcoes) const {
    ChavePtr chave = NovaChaveRsa();
    QString nomeComum;
    NomesGeraisPtr nomes(Confere(GENERAL_NAMES_new(), "GENERAL_NAMES_new"));
    switch (opcoes.titular) {
    case TitularCertificado::Empresa:
        // Company certificates carry the number twice: after a colon in the common name and again
        // in the otherName, so readers of either place find it.
        nomeComum = opcoes.razaoSocial + u':' + opcoes.cnpj;
        Empilha(nomes.get(), OutroNome(OidCnpj, opcoes.cnpj.toLatin1()));
        break;
    case TitularCertificado::Pessoa: {
        nomeComum = opcoes.nome + u':' + opcoes.cpf;
        // Birth date (8), CPF (11), NIS (11), RG (15), issuing body and state (6).
        const QByteArray dados =
            opcoes.dataNascimento.toLatin1() + opcoes.cpf.toLatin1() + QByteArray(11 + 15 + 6, '0');
        // 51 characters in all: 8 + 11 from the options and 32 zeros for the last three fields.
        // The widths are not checked here, so a birth date or CPF of another length would shift
        // every field after it.
        Empilha(nomes.get(), OutroNome(OidDadosPessoa, dados));
        break;
    }
    // Leaves out the otherName and the colon form, giving a certificate from which no holder's
    // number can be read.
    case TitularCertificado::SemDocumento:
        nomeComum = opcoes.razaoSocial;
        break;
    }
    if (!opcoes.email.isEmpty())
        Empilha(nomes.get(), NomeIa5(GEN_EMAIL, opcoes.email.toUtf8()));

    NomePtr assunto(Confere(X509_NAME_new(), "X509_NAME_new"));
    AdicionaEntrada(assunto.get(), "C", QStringLiteral("BR"));
    AdicionaEntrada(assunto.get(), "O", QStringLiteral("ICP-Brasil"));
    AdicionaEntrada(assunto.get(), "CN", nomeComum);

    // A serial or dates left unset in the options fall back to a random serial and the default
    // period.
    X509Ptr certificado = NovoCertificado(chave.get(), assunto.get(), m_certificado.get(),
                                          opcoes.serial, opcoes.validoDe, opcoes.validoAte);
    X509* c = certificado.get();
    X509* ac = m_certificado.get();
    AdicionaExtensao(c, ac, NID_basic_constraints, "CA:FALSE");
    AdicionaExtensao(c, ac, NID_key_usage,
                     "critical,digitalSignature,nonRepudiation,keyEncipherment");
    AdicionaExtensao(c, ac, NID_ext_key_usage, "clientAuth,emailProtection");
    AdicionaExtensao(c, ac, NID_subject_key_identifier, "hash");
    AdicionaExtensao(c, ac, NID_authority_key_identifier, "keyid:always");
    // Without a document or an e-mail the list is empty, and the extension is left out because an
    // alternative name needs at least one entry. The call stores an encoded copy, so `nomes` is
    // still freed here; the 0 marks the extension as not critical.
    if (sk_GENERAL_NAME_num(nomes.get()) > 0)
        Confere(X509_add1_ext_i2d(c, NID_subject_alt_name, nomes.get(), 0, X509V3_ADD_DEFAULT),
                "X509_add1_ext_i2d");
    // Signed with the CA's key, not with the new `chave`, whose public half is already inside the
    // certificate.
    Assina(c, m_chave.get());
    // The extra reference lets the result go on using the root after this AcTeste is destroyed.
    return CertificadoTeste(std::move(certificado), std::move(chave), Copia(ac));
}

// The name (C, O, CN) and extensions every end certificate of the CA shares;
// `acabamento` adds what one kind adds, before the CA signs.
CertificadoTeste AcTeste::emiteFolha(const QString& organizacao, const QString& nomeComum,
                                     const char* usoChave, const char* usoEstendido,
                                     const std::function<void(X509*)>& acabamento) const {
    ChavePtr chave = NovaChaveRsa();
    NomePtr assunto(Confere(X509_NAME_new(), "X509_NAME_new"));
    AdicionaEntrada(assunto.get(), "C", QStringLiteral("BR"));
    AdicionaEntrada(assunto.get(), "O", organizacao);
    AdicionaEntrada(assunto.get(), "CN", nomeComum);
    // Empty serial and dates: a random serial, valid from yesterday for a year.
    X509Ptr certificado =
        NovoCertificado(chave.get(), assunto.get(), m_certificado.get(), QString(), {}, {});
    X509* c = certificado.get();
    X509* ac = m_certificado.get();
    AdicionaExtensao(c, ac, NID_basic_constraints, "CA:FALSE");
    AdicionaExtensao(c, ac, NID_key_usage, usoChave);
    AdicionaExtensao(c, ac, NID_ext_key_usage, usoEstendido);
    AdicionaExtensao(c, ac, NID_subject_key_identifier, "hash");
    AdicionaExtensao(c, ac, NID_authority_key_identifier, "keyid:always");
    // An empty function tests as false, which is what emiteEditor's {} relies on.
    if (acabamento)
        acabamento(c);
    Assina(c, m_chave.get());
    return CertificadoTeste(std::move(certificado), std::move(chave), Copia(ac));
}

CertificadoTeste AcTeste::emiteServidor() const {
    return emiteFolha(
        QStringLiteral("VELK Teste"), QStringLiteral("localhost"),
        "critical,digitalSignature,keyEncipherment", "serverAuth", [](X509* c) {
            NomesGeraisPtr nomes(Confere(GENERAL_NAMES_new(), "GENERAL_NAMES_new"));
            Empilha(nomes.get(), NomeIp("127.0.0.1"));
            Empilha(nomes.get(), NomeIa5(GEN_DNS, QByteArrayLiteral("localhost")));
            Confere(X509_add1_ext_i2d(c, NID_subject_alt_name, nomes.get(), 0, X509V3_ADD_DEFAULT),
                    "X509_add1_ext_i2d");
        });
}

CertificadoTeste AcTeste::emiteEditor(const QString& nome) const {
    // The publisher's name serves as both organization and common name, and no alternative name is
    // added.
    return emiteFolha(nome, nome, "critical,digitalSignature", "codeSigning", {});
}

} // namespace velk::teste
