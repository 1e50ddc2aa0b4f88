/*
 * Opens the shop's PKCS#12 certificate with OpenSSL, describes it, and hashes, signs and verifies
 * streams with it. A certificate comes from bytes in memory, from a folder searched by serial
 * number, or as a bare public X.509; the first two go through LerPFX, and all of them fill the
 * certificate data through PreencherDadosX509. The certificate, its key and the original PKCS#12
 * bytes are kept as members until DescarregarCertificado drops them. CalcHash, ValidarHash and
 * CertPFXData load the certificate on demand, so callers need no explicit load first. The HTTP
 * back end takes the PKCS#12 bytes from CertPFXData for the TLS client certificate.
 */
#include "UFisDFeOpenSSL.h"

#include "UCaminhos.h"
#include "UFisDFeException.h"
#include "ULog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTimeZone>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace velk {

namespace detalhe {
void LiberaX509::operator()(X509* p) const noexcept {
    X509_free(p);
}
void LiberaChavePrivada::operator()(EVP_PKEY* p) const noexcept {
    EVP_PKEY_free(p);
}
} // namespace detalhe

namespace {

// Turns an OpenSSL free function into a deleter type without state, so the smart pointers below
// stay the size of a plain pointer.
template <auto Libera> struct Liberador {
    template <class T> void operator()(T* p) const noexcept { Libera(p); }
};
using BioPtr = std::unique_ptr<BIO, Liberador<BIO_free_all>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Liberador<PKCS12_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Liberador<EVP_MD_CTX_free>>;
using NomesGeraisPtr = std::unique_ptr<GENERAL_NAMES, Liberador<GENERAL_NAMES_free>>;

// Frees the stack and also drops the reference held on each certificate in it; sk_X509_free alone
// would leave the certificates behind.
struct LiberaPilhaX509 {
    void operator()(STACK_OF(X509) * p) const noexcept { sk_X509_pop_free(p, X509_free); }
};
using PilhaX509Ptr = std::unique_ptr<STACK_OF(X509), LiberaPilhaX509>;

const QString kCRLF = QStringLiteral("\r\n");
constexpr qint64 kBlocoLeitura = 32768;

// PKCS#12 files made by older tools protect the certificate with RC2 or 3DES,
// which OpenSSL 3 keeps in its legacy provider. The handles go back at exit,
// before the library's own clean-up (registered earlier, so it runs later):
// kept past it, the providers were left behind as a leak.
struct Provedores {
    // The default provider is loaded by name because OpenSSL stops loading it by itself once
    // another provider is loaded explicitly: with the legacy one alone, the ordinary algorithms
    // would be gone.
    OSSL_PROVIDER* padrao = OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER* legado = OSSL_PROVIDER_load(nullptr, "legacy");
    Provedores() = default;
    // A copy would unload the same two handles a second time.
    Provedores(const Provedores&) = delete;
    Provedores& operator=(const Provedores&) = delete;
    ~Provedores() {
        // A provider that failed to load is null and is skipped here; without the legacy one, only
        // files that need its old ciphers fail to open.
        if (legado)
            OSSL_PROVIDER_unload(legado);
        if (padrao)
            OSSL_PROVIDER_unload(padrao);
    }
};

// The static local loads the providers on the first call, once even with several threads, so any
// entry point may call this freely.
void CarregaProvedores() {
    static const Provedores provedores;
}

// Returns the newest error and empties the whole queue of this thread, so a later failure can't
// report an old reason. With nothing queued the result is empty, which the search by serial number
// replaces with a text of its own.
QString UltimoErroOpenSSL() {
    const unsigned long codigo = ERR_peek_last_error();
    ERR_clear_error();
    if (codigo == 0)
        return {};
    char texto[256];
    ERR_error_string_n(codigo, texto, sizeof texto);
    return QString::fromUtf8(texto);
}

// These are the lookup names DigestDoStream hands to EVP_get_digestbyname, so they must be spelled
// as OpenSSL knows them.
const char* NomeDigest(TSSLDgst digest) {
    switch (digest) {
    case dgstMD2:
        return "md2";
    case dgstMD4:
        return "md4";
    case dgstMD5:
        return "md5";
    case dgstRMD160:
        return "rmd160";
    case dgstSHA:
        return "sha";
    case dgstSHA1:
        return "sha1";
    case dgstSHA256:
        return "sha256";
    case dgstSHA512:
        return "sha512";
    }
    return "";
}

// A digest context fed with the whole stream.
MdCtxPtr DigestDoStream(QIODevice& stream, TSSLDgst digest) {
    const char* nome = NomeDigest(digest);
    const EVP_MD* md = EVP_get_digestbyname(nome);
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!md || !ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1)
        throw EFisDFeException(QStringLiteral("Erro ao carregar Digest: ") +
                               QString::fromLatin1(nome) + kCRLF + UltimoErroOpenSSL());
    // Hashing starts at the beginning wherever the caller left the stream, and leaves it at the
    // end. A 70000-byte file is read as 32768, 32768 and 4464 bytes, so memory use doesn't grow
    // with the size.
    stream.seek(0);
    const qint64 tamanho = stream.size();
    QByteArray bloco(kBlocoLeitura, Qt::Uninitialized);
    qint64 lidos = 0;
    while (lidos < tamanho) {
        const qint64 n = stream.read(bloco.data(), kBlocoLeitura);
        if (n <= 0)
            break;
        EVP_DigestUpdate(ctx.get(), bloco.constData(), static_cast<size_t>(n));
        lidos += n;
    }
    // The digest is not finished yet: the caller ends it as a plain hash, a signature or a
    // verification, each with its own Final call.
    return ctx;
}

QString Hex(const unsigned char* dados, size_t tamanho) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(dados), static_cast<qsizetype>(tamanho))
            .toHex()
            .toUpper());
}

// The serial as its DER content bytes, the form the certificate stores show
// (a leading zero byte stays).
QString SerieHex(X509* certificado) {
    const ASN1_INTEGER* serie = X509_get0_serialNumber(certificado);
    unsigned char* der = nullptr;
    // With a null output pointer OpenSSL allocates the buffer itself, hence the OPENSSL_free on
    // both ways out.
    const int tamanho = i2d_ASN1_INTEGER(serie, &der);
    // Two bytes or fewer hold at most the tag and the length, and a negative size is an error:
    // either way there is no serial to show.
    if (tamanho <= 2) {
        OPENSSL_free(der);
        return {};
    }
    // Skips the tag and the length byte; when the length has its high bit set, the low seven bits
    // count further length bytes to skip. For 02 03 00 A1 B2 the content starts at 2 and gives
    // "00A1B2"; a second byte of 81 would move the start to 3.
    int inicio = 2;
    if (der[1] & 0x80)
        inicio += der[1] & 0x7F;
    const QString r = Hex(der + inicio, static_cast<size_t>(tamanho - inicio));
    OPENSSL_free(der);
    return r;
}

// Gives a text such as "C=BR, O=Loja, CN=Nome". Without clearing ESC_MSB, accented letters would
// come out as escaped bytes, "ã" as \C3\A3.
QString TextoNome(const X509_NAME* nome) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    // Names in the order of the certificate (CN last), UTF-8 kept as it is.
    const unsigned long flags =
        (ASN1_STRFLGS_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) | XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_FN_SN;
    X509_NAME_print_ex(bio.get(), nome, 0, flags);
    char* dados = nullptr;
    // The pointer belongs to the BIO; fromUtf8 copies the text before the BIO is freed on return.
    const long tamanho = BIO_get_mem_data(bio.get(), &dados);
    return QString::fromUtf8(dados, tamanho);
}

QDateTime DataHora(const ASN1_TIME* momento) {
    struct tm t {};
    // The null test matters: ASN1_TIME_to_tm takes a null time as the current moment, and a
    // missing date would look like a real one. An invalid QDateTime is returned instead.
    if (!momento || ASN1_TIME_to_tm(momento, &t) != 1)
        return {};
    // The tm fields count years from 1900 and months from 0, and hold UTC. The result is local
    // time: 02:30 UTC on the 10th becomes 23:30 on the 9th at UTC-3.
    return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
                     QTime(t.tm_hour, t.tm_min, t.tm_sec), QTimeZone::utc())
        .toLocalTime();
}

// The text of an otherName value: the content of an OCTET STRING or of a
// character string, the encoded bytes otherwise.
QString ValorOtherName(const ASN1_TYPE* valor) {
    if (!valor)
        return {};
    switch (valor->type) {
    case V_ASN1_OCTET_STRING:
    case V_ASN1_UTF8STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_VISIBLESTRING:
    // These types all share the ASN1_STRING layout. Latin-1 makes each byte one character, so
    // fixed positions inside the value can be cut by character index.
    case V_ASN1_T61STRING: {
        const ASN1_STRING* s = valor->value.asn1_string;
        return QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                                   ASN1_STRING_length(s));
    }
    default: {
        // Any other type is encoded again whole, so tag and length bytes come before the content
        // in this text.
        unsigned char* der = nullptr;
        const int tamanho = i2d_ASN1_TYPE(valor, &der);
        const QString r = tamanho > 0
                              ? QString::fromLatin1(reinterpret_cast<const char*>(der), tamanho)
                              : QString();
        OPENSSL_free(der);
        return r;
    }
    }
}

// ICP-Brasil: the company's CNPJ in otherName 2.16.76.1.3.3; a person's data
// (birth date, CPF, ...) in 2.16.76.1.3.1.
QString CNPJDaExtensao(X509* certificado) {
    // The decoded list is ours to free. It is null when the certificate has no subject alternative
    // name or it can't be decoded, and the result is then empty.
    NomesGeraisPtr nomes(static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificado, NID_subject_alt_name, nullptr, nullptr)));
    if (!nomes)
        return {};
    QString cpf;
    bool temCpf = false;
    for (int i = 0; i < sk_GENERAL_NAME_num(nomes.get()); ++i) {
        const GENERAL_NAME* nome = sk_GENERAL_NAME_value(nomes.get(), i);
        if (nome->type != GEN_OTHERNAME)
            continue;
        char oid[64];
        // The final 1 asks for the dotted numbers even if OpenSSL has a name for the identifier;
        // the comparisons below depend on that form.
        OBJ_obj2txt(oid, sizeof oid, nome->d.otherName->type_id, 1);
        const QLatin1String id(oid);
        // The company's number ends the search at once, even if a person's entry came first; the
        // CPF is only the fallback returned after the loop.
        if (id == QLatin1String("2.16.76.1.3.3"))
            return ValorOtherName(nome->d.otherName->value).trimmed().left(14);
        if (!temCpf && id == QLatin1String("2.16.76.1.3.1")) {
            // The first 8 characters are the birth date and the next 11 the CPF:
            // "0101198012345678909" gives "12345678909". Only the first such entry counts.
            cpf = ValorOtherName(nome->d.otherName->value).trimmed().mid(8, 11);
            temCpf = true;
        }
    }
    return cpf;
}

struct ConteudoPFX {
    X509Ptr certificado;
    ChavePrivadaPtr chave;
};

// False when the data are not PKCS#12 or the password does not open them.
bool LerPFX(const QByteArray& dados, const QByteArray& senha, ConteudoPFX& conteudo) {
    CarregaProvedores();
    // The BIO reads straight from the caller's bytes without copying them, so they must stay alive
    // until the parse ends.
    BioPtr bio(BIO_new_mem_buf(dados.constData(), static_cast<int>(dados.size())));
    Pkcs12Ptr p12(bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr);
    if (!p12)
        return false;
    EVP_PKEY* chave = nullptr;
    X509* certificado = nullptr;
    STACK_OF(X509)* cadeia = nullptr;
    const int ok = PKCS12_parse(p12.get(), senha.constData(), &chave, &certificado, &cadeia);
    // The three results get owners before the outcome is checked, so none leaks on failure. The
    // extra certificates of the chain are not used and go away on return.
    PilhaX509Ptr liberaCadeia(cadeia);
    conteudo.chave.reset(chave);
    conteudo.certificado.reset(certificado);
    // A file without a private key still counts as read; its key stays null, and CalcHash refuses
    // to sign with it.
    return ok == 1 && conteudo.certificado;
}

// Sorting by name fixes the order of the search: if two files hold the same serial, the first by
// name is used.
QStringList ArquivosPFX(const QString& pasta) {
    QDir dir(MapeiaCaminho(pasta));
    QStringList r;
    const QStringList nomes =
        dir.entryList({QStringLiteral("*.pfx"), QStringLiteral("*.p12")}, QDir::Files, QDir::Name);
    for (const QString& nome : nomes)
        r << dir.filePath(nome);
    return r;
}

// A file that can't be opened gives empty data, which LerPFX rejects, so it is handled like any
// other unreadable certificate.
QByteArray LerArquivo(const QString& caminho) {
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        return {};
    return arquivo.readAll();
}

} // namespace

void PreencherDadosX509(TDadosCertificado& dados, X509* certificado) {
    dados.Clear();
    dados.SetNumeroSerie(SerieHex(certificado));
    unsigned char sha1[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    // The thumbprint is the SHA-1 of the whole DER certificate, 20 bytes shown as 40 hex digits.
    if (X509_digest(certificado, EVP_sha1(), sha1, &tamanho) == 1)
        dados.SetThumbPrint(Hex(sha1, tamanho));
    dados.SetSubjectName(TextoNome(X509_get_subject_name(certificado)));
    // A CNPJ already present is kept. The value from the extension may be a person's CPF, so this
    // field can hold 11 digits instead of 14.
    if (dados.CNPJ().isEmpty())
        dados.SetCNPJ(CNPJDaExtensao(certificado));
    dados.SetDataVenc(DataHora(X509_get0_notAfter(certificado)));
    dados.SetDataInicioValidade(DataHora(X509_get0_notBefore(certificado)));
    dados.SetIssuerName(TextoNome(X509_get_issuer_name(certificado)));
    unsigned char* der = nullptr;
    // This is the same Base64 DER form that CarregarCertificadoPublico reads.
    const int tamanhoDer = i2d_X509(certificado, &der);
    if (tamanhoDer > 0)
        dados.SetDERBase64(QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(der), tamanhoDer).toBase64()));
    OPENSSL_free(der);
    dados.SetTipo(tpcA1);
}

TDFeOpenSSL::TDFeOpenSSL(TDFeSSL& ADFeSSL) : TDFeSSLCryptClass(ADFeSSL) {
    CarregaProvedores();
}

TDFeOpenSSL::~TDFeOpenSSL() {
    TDFeOpenSSL::DescarregarCertificado();
}

QByteArray TDFeOpenSSL::CertPFXData() {
    if (!FpCertificadoLido)
        CarregarCertificado();
    return FPFXCarregado;
}

void TDFeOpenSSL::CarregarCertificadoDeDadosPFX() {
    // The old key goes first, so a failed load can't leave it behind for signing.
    FChave.reset();
    const QByteArray dados = FpDFeSSL.DadosPFX();
    QByteArray senha = FpDFeSSL.Senha();
    ConteudoPFX conteudo;
    const bool ok = LerPFX(dados, senha, conteudo);
    // The password copy is wiped before the outcome is checked, so the exception path doesn't skip
    // it.
    LimparSenha(senha);
    if (!ok)
        throw EFisDFeException(QStringLiteral("Erro ao ler informações do Certificado.") + kCRLF +
                               QStringLiteral("Provavelmente a senha está errada") + kCRLF +
                               UltimoErroOpenSSL());
    FCertificado = std::move(conteudo.certificado);
    FChave = std::move(conteudo.chave);
    FPFXCarregado = dados;
    PreencherDadosX509(FpDadosCertificado, FCertificado.get());
}

// Tries the one configured password on each file and takes the first whose serial matches. The
// comparison is exact text against SerieHex: upper case, leading zero byte included, so "a1b2"
// doesn't match "00A1B2".
void TDFeOpenSSL::CarregarCertificadoDeNumeroSerie() {
    const QString serie = FpDFeSSL.NumeroSerie();
    QByteArray senha = FpDFeSSL.Senha();
    // Files that could not be opened, each with the loader's reason: the
    // wanted certificate may be among them.
    QStringList ilegiveis;
    for (const QString& caminho : ArquivosPFX(FpDFeSSL.PastaCertificados())) {
        const QByteArray dados = LerArquivo(caminho);
        ConteudoPFX conteudo;
        if (!LerPFX(dados, senha, conteudo)) {
            // Reading the reason also empties the error queue, so each file is listed with its own
            // error and not that of the one before.
            const QString motivo = UltimoErroOpenSSL();
            ilegiveis << QFileInfo(caminho).fileName() + QStringLiteral(": ") +
                             (motivo.isEmpty() ? QStringLiteral("conteúdo inválido") : motivo);
            continue;
        }
        if (SerieHex(conteudo.certificado.get()) != serie)
            continue;
        LimparSenha(senha);
        FCertificado = std::move(conteudo.certificado);
        FChave = std::move(conteudo.chave);
        FPFXCarregado = dados;
        PreencherDadosX509(FpDadosCertificado, FCertificado.get());
        return;
    }
    LimparSenha(senha);
    // No match, but some files stayed closed: the message names them, since reporting the
    // certificate as not found could mislead.
    if (!ilegiveis.isEmpty()) {
        const QString texto = QStringLiteral("Certificado Série: \"") + serie +
                              QStringLiteral("\", arquivo de certificado ilegível!") + kCRLF +
                              ilegiveis.join(kCRLF);
        GravaLog(texto + kCRLF + QStringLiteral("Pasta de certificados: ") +
                 MapeiaCaminho(FpDFeSSL.PastaCertificados()));
        throw EFisDFeException(texto);
    }
    // The shop sees the message once; the log keeps where it was looked for.
    GravaLog(QStringLiteral("Certificado Série: \"") + serie +
             QStringLiteral("\", não encontrado na pasta de certificados: ") +
             MapeiaCaminho(FpDFeSSL.PastaCertificados()));
    throw EFisDFeException(QStringLiteral("Certificado Série: \"") + serie +
                           QStringLiteral("\", não encontrado!"));
}

// Lists the certificates that open with the configured password and silently passes over the rest.
// Only descriptive data are kept: each certificate and key is freed at the end of its turn.
void TDFeOpenSSL::LerCertificadosStore() {
    FpListaCertificados.Clear();
    QByteArray senha = FpDFeSSL.Senha();
    for (const QString& caminho : ArquivosPFX(FpDFeSSL.PastaCertificados())) {
        ConteudoPFX conteudo;
        if (!LerPFX(LerArquivo(caminho), senha, conteudo)) {
            // Errors of skipped files must not surface later as the reason for an unrelated
            // failure.
            ERR_clear_error();
            continue;
        }
        TDadosCertificado& dados = FpListaCertificados.New();
        PreencherDadosX509(dados, conteudo.certificado.get());
        // Must follow PreencherDadosX509, which sets the type to tpcA1.
        dados.SetTipo(tpcDesconhecido);
    }
    LimparSenha(senha);
}

QString TDFeOpenSSL::Versao() {
    return OpenSSLVersion();
}

QString TDFeOpenSSL::OpenSSLVersion() const {
    return QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION));
}

bool TDFeOpenSSL::OpenSSLOldVersion() const {
    // OpenSSL packs its version in hex, and 0x10100000 is 1.1.0. The number comes from the library
    // loaded at run time, not from the headers.
    return OpenSSL_version_num() < 0x10100000L;
}

// Returns raw bytes, not hex: the digest itself, 20 bytes for SHA-1, or with Assina the signature
// over it made with the private key.
QByteArray TDFeOpenSSL::CalcHash(QIODevice& AStream, TSSLDgst Digest, bool Assina) {
    if (Assina && !FChave)
        CarregarCertificado();
    // Still no key after loading means the certificate came without one.
    if (Assina && !FChave)
        throw EFisDFeException(QStringLiteral("Certificado sem Chave Privada"));
    MdCtxPtr ctx = DigestDoStream(AStream, Digest);
    if (Assina) {
        // EVP_PKEY_get_size gives the largest possible signature; the real length can be shorter,
        // as with elliptic curve keys, so the buffer is cut below.
        QByteArray assinatura(EVP_PKEY_get_size(FChave.get()), Qt::Uninitialized);
        unsigned int tamanho = 0;
        if (EVP_SignFinal(ctx.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &tamanho,
                          FChave.get()) != 1)
            throw EFisDFeException(QStringLiteral("Erro ao assinar com o Certificado: ") +
                                   UltimoErroOpenSSL());
        assinatura.truncate(tamanho);
        return assinatura;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &tamanho);
    return QByteArray(reinterpret_cast<const char*>(digest), tamanho);
}

bool TDFeOpenSSL::ValidarHash(QIODevice& AStream, TSSLDgst Digest, const QByteArray& Hash,
                              bool Assinado) {
    // Checking a signature needs only the certificate, so one loaded by CarregarCertificadoPublico
    // is enough.
    if (Assinado && !FCertificado)
        CarregarCertificado();
    MdCtxPtr ctx = DigestDoStream(AStream, Digest);
    if (Assinado) {
        const int r = EVP_VerifyFinal(
            ctx.get(), reinterpret_cast<const unsigned char*>(Hash.data()),
            static_cast<unsigned int>(Hash.size()), X509_get0_pubkey(FCertificado.get()));
        ERR_clear_error();
        // EVP_VerifyFinal returns 0 for a signature that doesn't match and a negative number for
        // an error; both count as not valid, and no exception is raised.
        return r == 1;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &tamanho);
    // The whole digest and nothing else.
    return Hash == QByteArray::fromRawData(reinterpret_cast<const char*>(digest), tamanho);
}

void TDFeOpenSSL::DescarregarCertificado() {
    FChave.reset();
    FCertificado.reset();
    FPFXCarregado.clear();
    TDFeSSLCryptClass::DescarregarCertificado();
}

// Whatever was loaded is dropped first, so a false result leaves no certificate behind. On success
// there is neither a private key nor PKCS#12 bytes, only what verification needs.
bool TDFeOpenSSL::CarregarCertificadoPublico(const QByteArray& DadosX509Base64) {
    DescarregarCertificado();
    const QByteArray der = QByteArray::fromBase64(DadosX509Base64);
    // d2i_X509 moves the pointer it is given past the data it reads, so it gets a separate one.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    X509Ptr certificado(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!certificado) {
        ERR_clear_error();
        return false;
    }
    FCertificado = std::move(certificado);
    PreencherDadosX509(FpDadosCertificado, FCertificado.get());
    return true;
}

} // namespace velk
