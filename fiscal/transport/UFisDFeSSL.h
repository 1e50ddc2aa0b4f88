#pragma once
// The one object through which the fiscal component reaches the shop's
// certificate, computes digests and signatures, signs and validates XML and
// posts its requests. Each job goes to one of three exchangeable back ends
// (crypto, HTTP, XML signature) that the facade owns.
#include "UFisSSLDgst.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QIODevice;
struct _xmlDoc;

namespace velk {

// Back-end choices and options; the settings store their positions.
enum TSSLLib : std::uint8_t {
    libNone,
    libOpenSSL,
    libCapicom,
    libCapicomDelphiSoap,
    libWinCrypt,
    libCustom
};
enum TSSLCryptLib : std::uint8_t { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt, cryCNGCrypt };
enum TSSLHttpLib : std::uint8_t { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };
enum TSSLXmlSignLib : std::uint8_t { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };
enum TSSLType : std::uint8_t {
    LT_all,
    LT_SSLv2,
    LT_SSLv3,
    LT_TLSv1,
    LT_TLSv1_1,
    LT_TLSv1_2,
    LT_TLSv1_3,
    LT_SSHv2
};
enum TSSLHashOutput : std::uint8_t { outHexa, outBase64, outBinary };
enum TSSLStoreLocation : std::uint8_t {
    slMemory,
    slLocalMachine,
    slCurrentUser,
    slActiveDirectory,
    slSmartCard
};
// A1: key in software; A3: key in a token or smart card.
enum TSSLTipoCertificado : std::uint8_t { tpcDesconhecido, tpcA1, tpcA3 };
enum TSSLC14NMode : std::uint8_t { cmC14N_1_0, cmC14N_EXCLUSIVE };

class TDFeSSL;

// The data of one certificate. Setting the subject or the issuer recomputes the
// texts taken from them.
class TDadosCertificado {
public:
    void Clear();

    // Upper-case hexadecimal, most significant byte first.
    const QString& NumeroSerie() const { return FNumeroSerie; }
    void SetNumeroSerie(const QString& valor) { FNumeroSerie = valor; }
    const QString& IssuerName() const { return FIssuerName; }
    void SetIssuerName(const QString& valor);
    const QString& Certificadora() const { return FCertificadora; }
    void SetCertificadora(const QString& valor) { FCertificadora = valor; }
    // Local time.
    const QDateTime& DataVenc() const { return FDataVenc; }
    void SetDataVenc(const QDateTime& valor) { FDataVenc = valor; }
    const QDateTime& DataInicioValidade() const { return FDataInicioValidade; }
    void SetDataInicioValidade(const QDateTime& valor) { FDataInicioValidade = valor; }
    const QString& SubjectName() const { return FSubjectName; }
    void SetSubjectName(const QString& valor);
    const QString& RazaoSocial() const { return FRazaoSocial; }
    void SetRazaoSocial(const QString& valor) { FRazaoSocial = valor; }
    // The holder's CNPJ, or CPF for a person.
    const QString& CNPJ() const { return FCNPJ; }
    void SetCNPJ(const QString& valor) { FCNPJ = valor; }
    TSSLTipoCertificado Tipo() const { return FTipo; }
    void SetTipo(TSSLTipoCertificado valor) { FTipo = valor; }
    const QString& DERBase64() const { return FDERBase64; }
    void SetDERBase64(const QString& valor) { FDERBase64 = valor; }
    // SHA-1 of the certificate, upper-case hexadecimal.
    const QString& ThumbPrint() const { return FThumbPrint; }
    void SetThumbPrint(const QString& valor) { FThumbPrint = valor; }

private:
    QString FNumeroSerie, FIssuerName, FCertificadora, FSubjectName, FRazaoSocial, FCNPJ,
        FDERBase64, FThumbPrint;
    QDateTime FDataVenc, FDataInicioValidade;
    TSSLTipoCertificado FTipo = tpcDesconhecido;
};

// Texts taken from a distinguished name, from its first "CN=".
QString RazaoSocialDoAssunto(const QString& subjectName);
QString CNPJDoAssunto(const QString& subjectName);
QString CertificadoraDoEmissor(const QString& issuerName);

// Owning list of certificate data.
class TListaCertificados {
public:
    TDadosCertificado& New();
    int Add(std::unique_ptr<TDadosCertificado> Obj);
    TDadosCertificado& Objects(int indice) const { return *FItens.at(static_cast<size_t>(indice)); }
    int Count() const { return static_cast<int>(FItens.size()); }
    void Clear() { FItens.clear(); }

private:
    std::vector<std::unique_ptr<TDadosCertificado>> FItens;
};

// Crypto back end: finds and loads the certificate, digests and signs. The
// base refuses what only a real back end can do.
class TDFeSSLCryptClass {
public:
    explicit TDFeSSLCryptClass(TDFeSSL& ADFeSSL);
    virtual ~TDFeSSLCryptClass();
    TDFeSSLCryptClass(const TDFeSSLCryptClass&) = delete;
    TDFeSSLCryptClass& operator=(const TDFeSSLCryptClass&) = delete;

    virtual QString ClassName() const { return QStringLiteral("TDFeSSLCryptClass"); }

    // PKCS#12 bytes of the certificate (for the HTTP back end's client certificate).
    virtual QByteArray CertPFXData();
    virtual void LerArquivoPFX();
    virtual void BaixarPFXDaURL();
    virtual void CarregarCertificadoDeDadosPFX();
    virtual void CarregarCertificadoDeNumeroSerie();
    virtual void PreencherDadosCertificado();
    virtual void Clear();
    virtual QString Versao();
    // Raw digest of the stream, or with Assina its RSA signature (PKCS #1 v1.5,
    // most significant byte first) made with the certificate's private key.
    virtual QByteArray CalcHash(QIODevice& AStream, TSSLDgst Digest, bool Assina);
    // Hash is the expected digest, or with Assinado the signature to check.
    virtual bool ValidarHash(QIODevice& AStream, TSSLDgst Digest, const QByteArray& Hash,
                             bool Assinado);
    virtual void DescarregarCertificado();
    virtual QString SelecionarCertificado();
    virtual void LerCertificadosStore();
    virtual bool CarregarCertificadoPublico(const QByteArray& DadosX509Base64);

    void CarregarCertificado();
    bool CertificadoLido() const { return FpCertificadoLido; }
    TDadosCertificado& DadosCertificado() { return FpDadosCertificado; }
    TListaCertificados& ListaCertificados() { return FpListaCertificados; }

    // Each loads the certificate first when nothing is loaded.
    QString CertNumeroSerie();
    QString CertIssuerName();
    QString CertCertificadora();
    QDateTime CertDataVenc();
    QString CertSubjectName();
    QString CertRazaoSocial();
    QString CertCNPJ();
    TSSLTipoCertificado CertTipo();

protected:
    [[noreturn]] void NaoSuportado(const QString& operacao) const;
    void CarregarSeNecessario();

    TDFeSSL& FpDFeSSL;
    TDadosCertificado FpDadosCertificado;
    TListaCertificados FpListaCertificados;
    bool FpCertificadoLido = false;
};

// HTTP back end base: request and answer of one call. Headers are kept one
// per line as "name: value".
class TDFeSSLHttpClass {
public:
    explicit TDFeSSLHttpClass(TDFeSSL& ADFeSSL);
    virtual ~TDFeSSLHttpClass();
    TDFeSSLHttpClass(const TDFeSSLHttpClass&) = delete;
    TDFeSSLHttpClass& operator=(const TDFeSSLHttpClass&) = delete;

    virtual QString ClassName() const { return QStringLiteral("TDFeSSLHttpClass"); }
    virtual void ConfigurarConexao();
    virtual QString LastErrorDesc() const { return {}; }
    // A back end calls the base first, then performs the request.
    virtual void Execute();
    virtual void Abortar() {}

    void Clear();
    void HTTPMethod(const QString& AMethod, const QString& AURL);
    QByteArray Enviar(const QByteArray& ConteudoXML, const QString& AURL,
                      const QString& ASoapAction, const QString& AMimeType,
                      const QString& AAuthorizationHeader, bool AValidateReturnCode);

    QByteArray DataReq;
    QByteArray DataResp;
    QStringList HeaderReq;
    QStringList HeaderResp;
    QString URL, Method, MimeType, SoapAction;
    int HTTPResultCode = 0;
    int InternalErrorCode = 0;

protected:
    TDFeSSL& FpDFeSSL;
};

// XML-signature back end base.
class TDFeSSLXmlSignClass {
public:
    explicit TDFeSSLXmlSignClass(TDFeSSL& ADFeSSL);
    virtual ~TDFeSSLXmlSignClass();
    TDFeSSLXmlSignClass(const TDFeSSLXmlSignClass&) = delete;
    TDFeSSLXmlSignClass& operator=(const TDFeSSLXmlSignClass&) = delete;

    virtual QString ClassName() const { return QStringLiteral("TDFeSSLXmlSignClass"); }
    virtual QByteArray Assinar(const QByteArray& ConteudoXML, const QString& docElement,
                               const QString& infElement, const QString& SignatureNode,
                               const QString& SelectionNamespaces, const QString& IdSignature,
                               const QString& IdAttr, const QString& IdSignatureValue);
    virtual bool Validar(const QByteArray& ConteudoXML, const QString& ArqSchema, QString& MsgErro);
    virtual bool VerificarAssinatura(const QByteArray& ConteudoXML, QString& MsgErro,
                                     const QString& infElement, const QString& SignatureNode,
                                     const QString& SelectionNamespaces, const QString& IdSignature,
                                     const QString& IdAttr);
    // Signs a document tree in place, as Assinar signs the tree's text, and
    // gives that signed text. False, with the tree untouched, when the back end
    // cannot sign this tree without going through its text.
    virtual bool AssinarDocumento(_xmlDoc* Documento, const QString& docElement,
                                  const QString& infElement, QByteArray& Assinado,
                                  const QString& SignatureNode, const QString& SelectionNamespaces,
                                  const QString& IdSignature, const QString& IdAttr,
                                  const QString& IdSignatureValue);
    // Validates a tree as Validar validates the tree's text.
    virtual bool ValidarDocumento(_xmlDoc* Documento, const QString& ArqSchema, QString& MsgErro);

protected:
    // Digest kind named by the SignatureMethod of a signature's text.
    TSSLDgst AlgoritmoDaAssinatura(const QByteArray& XmlAssinatura) const;

    TDFeSSL& FpDFeSSL;
};

// May sign a document in place of the back end: a changed text is the result.
using TDFeSSLAntesDeAssinar = std::function<void(
    QByteArray& ConteudoXML, const QString& docElement, const QString& infElement,
    const QString& SignatureNode, const QString& SelectionNamespaces, const QString& IdSignature)>;

class TDFeSSL;

// One send in a thread of its own, so that the caller can give up at a
// deadline whatever the back end does. A thread told to Abort frees itself
// when its request returns; its answer is then dropped.
class TDFeSendThread {
public:
    // Raises "TDFeSendThread, parâmetros inválidos" without a facade, an
    // envelope or an address. The thread gets its own back end of the kind
    // `SSLHttpLib` and starts at once.
    TDFeSendThread(TDFeSSL* ADFeSSL, TSSLHttpLib SSLHttpLib, const QByteArray& AConteudoXML,
                   const QString& AURL, const QString& ASoapAction, const QString& AMimeType);
    ~TDFeSendThread();
    TDFeSendThread(const TDFeSendThread&) = delete;
    TDFeSendThread& operator=(const TDFeSendThread&) = delete;

    QByteArray Response() const;
    QString ExceptMessage() const;
    // Told to stop, finished, or holding an answer or an error.
    bool Done() const;
    void Abort();

private:
    struct Estado;
    std::shared_ptr<Estado> FEstado;
};

class TDFeSSL {
public:
    TDFeSSL();
    virtual ~TDFeSSL();
    TDFeSSL(const TDFeSSL&) = delete;
    TDFeSSL& operator=(const TDFeSSL&) = delete;

    // Every setting back to its default and the three back ends to none.
    void Clear();

    // ---- XML
    QByteArray Assinar(const QByteArray& ConteudoXML, const QString& docElement,
                       const QString& infElement, const QString& SignatureNode = {},
                       const QString& SelectionNamespaces = {}, const QString& IdSignature = {},
                       const QString& IdAttr = {}, const QString& IdSignatureValue = {});
    bool Validar(const QByteArray& ConteudoXML, const QString& ArqSchema, QString& MsgErro);
    // The writer's tree signed in place, without its text being parsed again:
    // Assinado gets the text Assinar would give for the tree's text. False, and
    // nothing done, when a host signs through AntesDeAssinar (it needs the text)
    // or the back end cannot sign this tree: the caller then signs the text.
    bool Assinar(_xmlDoc* Documento, const QString& docElement, const QString& infElement,
                 QByteArray& Assinado, const QString& SignatureNode = {},
                 const QString& SelectionNamespaces = {}, const QString& IdSignature = {},
                 const QString& IdAttr = {}, const QString& IdSignatureValue = {});
    // Validar for a tree: the same checks and messages as for its text.
    bool Validar(_xmlDoc* Documento, const QString& ArqSchema, QString& MsgErro);
    bool VerificarAssinatura(const QByteArray& ConteudoXML, QString& MsgErro,
                             const QString& infElement = {}, const QString& SignatureNode = {},
                             const QString& SelectionNamespaces = {},
                             const QString& IdSignature = {}, const QString& IdAttr = {});

    // ---- digests and signatures
    QByteArray CalcHash(QIODevice* AStream, TSSLDgst Digest, TSSLHashOutput ModoSaida = outHexa,
                        bool Assina = false);
    QByteArray CalcHash(const QByteArray& BinaryString, TSSLDgst Digest,
                        TSSLHashOutput ModoSaida = outHexa, bool Assina = false);
    QByteArray CalcHash(const QStringList& AStringList, TSSLDgst Digest,
                        TSSLHashOutput ModoSaida = outHexa, bool Assina = false);
    QByteArray CalcHashArquivo(const QString& NomeArquivo, TSSLDgst Digest,
                               TSSLHashOutput ModoSaida = outHexa, bool Assina = false);
    // Hash: raw bytes of the expected digest, or with Assinado of the signature.
    bool ValidarHash(QIODevice* AStream, TSSLDgst Digest, const QByteArray& Hash,
                     bool Assinado = false);
    bool ValidarHash(const QByteArray& SourceString, TSSLDgst Digest, const QByteArray& Hash,
                     bool Assinado = false);
    bool ValidarHash(const QStringList& AStringList, TSSLDgst Digest, const QByteArray& Hash,
                     bool Assinado = false);
    QByteArray CalcHMAC(const QByteArray& BinaryString, const QByteArray& AKey, TSSLDgst Digest);

    // ---- certificate
    void CarregarCertificado();
    void CarregarCertificadoSeNecessario();
    void DescarregarCertificado();
    void LerCertificadosStore();
    QString SelecionarCertificado();
    virtual bool CarregarCertificadoPublico(const QByteArray& DadosX509Base64);
    // Refuses a certificate of another company than the document's CNPJ.
    void ValidarCNPJCertificado(const QString& CNPJDocumento);

    bool CertificadoLido() const;
    QString CertNumeroSerie();
    QDateTime CertDataVenc();
    QString CertCertificadora();
    QString CertIssuerName();
    QString CertSubjectName();
    QString CertRazaoSocial();
    QString CertCNPJ();
    TSSLTipoCertificado CertTipo();
    TDadosCertificado& DadosCertificado();
    TListaCertificados& ListaCertificados();

    // ---- HTTP
    // The envelope is passed by reference and left unchanged.
    QByteArray Enviar(QByteArray& ConteudoXML, const QString& AURL, const QString& ASoapAction,
                      const QString& AMimeType = {}, const QString& AAuthorizationHeader = {},
                      bool AValidateReturnCode = true);
    void HTTPMethod(const QString& AMethod, const QString& AURL);
    QByteArray HTTPGet(const QString& AURL);
    QByteArray HTTPPost(const QByteArray& ADataToSend, const QString& AURL);
    int HTTPResultCode() const;
    int InternalErrorCode() const;

    // ---- back ends
    TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
    void SetSSLCryptLib(TSSLCryptLib valor);
    TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
    void SetSSLHttpLib(TSSLHttpLib valor);
    TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
    void SetSSLXmlSignLib(TSSLXmlSignLib valor);
    TDFeSSLCryptClass& SSLCryptClass() const { return *FSSLCryptClass; }
    TDFeSSLHttpClass& SSLHttpClass() const { return *FSSLHttpClass; }
    TDFeSSLXmlSignClass& SSLXmlSignClass() const { return *FSSLXmlSignClass; }

    // ---- settings
    TSSLType SSLType() const { return FSSLType; }
    void SetSSLType(TSSLType valor) { FSSLType = valor; }
    TSSLDgst SSLDgst() const { return FSSLDgst; }
    void SetSSLDgst(TSSLDgst valor) { FSSLDgst = valor; }
    TSSLC14NMode SSLC14NMode() const { return FSSLC14NMode; }
    void SetSSLC14NMode(TSSLC14NMode valor) { FSSLC14NMode = valor; }
    TSSLStoreLocation StoreLocation() const { return FStoreLocation; }
    void SetStoreLocation(TSSLStoreLocation valor) { FStoreLocation = valor; }
    const QString& StoreName() const { return FStoreName; }
    void SetStoreName(const QString& valor) { FStoreName = valor; }
    // Folder of PKCS#12 files in which NumeroSerie is looked for; a relative
    // path is taken from the program folder.
    const QString& PastaCertificados() const { return FPastaCertificados; }
    void SetPastaCertificados(const QString& valor);

    // The four certificate sources exclude each other.
    const QString& ArquivoPFX() const { return FArquivoPFX; }
    void SetArquivoPFX(const QString& valor);
    const QByteArray& DadosPFX() const { return FDadosPFX; }
    void SetDadosPFX(const QByteArray& valor);
    const QString& URLPFX() const { return FURLPFX; }
    void SetURLPFX(const QString& valor);
    const QString& NumeroSerie() const { return FNumeroSerie; }
    void SetNumeroSerie(const QString& valor);

    // The password is kept scrambled; reading it gives a copy in clear that
    // the caller wipes (LimparSenha) as soon as it is used.
    QByteArray Senha() const;
    void SetSenha(const QByteArray& valor);

    const QString& ProxyHost() const { return FProxyHost; }
    void SetProxyHost(const QString& valor) { FProxyHost = valor; }
    const QString& ProxyPort() const { return FProxyPort; }
    void SetProxyPort(const QString& valor) { FProxyPort = valor; }
    const QString& ProxyUser() const { return FProxyUser; }
    void SetProxyUser(const QString& valor) { FProxyUser = valor; }
    const QString& ProxyPass() const { return FProxyPass; }
    void SetProxyPass(const QString& valor) { FProxyPass = valor; }
    int TimeOut() const { return FTimeOut; }
    void SetTimeOut(int valor) { FTimeOut = valor; }
    bool TimeOutPorThread() const { return FTimeOutPorThread; }
    void SetTimeOutPorThread(bool valor) { FTimeOutPorThread = valor; }
    // An extra trusted CA file (PEM) added to the system's roots when checking
    // the server of an HTTPS request; empty: the system's roots alone.
    const QString& ArquivoCA() const { return FArquivoCA; }
    void SetArquivoCA(const QString& valor) { FArquivoCA = valor; }
    const QString& NameSpaceURI() const { return FNameSpaceURI; }
    void SetNameSpaceURI(const QString& valor) { FNameSpaceURI = valor; }
    bool UseCertificateHTTP() const { return FUseCertificateHTTP; }
    void SetUseCertificateHTTP(bool valor) { FUseCertificateHTTP = valor; }
    const TDFeSSLAntesDeAssinar& AntesDeAssinar() const { return FAntesDeAssinar; }
    void SetAntesDeAssinar(TDFeSSLAntesDeAssinar valor) { FAntesDeAssinar = std::move(valor); }

private:
    friend class TDFeSendThread;
    void DescarregarSeLido();
    QByteArray EnviarPorThread(const QByteArray& ConteudoXML, const QString& AURL,
                               const QString& ASoapAction, const QString& AMimeType);

    std::unique_ptr<TDFeSSLCryptClass> FSSLCryptClass;
    std::unique_ptr<TDFeSSLHttpClass> FSSLHttpClass;
    std::unique_ptr<TDFeSSLXmlSignClass> FSSLXmlSignClass;
    TSSLCryptLib FSSLCryptLib = cryNone;
    TSSLHttpLib FSSLHttpLib = httpNone;
    TSSLXmlSignLib FSSLXmlSignLib = xsNone;

    TSSLType FSSLType = LT_TLSv1_2;
    TSSLDgst FSSLDgst = dgstSHA1;
    TSSLC14NMode FSSLC14NMode = cmC14N_1_0;
    TSSLStoreLocation FStoreLocation = slCurrentUser;
    QString FStoreName;
    QString FPastaCertificados;
    QString FArquivoPFX;
    QByteArray FDadosPFX;
    QString FURLPFX;
    QString FNumeroSerie;
    QByteArray FSenhaCifrada;
    QByteArray FChaveSenha;
    QString FProxyHost, FProxyPort, FProxyUser, FProxyPass;
    int FTimeOut = 5000;
    bool FTimeOutPorThread = false;
    QString FArquivoCA;
    QString FNameSpaceURI;
    bool FUseCertificateHTTP = true;
    TDFeSSLAntesDeAssinar FAntesDeAssinar;

    // Serialises the HTTP sends of this facade.
    std::mutex FSendLock;
    // Send threads still running: the facade waits for them when it goes,
    // since their back ends read its settings.
    std::mutex FTravaThreads;
    std::condition_variable FFimThread;
    int FThreadsAtivas = 0;
};

// Overwrites a copy of a secret before it is released.
void LimparSenha(QByteArray& senha);

// Declaration handling shared by the facade and the XML back end.
bool DeclaraUtf8(const QByteArray& xml);
QByteArray ObterDeclaracaoXML(const QByteArray& xml);
QByteArray RemoverDeclaracaoXML(const QByteArray& xml);

} // namespace velk
