/*
 * Loads a digital certificate and uses it to sign and check XML, compute digests and send
 * requests, with TDFeSSL as facade over three replaceable back ends: crypto, HTTP and XML
 * signature. The facade keeps the certificate source and password; a new source unloads a loaded
 * certificate, and the next step that needs one loads it again. Back ends hold a reference to the
 * facade and read their settings from it, so it must outlive them. A send through Enviar runs in
 * the calling thread or in a detached one, and both take FSendLock.
 */
#include "UFisDFeSSL.h"

#include "UArquivoAtomico.h"
#include "UCaminhos.h"
#include "UFisChaveAcesso.h"
#include "UFisDFeException.h"
#include "UFisDFeHttpCurl.h"
#include "UFisDFeOpenSSL.h"
#include "UFisDFeXsLibXml2.h"
#include "URelogio.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <chrono>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <thread>

namespace velk {

namespace {

const QString kNaoSuportado = QStringLiteral(" não suportado em: ");
const QString kCRLF = QStringLiteral("\r\n");

QString Aspas(const QString& texto) {
    return u'"' + texto + u'"';
}

// Letters and digits only, upper case.
QString SomenteAlfaNumerico(const QString& texto) {
    // Punctuation goes and letters stay, since a CNPJ may contain letters: "12.345.678/0001-95"
    // becomes "12345678000195".
    QString r;
    for (const QChar c : texto)
        if (c.isLetterOrNumber())
            r += c.toUpper();
    return r;
}

// XOR of each byte with the key byte at the same place, the key repeating when shorter. Applying
// it twice with one key gives the input back, so SetSenha and Senha share it. The key must not be
// empty when valor has bytes, because the index is taken modulo its size.
QByteArray Combina(const QByteArray& valor, const QByteArray& chave) {
    QByteArray r(valor.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < valor.size(); ++i)
        r[i] = static_cast<char>(valor[i] ^ chave[i % chave.size()]);
    return r;
}

// Text forms are made here only, so the crypto back ends deal in raw bytes. Hexadecimal comes out
// in upper case, which matters to callers that compare it as text.
QByteArray Saida(const QByteArray& bytes, TSSLHashOutput modo) {
    switch (modo) {
    case outHexa:
        return bytes.toHex().toUpper();
    case outBase64:
        return bytes.toBase64().trimmed();
    case outBinary:
        break;
    }
    return bytes;
}

// The back ends that exist here: every stored crypto choice but Capicom gets the
// OpenSSL back end, the only XML signer is the libxml2 one.
std::unique_ptr<TDFeSSLCryptClass> NovoCrypt(TSSLCryptLib lib, TDFeSSL& ssl) {
    // A refused choice throws instead of falling back to another back end. cryNone gets the base
    // class, whose operations mostly raise "não suportado".
    switch (lib) {
    case cryOpenSSL:
    case cryWinCrypt:
    case cryCNGCrypt:
        return std::make_unique<TDFeOpenSSL>(ssl);
    case cryCapicom:
        throw EFisDFeException(
            QStringLiteral("Suporte a libCapicom foi desativado por compilação (DFE_SEM_CAPICOM)"));
    case cryNone:
        break;
    }
    return std::make_unique<TDFeSSLCryptClass>(ssl);
}

// Every HTTP choice (WinHTTP, WinINet, Indy, OpenSSL) is served by the one
// HTTPS back end of this system.
std::unique_ptr<TDFeSSLHttpClass> NovoHttp(TSSLHttpLib lib, TDFeSSL& ssl) {
    if (lib == httpNone)
        return std::make_unique<TDFeSSLHttpClass>(ssl);
    return std::make_unique<TDFeHttpCurl>(ssl);
}

QString MensagemDe(const std::exception& e) {
    // The cast picks the Unicode message of the program's own exceptions; for others what() is
    // read as UTF-8.
    if (const auto* fis = dynamic_cast<const EFisException*>(&e))
        return fis->Mensagem();
    return QString::fromUtf8(e.what());
}

std::unique_ptr<TDFeSSLXmlSignClass> NovoXmlSign(TSSLXmlSignLib lib, TDFeSSL& ssl) {
    // As in NovoCrypt, a refused choice throws before anything is replaced, and xsNone gets the
    // base class, whose signing by text raises.
    switch (lib) {
    case xsLibXml2:
        return std::make_unique<TDFeSSLXmlSignLibXml2>(ssl);
    case xsXmlSec:
        throw EFisDFeException(QStringLiteral("Suporte a \"xsXmlSec\" foi desativado por "
                                              "compilação (DFE_SEM_OPENSSL ou DFE_SEM_XMLSEC)"));
    case xsMsXml:
        throw EFisDFeException(
            QStringLiteral("Suporte a \"xsMsXml\" foi desativado por compilação (DFE_SEM_MSXML)"));
    case xsMsXmlCapicom:
        throw EFisDFeException(
            QStringLiteral("Suporte a \"xsMsXmlCapicom\" foi desativado por compilação "
                           "(DFE_SEM_MSXML) e só existe no Windows"));
    case xsNone:
        break;
    }
    return std::make_unique<TDFeSSLXmlSignClass>(ssl);
}

} // namespace

void LimparSenha(QByteArray& senha) {
    if (!senha.isEmpty()) {
        // Detaching gives this array a buffer of its own, so the wipe cannot zero another
        // QByteArray that shares the data. CalcHMAC relies on this: its key copy starts out
        // sharing the caller's bytes.
        senha.detach();
        // A plain memset before a release may be optimised away; OPENSSL_cleanse is made not to
        // be.
        OPENSSL_cleanse(senha.data(), static_cast<size_t>(senha.size()));
    }
    senha.clear();
}

bool DeclaraUtf8(const QByteArray& xml) {
    // Only the first 50 bytes are searched, in lower case, so "UTF-8" and "utf-8" both match and
    // an "encoding" deeper in the document is not mistaken for the declaration.
    const QByteArray inicio = xml.left(50).toLower();
    const qsizetype p = inicio.indexOf("encoding");
    return p >= 0 && inicio.indexOf("utf-8", p) >= 0;
}

QByteArray ObterDeclaracaoXML(const QByteArray& xml) {
    const qsizetype inicio = xml.indexOf("<?");
    if (inicio < 0)
        return {};
    const qsizetype fim = xml.indexOf("?>", inicio);
    if (fim < 0)
        return {};
    // The added 2 takes in the closing "?>", so the result can be put back or removed as one
    // piece.
    return xml.mid(inicio, fim + 2 - inicio);
}

QByteArray RemoverDeclaracaoXML(const QByteArray& xml) {
    const QByteArray declaracao = ObterDeclaracaoXML(xml);
    if (declaracao.isEmpty())
        return xml;
    QByteArray r = xml;
    // The declaration was cut from this same text, so indexOf finds it and r keeps everything
    // before and after it.
    r.remove(xml.indexOf(declaracao), declaracao.size());
    return r;
}

// ---------------------------------------------------------------- certificate data

QString RazaoSocialDoAssunto(const QString& subjectName) {
    const qsizetype cn = subjectName.indexOf(QLatin1String("CN="));
    if (cn < 0)
        return {};
    const qsizetype inicio = cn + 3;
    // The name ends at the colon that comes before the document number, or at the next comma when
    // there is none: "CN=EMPRESA X:123, O=Y" gives "EMPRESA X" and "CN=EMPRESA X, O=Y" gives the
    // same.
    qsizetype fim = subjectName.indexOf(u':', inicio);
    if (fim < 0)
        fim = subjectName.indexOf(u',', inicio);
    return fim < 0 ? subjectName.mid(inicio) : subjectName.mid(inicio, fim - inicio);
}

QString CNPJDoAssunto(const QString& subjectName) {
    const qsizetype cn = subjectName.indexOf(QLatin1String("CN="));
    if (cn < 0)
        return {};
    const qsizetype doisPontos = subjectName.indexOf(u':', cn + 3);
    if (doisPontos < 0)
        return {};
    // At most 14 characters are taken after the colon, the length of a CNPJ. The result counts
    // only when its check as CNPJ or CPF passes; otherwise the caller gets an empty string, not a
    // doubtful number.
    const QString documento = SomenteAlfaNumerico(subjectName.mid(doisPontos + 1, 14));
    if (ValidarCNPJ(documento) || ValidarCPF(documento))
        return documento;
    return {};
}

QString CertificadoraDoEmissor(const QString& issuerName) {
    const qsizetype cn = issuerName.indexOf(QLatin1String("CN="));
    if (cn < 0)
        return {};
    const qsizetype inicio = cn + 3;
    // The name stops before "RFB", or at the comma when that mark is absent: "CN=AC TESTE RFB G5,
    // O=Y" gives "AC TESTE", with the space before the mark removed by trimmed().
    qsizetype fim = issuerName.indexOf(QLatin1String("RFB"), inicio);
    if (fim < 0)
        fim = issuerName.indexOf(u',', inicio);
    return (fim < 0 ? issuerName.mid(inicio) : issuerName.mid(inicio, fim - inicio)).trimmed();
}

void TDadosCertificado::Clear() {
    FNumeroSerie.clear();
    FIssuerName.clear();
    FCertificadora.clear();
    FSubjectName.clear();
    FRazaoSocial.clear();
    FCNPJ.clear();
    FDERBase64.clear();
    FThumbPrint.clear();
    FDataVenc = {};
    FDataInicioValidade = {};
    FTipo = tpcDesconhecido;
}

// The issuer name and the short name derived from it change together, so one never describes a
// different certificate than the other.
void TDadosCertificado::SetIssuerName(const QString& valor) {
    FIssuerName = valor;
    FCertificadora = CertificadoraDoEmissor(valor);
}

// Company name and document number are both cut from the subject, so they are refreshed here; a
// subject without "CN=" empties them.
void TDadosCertificado::SetSubjectName(const QString& valor) {
    FSubjectName = valor;
    FRazaoSocial = RazaoSocialDoAssunto(valor);
    FCNPJ = CNPJDoAssunto(valor);
}

// Each item lives in its own allocation, so the returned reference stays valid while the list
// grows, until that item is removed.
TDadosCertificado& TListaCertificados::New() {
    FItens.push_back(std::make_unique<TDadosCertificado>());
    return *FItens.back();
}

// Takes over ownership of Obj and returns its place in the list.
int TListaCertificados::Add(std::unique_ptr<TDadosCertificado> Obj) {
    FItens.push_back(std::move(Obj));
    return Count() - 1;
}

// ---------------------------------------------------------------- crypto back-end base

TDFeSSLCryptClass::TDFeSSLCryptClass(TDFeSSL& ADFeSSL) : FpDFeSSL(ADFeSSL) {}

TDFeSSLCryptClass::~TDFeSSLCryptClass() = default;

// Does not return: it throws with the operation and the class name. That is why the methods below
// that have a result end on this call without a return statement.
void TDFeSSLCryptClass::NaoSuportado(const QString& operacao) const {
    throw EFisDFeException(Aspas(operacao) + kNaoSuportado + ClassName());
}

// Here these are the bytes set in the facade; TDFeOpenSSL overrides this with the bytes its loaded
// certificate came from.
QByteArray TDFeSSLCryptClass::CertPFXData() {
    return FpDFeSSL.DadosPFX();
}

void TDFeSSLCryptClass::LerArquivoPFX() {
    const QString caminho = FpDFeSSL.ArquivoPFX();
    QFile arquivo(MapeiaCaminho(caminho));
    if (!arquivo.exists())
        throw EFisDFeException(QStringLiteral("Arquivo: ") + caminho +
                               QStringLiteral(" não encontrado"));
    if (!arquivo.open(QIODevice::ReadOnly))
        throw EFisDFeException(QStringLiteral("Arquivo: ") + caminho +
                               QStringLiteral(" não encontrado"));
    // Storing new bytes makes them the certificate source: SetDadosPFX clears the file name, URL
    // and serial number, so a later load starts from the bytes and does not read the file again.
    FpDFeSSL.SetDadosPFX(arquivo.readAll());
    CarregarCertificadoDeDadosPFX();
}

void TDFeSSLCryptClass::BaixarPFXDaURL() {
    // File name and URL are kept in locals because reading the local copy goes through
    // SetDadosPFX, which clears both in the facade, and they are still needed for the request, the
    // messages and the saved file.
    const QString arquivo = FpDFeSSL.ArquivoPFX();
    const QString endereco = FpDFeSSL.URLPFX();
    const QString caminho = arquivo.isEmpty() ? QString() : MapeiaCaminho(arquivo);
    QString cnpjAnterior;
    if (!caminho.isEmpty() && QFileInfo::exists(caminho)) {
        LerArquivoPFX();
        PreencherDadosCertificado();
        // A copy with 16 days left is kept; one with 15 left is replaced, unless its file was
        // written today, which limits the download to one a day.
        const qint64 diasRestantes = Hoje().daysTo(FpDadosCertificado.DataVenc().date());
        cnpjAnterior = FpDadosCertificado.CNPJ();
        // A local copy far from expiry, or renewed today, is used as it is.
        if (diasRestantes > 15 || QFileInfo(caminho).lastModified().date() >= Hoje())
            return;
    }

    QByteArray dados;
    const bool usaCertificado = FpDFeSSL.UseCertificateHTTP();
    // This request fetches the certificate itself, so it must not ask for a client certificate.
    // The setting is put back on success and on failure, or later sends would go out without one.
    FpDFeSSL.SetUseCertificateHTTP(false);
    try {
        dados = FpDFeSSL.HTTPGet(endereco);
    } catch (...) {
        FpDFeSSL.SetUseCertificateHTTP(usaCertificado);
        throw;
    }
    FpDFeSSL.SetUseCertificateHTTP(usaCertificado);
    const int codigo = FpDFeSSL.HTTPResultCode();
    // HTTPGet does not judge the status, so it is checked here before the bytes are treated as a
    // certificate.
    if (codigo < 200 || codigo > 202)
        throw EFisDFeException(
            QStringLiteral("Http erro %1, baixando Certificado de %2").arg(codigo).arg(endereco));
    if (dados.isEmpty())
        throw EFisDFeException(QStringLiteral("Certificado obtido de %1 é inválido").arg(endereco));

    try {
        FpDFeSSL.SetDadosPFX(dados);
        // CertificadoLido is still false during a load, so SetDadosPFX unloads nothing by itself.
        // This call drops what the local copy left before the new bytes are read.
        DescarregarCertificado();
        CarregarCertificadoDeDadosPFX();
    } catch (const std::exception&) {
        throw EFisDFeException(QStringLiteral("Certificado obtido de %1 é inválido").arg(endereco));
    }
    // Guards against the address handing out another company's certificate. It applies only when a
    // local copy gave a CNPJ; on a first download there is nothing to compare with.
    if (!cnpjAnterior.isEmpty() && FpDadosCertificado.CNPJ() != cnpjAnterior)
        throw EFisDFeException(
            QStringLiteral("CNPJ do Certificado obtido de %1 é diferente do CNPJ atual")
                .arg(endereco));
    if (!caminho.isEmpty()) {
        // The old copy stays until the new one is whole on disk; a key file
        // is readable by its owner only.
        QString erro;
        // The file is written last, after the new bytes have loaded and passed the CNPJ check, so
        // a bad download never replaces a working local copy.
        QDir().mkpath(QFileInfo(caminho).absolutePath());
        if (!GravaArquivoAtomico(caminho, dados, &erro, TPermissaoArquivo::SoDono))
            throw EFisDFeException(erro);
    }
}

void TDFeSSLCryptClass::CarregarCertificadoDeDadosPFX() {
    throw EFisDFeException(Aspas(QStringLiteral("CarregarCertificadoDeDadosPFX")) +
                           QStringLiteral(" não implementado em: ") + ClassName());
}

void TDFeSSLCryptClass::CarregarCertificadoDeNumeroSerie() {
    NaoSuportado(QStringLiteral("CarregarCertificadoDeNumeroSerie"));
}

// Empty hook, called once the source has been loaded, for back ends that read the certificate data
// in a separate step.
void TDFeSSLCryptClass::PreencherDadosCertificado() {}

void TDFeSSLCryptClass::Clear() {
    FpDadosCertificado.Clear();
    FpListaCertificados.Clear();
}

QString TDFeSSLCryptClass::Versao() {
    return {};
}

QByteArray TDFeSSLCryptClass::CalcHash(QIODevice&, TSSLDgst, bool) {
    NaoSuportado(QStringLiteral("CalcHash"));
}

bool TDFeSSLCryptClass::ValidarHash(QIODevice&, TSSLDgst, const QByteArray&, bool) {
    NaoSuportado(QStringLiteral("ValidarHash"));
}

// Clears the data and the flag together; CarregarSeNecessario looks at both, so leaving either one
// behind would stop the next load.
void TDFeSSLCryptClass::DescarregarCertificado() {
    Clear();
    FpCertificadoLido = false;
}

QString TDFeSSLCryptClass::SelecionarCertificado() {
    NaoSuportado(QStringLiteral("SelecionarCertificado"));
}

void TDFeSSLCryptClass::LerCertificadosStore() {
    NaoSuportado(QStringLiteral("LerCertificadosStore"));
}

bool TDFeSSLCryptClass::CarregarCertificadoPublico(const QByteArray&) {
    NaoSuportado(QStringLiteral("CarregarCertificadoPublico"));
}

// Loads from the first source that is set, in the order URL, bytes, file, serial number. The URL
// comes before the file because the file may be only the local copy of the download. With no
// source set it throws.
void TDFeSSLCryptClass::CarregarCertificado() {
    DescarregarCertificado();
    Clear();
    try {
        if (!FpDFeSSL.URLPFX().isEmpty())
            BaixarPFXDaURL();
        else if (!FpDFeSSL.DadosPFX().isEmpty())
            CarregarCertificadoDeDadosPFX();
        else if (!FpDFeSSL.ArquivoPFX().isEmpty())
            LerArquivoPFX();
        else if (!FpDFeSSL.NumeroSerie().isEmpty())
            CarregarCertificadoDeNumeroSerie();
        else
            throw EFisDFeException(
                QStringLiteral("DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !"));
        PreencherDadosCertificado();
    } catch (...) {
        // A load that fails halfway leaves no partial certificate behind; the caller still gets
        // the original exception.
        DescarregarCertificado();
        throw;
    }
    // Set only at the very end, so the facade setters called during the load see no loaded
    // certificate and do not unload the one in progress.
    FpCertificadoLido = true;
}

void TDFeSSLCryptClass::CarregarSeNecessario() {
    // Either sign is enough to skip the load: data with a serial number, or a finished load. The
    // second keeps a certificate without serial number from being loaded again on each getter.
    if (FpDadosCertificado.NumeroSerie().isEmpty() && !FpCertificadoLido)
        CarregarCertificado();
}

// This getter and the ones down to CertTipo load the certificate on first use, so a simple read
// can open a file, go to the network or throw.
QString TDFeSSLCryptClass::CertNumeroSerie() {
    CarregarSeNecessario();
    return FpDadosCertificado.NumeroSerie();
}

QString TDFeSSLCryptClass::CertIssuerName() {
    CarregarSeNecessario();
    return FpDadosCertificado.IssuerName();
}

QString TDFeSSLCryptClass::CertCertificadora() {
    CarregarSeNecessario();
    return FpDadosCertificado.Certificadora();
}

QDateTime TDFeSSLCryptClass::CertDataVenc() {
    CarregarSeNecessario();
    return FpDadosCertificado.DataVenc();
}

QString TDFeSSLCryptClass::CertSubjectName() {
    CarregarSeNecessario();
    return FpDadosCertificado.SubjectName();
}

QString TDFeSSLCryptClass::CertRazaoSocial() {
    CarregarSeNecessario();
    return FpDadosCertificado.RazaoSocial();
}

QString TDFeSSLCryptClass::CertCNPJ() {
    CarregarSeNecessario();
    return FpDadosCertificado.CNPJ();
}

TSSLTipoCertificado TDFeSSLCryptClass::CertTipo() {
    CarregarSeNecessario();
    return FpDadosCertificado.Tipo();
}

// ---------------------------------------------------------------- HTTP back-end base

TDFeSSLHttpClass::TDFeSSLHttpClass(TDFeSSL& ADFeSSL) : FpDFeSSL(ADFeSSL) {}

TDFeSSLHttpClass::~TDFeSSLHttpClass() = default;

// Results of the previous request are wiped before a new one, so an error message cannot show an
// old reply or status.
void TDFeSSLHttpClass::ConfigurarConexao() {
    DataResp.clear();
    HTTPResultCode = 0;
    InternalErrorCode = 0;
}

// The base sends nothing, so the status stays 0, and Enviar with status checking on then fails.
void TDFeSSLHttpClass::Execute() {
    ConfigurarConexao();
}

// Unlike ConfigurarConexao, this also empties the request side: body, headers, address and SOAP
// action.
void TDFeSSLHttpClass::Clear() {
    DataReq.clear();
    DataResp.clear();
    HeaderReq.clear();
    HeaderResp.clear();
    HTTPResultCode = 0;
    InternalErrorCode = 0;
    URL.clear();
    Method.clear();
    SoapAction.clear();
    MimeType.clear();
}

// Body, headers and MIME type must be set before this call, since Execute works from the fields
// and gets no arguments.
void TDFeSSLHttpClass::HTTPMethod(const QString& AMethod, const QString& AURL) {
    Method = AMethod;
    URL = AURL;
    Execute();
}

// Fills the request fields, runs them through HTTPMethod and returns the reply body. The content
// decides the method: empty means GET, anything else POST. Fields are rewritten on each call, so
// nothing from an earlier send is carried over.
QByteArray TDFeSSLHttpClass::Enviar(const QByteArray& ConteudoXML, const QString& AURL,
                                    const QString& ASoapAction, const QString& AMimeType,
                                    const QString& AAuthorizationHeader, bool AValidateReturnCode) {
    DataReq.clear();
    QString metodo = QStringLiteral("GET");
    if (!ConteudoXML.isEmpty()) {
        metodo = QStringLiteral("POST");
        DataReq = ConteudoXML;
    }
    HeaderReq.clear();
    if (!AAuthorizationHeader.isEmpty())
        HeaderReq << QStringLiteral("Authorization: ") + AAuthorizationHeader;
    SoapAction = ASoapAction;
    MimeType = AMimeType;
    try {
        HTTPMethod(metodo, AURL);
        // With checking on, only 200, 201 and 202 pass; a 204 or a 500 raises. With it off the
        // caller must look at HTTPResultCode.
        if (AValidateReturnCode && (HTTPResultCode < 200 || HTTPResultCode > 202))
            throw EFisDFeException(QStringLiteral("Retorno diferente de 200-202"));
    } catch (const std::exception&) {
        // Each failure leaves in one format: internal code, HTTP status, address, description and
        // the reply body, where a server's own fault text is found. The exception caught here only
        // triggers this message.
        throw EFisDFeException(QStringLiteral("Erro Interno: %1").arg(InternalErrorCode) + kCRLF +
                               QStringLiteral("Erro HTTP: %1").arg(HTTPResultCode) + kCRLF +
                               QStringLiteral("URL: %1").arg(URL) + kCRLF + LastErrorDesc() +
                               kCRLF + QString::fromUtf8(DataResp));
    }
    return DataResp;
}

// ---------------------------------------------------------------- XML-signature base

TDFeSSLXmlSignClass::TDFeSSLXmlSignClass(TDFeSSL& ADFeSSL) : FpDFeSSL(ADFeSSL) {}

TDFeSSLXmlSignClass::~TDFeSSLXmlSignClass() = default;

QByteArray TDFeSSLXmlSignClass::Assinar(const QByteArray&, const QString&, const QString&,
                                        const QString&, const QString&, const QString&,
                                        const QString&, const QString&) {
    throw EFisDFeException(ClassName() + QStringLiteral(".Assinar, não implementado"));
}

bool TDFeSSLXmlSignClass::Validar(const QByteArray&, const QString&, QString& MsgErro) {
    MsgErro.clear();
    throw EFisDFeException(Aspas(QStringLiteral("Validar")) + kNaoSuportado + ClassName());
}

bool TDFeSSLXmlSignClass::AssinarDocumento(_xmlDoc*, const QString&, const QString&, QByteArray&,
                                           const QString&, const QString&, const QString&,
                                           const QString&, const QString&) {
    // False, not an exception, says that the tree was not signed and Assinado was not touched,
    // whereas the text form above throws.
    return false;
}

bool TDFeSSLXmlSignClass::ValidarDocumento(_xmlDoc*, const QString&, QString& MsgErro) {
    MsgErro.clear();
    throw EFisDFeException(Aspas(QStringLiteral("Validar")) + kNaoSuportado + ClassName());
}

bool TDFeSSLXmlSignClass::VerificarAssinatura(const QByteArray&, QString&, const QString&,
                                              const QString&, const QString&, const QString&,
                                              const QString&) {
    throw EFisDFeException(Aspas(QStringLiteral("ValidarAssinatura")) + kNaoSuportado +
                           ClassName());
}

TSSLDgst TDFeSSLXmlSignClass::AlgoritmoDaAssinatura(const QByteArray& XmlAssinatura) const {
    // Accepts a namespace prefix such as "ds:" and either kind of quote, and stays inside the tag
    // because it cannot cross ">". Being static, the expression is built once.
    static const QRegularExpression metodo(
        QStringLiteral("<(?:[A-Za-z_][\\w.-]*:)?SignatureMethod\\b[^>]*?\\bAlgorithm\\s*=\\s*"
                       "[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch achado = metodo.match(QString::fromUtf8(XmlAssinatura));
    QString nome;
    if (achado.hasMatch()) {
        const QString algoritmo = achado.captured(1).trimmed();
        for (const QLatin1String ns : {QLatin1String("http://www.w3.org/2000/09/xmldsig#"),
                                       QLatin1String("http://www.w3.org/2001/04/xmldsig-more#")}) {
            if (algoritmo.startsWith(ns)) {
                // What follows the namespace names the algorithm, for example "rsa-sha256". An
                // algorithm outside both namespaces leaves nome empty and ends in the same error
                // as a missing element.
                nome = algoritmo.mid(ns.size()).toLower();
                break;
            }
        }
    }
    if (nome.isEmpty())
        throw EFisDFeException(QStringLiteral("Não foi possivel recuperar o ") +
                               Aspas(QStringLiteral("Digest Algorithm")) +
                               QStringLiteral(" do XML"));
    if (nome == QLatin1String("rsa-sha1"))
        return dgstSHA1;
    if (nome == QLatin1String("rsa-sha256"))
        return dgstSHA256;
    if (nome == QLatin1String("rsa-sha512"))
        return dgstSHA512;
    // A name that was read but has no counterpart here, such as "rsa-sha384", is refused by name,
    // not mapped to a default.
    throw EFisDFeException(QStringLiteral("Digest Algorithm, ") + Aspas(nome) +
                           QStringLiteral(" não suportado"));
}

// ---------------------------------------------------------------- facade

TDFeSSL::TDFeSSL() {
    // Clear creates the three base back ends, so the other methods can use the pointers without a
    // test.
    Clear();
}

TDFeSSL::~TDFeSSL() {
    {
        // Aborted send threads end quickly; their back ends still read us.
        std::unique_lock trava(FTravaThreads);
        // The predicate is tested under FTravaThreads, the mutex the threads hold when they lower
        // the count, so the last one cannot finish unnoticed. The members those threads use are
        // destroyed only after this wait.
        FFimThread.wait(trava, [this] { return FThreadsAtivas == 0; });
    }
    if (FSSLCryptClass)
        FSSLCryptClass->DescarregarCertificado();
    LimparSenha(FSenhaCifrada);
    LimparSenha(FChaveSenha);
}

// Returns to the state of a new object: back ends without function, no certificate source, no
// password, default protocol settings. References obtained from the old back ends are no longer
// valid.
void TDFeSSL::Clear() {
    if (FSSLCryptClass)
        FSSLCryptClass->DescarregarCertificado();
    FSSLCryptClass = std::make_unique<TDFeSSLCryptClass>(*this);
    FSSLHttpClass = std::make_unique<TDFeSSLHttpClass>(*this);
    FSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignClass>(*this);
    FSSLCryptLib = cryNone;
    FSSLHttpLib = httpNone;
    FSSLXmlSignLib = xsNone;
    FSSLType = LT_TLSv1_2;
    FSSLDgst = dgstSHA1;
    FSSLC14NMode = cmC14N_1_0;
    FStoreLocation = slCurrentUser;
    FStoreName = QStringLiteral("My");
    FPastaCertificados = QStringLiteral("Certificados");
    FArquivoPFX.clear();
    FDadosPFX.clear();
    FURLPFX.clear();
    FNumeroSerie.clear();
    LimparSenha(FSenhaCifrada);
    LimparSenha(FChaveSenha);
    FProxyHost.clear();
    FProxyPort.clear();
    FProxyUser.clear();
    FProxyPass.clear();
    // In milliseconds: EnviarPorThread divides it by 1000, so this is five seconds.
    FTimeOut = 5000;
    FTimeOutPorThread = false;
    FArquivoCA.clear();
    FNameSpaceURI.clear();
    FUseCertificateHTTP = true;
    FAntesDeAssinar = nullptr;
}

// ---- back-end choice

void TDFeSSL::SetSSLCryptLib(TSSLCryptLib valor) {
    // Setting the same choice again keeps the back end and the certificate loaded in it; a
    // different choice drops that certificate.
    if (valor == FSSLCryptLib)
        return;
    // The new object is made first: a refused choice leaves the current one working.
    std::unique_ptr<TDFeSSLCryptClass> novo = NovoCrypt(valor, *this);
    FSSLCryptClass->DescarregarCertificado();
    FSSLCryptClass = std::move(novo);
    FSSLCryptLib = valor;
}

void TDFeSSL::SetSSLHttpLib(TSSLHttpLib valor) {
    if (valor == FSSLHttpLib)
        return;
    // If NovoHttp throws, the assignment does not take place and the current back end and its
    // choice both stay.
    FSSLHttpClass = NovoHttp(valor, *this);
    FSSLHttpLib = valor;
}

void TDFeSSL::SetSSLXmlSignLib(TSSLXmlSignLib valor) {
    if (valor == FSSLXmlSignLib)
        return;
    // NovoXmlSign throws for several choices; the stored choice changes only after the new object
    // is in place, so the two always agree.
    FSSLXmlSignClass = NovoXmlSign(valor, *this);
    FSSLXmlSignLib = valor;
}

// ---- certificate sources and password

void TDFeSSL::DescarregarSeLido() {
    // Called by the setters of source and password. Nothing is reloaded here; the next use that
    // needs the certificate does that.
    if (FSSLCryptClass && FSSLCryptClass->CertificadoLido())
        DescarregarCertificado();
}

// The URL is kept, because a file name next to a URL names the local copy of the download. An
// empty value clears only the name and leaves a loaded certificate in use.
void TDFeSSL::SetArquivoPFX(const QString& valor) {
    if (valor == FArquivoPFX)
        return;
    FArquivoPFX = valor;
    if (valor.isEmpty())
        return;
    FNumeroSerie.clear();
    FDadosPFX.clear();
    DescarregarSeLido();
}

// Bytes given directly replace the other sources. The URL has to go too, or CarregarCertificado
// would choose it before these bytes.
void TDFeSSL::SetDadosPFX(const QByteArray& valor) {
    if (valor == FDadosPFX)
        return;
    FDadosPFX = valor;
    if (valor.isEmpty())
        return;
    FArquivoPFX.clear();
    FURLPFX.clear();
    FNumeroSerie.clear();
    DescarregarSeLido();
}

void TDFeSSL::SetURLPFX(const QString& valor) {
    if (valor == FURLPFX)
        return;
    FURLPFX = valor;
    if (valor.isEmpty())
        return;
    // The file name stays: it is the local copy of the download.
    FNumeroSerie.clear();
    FDadosPFX.clear();
    DescarregarSeLido();
}

void TDFeSSL::SetNumeroSerie(const QString& valor) {
    QString serie = valor;
    // Serial numbers are often copied with spaces between the pairs: "1a 2b 3c" is stored as
    // "1A2B3C", and the comparison below is made on that form.
    serie.remove(QRegularExpression(QStringLiteral("\\s")));
    serie = serie.toUpper().trimmed();
    if (serie == FNumeroSerie)
        return;
    FNumeroSerie = serie;
    if (serie.isEmpty())
        return;
    FArquivoPFX.clear();
    FDadosPFX.clear();
    FURLPFX.clear();
    DescarregarSeLido();
}

void TDFeSSL::SetPastaCertificados(const QString& valor) {
    if (valor == FPastaCertificados)
        return;
    FPastaCertificados = valor;
    // The folder is used only to find a certificate by serial number, so with another source the
    // loaded certificate stays.
    if (!FNumeroSerie.isEmpty())
        DescarregarSeLido();
}

// Rebuilds the clear password on each call. The caller owns that copy and should wipe it with
// LimparSenha, as SetSenha does.
QByteArray TDFeSSL::Senha() const {
    if (FSenhaCifrada.isEmpty())
        return {};
    return Combina(FSenhaCifrada, FChaveSenha);
}

void TDFeSSL::SetSenha(const QByteArray& valor) {
    if (!FChaveSenha.isEmpty() || !FSenhaCifrada.isEmpty()) {
        // The old password is rebuilt only for this comparison and wiped at once. An equal value
        // returns early, which keeps the loaded certificate.
        QByteArray atual = Senha();
        const bool igual = atual == valor;
        LimparSenha(atual);
        if (igual)
            return;
    } else if (valor.isEmpty()) {
        return;
    }
    // A fresh random key per value: the clear text never stays in memory.
    LimparSenha(FSenhaCifrada);
    LimparSenha(FChaveSenha);
    if (!valor.isEmpty()) {
        // The key is as long as the password, so no key byte is used twice. If RAND_bytes fails,
        // the old password is already gone and Senha() returns an empty one.
        FChaveSenha.resize(valor.size());
        if (RAND_bytes(reinterpret_cast<unsigned char*>(FChaveSenha.data()),
                       static_cast<int>(FChaveSenha.size())) != 1)
            throw EFisDFeException(QStringLiteral("Falha ao gerar chave aleatória"));
        FSenhaCifrada = Combina(valor, FChaveSenha);
    }
    // The password opens the PKCS#12 data, so a certificate opened with the former one is dropped
    // and the next load tries the new one.
    DescarregarSeLido();
}

// ---- certificate

void TDFeSSL::CarregarCertificado() {
    FSSLCryptClass->CarregarCertificado();
}

void TDFeSSL::CarregarCertificadoSeNecessario() {
    // Looks only at the flag of a finished load, unlike the getters, which also accept data that
    // has a serial number.
    if (!CertificadoLido())
        CarregarCertificado();
}

void TDFeSSL::DescarregarCertificado() {
    if (FSSLCryptClass)
        FSSLCryptClass->DescarregarCertificado();
}

void TDFeSSL::LerCertificadosStore() {
    FSSLCryptClass->LerCertificadosStore();
}

QString TDFeSSL::SelecionarCertificado() {
    const QString serie = FSSLCryptClass->SelecionarCertificado();
    if (!serie.isEmpty()) {
        // SetNumeroSerie clears the other sources, so the load that follows uses the chosen
        // certificate. An empty answer means no choice, and the current source stays.
        SetNumeroSerie(serie);
        CarregarCertificado();
    }
    return serie;
}

bool TDFeSSL::CarregarCertificadoPublico(const QByteArray& DadosX509Base64) {
    // Unloads before looking at the argument, so even an empty value, answered with false, leaves
    // no earlier certificate in place.
    DescarregarCertificado();
    if (DadosX509Base64.trimmed().isEmpty())
        return false;
    return FSSLCryptClass->CarregarCertificadoPublico(DadosX509Base64);
}

void TDFeSSL::ValidarCNPJCertificado(const QString& CNPJDocumento) {
    const QString documento = SomenteAlfaNumerico(CNPJDocumento);
    // Only a 14-character number is checked; a CPF or an empty value passes without loading the
    // certificate.
    if (documento.size() != 14)
        return;
    if (!ValidarCNPJ(documento))
        throw EFisDFeException(QStringLiteral("Erro CNPJ Documento: CNPJ inválido"));
    // A company's document is signed only by a certificate of the same company:
    // a person's certificate or one without CNPJ is refused as well.
    const QString certificado = SomenteAlfaNumerico(CertCNPJ());
    // The first eight characters identify the company and the next four the branch, so a
    // certificate of branch 0001 may sign for branch 0002 of the same root.
    if (certificado.size() != 14 || documento.left(8) != certificado.left(8))
        throw EFisDFeException(
            QStringLiteral("O CNPJ do Documento é diferente do CNPJ do Certificado Digital"));
}

bool TDFeSSL::CertificadoLido() const {
    return FSSLCryptClass && FSSLCryptClass->CertificadoLido();
}

QString TDFeSSL::CertNumeroSerie() {
    return FSSLCryptClass->CertNumeroSerie();
}

QDateTime TDFeSSL::CertDataVenc() {
    return FSSLCryptClass->CertDataVenc();
}

QString TDFeSSL::CertCertificadora() {
    return FSSLCryptClass->CertCertificadora();
}

QString TDFeSSL::CertIssuerName() {
    return FSSLCryptClass->CertIssuerName();
}

QString TDFeSSL::CertSubjectName() {
    return FSSLCryptClass->CertSubjectName();
}

QString TDFeSSL::CertRazaoSocial() {
    return FSSLCryptClass->CertRazaoSocial();
}

QString TDFeSSL::CertCNPJ() {
    return FSSLCryptClass->CertCNPJ();
}

TSSLTipoCertificado TDFeSSL::CertTipo() {
    return FSSLCryptClass->CertTipo();
}

// The reference belongs to the current crypto back end, so it must not be kept across
// SetSSLCryptLib or Clear, which replace that object.
TDadosCertificado& TDFeSSL::DadosCertificado() {
    return FSSLCryptClass->DadosCertificado();
}

TListaCertificados& TDFeSSL::ListaCertificados() {
    return FSSLCryptClass->ListaCertificados();
}

// ---- XML

QByteArray TDFeSSL::Assinar(const QByteArray& ConteudoXML, const QString& docElement,
                            const QString& infElement, const QString& SignatureNode,
                            const QString& SelectionNamespaces, const QString& IdSignature,
                            const QString& IdAttr, const QString& IdSignatureValue) {
    // Kept only when it names UTF-8, to be restored below if the signer drops or rewrites it.
    const QByteArray declaracao =
        DeclaraUtf8(ConteudoXML) ? ObterDeclaracaoXML(ConteudoXML) : QByteArray();

    // The hook works on a copy. If it changes the copy, the result is taken as the finished
    // document and returned without signing here; if not, signing goes on with the original text.
    if (FAntesDeAssinar) {
        QByteArray copia = ConteudoXML;
        FAntesDeAssinar(copia, docElement, infElement, SignatureNode, SelectionNamespaces,
                        IdSignature);
        if (copia != ConteudoXML)
            return copia;
    }

    QByteArray assinado =
        FSSLXmlSignClass->Assinar(ConteudoXML, docElement, infElement, SignatureNode,
                                  SelectionNamespaces, IdSignature, IdAttr, IdSignatureValue);
    // Canonical XML leaves the declaration out, so adding or swapping it after signing does not
    // alter a digest. It is put in front when missing and replaced when different.
    if (!declaracao.isEmpty()) {
        const QByteArray atual = ObterDeclaracaoXML(assinado);
        if (atual.isEmpty())
            assinado.prepend(declaracao);
        else if (atual != declaracao)
            assinado.replace(assinado.indexOf(atual), atual.size(), declaracao);
    }
    return assinado;
}

bool TDFeSSL::Assinar(_xmlDoc* Documento, const QString& docElement, const QString& infElement,
                      QByteArray& Assinado, const QString& SignatureNode,
                      const QString& SelectionNamespaces, const QString& IdSignature,
                      const QString& IdAttr, const QString& IdSignatureValue) {
    // The hook takes text, not a tree, so with one set this form declines. On false the caller
    // must use the text form, which runs the hook.
    if (FAntesDeAssinar || !Documento)
        return false;
    return FSSLXmlSignClass->AssinarDocumento(Documento, docElement, infElement, Assinado,
                                              SignatureNode, SelectionNamespaces, IdSignature,
                                              IdAttr, IdSignatureValue);
}

namespace {

// The schema file as the back end opens it; raises when none is given or found.
QString ArquivoDeSchema(const QString& ArqSchema) {
    if (ArqSchema.isEmpty())
        throw EFisDFeException(QStringLiteral("Arquivo de Schema não especificado"));
    // The mapped path is tested and returned, while the message shows the name as given, which the
    // user can recognise.
    const QString caminho = MapeiaCaminho(ArqSchema);
    if (!QFileInfo::exists(caminho))
        throw EFisDFeException(QStringLiteral("Arquivo ") + kCRLF + ArqSchema + kCRLF +
                               QStringLiteral("Não encontrado"));
    return caminho;
}

} // namespace

bool TDFeSSL::Validar(const QByteArray& ConteudoXML, const QString& ArqSchema, QString& MsgErro) {
    // The schema is resolved before the back end is called, so a missing file raises an exception
    // and is not reported through MsgErro.
    const QString caminho = ArquivoDeSchema(ArqSchema);
    MsgErro.clear();
    return FSSLXmlSignClass->Validar(ConteudoXML, caminho, MsgErro);
}

bool TDFeSSL::Validar(_xmlDoc* Documento, const QString& ArqSchema, QString& MsgErro) {
    const QString caminho = ArquivoDeSchema(ArqSchema);
    MsgErro.clear();
    return FSSLXmlSignClass->ValidarDocumento(Documento, caminho, MsgErro);
}

bool TDFeSSL::VerificarAssinatura(const QByteArray& ConteudoXML, QString& MsgErro,
                                  const QString& infElement, const QString& SignatureNode,
                                  const QString& SelectionNamespaces, const QString& IdSignature,
                                  const QString& IdAttr) {
    MsgErro.clear();
    return FSSLXmlSignClass->VerificarAssinatura(ConteudoXML, MsgErro, infElement, SignatureNode,
                                                 SelectionNamespaces, IdSignature, IdAttr);
}

// ---- digests

QByteArray TDFeSSL::CalcHash(QIODevice* AStream, TSSLDgst Digest, TSSLHashOutput ModoSaida,
                             bool Assina) {
    if (!AStream)
        throw EFisDFeException(QStringLiteral("Stream inválido"));
    // An empty stream is an error and not the digest of zero bytes; the text, list and file forms
    // below end here and follow the same rule.
    if (AStream->size() == 0)
        throw EFisDFeException(QStringLiteral("Stream vazio"));
    return Saida(FSSLCryptClass->CalcHash(*AStream, Digest, Assina), ModoSaida);
}

QByteArray TDFeSSL::CalcHash(const QByteArray& BinaryString, TSSLDgst Digest,
                             TSSLHashOutput ModoSaida, bool Assina) {
    // QBuffer takes a pointer to a non-const array, hence the copy, which shares its bytes with
    // the argument while nothing writes to it.
    QByteArray dados = BinaryString;
    QBuffer buffer(&dados);
    buffer.open(QIODevice::ReadOnly);
    return CalcHash(&buffer, Digest, ModoSaida, Assina);
}

QByteArray TDFeSSL::CalcHash(const QStringList& AStringList, TSSLDgst Digest,
                             TSSLHashOutput ModoSaida, bool Assina) {
    QByteArray texto;
    // Each line gets CRLF, the last included: "a" and "b" are hashed as six bytes. ValidarHash
    // joins lists the same way, and the two must stay alike or digests of lists would no longer
    // match.
    for (const QString& linha : AStringList)
        texto += linha.toUtf8() + "\r\n";
    return CalcHash(texto, Digest, ModoSaida, Assina);
}

QByteArray TDFeSSL::CalcHashArquivo(const QString& NomeArquivo, TSSLDgst Digest,
                                    TSSLHashOutput ModoSaida, bool Assina) {
    // The file is opened here so that a missing one raises with its name; an existing but empty
    // one raises "Stream vazio" further on.
    QFile arquivo(MapeiaCaminho(NomeArquivo));
    if (!arquivo.open(QIODevice::ReadOnly))
        throw EFisDFeException(QStringLiteral("Arquivo: ") + NomeArquivo +
                               QStringLiteral(" não encontrado"));
    return CalcHash(&arquivo, Digest, ModoSaida, Assina);
}

bool TDFeSSL::ValidarHash(QIODevice* AStream, TSSLDgst Digest, const QByteArray& Hash,
                          bool Assinado) {
    if (!AStream)
        throw EFisDFeException(QStringLiteral("Stream inválido"));
    if (AStream->size() == 0)
        throw EFisDFeException(QStringLiteral("Stream vazio"));
    // An empty expected digest is a caller's error and raises, so false is left to mean that the
    // back end found no match.
    if (Hash.isEmpty())
        throw EFisDFeException(QStringLiteral("Hash vazio"));
    return FSSLCryptClass->ValidarHash(*AStream, Digest, Hash, Assinado);
}

bool TDFeSSL::ValidarHash(const QByteArray& SourceString, TSSLDgst Digest, const QByteArray& Hash,
                          bool Assinado) {
    QByteArray dados = SourceString;
    QBuffer buffer(&dados);
    buffer.open(QIODevice::ReadOnly);
    return ValidarHash(&buffer, Digest, Hash, Assinado);
}

bool TDFeSSL::ValidarHash(const QStringList& AStringList, TSSLDgst Digest, const QByteArray& Hash,
                          bool Assinado) {
    QByteArray texto;
    // Must build the same bytes as the list form of CalcHash, closing CRLF included.
    for (const QString& linha : AStringList)
        texto += linha.toUtf8() + "\r\n";
    return ValidarHash(texto, Digest, Hash, Assinado);
}

QByteArray TDFeSSL::CalcHMAC(const QByteArray& BinaryString, const QByteArray& AKey,
                             TSSLDgst Digest) {
    constexpr qsizetype kBloco = 64;
    QByteArray chave = AKey;
    // A key longer than a block is replaced by its digest, so the loop below cannot run past the
    // pads.
    if (chave.size() > kBloco)
        chave = CalcHash(chave, Digest, outBinary);
    QByteArray internoPad(kBloco, '\x36');
    QByteArray externoPad(kBloco, '\x5C');
    // A shorter key changes only the first bytes of the pads; the rest keep their fill value, the
    // same as padding the key with zeros. An empty key leaves both pads as they are.
    for (qsizetype i = 0; i < chave.size(); ++i) {
        internoPad[i] = static_cast<char>(internoPad[i] ^ chave[i]);
        externoPad[i] = static_cast<char>(externoPad[i] ^ chave[i]);
    }
    // The pad in front means the input is never empty, so an empty message does not meet the
    // "Stream vazio" error.
    const QByteArray interno = CalcHash(internoPad + BinaryString, Digest, outBinary);
    const QByteArray resultado = CalcHash(externoPad + interno, Digest, outBinary);
    // The key can be recovered from either pad by XOR with its fill byte, so the pads are wiped as
    // well as the key copy.
    LimparSenha(chave);
    LimparSenha(internoPad);
    LimparSenha(externoPad);
    return resultado;
}

// ---- HTTP

QByteArray TDFeSSL::Enviar(QByteArray& ConteudoXML, const QString& AURL, const QString& ASoapAction,
                           const QString& AMimeType, const QString& AAuthorizationHeader,
                           bool AValidateReturnCode) {
    // Loaded before any lock is taken or thread started, so a certificate error reaches the caller
    // directly and loading does not use up the thread's time-out.
    if (FUseCertificateHTTP)
        CarregarCertificadoSeNecessario();
    const QString mime =
        AMimeType.isEmpty() ? QStringLiteral("application/soap+xml; charset=utf-8") : AMimeType;
    if (FTimeOutPorThread)
        return EnviarPorThread(ConteudoXML, AURL, ASoapAction, mime);
    // The one HTTP back end holds request and reply in its fields, so two sends at once would mix
    // them. Send threads take the same mutex, which leaves one request at a time per TDFeSSL.
    std::lock_guard trava(FSendLock);
    return FSSLHttpClass->Enviar(ConteudoXML, AURL, ASoapAction, mime, AAuthorizationHeader,
                                 AValidateReturnCode);
}

QByteArray TDFeSSL::EnviarPorThread(const QByteArray& ConteudoXML, const QString& AURL,
                                    const QString& ASoapAction, const QString& AMimeType) {
    // Whole seconds: the fraction of the time-out is dropped.
    const QDateTime prazo = QDateTime::currentDateTimeUtc().addSecs(FTimeOut / 1000);
    QByteArray resposta;
    QString erro;
    {
        TDFeSendThread envio(this, FSSLHttpLib, ConteudoXML, AURL, ASoapAction, AMimeType);
        // Polls every 50 ms until the thread finishes or the time is over, so a reply may be
        // noticed up to that much late.
        while (!envio.Done()) {
            if (QDateTime::currentDateTimeUtc() > prazo)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        resposta = envio.Response();
        erro = envio.ExceptMessage();
        // Reply and error are copied out first; a send still running is then told to stop. Leaving
        // the block does not wait for the thread.
        if (!envio.Done())
            envio.Abort();
    }
    // The error text is looked at first, so a failed send shows its own cause and not the time-out
    // message.
    if (!erro.isEmpty())
        throw EFisDFeException(QStringLiteral("Erro na thread de envio: ") + erro);
    if (resposta.isEmpty())
        throw EFisDFeException(
            QStringLiteral("Timeout - Não foi possível obter a resposta do servidor"));
    return resposta;
}

// ---------------------------------------------------------------- send thread

struct TDFeSendThread::Estado {
    // State shared by the TDFeSendThread object and its detached thread through a shared_ptr;
    // whichever ends last releases it.
    TDFeSSL* ssl = nullptr;
    // A back end of its own for this send, so aborting it leaves the facade's one untouched.
    std::unique_ptr<TDFeSSLHttpClass> http;
    QByteArray conteudoXML;
    QString url, soapAction, mimeType;

    // Guards the reply, the error, both flags and the release of http. The request fields above
    // are written before the thread starts and only read afterwards.
    mutable std::mutex trava;
    QByteArray resposta;
    QString erro;
    bool terminado = false;
    bool abortado = false;
};

TDFeSendThread::TDFeSendThread(TDFeSSL* ADFeSSL, TSSLHttpLib SSLHttpLib,
                               const QByteArray& AConteudoXML, const QString& AURL,
                               const QString& ASoapAction, const QString& AMimeType) {
    // Content is required because Enviar would turn an empty body into a GET.
    if (!ADFeSSL || AConteudoXML.isEmpty() || AURL.isEmpty())
        throw EFisDFeException(QStringLiteral("TDFeSendThread, parâmetros inválidos"));
    FEstado = std::make_shared<Estado>();
    FEstado->ssl = ADFeSSL;
    FEstado->http = NovoHttp(SSLHttpLib, *ADFeSSL);
    FEstado->conteudoXML = AConteudoXML;
    FEstado->url = AURL;
    FEstado->soapAction = ASoapAction;
    FEstado->mimeType = AMimeType;
    {
        // Counted before the thread starts; counting inside it would let the destructor of TDFeSSL
        // see zero while a thread was about to run.
        std::lock_guard trava(ADFeSSL->FTravaThreads);
        ++ADFeSSL->FThreadsAtivas;
    }
    // The thread keeps the state alive: an aborted thread outlives this object.
    std::thread([estado = FEstado] {
        QByteArray resposta;
        QString erro;
        try {
            // Held for the request only, since it ends with the try block. A thread aborted while
            // waiting here still goes on to take the lock in its turn.
            std::lock_guard envio(estado->ssl->FSendLock);
            resposta = estado->http->Enviar(estado->conteudoXML, estado->url, estado->soapAction,
                                            estado->mimeType, {}, true);
        } catch (const std::exception& e) {
            erro = MensagemDe(e);
            // An empty error text means no failure to the readers, so an exception without message
            // gets a text of its own.
            if (erro.isEmpty())
                erro = QStringLiteral("falha sem mensagem");
        }
        TDFeSSL* ssl = estado->ssl;
        {
            std::lock_guard trava(estado->trava);
            estado->resposta = resposta;
            estado->erro = erro;
            estado->terminado = true;
            // Done under the mutex so that Abort never calls a back end being destroyed, and
            // before the count falls because that back end refers to the TDFeSSL.
            estado->http.reset();
        }
        // Lowering the count is the thread's last use of the facade. Notifying with the mutex held
        // keeps a waiting destructor from going on and destroying the condition variable during
        // the call.
        std::lock_guard trava(ssl->FTravaThreads);
        --ssl->FThreadsAtivas;
        ssl->FFimThread.notify_all();
    }).detach();
}

TDFeSendThread::~TDFeSendThread() {
    // Asks the thread to stop but does not join it; the wait for its end is in the destructor of
    // TDFeSSL.
    Abort();
}

QByteArray TDFeSendThread::Response() const {
    std::lock_guard trava(FEstado->trava);
    return FEstado->resposta;
}

QString TDFeSendThread::ExceptMessage() const {
    std::lock_guard trava(FEstado->trava);
    return FEstado->erro;
}

bool TDFeSendThread::Done() const {
    std::lock_guard trava(FEstado->trava);
    // An aborted send counts as done even while its thread still runs, so callers must read the
    // reply to know whether one came.
    return FEstado->abortado || FEstado->terminado || !FEstado->resposta.isEmpty() ||
           !FEstado->erro.isEmpty();
}

void TDFeSendThread::Abort() {
    std::lock_guard trava(FEstado->trava);
    FEstado->abortado = true;
    // After the thread ends http is null, so a late or repeated Abort only sets the flag.
    if (!FEstado->terminado && FEstado->http)
        FEstado->http->Abortar();
}

void TDFeSSL::HTTPMethod(const QString& AMethod, const QString& AURL) {
    FSSLHttpClass->HTTPMethod(AMethod, AURL);
}

QByteArray TDFeSSL::HTTPGet(const QString& AURL) {
    // Clears what an earlier Enviar left, such as an authorization header or a body, which would
    // otherwise go out with this request.
    FSSLHttpClass->Clear();
    FSSLHttpClass->HTTPMethod(QStringLiteral("GET"), AURL);
    // The body is returned whatever the status was; callers check HTTPResultCode(), as
    // BaixarPFXDaURL does.
    return FSSLHttpClass->DataResp;
}

QByteArray TDFeSSL::HTTPPost(const QByteArray& ADataToSend, const QString& AURL) {
    FSSLHttpClass->Clear();
    // Set after Clear, which empties the body along with the other fields.
    FSSLHttpClass->DataReq = ADataToSend;
    FSSLHttpClass->HTTPMethod(QStringLiteral("POST"), AURL);
    return FSSLHttpClass->DataResp;
}

int TDFeSSL::HTTPResultCode() const {
    // Refers to the facade's own HTTP back end. Sends made in a thread use another one, so their
    // status does not show here.
    return FSSLHttpClass->HTTPResultCode;
}

int TDFeSSL::InternalErrorCode() const {
    return FSSLHttpClass->InternalErrorCode;
}

} // namespace velk
