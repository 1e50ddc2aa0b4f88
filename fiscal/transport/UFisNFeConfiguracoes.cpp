/*
 * Keeps the settings of the fiscal component in groups that hang from one TConfiguracoes, copies
 * them between settings trees with Assign, and carries them to and from an INI file with GravarIni
 * and LerIni. A group reaches the tree it belongs to for the INI session name, the key for secrets
 * and the owner; with an owner, setters that have a counterpart in the SSL facade hand the new
 * value on to it, which is why Assign and LerIni go through them. Values shared between sessions
 * go to the DFe and Proxy sections, the others to the session section, which is skipped when its
 * name is empty. Secrets are written only enciphered under the key of the tree. The NF-e groups
 * call their base first and then add their own values. Path getters also settle defaults and
 * create folders on disk.
 */
#include "UFisNFeConfiguracoes.h"

#include "UCaminhos.h"
#include "UFisCampo.h"
#include "UFisDFeException.h"
#include "UFisNFeComponente.h"
#include "UFisNFeServicos.h"
#include "UFisNomeArquivo.h"
#include "UIniFile.h"
#include "URelogio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace velk {

namespace {

// Stands in when the configured format holds none of the marks FormatoAlerta looks for.
const QString FormatoAlertaPadrao =
    QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");

// Sections that do not depend on the session name: they are written and read even when SessaoIni
// is empty.
const QString SecaoDFe = QStringLiteral("DFe");
const QString SecaoProxy = QStringLiteral("Proxy");

// One preset: the three separate library choices that a single TSSLLib value stands for.
struct TLinhaSSLLib {
    TSSLLib lib;
    TSSLCryptLib crypt;
    TSSLHttpLib http;
    TSSLXmlSignLib xmlSign;
};

// Read in both directions: SetSSLLib goes from the preset to the three libraries, AjustarSSLLib
// from the three libraries back to the preset. The way back needs the three-library combinations
// to stay distinct; the two Capicom rows, for instance, differ only in the HTTP library.
constexpr TLinhaSSLLib TabelaSSLLib[] = {
    {libNone, cryNone, httpNone, xsNone},
    {libOpenSSL, cryOpenSSL, httpOpenSSL, xsLibXml2},
    {libCapicom, cryCapicom, httpWinINet, xsMsXmlCapicom},
    {libCapicomDelphiSoap, cryCapicom, httpIndy, xsMsXmlCapicom},
    {libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2},
};

// Every write of the INI must land; a refused one stops the whole save.
void Grava(TIniFile& ini, const QString& secao, const QString& chave, const QString& valor) {
    QString erro;
    if (!ini.WriteString(secao, chave, valor, &erro))
        throw EFisDFeException(erro);
}
void Grava(TIniFile& ini, const QString& secao, const QString& chave, int valor) {
    Grava(ini, secao, chave, QString::number(valor));
}
// A bool overload of its own, so that flags go through WriteBool and match the ReadBool of the
// LerIni methods. A plain char literal given as value would land here too, since a pointer
// converts to bool before it converts to QString; pass texts as QString.
void Grava(TIniFile& ini, const QString& secao, const QString& chave, bool valor) {
    QString erro;
    if (!ini.WriteBool(secao, chave, valor, &erro))
        throw EFisDFeException(erro);
}

// An ordinal read back into an enumeration; a value outside it keeps the current one.
template <typename T>
T LeOrdinal(const TIniFile& ini, const QString& secao, const QString& chave, T atual, int ultimo) {
    // The current ordinal is the default, so a missing key changes nothing. Callers pass the last
    // enumerator as ultimo, and the values must run from 0 without gaps: with ultimo 3, a stored 2
    // is taken, while -1 or 7 keeps atual. An enumerator added at the end is refused until the
    // calls pass it as ultimo.
    const int valor = ini.ReadInteger(secao, chave, static_cast<int>(atual));
    return valor >= 0 && valor <= ultimo ? static_cast<T>(valor) : atual;
}

// Lets GetPath and BaseDownload join parts with a slash of their own: "/a/b//" becomes "/a/b". A
// lone "/" is kept, as cutting it would turn the root into an empty path.
QString SemBarraFinal(QString pasta) {
    while (pasta.size() > 1 && pasta.endsWith(u'/'))
        pasta.chop(1);
    return pasta;
}

// The scrambling of earlier INI files: byte i xor key byte i (cycling), a
// byte equal to its key byte left as it is. Only read, to open such files.
QByteArray EmbaralhaAntigo(const QByteArray& texto, const QByteArray& chave) {
    // Without a key there is nothing to undo, and the modulo below would divide by zero.
    if (texto.isEmpty() || chave.isEmpty())
        return texto;
    QByteArray r = texto;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const char k = chave.at(i % chave.size());
        // Equal bytes would xor to 0, so such a byte stands unchanged in the file and is copied as
        // it is. With key byte 0x41, a stored 0x03 becomes 0x42, and a stored 0x41 stays 0x41.
        if (r.at(i) != k)
            r[i] = static_cast<char>(r.at(i) ^ k);
    }
    return r;
}

// Xor undoes itself, so the same call masks a password with its key and recovers it again. b must
// be at least as long as a; SetSenha ensures that by sizing the key after the value.
QByteArray Combina(const QByteArray& a, const QByteArray& b) {
    QByteArray r(a.size(), '\0');
    for (qsizetype i = 0; i < a.size(); ++i)
        r[i] = static_cast<char>(a.at(i) ^ b.at(i));
    return r;
}

// Overwrites the bytes before letting them go. OPENSSL_cleanse is used because a compiler may drop
// a plain memset on memory about to be released. data() detaches a QByteArray that shares its
// buffer, and then only the detached copy is wiped, so call this on the last holder of a secret.
void Apaga(QByteArray& dados) {
    if (!dados.isEmpty())
        OPENSSL_cleanse(dados.data(), static_cast<size_t>(dados.size()));
    dados.clear();
}

// --- secrets in the INI ---------------------------------------------------------

constexpr int TamSal = 16;
// 12 bytes is the IV length OpenSSL takes for GCM by default; another size would also need a
// control call to set it in both the enciphering and the deciphering.
constexpr int TamIV = 12;
constexpr int TamEtiqueta = 16;
// Not stored beside the secret, just like the sizes above, so it is part of the file format: with
// another count the derived key differs and secrets already in INI files no longer open.
constexpr int IteracoesChave = 100000;

// Deleter that frees the cipher context on every way out of a function, early returns and
// exceptions included.
struct LiberaCtx {
    void operator()(EVP_CIPHER_CTX* c) const noexcept { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, LiberaCtx>;

// Stretches a key of whatever length into the 32 bytes AES-256 needs. sal must point to TamSal
// bytes and saida must have room for 32. False means OpenSSL refused, and saida must not be used
// then.
bool DerivaChave(const QByteArray& chave, const unsigned char* sal, unsigned char* saida) {
    return PKCS5_PBKDF2_HMAC(chave.constData(), static_cast<int>(chave.size()), sal, TamSal,
                             IteracoesChave, EVP_sha256(), 32, saida) == 1;
}

} // namespace

// The result is the Base64 text of salt, IV, ciphertext and tag, in that order, which
// DecifrarSegredoIni takes apart by the same sizes. A secret of 8 bytes makes 16 + 12 + 8 + 16 =
// 52 bytes, or 72 characters. Salt and IV are drawn anew on each call, so saving the same secret
// twice gives different texts. Raises EFisDFeException when OpenSSL fails at some step.
QString CifrarSegredoIni(const QByteArray& valor, const QByteArray& chave) {
    unsigned char sal[TamSal];
    unsigned char iv[TamIV];
    unsigned char k[32];
    // Left to right: the salt must be filled before DerivaChave reads it.
    if (RAND_bytes(sal, TamSal) != 1 || RAND_bytes(iv, TamIV) != 1 || !DerivaChave(chave, sal, k))
        throw EFisDFeException(QStringLiteral("Não foi possível cifrar a senha"));
    // GCM does not pad, so the ciphertext is exactly as long as valor and the buffer can be sized
    // beforehand.
    QByteArray saida(TamSal + TamIV + valor.size() + TamEtiqueta, '\0');
    auto* p = reinterpret_cast<unsigned char*>(saida.data());
    std::copy(sal, sal + TamSal, p);
    std::copy(iv, iv + TamIV, p + TamSal);
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    // The chain keeps the order OpenSSL needs and stops at the first failure: the tag can be
    // fetched only after the final call. That call adds no bytes in GCM, so the tag goes right
    // behind the valor.size() bytes of ciphertext.
    const bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, iv) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), p + TamSal + TamIV, &n,
                                      reinterpret_cast<const unsigned char*>(valor.constData()),
                                      static_cast<int>(valor.size())) == 1 &&
                    EVP_EncryptFinal_ex(ctx.get(), p + TamSal + TamIV + n, &n) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TamEtiqueta,
                                        p + TamSal + TamIV + valor.size()) == 1;
    // Before the test of ok, so that the derived key is wiped whether the function returns or
    // raises.
    OPENSSL_cleanse(k, sizeof k);
    if (!ok)
        throw EFisDFeException(QStringLiteral("Não foi possível cifrar a senha"));
    return QString::fromLatin1(saida.toBase64());
}

// Opens what CifrarSegredoIni wrote. A text that is not Base64, is too short, was altered or was
// made under another key gives false and leaves valor as it was.
bool DecifrarSegredoIni(const QString& texto, const QByteArray& chave, QByteArray& valor) {
    // Strict decoding: by default Qt skips characters foreign to Base64 and would make bytes out
    // of nearly any text. Blanks around the value are trimmed first because strict mode would
    // refuse them.
    const auto decodificado = QByteArray::fromBase64Encoding(
        texto.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Salt, IV and tag alone take 44 bytes. Exactly 44 is an enciphered empty secret and is
    // accepted; anything less would make tamTexto negative.
    if (!decodificado || decodificado.decoded.size() < TamSal + TamIV + TamEtiqueta)
        return false;
    const QByteArray& dados = decodificado.decoded;
    const auto* p = reinterpret_cast<const unsigned char*>(dados.constData());
    const int tamTexto = static_cast<int>(dados.size()) - TamSal - TamIV - TamEtiqueta;
    unsigned char k[32];
    if (!DerivaChave(chave, p, k))
        return false;
    QByteArray claro(tamTexto, '\0');
    auto* q = reinterpret_cast<unsigned char*>(claro.data());
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    // A copy, because the control call takes a pointer to writable memory and dados is const.
    QByteArray etiqueta = dados.right(TamEtiqueta);
    // The text in claro counts for nothing until the final call has compared the tag, so the tag
    // must be set before it. A wrong key shows up there, not in the update call.
    const bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, p + TamSal) == 1 &&
        EVP_DecryptUpdate(ctx.get(), q, &n, p + TamSal + TamIV, tamTexto) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TamEtiqueta, etiqueta.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), q + n, &n) == 1;
    OPENSSL_cleanse(k, sizeof k);
    if (!ok) {
        // The tag did not match, so whatever was produced is wiped and never reaches the caller.
        Apaga(claro);
        return false;
    }
    valor = claro;
    return true;
}

namespace {

// A secret written enciphered, only when the tree has a key for it.
void GravaSegredo(TIniFile& ini, const QByteArray& chave, const QString& secao, const QString& nome,
                  QByteArray valor) {
    // Without a key the secret is not written in any form, and an entry already in the file is not
    // touched by this call.
    if (!chave.isEmpty())
        Grava(ini, secao, nome, CifrarSegredoIni(valor, chave));
    // valor was taken by value, so this wipes the clear text handed over by the caller's
    // temporary, such as the result of Senha().
    Apaga(valor);
}

// A secret read back; false when absent or not opened by the key.
bool LeSegredo(const TIniFile& ini, const QByteArray& chave, const QString& secao,
               const QString& nome, QByteArray& valor) {
    // On false the callers keep the value they hold, so an INI without the entry, or one made
    // under another key, does not blank a setting.
    if (chave.isEmpty() || !ini.ValueExists(secao, nome))
        return false;
    return DecifrarSegredoIni(ini.ReadString(secao, nome, {}), chave, valor);
}

} // namespace

// --- groups -------------------------------------------------------------------

TDFeSSL* TGrupoConf::SSL() const {
    // Null for a settings tree without an owner; the setters then just store the value.
    TFisDFe* dono = FConfiguracoes.Owner();
    return dono ? &dono->SSL() : nullptr;
}

// --- TGeralConf ---------------------------------------------------------------

void TGeralConf::SetSSLLib(TSSLLib valor) {
    // Applies a preset: libOpenSSL sets cryOpenSSL, httpOpenSSL and xsLibXml2. A value without a
    // row, such as libCustom, is stored and leaves the three libraries alone.
    for (const TLinhaSSLLib& linha : TabelaSSLLib) {
        if (linha.lib != valor)
            continue;
        // While this is set the three setters skip AjustarSSLLib, which would otherwise judge
        // half-applied combinations and overwrite FSSLLib between the steps.
        FAplicandoSSLLib = true;
        try {
            SetSSLCryptLib(linha.crypt);
            SetSSLHttpLib(linha.http);
            SetSSLXmlSignLib(linha.xmlSign);
        } catch (...) {
            // The facade may refuse a library after earlier ones were taken. FSSLLib is then
            // worked out from what is really in force: starting from libNone, a refusal at the
            // HTTP step leaves cryOpenSSL with httpNone and xsNone, which has no row and gives
            // libCustom.
            FAplicandoSSLLib = false;
            AjustarSSLLib();
            throw;
        }
        FAplicandoSSLLib = false;
    }
    FSSLLib = valor;
}

// Finds the preset that matches the three libraries now set, libCustom when there is none. It
// keeps FSSLLib in step when a library is changed on its own.
void TGeralConf::AjustarSSLLib() {
    FSSLLib = libCustom;
    for (const TLinhaSSLLib& linha : TabelaSSLLib)
        if (linha.crypt == FSSLCryptLib && linha.http == FSSLHttpLib &&
            linha.xmlSign == FSSLXmlSignLib) {
            FSSLLib = linha.lib;
            return;
        }
}

// The facade comes first: if it raises, the field keeps the old value and still tells what is in
// use. The setters for HTTP and XML signing follow the same order. All three pass the value on
// even when it is unchanged.
void TGeralConf::SetSSLCryptLib(TSSLCryptLib valor) {
    if (TDFeSSL* ssl = SSL())
        ssl->SetSSLCryptLib(valor);
    FSSLCryptLib = valor;
    if (!FAplicandoSSLLib)
        AjustarSSLLib();
}

void TGeralConf::SetSSLHttpLib(TSSLHttpLib valor) {
    if (TDFeSSL* ssl = SSL())
        ssl->SetSSLHttpLib(valor);
    FSSLHttpLib = valor;
    if (!FAplicandoSSLLib)
        AjustarSSLLib();
}

void TGeralConf::SetSSLXmlSignLib(TSSLXmlSignLib valor) {
    if (TDFeSSL* ssl = SSL())
        ssl->SetSSLXmlSignLib(valor);
    FSSLXmlSignLib = valor;
    if (!FAplicandoSSLLib)
        AjustarSSLLib();
}

// One above the ordinal, so ordinal 0 gives 1 and ordinal 8 gives 9; the order of the enumeration
// is therefore binding. The INI holds the bare ordinal, not this code.
int TGeralConf::FormaEmissaoCodigo() const {
    return static_cast<int>(FFormaEmissao) + 1;
}

// A single known mark is enough for the configured format to be used. Without any of them each
// alert would read the same, so the default format is given; the field itself is not changed.
QString TGeralConf::FormatoAlerta() const {
    static const QStringList marcas = {QStringLiteral("%TAGNIVEL%"), QStringLiteral("%TAG%"),
                                       QStringLiteral("%ID%"), QStringLiteral("%MSG%"),
                                       QStringLiteral("%DESCRICAO%")};
    for (const QString& marca : marcas)
        if (FFormatoAlerta.contains(marca))
            return FFormatoAlerta;
    return FormatoAlertaPadrao;
}

// The libraries go through the setters so that the facade of this tree follows. FSSLLib is not
// copied because each setter works it out again.
void TGeralConf::Assign(const TGeralConf& Source) {
    SetSSLCryptLib(Source.SSLCryptLib());
    SetSSLHttpLib(Source.SSLHttpLib());
    SetSSLXmlSignLib(Source.SSLXmlSignLib());
    FFormaEmissao = Source.FFormaEmissao;
    FSalvar = Source.FSalvar;
    FExibirErroSchema = Source.FExibirErroSchema;
    FFormatoAlerta = Source.FFormatoAlerta;
    FRetirarAcentos = Source.FRetirarAcentos;
    FRetirarEspacos = Source.FRetirarEspacos;
    FIdentarXML = Source.FIdentarXML;
    FValidarDigest = Source.FValidarDigest;
}

// The preset itself is not written: LerIni restores the three libraries and their setters derive
// it.
void TGeralConf::GravarIni(TIniFile& AIni) const {
    Grava(AIni, SecaoDFe, QStringLiteral("SSLCryptLib"), static_cast<int>(FSSLCryptLib));
    Grava(AIni, SecaoDFe, QStringLiteral("SSLHttpLib"), static_cast<int>(FSSLHttpLib));
    Grava(AIni, SecaoDFe, QStringLiteral("SSLXmlSignLib"), static_cast<int>(FSSLXmlSignLib));
    const QString secao = FConfiguracoes.SessaoIni();
    if (secao.isEmpty())
        return;
    Grava(AIni, secao, QStringLiteral("FormaEmissao"), static_cast<int>(FFormaEmissao));
    Grava(AIni, secao, QStringLiteral("SalvarGer"), FSalvar);
    Grava(AIni, secao, QStringLiteral("ExibirErroSchema"), FExibirErroSchema);
    // Writes the format in effect, so an empty or markless one is saved as the default.
    Grava(AIni, secao, QStringLiteral("FormatoAlerta"), FormatoAlerta());
    Grava(AIni, secao, QStringLiteral("RetirarAcentos"), FRetirarAcentos);
    Grava(AIni, secao, QStringLiteral("RetirarEspacos"), FRetirarEspacos);
    Grava(AIni, secao, QStringLiteral("IdentarXML"), FIdentarXML);
    Grava(AIni, secao, QStringLiteral("ValidarDigest"), FValidarDigest);
}

// Each read has the current value as its default, so an INI that holds only some keys changes only
// those settings.
void TGeralConf::LerIni(const TIniFile& AIni) {
    SetSSLCryptLib(
        LeOrdinal(AIni, SecaoDFe, QStringLiteral("SSLCryptLib"), FSSLCryptLib, cryCNGCrypt));
    SetSSLHttpLib(LeOrdinal(AIni, SecaoDFe, QStringLiteral("SSLHttpLib"), FSSLHttpLib, httpIndy));
    SetSSLXmlSignLib(
        LeOrdinal(AIni, SecaoDFe, QStringLiteral("SSLXmlSignLib"), FSSLXmlSignLib, xsLibXml2));
    const QString secao = FConfiguracoes.SessaoIni();
    if (secao.isEmpty())
        return;
    FFormaEmissao =
        LeOrdinal(AIni, secao, QStringLiteral("FormaEmissao"), FFormaEmissao, teOffLine);
    FSalvar = AIni.ReadBool(secao, QStringLiteral("SalvarGer"), FSalvar);
    FExibirErroSchema = AIni.ReadBool(secao, QStringLiteral("ExibirErroSchema"), FExibirErroSchema);
    FFormatoAlerta = AIni.ReadString(secao, QStringLiteral("FormatoAlerta"), FormatoAlerta());
    FRetirarAcentos = AIni.ReadBool(secao, QStringLiteral("RetirarAcentos"), FRetirarAcentos);
    FRetirarEspacos = AIni.ReadBool(secao, QStringLiteral("RetirarEspacos"), FRetirarEspacos);
    FIdentarXML = AIni.ReadBool(secao, QStringLiteral("IdentarXML"), FIdentarXML);
    FValidarDigest = AIni.ReadBool(secao, QStringLiteral("ValidarDigest"), FValidarDigest);
}

// --- TGeralConfNFe ------------------------------------------------------------

void TGeralConfNFe::SetModeloDF(TpcnModeloDF valor) {
    // Keeps the enumeration and the document's numeric model together: 65 for moNFCe, 55 for any
    // other value.
    FModeloDF = valor;
    FModeloDFCodigo = valor == moNFCe ? 65 : 55;
}

// Brings the identifier to at least six digits: "1" becomes "000001", "-12" becomes "-000012", and
// a longer number keeps its digits. Empty text or text that is not a number becomes "000000". The
// sign is set apart so that the zeros go behind it.
void TGeralConfNFe::SetIdCSC(const QString& valor) {
    if (valor == FIdCSC)
        return;
    bool ok = false;
    qint64 numero = valor.trimmed().toLongLong(&ok);
    if (!ok)
        numero = 0;
    const QString digitos =
        QStringLiteral("%1").arg(numero < 0 ? -numero : numero, 6, 10, QChar(u'0'));
    FIdCSC = numero < 0 ? u'-' + digitos : digitos;
}

void TGeralConfNFe::SetCSC(const QString& valor) {
    if (valor != FCSC)
        FCSC = valor.trimmed();
}

// A source that is a plain TGeralConf gives just the shared settings; the NF-e ones here stay as
// they are.
void TGeralConfNFe::Assign(const TGeralConf& Source) {
    TGeralConf::Assign(Source);
    const auto* nfe = dynamic_cast<const TGeralConfNFe*>(&Source);
    if (!nfe)
        return;
    // Through the setter, so that the numeric model code follows.
    SetModeloDF(nfe->FModeloDF);
    FVersaoDF = nfe->FVersaoDF;
    FAtualizarXMLCancelado = nfe->FAtualizarXMLCancelado;
    SetIdCSC(nfe->FIdCSC);
    SetCSC(nfe->FCSC);
    FVersaoQRCode = nfe->FVersaoQRCode;
    FCamposFatObrigatorios = nfe->FCamposFatObrigatorios;
    FForcarGerarTagRejeicao938 = nfe->FForcarGerarTagRejeicao938;
    FForcarGerarTagRejeicao906 = nfe->FForcarGerarTagRejeicao906;
}

void TGeralConfNFe::GravarIni(TIniFile& AIni) const {
    TGeralConf::GravarIni(AIni);
    const QString secao = FConfiguracoes.SessaoIni();
    if (secao.isEmpty())
        return;
    Grava(AIni, secao, QStringLiteral("IdCSC"), FIdCSC);
    // Only the code itself is a secret; its identifier above is written as plain text. Without a
    // key in the tree this entry is left out.
    GravaSegredo(AIni, FConfiguracoes.ChaveCryptINI(), secao, QStringLiteral("CSC"), FCSC.toUtf8());
    Grava(AIni, secao, QStringLiteral("ModeloDF"), static_cast<int>(FModeloDF));
    Grava(AIni, secao, QStringLiteral("VersaoDF"), static_cast<int>(FVersaoDF));
    Grava(AIni, secao, QStringLiteral("AtualizarXMLCancelado"), FAtualizarXMLCancelado);
    Grava(AIni, secao, QStringLiteral("VersaoQRCode"), static_cast<int>(FVersaoQRCode));
    Grava(AIni, secao, QStringLiteral("CamposFatObrigatorios"), FCamposFatObrigatorios);
    // The key name differs from the field name. LerIni uses the same name, so a change here must
    // be made there too, and files already written would lose the setting.
    Grava(AIni, secao, QStringLiteral("TagNT2018005"),
          static_cast<int>(FForcarGerarTagRejeicao938));
    Grava(AIni, secao, QStringLiteral("ForcarGerarTagRejeicao906"),
          static_cast<int>(FForcarGerarTagRejeicao906));
}

void TGeralConfNFe::LerIni(const TIniFile& AIni) {
    TGeralConf::LerIni(AIni);
    const QString secao = FConfiguracoes.SessaoIni();
    if (secao.isEmpty())
        return;
    // The setter pads the value, so a hand-edited "1" loads as "000001".
    SetIdCSC(AIni.ReadString(secao, QStringLiteral("IdCSC"), FIdCSC));
    QByteArray csc;
    if (LeSegredo(AIni, FConfiguracoes.ChaveCryptINI(), secao, QStringLiteral("CSC"), csc))
        SetCSC(QString::fromUtf8(csc));
    Apaga(csc);
    SetModeloDF(LeOrdinal(AIni, secao, QStringLiteral("ModeloDF"), FModeloDF, moNFCe));
    FVersaoDF = LeOrdinal(AIni, secao, QStringLiteral("VersaoDF"), FVersaoDF, ve400);
    FAtualizarXMLCancelado =
        AIni.ReadBool(secao, QStringLiteral("AtualizarXMLCancelado"), FAtualizarXMLCancelado);
    FVersaoQRCode = LeOrdinal(AIni, secao, QStringLiteral("VersaoQRCode"), FVersaoQRCode, veqr300);
    FCamposFatObrigatorios =
        AIni.ReadBool(secao, QStringLiteral("CamposFatObrigatorios"), FCamposFatObrigatorios);
    FForcarGerarTagRejeicao938 = LeOrdinal(AIni, secao, QStringLiteral("TagNT2018005"),
                                           FForcarGerarTagRejeicao938, fgtSempre);
    FForcarGerarTagRejeicao906 = LeOrdinal(AIni, secao, QStringLiteral("ForcarGerarTagRejeicao906"),
                                           FForcarGerarTagRejeicao906, fgtSempre);
}

// --- TWebServicesConf ---------------------------------------------------------

void TWebServicesConf::SetUF(const QString& valor) {
    // A negative code means the abbreviation is unknown; the call is then ignored, so FUF and
    // FUFCodigo stay a matching pair.
    const int codigo = SiglaUFParaCodigo(valor);
    if (codigo < 0)
        return;
    FUF = valor;
    FUFCodigo = codigo;
}

// An unchanged value returns at once, so the facade hears only of real changes. The setters from
// here down to SetSSLType work the same way.
void TWebServicesConf::SetProxyHost(const QString& valor) {
    if (valor == FProxyHost)
        return;
    FProxyHost = valor;
    if (TDFeSSL* ssl = SSL())
        ssl->SetProxyHost(valor);
}

void TWebServicesConf::SetProxyPort(const QString& valor) {
    if (valor == FProxyPort)
        return;
    FProxyPort = valor;
    if (TDFeSSL* ssl = SSL())
        ssl->SetProxyPort(valor);
}

void TWebServicesConf::SetProxyUser(const QString& valor) {
    if (valor == FProxyUser)
        return;
    FProxyUser = valor;
    if (TDFeSSL* ssl = SSL())
        ssl->SetProxyUser(valor);
}

void TWebServicesConf::SetProxyPass(const QString& valor) {
    if (valor == FProxyPass)
        return;
    FProxyPass = valor;
    if (TDFeSSL* ssl = SSL())
        ssl->SetProxyPass(valor);
}

void TWebServicesConf::SetTimeOut(int valor) {
    if (valor == FTimeOut)
        return;
    FTimeOut = valor;
    if (TDFeSSL* ssl = SSL())
        ssl->SetTimeOut(valor);
}

void TWebServicesConf::SetTimeOutPorThread(bool valor) {
    if (valor == FTimeOutPorThread)
        return;
    FTimeOutPorThread = valor;
    if (TDFeSSL* ssl = SSL())
        ssl->SetTimeOutPorThread(valor);
}

void TWebServicesConf::SetSSLType(TSSLType valor) {
    if (valor == FSSLType)
        return;
    FSSLType = valor;
    if (TDFeSSL* ssl = SSL())
        ssl->SetSSLType(valor);
}

// Fills the services table from the file of IniServicos, or from the built-in table named by
// FResourceName when that file is missing, cannot be opened or holds only blanks.
void TWebServicesConf::LerParams() {
    QString texto;
    const QString arquivo = FConfiguracoes.Arquivos().IniServicos().trimmed();
    if (!arquivo.isEmpty() && QFileInfo::exists(arquivo)) {
        QFile f(arquivo);
        if (f.open(QIODevice::ReadOnly))
            texto = QString::fromUtf8(f.readAll());
    }
    if (texto.trimmed().isEmpty())
        texto = TextoTabelaEmbutida(FResourceName);
    // Files with Windows line ends would otherwise leave a carriage return at the end of each
    // line.
    texto.remove(u'\r');
    FParams = texto.split(u'\n');
}

// Values the facade also holds go through their setters, the rest are copied directly. The loaded
// services table in FParams comes along.
void TWebServicesConf::Assign(const TWebServicesConf& Source) {
    SetUF(Source.FUF);
    FAmbiente = Source.FAmbiente;
    FVisualizar = Source.FVisualizar;
    SetProxyHost(Source.FProxyHost);
    SetProxyPort(Source.FProxyPort);
    SetProxyUser(Source.FProxyUser);
    SetProxyPass(Source.FProxyPass);
    FAguardarConsultaRet = Source.FAguardarConsultaRet;
    SetTentativas(Source.FTentativas);
    SetIntervaloTentativas(Source.FIntervaloTentativas);
    FAjustaAguardaConsultaRet = Source.FAjustaAguardaConsultaRet;
    FSalvar = Source.FSalvar;
    FParams = Source.FParams;
    SetTimeOut(Source.FTimeOut);
    SetTimeOutPorThread(Source.FTimeOutPorThread);
    FQuebradeLinha = Source.FQuebradeLinha;
    FTimeZoneConf = Source.FTimeZoneConf;
    SetSSLType(Source.FSSLType);
    FResourceName = Source.FResourceName;
}

// State, time zone and proxy belong to the shared sections and are written even without a session
// name.
void TWebServicesConf::GravarIni(TIniFile& AIni) const {
    Grava(AIni, SecaoDFe, QStringLiteral("UF"), FUF);
    Grava(AIni, SecaoDFe, QStringLiteral("TimeZone.Modo"),
          static_cast<int>(FTimeZoneConf.ModoDeteccao));
    Grava(AIni, SecaoDFe, QStringLiteral("TimeZone.Str"), FTimeZoneConf.TimeZoneStr);
    Grava(AIni, SecaoProxy, QStringLiteral("Servidor"), FProxyHost);
    Grava(AIni, SecaoProxy, QStringLiteral("Porta"), FProxyPort);
    Grava(AIni, SecaoProxy, QStringLiteral("Usuario"), FProxyUser);
    GravaSegredo(AIni, FConfiguracoes.ChaveCryptINI(), SecaoProxy, QStringLiteral("Senha"),
                 FProxyPass.toUtf8());
    const QString secao = FConfiguracoes.SessaoIni();
    if (secao.isEmpty())
        return;
    Grava(AIni, secao, QStringLiteral("Ambiente"), static_cast<int>(FAmbiente));
    Grava(AIni, secao, QStringLiteral("SalvarWS"), FSalvar);
    Grava(AIni, secao, QStringLiteral("Timeout"), FTimeOut);
    Grava(AIni, secao, QStringLiteral("TimeoutPorThread"), FTimeOutPorThread);
    Grava(AIni, secao, QStringLiteral("Visualizar"), FVisualizar);
    Grava(AIni, secao, QStringLiteral("AjustaAguardaConsultaRet"), FAjustaAguardaConsultaRet);
    // Written as int and cast back to unsigned by LerIni.
    Grava(AIni, secao, QStringLiteral("AguardarConsultaRet"),
          static_cast<int>(FAguardarConsultaRet));
    Grava(AIni, secao, QStringLiteral("IntervaloTentativas"),
          static_cast<int>(FIntervaloTentativas));
    Grava(AIni, secao, QStringLiteral("Tentativas"), FTentativas);
    Grava(AIni, secao, QStringLiteral("SSLType"), static_cast<int>(FSSLType));
    Grava(AIni, secao, QStringLiteral("QuebradeLinha"), FQuebradeLinha);
}

// ValidarAmbiente decides what an unknown environment number does: raise EConvertError, or keep
// the current environment without a word.
void TWebServicesConf::LerIni(const TIniFile& AIni, bool ValidarAmbiente) {
    SetUF(AIni.ReadString(SecaoDFe, QStringLiteral("UF"), FUF));
    FTimeZoneConf.ModoDeteccao = LeOrdinal(AIni, SecaoDFe, QStringLiteral("TimeZone.Modo"),
                                           FTimeZoneConf.ModoDeteccao, tzManual);
    FTimeZoneConf.TimeZoneStr =
        AIni.ReadString(SecaoDFe, QStringLiteral("TimeZone.Str"), FTimeZoneConf.TimeZoneStr);
    SetProxyHost(AIni.ReadString(SecaoProxy, QStringLiteral("Servidor"), FProxyHost));
    SetProxyPort(AIni.ReadString(SecaoProxy, QStringLiteral("Porta"), FProxyPort));
    SetProxyUser(AIni.ReadString(SecaoProxy, QStringLiteral("Usuario"), FProxyUser));
    const QByteArray& chave = FConfiguracoes.ChaveCryptINI();
    QByteArray senha;
    // The tree's key selects the format. With a key, only the enciphered form is accepted; an
    // entry that does not open leaves the current password in place.
    if (chave.isEmpty()) {
        // A file of earlier versions, scrambled under the proxy host.
        if (AIni.ValueExists(SecaoProxy, QStringLiteral("Senha"))) {
            // The host read a few lines above is the key here, so the host must be set before the
            // password. With an empty host the decoded bytes come back unchanged.
            senha = EmbaralhaAntigo(
                QByteArray::fromBase64(
                    AIni.ReadString(SecaoProxy, QStringLiteral("Senha"), {}).toLatin1()),
                FProxyHost.toUtf8());
            SetProxyPass(QString::fromUtf8(senha));
        }
    } else if (LeSegredo(AIni, chave, SecaoProxy, QStringLiteral("Senha"), senha)) {
        SetProxyPass(QString::fromUtf8(senha));
    }
    Apaga(senha);
    const QString secao = FConfiguracoes.SessaoIni();
    if (secao.isEmpty())
        return;
    // Checked as a bare number against the two known values before the cast. When it raises, the
    // shared settings above are already applied and the session settings below are not yet read.
    const int ambiente =
        AIni.ReadInteger(secao, QStringLiteral("Ambiente"), static_cast<int>(FAmbiente));
    if (ambiente == taProducao || ambiente == taHomologacao)
        FAmbiente = static_cast<TFisTipoAmbiente>(ambiente);
    else if (ValidarAmbiente)
        throw EConvertError(QString::number(ambiente) +
                            QStringLiteral(" não é valor válido para TFisTipoAmbiente"));
    FSalvar = AIni.ReadBool(secao, QStringLiteral("SalvarWS"), FSalvar);
    SetTimeOut(AIni.ReadInteger(secao, QStringLiteral("Timeout"), FTimeOut));
    SetTimeOutPorThread(
        AIni.ReadBool(secao, QStringLiteral("TimeoutPorThread"), FTimeOutPorThread));
    FVisualizar = AIni.ReadBool(secao, QStringLiteral("Visualizar"), FVisualizar);
    FAjustaAguardaConsultaRet =
        AIni.ReadBool(secao, QStringLiteral("AjustaAguardaConsultaRet"), FAjustaAguardaConsultaRet);
    FAguardarConsultaRet = static_cast<unsigned>(AIni.ReadInteger(
        secao, QStringLiteral("AguardarConsultaRet"), static_cast<int>(FAguardarConsultaRet)));
    SetIntervaloTentativas(static_cast<unsigned>(AIni.ReadInteger(
        secao, QStringLiteral("IntervaloTentativas"), static_cast<int>(FIntervaloTentativas))));
    SetTentativas(AIni.ReadInteger(secao, QStringLiteral("Tentativas"), FTentativas));
    SetSSLType(LeOrdinal(AIni, secao, QStringLiteral("SSLType"), FSSLType, LT_SSHv2));
    FQuebradeLinha = AIni.ReadString(secao, QStringLiteral("QuebradeLinha"), FQuebradeLinha);
}

// --- TCertificadosConf --------------------------------------------------------

TCertificadosConf::~TCertificadosConf() {
    // Both halves are wiped, because together they give the password back.
    Apaga(FSenhaEmbaralhada);
    Apaga(FChaveSenha);
}

// The URL, the file path, the bytes and the serial number are kept side by side: setting one does
// not clear another in this group.
void TCertificadosConf::SetURLPFX(const QString& valor) {
    if (valor == FURLPFX)
        return;
    FURLPFX = valor;
    if (TDFeSSL* ssl = SSL())
        ssl->SetURLPFX(valor);
}

void TCertificadosConf::SetArquivoPFX(const QString& valor) {
    if (valor == FArquivoPFX)
        return;
    FArquivoPFX = valor;
    if (TDFeSSL* ssl = SSL())
        ssl->SetArquivoPFX(valor);
}

void TCertificadosConf::SetDadosPFX(const QByteArray& valor) {
    if (valor == FDadosPFX)
        return;
    FDadosPFX = valor;
    if (TDFeSSL* ssl = SSL())
        ssl->SetDadosPFX(valor);
}

// Blanks are removed and letters raised, so "1a 2b 3c" and "1A2B3C" are the same serial number
// both for the comparison and for the facade.
void TCertificadosConf::SetNumeroSerie(const QString& valor) {
    QString serie = valor;
    serie.remove(u' ');
    serie = serie.toUpper().trimmed();
    if (serie == FNumeroSerie)
        return;
    FNumeroSerie = serie;
    if (TDFeSSL* ssl = SSL())
        ssl->SetNumeroSerie(serie);
}

// Puts the clear password together for the moment of use. The result is a clear copy, and whoever
// receives it should wipe it, as SetSenha and Assign do. With no password set it is empty.
QByteArray TCertificadosConf::Senha() const {
    return FChaveSenha.isEmpty() ? FSenhaEmbaralhada : Combina(FSenhaEmbaralhada, FChaveSenha);
}

void TCertificadosConf::SetSenha(const QByteArray& valor) {
    // Comparing needs the clear text, which is wiped as soon as the answer is known. The same
    // password again keeps its mask and does not reach the facade.
    if (!FChaveSenha.isEmpty() || !FSenhaEmbaralhada.isEmpty()) {
        QByteArray atual = Senha();
        const bool igual = atual == valor;
        Apaga(atual);
        if (igual)
            return;
    } else if (valor.isEmpty()) {
        // Nothing was set and nothing is asked for.
        return;
    }
    // A fresh random key of the value's length: the clear text is never kept.
    Apaga(FSenhaEmbaralhada);
    Apaga(FChaveSenha);
    // An empty value leaves both halves empty, which Senha() gives back as an empty password; the
    // facade is told all the same.
    if (!valor.isEmpty()) {
        FChaveSenha.resize(valor.size());
        // Draws from the operating system's generator. The key has the length Combina needs, one
        // byte for each byte of the value.
        QRandomGenerator::system()->generate(FChaveSenha.begin(), FChaveSenha.end());
        FSenhaEmbaralhada = Combina(valor, FChaveSenha);
    }
    if (TDFeSSL* ssl = SSL())
        ssl->SetSenha(valor);
}

void TCertificadosConf::Assign(const TCertificadosConf& Source) {
    SetURLPFX(Source.FURLPFX);
    SetArquivoPFX(Source.FArquivoPFX);
    SetDadosPFX(Source.FDadosPFX);
    SetNumeroSerie(Source.FNumeroSerie);
    // The password passes through clear text and is masked under a fresh key here, so the two
    // trees do not share a mask.
    QByteArray senha = Source.Senha();
    SetSenha(senha);
    Apaga(senha);
    FVerificarValidade = Source.FVerificarValidade;
}

// Everything goes to the shared section, so no session name is needed.
void TCertificadosConf::GravarIni(TIniFile& AIni) const {
    Grava(AIni, SecaoDFe, QStringLiteral("URLPFX"), FURLPFX);
    Grava(AIni, SecaoDFe, QStringLiteral("ArquivoPFX"), FArquivoPFX);
    // Base64, because the certificate is binary and the INI is text.
    Grava(AIni, SecaoDFe, QStringLiteral("DadosPFX"), QString::fromLatin1(FDadosPFX.toBase64()));
    // The proxy password uses the same key name, Senha, but in the Proxy section, so the two do
    // not collide.
    GravaSegredo(AIni, FConfiguracoes.ChaveCryptINI(), SecaoDFe, QStringLiteral("Senha"), Senha());
    Grava(AIni, SecaoDFe, QStringLiteral("NumeroSerie"), FNumeroSerie);
    Grava(AIni, SecaoDFe, QStringLiteral("VerificarValidade"), FVerificarValidade);
}

void TCertificadosConf::LerIni(const TIniFile& AIni) {
    SetURLPFX(AIni.ReadString(SecaoDFe, QStringLiteral("URLPFX"), FURLPFX));
    SetArquivoPFX(AIni.ReadString(SecaoDFe, QStringLiteral("ArquivoPFX"), FArquivoPFX));
    // The default is the current certificate encoded the same way, so without the key the decoding
    // gives the same bytes back and the setter sees no change.
    SetDadosPFX(QByteArray::fromBase64(AIni.ReadString(SecaoDFe, QStringLiteral("DadosPFX"),
                                                       QString::fromLatin1(FDadosPFX.toBase64()))
                                           .toLatin1()));
    const QByteArray& chave = FConfiguracoes.ChaveCryptINI();
    QByteArray senha;
    if (chave.isEmpty()) {
        // A file of earlier versions: the password in plain Base64.
        if (AIni.ValueExists(SecaoDFe, QStringLiteral("Senha"))) {
            senha = QByteArray::fromBase64(
                AIni.ReadString(SecaoDFe, QStringLiteral("Senha"), {}).toLatin1());
            SetSenha(senha);
        }
    } else if (LeSegredo(AIni, chave, SecaoDFe, QStringLiteral("Senha"), senha)) {
        SetSenha(senha);
    }
    Apaga(senha);
    SetNumeroSerie(AIni.ReadString(SecaoDFe, QStringLiteral("NumeroSerie"), FNumeroSerie));
    FVerificarValidade =
        AIni.ReadBool(SecaoDFe, QStringLiteral("VerificarValidade"), FVerificarValidade);
}

// --- TArquivosConf ------------------------------------------------------------

QString TArquivosConf::ComBarra(const QString& pasta) {
    // Gives a folder its closing slash: "/a/b" becomes "/a/b/". An empty path stays empty, since a
    // slash alone would mean the root.
    QString p = MapeiaCaminho(pasta.trimmed());
    if (!p.isEmpty() && !p.endsWith(u'/'))
        p += u'/';
    return p;
}

// Reading also settles the value: a blank path becomes the Docs folder beside the program, and the
// normalised path is stored back, so a later GravarIni writes it out. In a tree without an owner a
// blank path stays blank.
QString TArquivosConf::PathSalvar() {
    if (FPathSalvar.trimmed().isEmpty() && FConfiguracoes.Owner())
        FPathSalvar = PastaPrograma() + QStringLiteral("Docs");
    FPathSalvar = ComBarra(FPathSalvar);
    return FPathSalvar;
}

QString TArquivosConf::PathSchemas() {
    if (FPathSchemas.trimmed().isEmpty() && FConfiguracoes.Owner())
        FPathSchemas = PastaPrograma() + QStringLiteral("Schemas");
    FPathSchemas = ComBarra(FPathSchemas);
    return FPathSchemas;
}

// The default name comes from the resource name of the services table and is stored at the first
// read, so a resource name set afterwards no longer changes it. The mapped path is only returned,
// not stored.
QString TArquivosConf::IniServicos() {
    if (FIniServicos.trimmed().isEmpty())
        FIniServicos =
            PastaPrograma() + FConfiguracoes.WebServices().ResourceName() + QStringLiteral(".ini");
    return MapeiaCaminho(FIniServicos.trimmed());
}

// Day folders exist only inside month folders: turning the month off turns the day off too, and
// turning the day on in SetSepararPorDia turns the month on.
void TArquivosConf::SetSepararPorMes(bool valor) {
    FSepararPorMes = valor;
    if (!valor)
        FSepararPorDia = false;
}

void TArquivosConf::SetSepararPorDia(bool valor) {
    FSepararPorDia = valor;
    if (valor)
        FSepararPorMes = true;
}

// Builds the folder for a document from a base path plus the parts chosen in the settings, creates
// it and returns it without a closing slash. With folders by model and the literal on, base "/d",
// model "NFCe" and literal "Evento" give "/d/NFCe/Evento".
QString TArquivosConf::GetPath(const QString& APath, const QString& ALiteral, const QString& CNPJ,
                               const QString& IE, const QDateTime& Data,
                               const QString& ModeloDescr) {
    // A blank path falls back to PathSalvar. The closing slash goes away because each part brings
    // its own.
    QString pasta = SemBarraFinal(APath.trimmed().isEmpty() ? PathSalvar() : ComBarra(APath));
    // The flags fill the order list only while it is empty, and the list is then kept for later
    // calls. A list already present is followed as it stands, in its own order.
    if (FOrdenacaoPath.isEmpty()) {
        if (FSepararPorCNPJ)
            FOrdenacaoPath << opCNPJ;
        if (FSepararPorIE)
            FOrdenacaoPath << opIE;
        if (FSepararPorModelo)
            FOrdenacaoPath << opModelo;
        // The three date flags share one entry, which the loop below opens into up to three
        // folders.
        if (FSepararPorAno || FSepararPorMes || FSepararPorDia)
            FOrdenacaoPath << opData;
        if (FAdicionarLiteral)
            FOrdenacaoPath << opLiteral;
    }
    // Skips empty parts, so a missing value gives neither a folder nor a double slash.
    const auto junta = [&pasta](const QString& parte) {
        if (!parte.isEmpty())
            pasta += u'/' + parte;
    };
    for (const TTagOrdenacaoPath item : FOrdenacaoPath) {
        switch (item) {
        case opCNPJ: {
            QString documento = SoLetrasEDigitos(CNPJ).toUpper();
            // When the caller gives no CNPJ, the one of the certificate is used; if that is empty
            // too, or there is no facade, this level is left out.
            if (documento.isEmpty())
                if (TDFeSSL* ssl = SSL())
                    documento = SoLetrasEDigitos(ssl->CertCNPJ()).toUpper();
            junta(documento);
            break;
        }
        case opIE:
            junta(SoDigitos(IE));
            break;
        case opModelo: {
            QString modelo = ModeloDescr;
            if (modelo.isEmpty() && FConfiguracoes.Owner())
                modelo = FConfiguracoes.Owner()->GetNomeModeloDFe();
            junta(modelo);
            break;
        }
        case opData: {
            // A document without a date is filed under today.
            const QDate dia = Data.isNull() ? Agora().date() : Data.date();
            if (FSepararPorAno)
                junta(dia.toString(QStringLiteral("yyyy")));
            // Without a year folder above it the month must carry the year, or the same month of
            // different years would share a folder: March goes to "03" inside the year folder, or
            // to the year followed by "03" in one name.
            if (FSepararPorMes)
                junta(
                    dia.toString(FSepararPorAno ? QStringLiteral("MM") : QStringLiteral("yyyyMM")));
            if (FSepararPorMes && FSepararPorDia)
                junta(dia.toString(QStringLiteral("dd")));
            break;
        }
        case opLiteral:
            // Avoids repeating a name the path already ends with, whatever its case. GetPathNFe
            // passes "NFe" as both model and literal: without date folders in between, the result
            // is ".../NFe" and not ".../NFe/NFe".
            if (!ALiteral.isEmpty() && !pasta.endsWith(ALiteral, Qt::CaseInsensitive))
                junta(ALiteral);
            break;
        case opNenhum:
            break;
        }
    }
    // Asking for a path creates the folder and its missing parents, so callers can write to it
    // directly.
    QDir().mkpath(pasta);
    return pasta;
}

// Base folder of the downloads, without a closing slash. A blank setting takes PathSalvar and
// stores it. The folder by name uses only what SoLetrasEDigitos leaves of xNome, and is left out
// when nothing remains.
QString TArquivosConf::BaseDownload(const QString& xNome) {
    if (FDownloadDFe.PathDownload.trimmed().isEmpty())
        FDownloadDFe.PathDownload = PathSalvar();
    QString base = SemBarraFinal(ComBarra(FDownloadDFe.PathDownload));
    const QString nome = SoLetrasEDigitos(xNome);
    if (FDownloadDFe.SepararPorNome && !nome.isEmpty())
        base += u'/' + nome;
    return base;
}

QString TArquivosConf::GetPathDownload(const QString& xNome, const QString& CNPJ, const QString& IE,
                                       const QDateTime& Data) {
    return GetPath(BaseDownload(xNome), QStringLiteral("Down"), CNPJ, IE, Data);
}

// Adds a folder for the type of event below what GetPath built. GetPath has created only its own
// part, hence the second mkpath.
QString TArquivosConf::GetPathDownloadEvento(TFisTipoEvento tipoEvento, const QString& xNome,
                                             const QString& CNPJ, const QString& IE,
                                             const QDateTime& Data) {
    QString pasta = GetPath(BaseDownload(xNome), QStringLiteral("Evento"), CNPJ, IE, Data);
    if (FAdicionarLiteral)
        pasta += u'/' + TipoEventoParaNome(tipoEvento);
    QDir().mkpath(pasta);
    return pasta;
}

// Copies the stored fields and not the getters, so a path never set in the source stays unset and
// takes its default here. The month and day flags are copied as a pair that already agrees.
void TArquivosConf::Assign(const TArquivosConf& Source) {
    FPathSalvar = Source.FPathSalvar;
    FPathSchemas = Source.FPathSchemas;
    FIniServicos = Source.FIniServicos;
    FSalvar = Source.FSalvar;
    FAdicionarLiteral = Source.FAdicionarLiteral;
    FSepararPorCNPJ = Source.FSepararPorCNPJ;
    FSepararPorIE = Source.FSepararPorIE;
    FSepararPorModelo = Source.FSepararPorModelo;
    FSepararPorAno = Source.FSepararPorAno;
    FSepararPorMes = Source.FSepararPorMes;
    FSepararPorDia = Source.FSepararPorDia;
    FOrdenacaoPath = Source.FOrdenacaoPath;
    FDownloadDFe = Source.FDownloadDFe;
}

// Paths are written as stored: blank if no getter has settled them yet. The order list is not
// saved; GetPath builds it again from the flags.
void TArquivosConf::GravarIni(TIniFile& AIni) const {
    const QString secao = FConfiguracoes.SessaoIni();
    if (secao.isEmpty())
        return;
    Grava(AIni, secao, QStringLiteral("PathSalvar"), FPathSalvar);
    Grava(AIni, secao, QStringLiteral("PathSchemas"), FPathSchemas);
    Grava(AIni, secao, QStringLiteral("IniServicos"), FIniServicos);
    Grava(AIni, secao, QStringLiteral("SalvarArq"), FSalvar);
    Grava(AIni, secao, QStringLiteral("AdicionarLiteral"), FAdicionarLiteral);
    Grava(AIni, secao, QStringLiteral("SepararPorCNPJ"), FSepararPorCNPJ);
    Grava(AIni, secao, QStringLiteral("SepararPorIE"), FSepararPorIE);
    Grava(AIni, secao, QStringLiteral("SepararPorModelo"), FSepararPorModelo);
    Grava(AIni, secao, QStringLiteral("SepararPorAno"), FSepararPorAno);
    Grava(AIni, secao, QStringLiteral("SepararPorMes"), FSepararPorMes);
    Grava(AIni, secao, QStringLiteral("SepararPorDia"), FSepararPorDia);
    Grava(AIni, secao, QStringLiteral("Download.PathDownload"), FDownloadDFe.PathDownload);
    Grava(AIni, secao, QStringLiteral("Download.SepararPorNome"), FDownloadDFe.SepararPorNome);
}

void TArquivosConf::LerIni(const TIniFile& AIni) {
    const QString secao = FConfiguracoes.SessaoIni();
    if (secao.isEmpty())
        return;
    FPathSalvar = AIni.ReadString(secao, QStringLiteral("PathSalvar"), FPathSalvar);
    FPathSchemas = AIni.ReadString(secao, QStringLiteral("PathSchemas"), FPathSchemas);
    FIniServicos = AIni.ReadString(secao, QStringLiteral("IniServicos"), FIniServicos);
    FSalvar = AIni.ReadBool(secao, QStringLiteral("SalvarArq"), FSalvar);
    FAdicionarLiteral = AIni.ReadBool(secao, QStringLiteral("AdicionarLiteral"), FAdicionarLiteral);
    FSepararPorCNPJ = AIni.ReadBool(secao, QStringLiteral("SepararPorCNPJ"), FSepararPorCNPJ);
    FSepararPorIE = AIni.ReadBool(secao, QStringLiteral("SepararPorIE"), FSepararPorIE);
    FSepararPorModelo = AIni.ReadBool(secao, QStringLiteral("SepararPorModelo"), FSepararPorModelo);
    FSepararPorAno = AIni.ReadBool(secao, QStringLiteral("SepararPorAno"), FSepararPorAno);
    // Month before day: the day's default is read after the month setter may have cleared it, and
    // the day setter has the last word. A file with month 0 and day 1 ends with both on; in the
    // other order both would end off.
    SetSepararPorMes(AIni.ReadBool(secao, QStringLiteral("SepararPorMes"), FSepararPorMes));
    SetSepararPorDia(AIni.ReadBool(secao, QStringLiteral("SepararPorDia"), FSepararPorDia));
    FDownloadDFe.PathDownload =
        AIni.ReadString(secao, QStringLiteral("Download.PathDownload"), FDownloadDFe.PathDownload);
    FDownloadDFe.SepararPorNome = AIni.ReadBool(secao, QStringLiteral("Download.SepararPorNome"),
                                                FDownloadDFe.SepararPorNome);
}

// --- TArquivosConfNFe ---------------------------------------------------------

QString TArquivosConfNFe::GetPathNFe(const QDateTime& Data, const QString& CNPJ, const QString& IE,
                                     int Modelo) {
    // Models 55 and 65 have fixed names; for any other number the component names its own model.
    // The name serves both as the model folder and as the closing literal.
    QString modelo;
    if (Modelo == 55)
        modelo = QStringLiteral("NFe");
    else if (Modelo == 65)
        modelo = QStringLiteral("NFCe");
    else if (FConfiguracoes.Owner())
        modelo = FConfiguracoes.Owner()->GetNomeModeloDFe();
    return GetPath(FPathNFe, modelo, CNPJ, IE, Data, modelo);
}

QString TArquivosConfNFe::GetPathEvento(TFisTipoEvento tipoEvento, const QString& CNPJ,
                                        const QString& IE, const QDateTime& Data) {
    QString pasta = GetPath(FPathEvento, QStringLiteral("Evento"), CNPJ, IE, Data);
    // The folder by type of event depends on the literal setting, as it refines the "Evento"
    // folder that the same setting adds.
    if (AdicionarLiteral()) {
        pasta += u'/' + TipoEventoParaNome(tipoEvento);
        QDir().mkpath(pasta);
    }
    return pasta;
}

QString TArquivosConfNFe::GetPathInu(const QString& CNPJ, const QString& IE,
                                     const QString& AModelo) {
    // The method takes no date, so the folder follows the current day.
    return GetPath(FPathInu, QStringLiteral("Inu"), CNPJ, IE, Agora(), AModelo);
}

// As with the general group, a plain TArquivosConf as source gives only the shared part.
void TArquivosConfNFe::Assign(const TArquivosConf& Source) {
    TArquivosConf::Assign(Source);
    const auto* nfe = dynamic_cast<const TArquivosConfNFe*>(&Source);
    if (!nfe)
        return;
    FEmissaoPathNFe = nfe->FEmissaoPathNFe;
    FSalvarEvento = nfe->FSalvarEvento;
    FSalvarApenasNFeProcessadas = nfe->FSalvarApenasNFeProcessadas;
    FNormatizarMunicipios = nfe->FNormatizarMunicipios;
    FPathNFe = nfe->FPathNFe;
    FPathInu = nfe->FPathInu;
    FPathEvento = nfe->FPathEvento;
    FPathArquivoMunicipios = nfe->FPathArquivoMunicipios;
}

void TArquivosConfNFe::GravarIni(TIniFile& AIni) const {
    TArquivosConf::GravarIni(AIni);
    const QString secao = FConfiguracoes.SessaoIni();
    if (secao.isEmpty())
        return;
    Grava(AIni, secao, QStringLiteral("SalvarEvento"), FSalvarEvento);
    Grava(AIni, secao, QStringLiteral("SalvarApenasNFeProcessadas"), FSalvarApenasNFeProcessadas);
    Grava(AIni, secao, QStringLiteral("EmissaoPathNFe"), FEmissaoPathNFe);
    Grava(AIni, secao, QStringLiteral("NormatizarMunicipios"), FNormatizarMunicipios);
    Grava(AIni, secao, QStringLiteral("PathNFe"), FPathNFe);
    Grava(AIni, secao, QStringLiteral("PathInu"), FPathInu);
    Grava(AIni, secao, QStringLiteral("PathEvento"), FPathEvento);
    Grava(AIni, secao, QStringLiteral("PathArquivoMunicipios"), FPathArquivoMunicipios);
}

void TArquivosConfNFe::LerIni(const TIniFile& AIni) {
    TArquivosConf::LerIni(AIni);
    const QString secao = FConfiguracoes.SessaoIni();
    if (secao.isEmpty())
        return;
    FSalvarEvento = AIni.ReadBool(secao, QStringLiteral("SalvarEvento"), FSalvarEvento);
    FSalvarApenasNFeProcessadas = AIni.ReadBool(secao, QStringLiteral("SalvarApenasNFeProcessadas"),
                                                FSalvarApenasNFeProcessadas);
    FEmissaoPathNFe = AIni.ReadBool(secao, QStringLiteral("EmissaoPathNFe"), FEmissaoPathNFe);
    FNormatizarMunicipios =
        AIni.ReadBool(secao, QStringLiteral("NormatizarMunicipios"), FNormatizarMunicipios);
    // The three document paths may stay blank: GetPath then files the documents under PathSalvar.
    FPathNFe = AIni.ReadString(secao, QStringLiteral("PathNFe"), FPathNFe);
    FPathInu = AIni.ReadString(secao, QStringLiteral("PathInu"), FPathInu);
    FPathEvento = AIni.ReadString(secao, QStringLiteral("PathEvento"), FPathEvento);
    FPathArquivoMunicipios =
        AIni.ReadString(secao, QStringLiteral("PathArquivoMunicipios"), FPathArquivoMunicipios);
}

// --- TRespTecConf -------------------------------------------------------------

void TRespTecConf::Assign(const TRespTecConf& Source) {
    FIdCSRT = Source.FIdCSRT;
    FCSRT = Source.FCSRT;
}

void TRespTecConf::GravarIni(TIniFile& AIni) const {
    const QString secao = FConfiguracoes.SessaoIni();
    if (secao.isEmpty())
        return;
    Grava(AIni, secao, QStringLiteral("IdCSRT"), FIdCSRT);
    // Enciphered under the tree's key and left out without one, while the identifier above is
    // plain text.
    GravaSegredo(AIni, FConfiguracoes.ChaveCryptINI(), secao, QStringLiteral("CSRT"),
                 FCSRT.toUtf8());
}

void TRespTecConf::LerIni(const TIniFile& AIni) {
    const QString secao = FConfiguracoes.SessaoIni();
    if (secao.isEmpty())
        return;
    FIdCSRT = AIni.ReadInteger(secao, QStringLiteral("IdCSRT"), FIdCSRT);
    QByteArray csrt;
    // An entry that is absent or does not open keeps the current value.
    if (LeSegredo(AIni, FConfiguracoes.ChaveCryptINI(), secao, QStringLiteral("CSRT"), csrt))
        FCSRT = QString::fromUtf8(csrt);
    Apaga(csrt);
}

// --- TConfiguracoes -----------------------------------------------------------

TConfiguracoes::TConfiguracoes(TFisDFe* AOwner, const QString& aSessaoIni)
    : FOwner(AOwner), FSessaoIni(aSessaoIni), FGeral(std::make_unique<TGeralConf>(*this)),
      FWebServices(std::make_unique<TWebServicesConf>(*this)),
      FCertificados(std::make_unique<TCertificadosConf>(*this)),
      FArquivos(std::make_unique<TArquivosConf>(*this)),
      FRespTec(std::make_unique<TRespTecConf>(*this)) {}

TConfiguracoes::~TConfiguracoes() = default;

// Copies the contents of the groups only; FOwner and FSessaoIni stay, so this tree keeps feeding
// its own facade and writing its own section.
void TConfiguracoes::Assign(const TConfiguracoes& Source) {
    FGeral->Assign(*Source.FGeral);
    FWebServices->Assign(*Source.FWebServices);
    FCertificados->Assign(*Source.FCertificados);
    FArquivos->Assign(*Source.FArquivos);
    FRespTec->Assign(*Source.FRespTec);
}

void TConfiguracoes::GravarIni(TIniFile& AIni) const {
    FGeral->GravarIni(AIni);
    FWebServices->GravarIni(AIni);
    FCertificados->GravarIni(AIni);
    FArquivos->GravarIni(AIni);
    FRespTec->GravarIni(AIni);
}

// ValidarAmbiente concerns the web services group alone. If that group raises, the general
// settings are already changed, while certificates, files and FRespTec have not been read.
void TConfiguracoes::LerIni(const TIniFile& AIni, bool ValidarAmbiente) {
    FGeral->LerIni(AIni);
    FWebServices->LerIni(AIni, ValidarAmbiente);
    FCertificados->LerIni(AIni);
    FArquivos->LerIni(AIni);
    FRespTec->LerIni(AIni);
}

// Loads the services table from a named file. Unlike the LerParams of the web services group it
// has no built-in table to fall back on: an empty name, a missing file or one that cannot be
// opened raises EFisDFeException.
void TConfiguracoes::LerParams(const QString& NomeArqParams) {
    QFile arquivo(MapeiaCaminho(NomeArqParams));
    if (NomeArqParams.isEmpty() || !arquivo.exists())
        throw EFisDFeException(QStringLiteral("Arquivo de Parâmetro não encontrado: ") +
                               NomeArqParams);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw EFisDFeException(arquivo.errorString());
    QString texto = QString::fromUtf8(arquivo.readAll());
    texto.remove(u'\r');
    FWebServices->SetParams(texto.split(u'\n'));
}

TConfiguracoesNFe::TConfiguracoesNFe(TFisDFe* AOwner, const QString& aSessaoIni)
    : TConfiguracoes(AOwner, aSessaoIni) {
    // The base constructor has built the plain groups; these take their place, so that the general
    // and file groups carry the NF-e settings too.
    SetGeral(std::make_unique<TGeralConfNFe>(*this));
    SetArquivos(std::make_unique<TArquivosConfNFe>(*this));
    // This name chooses the built-in services table and also the default file name in IniServicos,
    // which keeps the first name it sees; so it is set here, before that path is asked for.
    WebServices().SetResourceName(QString::fromLatin1(NomeTabelaServicosNFe));
}

} // namespace velk
