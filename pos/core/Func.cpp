/*
 * Gathers the helper routines of the point of sale: HTTPS requests, machine name and address, text
 * and number formatting, CPF and CNPJ checks, ending processes, moving and zipping files, and mail
 * passwords. Both request routines and the connection probe build their handle with
 * preparaRequisicao, which reads the settings shared under one mutex, and then add or tighten
 * options. File routines pass the paths they receive through caminhoLocal before touching the
 * disk. Failures come back as exceptions from the two HTTP routines and TextoParaValor, and as
 * false, empty or fixed values elsewhere.
 */
#include "Func.h"

#include "UCaminhos.h"
#include "UFisRaizesTls.h"
#include "UIniFile.h"
#include "ULimiteResposta.h"
#include "UProcesso.h"
#include "UVersao.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <curl/curl.h>
#include <ifaddrs.h>
#include <memory>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>
#include <zip.h>

// Written by VerificaInternet with the result of its transfer; atomic, so other threads can read
// it without taking a lock.
std::atomic<bool> InternetAtiva{false};

namespace {

// ---------------------------------------------------------------- HTTPS

struct Configuracao {
    // Guards the two texts below; the setters, the getters and preparaRequisicao all hold it while
    // they touch them.
    std::mutex trava;
    QString enderecoProbe = QStringLiteral("https://www.google.com/");
    QString arquivoCA;
};

// A local static is built at first use and in a thread-safe way, so it does not depend on the
// initialization order of other globals.
Configuracao& configuracao() {
    static Configuracao c;
    return c;
}

// The global setup of libcurl has to come before the first handle and happen once, even when
// several threads make their first request together.
void iniciaCurl() {
    static std::once_flag uma;
    std::call_once(uma, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct LiberaCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberaLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlPtr = std::unique_ptr<CURL, LiberaCurl>;
using ListaPtr = std::unique_ptr<curl_slist, LiberaLista>;

// One request's handle with everything both routines share: the system's
// certificate store (plus the optional extra file), peer and host checked,
// TLS 1.2 at least, 5 s to connect and at most 5 s without data.
struct Requisicao {
    CurlPtr curl;
    ListaPtr cabecalhos;
    QByteArray endereco;
    QByteArray arquivoCA;
    // libcurl writes its message through the pointer given to CURLOPT_ERRORBUFFER, so a prepared
    // Requisicao must stay at the same address until its handle is gone.
    char erro[CURL_ERROR_SIZE] = {};
};

// Used around each option as well: if one cannot be set, such as a certificate check, the
// exception stops the request before anything is sent.
void confere(CURLcode codigo) {
    if (codigo != CURLE_OK)
        throw std::runtime_error(curl_easy_strerror(codigo));
}

// Leaves a handle ready to run with the common rules. Callers must set their own options after
// this call, because a later value replaces an earlier one; that is how they narrow the protocols
// allowed here.
void preparaRequisicao(Requisicao& r, const QString& endereco) {
    iniciaCurl();
    r.curl.reset(curl_easy_init());
    if (!r.curl)
        throw std::runtime_error("curl_easy_init falhou");
    CURL* c = r.curl.get();
    r.endereco = endereco.toUtf8();
    {
        Configuracao& cfg = configuracao();
        // The lock covers just the copy of the file name, so a slow transfer never blocks a thread
        // that changes the settings.
        std::lock_guard trava(cfg.trava);
        r.arquivoCA = QFile::encodeName(cfg.arquivoCA);
    }
    confere(curl_easy_setopt(c, CURLOPT_URL, r.endereco.constData()));
    confere(curl_easy_setopt(c, CURLOPT_ERRORBUFFER, r.erro));
    // Keeps libcurl from using signals for its time-outs, which is not safe in a program with
    // several threads.
    confere(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L));
    confere(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https"));
    confere(curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    confere(curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L));
    confere(curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L));
    confere(curl_easy_setopt(c, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2));
    confere(velk::UsaRaizesTls(c, r.arquivoCA));
    confere(curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 5000L));
    // libcurl has no read time-out: 5 s below one byte per second is one.
    confere(curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L));
    confere(curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 5L));
}

// The buffer holds the detailed message when libcurl wrote one; if it is empty, the general text
// for the code is used.
QString textoErro(const Requisicao& r, CURLcode codigo) {
    return r.erro[0] ? QString::fromUtf8(r.erro) : QString::fromUtf8(curl_easy_strerror(codigo));
}

// Returning a count other than the one received makes libcurl end with CURLE_WRITE_ERROR, which
// HttpGetTexto turns into the message about the size limit.
size_t acumula(char* dados, size_t tamanho, size_t n, void* destino) {
    // Past the limit libcurl stops the transfer with a write error.
    if (!velk::AcumulaResposta(*static_cast<QByteArray*>(destino), dados, qsizetype(tamanho * n)))
        return 0;
    return tamanho * n;
}

// ---------------------------------------------------------------- files

QString caminhoLocal(const QString& caminho) {
    return velk::MapeiaCaminho(caminho);
}

// Removes just the files directly inside the folder, hidden ones included; subfolders and their
// contents stay.
void apagaArquivosDe(const QString& pasta) {
    QDir dir(pasta);
    const QStringList arquivos = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& a : arquivos)
        dir.remove(a);
}

// The executable name as the user knows it: no folder, no ".exe".
QString nomePrograma(QString nome) {
    // Both kinds of slash are accepted: "C:\VELK\Caixa.EXE" gives "Caixa". Without any slash both
    // searches give -1 and the name is kept whole.
    const qsizetype barra = std::max(nome.lastIndexOf(u'/'), nome.lastIndexOf(u'\\'));
    if (barra >= 0)
        nome = nome.mid(barra + 1);
    if (nome.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        nome.chop(4);
    return nome;
}

bool temCuringa(const QString& nome) {
    return nome.contains(u'*') || nome.contains(u'?');
}

// Declared ahead because moveItem and moveConteudo call each other to walk down a folder tree.
bool moveItem(const QString& origem, const QString& destino);

// Moves the children of a folder into another, then removes the emptied one.
bool moveConteudo(const QString& origem, const QString& destino) {
    bool ok = true;
    QDir dir(origem);
    // Hidden and system entries are listed too; one left out would stay behind and make the final
    // rmdir fail.
    const QStringList itens =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& i : itens)
        ok = moveItem(origem + u'/' + i, destino + u'/' + i) && ok;
    // rmdir takes only an empty folder, so items that could not be moved remain at the origin and
    // the result is false.
    return QDir().rmdir(origem) && ok;
}

// Moves a file, link or folder to the exact destination path. A folder merges into an existing
// folder and a file replaces an existing file, but a file and a folder never replace each other.
bool moveItem(const QString& origem, const QString& destino) {
    const QFileInfo de(origem);
    const QFileInfo para(destino);
    // A link to a folder is handled like a file, so the link itself moves and the contents it
    // points to are left alone.
    if (de.isDir() && !de.isSymLink()) {
        if (para.exists() && !para.isDir())
            return false;
        if (para.isDir())
            return moveConteudo(origem, destino); // merge, as a shell move does
        if (QDir().rename(origem, destino))
            return true;
        // Another file system: copy what we can, one item at a time.
        return QDir().mkdir(destino) && moveConteudo(origem, destino);
    }
    // exists() follows links and is false for a dangling one, so the link test is needed for such
    // a link to be moved.
    if (!de.exists() && !de.isSymLink())
        return false;
    if (para.isDir() && !para.isSymLink())
        return false;
    // QFile::rename refuses an existing destination, so the old file goes first; if it cannot be
    // removed, the origin is left untouched.
    if ((para.exists() || para.isSymLink()) && !QFile::remove(destino))
        return false;
    // Across file systems, QFile::rename falls back to copying the file and removing the origin.
    return QFile::rename(origem, destino);
}

bool dentroDe(const QString& caminho, const QString& pasta) {
    const QString c = QDir::cleanPath(caminho);
    const QString p = QDir::cleanPath(pasta);
    // The added slash makes the match end at a whole folder name: "/a/bc" is not inside "/a/b". A
    // folder counts as inside itself.
    return c == p || c.startsWith(p + u'/');
}

// Scrambled mail passwords: the position of a character in the first table
// gives the clear character at the same position of the second one. The back
// office scrambles with the same pair; both tables must keep the same length.
struct TabelasSenha {
    std::u16string_view embaralhado;
    std::u16string_view claro;
};
constexpr TabelasSenha kTabelasSenha{u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx"
                                     u"yz!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
                                     u"]t7M4Cu\\KzBW$8i!)no(\"*b5{Ie&VZ@Sv>m+|L1y=R9YDEOHwGa_,<s-%#"
                                     u".^`}dxQpr';U0fP3?NA~[jq6F/cT2glkJXh:"};

// With equal lengths, no repeats in the first table and each of its characters present in the
// second, the second cannot hold a repeat or a stranger either. That makes the mapping between
// them reversible.
constexpr bool mesmosCaracteres(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (char16_t c : a)
        if (b.find(c) == std::u16string_view::npos || a.find(c) != a.rfind(c))
            return false;
    return true;
}
static_assert(mesmosCaracteres(kTabelasSenha.embaralhado, kTabelasSenha.claro),
              "the two password tables must hold the same characters once each");

} // namespace

// -------------------------------------------------------------------- internet

void DefineEnderecoVerificaInternet(const QString& endereco) {
    Configuracao& cfg = configuracao();
    std::lock_guard trava(cfg.trava);
    cfg.enderecoProbe = endereco;
}

QString EnderecoVerificaInternet() {
    Configuracao& cfg = configuracao();
    std::lock_guard trava(cfg.trava);
    return cfg.enderecoProbe;
}

void DefineArquivoCAExtra(const QString& arquivo) {
    Configuracao& cfg = configuracao();
    std::lock_guard trava(cfg.trava);
    // An empty name clears the setting; any other is mapped to its local path here, so later
    // readers get the path ready for use.
    cfg.arquivoCA = arquivo.isEmpty() ? QString() : caminhoLocal(arquivo);
}

QString ArquivoCAExtra() {
    Configuracao& cfg = configuracao();
    std::lock_guard trava(cfg.trava);
    return cfg.arquivoCA;
}

// Reports any failure as false, including an exception while the handle is prepared, so callers
// need no error handling.
bool VerificaInternet() {
    try {
        Requisicao r;
        // The getter releases the lock before preparaRequisicao takes it again; holding it across
        // both would deadlock, as std::mutex is not recursive.
        preparaRequisicao(r, EnderecoVerificaInternet());
        // Stops once the connection is made, including the TLS handshake for an https address; no
        // request is sent and no page is fetched.
        confere(curl_easy_setopt(r.curl.get(), CURLOPT_CONNECT_ONLY, 1L));
        const bool ok = curl_easy_perform(r.curl.get()) == CURLE_OK;
        InternetAtiva = ok;
        return ok;
    } catch (...) {
        return false;
    }
}

// An empty result means that the probe found no connection or that the answer had no body. Once
// the probe passes, failures are thrown.
QString HttpGetTexto(const QString& endereco) {
    if (!VerificaInternet())
        return {};
    Requisicao r;
    preparaRequisicao(r, endereco);
    CURL* c = r.curl.get();
    QByteArray corpo;
    r.cabecalhos.reset(curl_slist_append(nullptr, "Accept: */*"));
    if (!r.cabecalhos)
        throw std::runtime_error("curl_slist_append falhou");
    confere(curl_easy_setopt(c, CURLOPT_HTTPHEADER, r.cabecalhos.get()));
    confere(curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/5.0 (Windows NT 10.0; Win32)"));
    confere(curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1));
    confere(curl_easy_setopt(c, CURLOPT_HTTPGET, 1L));
    confere(curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L));
    confere(curl_easy_setopt(c, CURLOPT_MAXREDIRS, 35L));
    // A redirection may only lead to another HTTPS address: never down to
    // plain HTTP, where the answer could be changed on the way.
    confere(curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
    // Turns an HTTP status of 400 or above into an error, so an error page is not returned as if
    // it were the answer.
    confere(curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L));
    confere(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, acumula));
    confere(curl_easy_setopt(c, CURLOPT_WRITEDATA, &corpo));
    const CURLcode codigo = curl_easy_perform(c);
    // Tested before the general case because the plain libcurl text for a write error would not
    // tell the user that the answer was too large.
    if (codigo == CURLE_WRITE_ERROR)
        throw std::runtime_error(
            velk::MensagemRespostaGrande(velk::TamanhoMaximoResposta()).toStdString());
    if (codigo != CURLE_OK)
        throw std::runtime_error(textoErro(r, codigo).toStdString());
    return QString::fromUtf8(corpo);
}

// The data goes to a ".parcial" file beside the destination, which takes the final name only when
// complete. A failed transfer therefore leaves an earlier file at the destination as it was.
void HttpBaixaArquivo(const QString& endereco, const QString& arquivo) {
    const QString destino = caminhoLocal(arquivo);
    const QString parcial = destino + QStringLiteral(".parcial");
    Requisicao r;
    preparaRequisicao(r, endereco);
    CURL* c = r.curl.get();
    // A package is never fetched or redirected over plain HTTP.
    confere(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https"));
    confere(curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
    confere(curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L));
    confere(curl_easy_setopt(c, CURLOPT_MAXREDIRS, 35L));
    confere(curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/5.0 (Windows NT 10.0; Win32)"));
    confere(curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L));
    QFile saida(parcial);
    if (!saida.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(
            (parcial + QStringLiteral(": ") + saida.errorString()).toStdString());
    // The plus sign turns the lambda into a plain function pointer; curl_easy_setopt takes
    // variable arguments and could not convert it. A failed write returns -1, which as size_t
    // never equals the count received, so libcurl stops.
    const auto grava = +[](char* dados, size_t tamanho, size_t n, void* destino) -> size_t {
        return size_t(static_cast<QFile*>(destino)->write(dados, qint64(tamanho * n)));
    };
    confere(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, grava));
    confere(curl_easy_setopt(c, CURLOPT_WRITEDATA, &saida));
    const CURLcode codigo = curl_easy_perform(c);
    // flush hands Qt's buffer to the system and fsync sends it to the disk, in that order. Both
    // come before the rename, so the final name does not point to data still waiting to be
    // written.
    const bool gravou = saida.flush() && ::fsync(saida.handle()) == 0;
    saida.close();
    if (codigo != CURLE_OK || !gravou) {
        QFile::remove(parcial);
        throw std::runtime_error(
            (codigo != CURLE_OK ? textoErro(r, codigo) : saida.errorString()).toStdString());
    }
    // The system call replaces an existing destination in one step, whereas QFile::rename would
    // refuse it. The partial file is in the same folder, so no copy between file systems is
    // needed.
    if (::rename(QFile::encodeName(parcial).constData(), QFile::encodeName(destino).constData()) !=
        0) {
        QFile::remove(parcial);
        throw std::runtime_error(
            (QStringLiteral("Não foi possível gravar ") + destino).toStdString());
    }
}

// -------------------------------------------------------------------- machine

QString NomeComputador() {
    char nome[256] = {};
    // The last byte is held back so the name stays zero-terminated even if it is cut.
    if (gethostname(nome, sizeof nome - 1) != 0)
        return {};
    return QString::fromLocal8Bit(nome);
}

QString IPLocal() {
    ifaddrs* lista = nullptr;
    if (getifaddrs(&lista) != 0)
        return {};
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> guarda(lista, freeifaddrs);
    QString primeiro;
    for (const ifaddrs* i = lista; i; i = i->ifa_next) {
        // An interface without an address has a null ifa_addr, so the pointer is tested before its
        // family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        char texto[INET_ADDRSTRLEN] = {};
        const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (!inet_ntop(AF_INET, &a->sin_addr, texto, sizeof texto))
            continue;
        if ((i->ifa_flags & IFF_UP) && !(i->ifa_flags & IFF_LOOPBACK))
            return QString::fromLatin1(texto);
        if (primeiro.isEmpty())
            primeiro = QString::fromLatin1(texto);
    }
    return primeiro;
}

// -------------------------------------------------------------------- text

QString TrocaCaractere(const QString& texto, const QString& caractere, const QString& troca) {
    // Replacing an empty text would make QString insert the new text between all the characters.
    if (caractere.isEmpty())
        return texto;
    QString r = texto;
    return r.replace(caractere, troca);
}

QString RetiraTexto(const QString& texto, const QString& parte) {
    if (parte.isEmpty())
        return texto;
    QString r = texto;
    return r.remove(parte);
}

// Drops only these five signs and the spaces at both ends: "12.345.678/0001-95" gives
// "12345678000195". Letters stay, unlike in SomenteNumeros.
QString RetiraMascara(const QString& texto) {
    QString r;
    r.reserve(texto.size());
    for (QChar c : texto)
        if (c != u'.' && c != u'-' && c != u',' && c != u'/' && c != u':')
            r += c;
    return r.trimmed();
}

QString SomenteNumeros(const QString& texto) {
    QString r;
    for (QChar c : texto)
        if (c >= u'0' && c <= u'9')
            r += c;
    return r;
}

QString RepeteTexto(const QString& texto, int vezes) {
    return vezes > 0 ? texto.repeated(vezes) : QString();
}

QString Direita(const QString& texto, int quantidade) {
    // The guard matters for negative counts, for which QString::right returns the whole text.
    return quantidade > 0 ? texto.right(quantidade) : QString();
}

// The width is a fixed size, and the decimal comma counts in it: 12.5 with two decimals gives
// "00012,50" at width 8. A longer text loses its leftmost characters, so width 4 gives "2,50".
QString FormataZeros(int largura, int casas, velk::Currency numero) {
    if (largura <= 0)
        return {};
    QString t;
    if (casas <= velk::Currency::Casas)
        t = numero.ParaTextoBr(std::max(casas, 0), false, velk::Arredondamento::MeioAcima);
    else // the value has no digits beyond the fourth decimal
        t = numero.ParaTextoBr(velk::Currency::Casas, false) +
            QString(casas - velk::Currency::Casas, u'0');
    return (QString(largura, u'0') + t.trimmed()).right(largura);
}

QString FormataZeros(int largura, int casas, qint64 numero) {
    return FormataZeros(largura, casas, velk::Currency::DeInteiro(numero));
}

// Cuts the value to the given decimals without rounding, by working on its text: 12.3456 with two
// decimals becomes "12,34" before it is read back. A negative count is taken as zero.
velk::Currency TextoParaValor(int casas, velk::Currency valor) {
    const QString escrito = valor.ParaTextoBr(velk::Currency::Casas, false);
    const qsizetype virgula = escrito.indexOf(u',');
    const QString inteiro = escrito.left(virgula);
    const int n = std::max(casas, 0);
    const QString fracao = escrito.mid(virgula + 1).left(n).leftJustified(n, u'0');
    const QString texto = inteiro + u',' + fracao;
    const auto lido = velk::Currency::DeTextoBr(texto, velk::Arredondamento::Trunca);
    if (!lido)
        throw std::runtime_error(
            (u'\'' + texto + QStringLiteral("' não é um valor monetário valido. ")).toStdString());
    return *lido;
}

// -------------------------------------------------------------------- documents

int ValorDigito(QChar c) {
    return c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1;
}

// Positions count from 1. The first twelve take digits or letters, a letter being worth its
// character code minus 48: A is 65 - 48 = 17 and Z is 42, in either case. Positions 13 and 14 are
// check digits and take digits only; anything else gives -1.
int ValorCaractereCNPJ(QChar c, int posicao) {
    if (posicao >= 1 && posicao <= 12) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
        if (c >= u'0' && c <= u'9')
            return c.unicode() - u'0';
        if (c >= u'A' && c <= u'Z')
            return c.unicode() - 48;
        return -1;
    }
    if (posicao == 13 || posicao == 14)
        return ValorDigito(c);
    return -1;
}

namespace {

int digitoModulo11(int soma) {
    // Remainders 0 and 1 both give 0, because 11 minus them would not fit in one digit. A sum of
    // 255 leaves 2 and gives 9.
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

// Needs exactly 11 characters, which ValidaCPFCNPJ ensures. For 123456789 the weights 10 down to 2
// sum to 210, remainder 1, so the first check digit is 0. The weights 11 down to 2 over ten digits
// then sum to 255, remainder 2, so the second is 9.
bool confereCPF(const QString& s) {
    int soma = 0;
    for (int i = 0; i < 9; ++i) {
        const int v = ValorDigito(s[i]);
        if (v < 0)
            return false;
        soma += v * (10 - i);
    }
    const int dv1 = digitoModulo11(soma);
    if (ValorDigito(s[9]) != dv1)
        return false;
    soma = 0;
    // No test for -1 is needed here: the first nine were checked above and the tenth has just
    // matched a digit.
    for (int i = 0; i < 10; ++i)
        soma += ValorDigito(s[i]) * (11 - i);
    return ValorDigito(s[10]) == digitoModulo11(soma);
}

// Needs exactly 14 characters. For 112223330001 the first weights sum to 102, remainder 3, giving
// 8; the second sum is 120, remainder 10, giving 1, so the number ends in 81.
bool confereCNPJ(const QString& s) {
    static constexpr int pesos1[12] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int pesos2[12] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3};
    int valores[12];
    for (int i = 0; i < 12; ++i) {
        valores[i] = ValorCaractereCNPJ(s[i], i + 1);
        if (valores[i] < 0)
            return false;
    }
    int soma = 0;
    for (int i = 0; i < 12; ++i)
        soma += valores[i] * pesos1[i];
    const int dv1 = digitoModulo11(soma);
    if (ValorCaractereCNPJ(s[12], 13) != dv1)
        return false;
    // The first check digit takes part in the second sum as the thirteenth position, with weight
    // 2; pesos2 holds only the twelve before it.
    soma = dv1 * 2;
    for (int i = 0; i < 12; ++i)
        soma += valores[i] * pesos2[i];
    return ValorCaractereCNPJ(s[13], 14) == digitoModulo11(soma);
}

} // namespace

// Punctuation, spaces and other signs are dropped first, and the remaining length alone picks the
// check. A text of 11 characters with a letter in it goes to confereCPF and is refused there.
bool ValidaCPFCNPJ(const QString& texto) {
    QString s;
    for (QChar c : texto) {
        if (c >= u'0' && c <= u'9')
            s += c;
        else if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
            s += c.toUpper();
    }
    if (s.size() == 11)
        return confereCPF(s);
    if (s.size() == 14)
        return confereCNPJ(s);
    return false;
}

// -------------------------------------------------------------------- processes

bool EncerraProcesso(const QString& programa) {
    const QString procurado = nomePrograma(programa);
    // An empty name would match any listed process whose executable name is empty too.
    if (procurado.isEmpty())
        return false;
    bool resultado = false;
    for (const velk::ProcessoSistema& p : velk::ListaProcessos()) {
        // Both sides lose their folder and ".exe" before the comparison, so a Windows-style name
        // finds the Linux process, in any letter case.
        if (nomePrograma(p.executavel).compare(procurado, Qt::CaseInsensitive) != 0)
            continue;
        resultado = ::kill(pid_t(p.pid), SIGKILL) == 0;
    }
    return resultado;
}

// -------------------------------------------------------------------- files

void ApagaPasta(const QString& pasta) {
    const QString local = caminhoLocal(pasta);
    apagaArquivosDe(local);
    QDir().rmdir(local);
}

void LimpaPasta(const QString& pasta) {
    apagaArquivosDe(caminhoLocal(pasta));
}

QString VersaoArquivo(const QString& arquivo) {
    const QString versao = velk::LeVersaoExecutavel(caminhoLocal(arquivo));
    if (versao.isEmpty())
        return QStringLiteral("1000");
    QString r;
    for (const QString& parte : versao.split(u'.')) {
        bool ok = false;
        const qulonglong n = parte.toULongLong(&ok);
        if (!ok)
            return QStringLiteral("1000");
        r += QString::number(n);
    }
    return r;
}

QString LeIniArquivo(const QString& arquivo, const QString& secao, const QString& chave) {
    return velk::TIniFile(caminhoLocal(arquivo)).ReadString(secao, chave, QString());
}

bool CompactaPasta(const QString& pasta, const QString& destino, const QString& nome,
                   QString* erro) {
    // The caller may pass no place for the reason, so the pointer is tested before it is written;
    // returning false lets each failure end in a single return.
    const auto falha = [erro](const QString& porque) {
        if (erro)
            *erro = porque;
        return false;
    };
    const QString origem = caminhoLocal(pasta);
    const QString arquivo = caminhoLocal(destino) + u'/' + nome + QStringLiteral(".zip");
    if (!QFileInfo(origem).isDir())
        return falha(QStringLiteral("Pasta não encontrada: ") + origem);

    // Stable entry order; the archive itself is left out when it lies inside.
    QStringList itens;
    QDirIterator it(origem, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QString arquivoLimpo = QDir::cleanPath(QFileInfo(arquivo).absoluteFilePath());
    while (it.hasNext()) {
        const QString caminho = it.next();
        if (QDir::cleanPath(caminho) != arquivoLimpo)
            itens << caminho;
    }
    itens.sort();

    int codigo = 0;
    // zip_discard as the deleter means that any early return drops the pending archive without
    // writing it.
    std::unique_ptr<zip_t, void (*)(zip_t*)> zip(
        zip_open(QFile::encodeName(arquivo).constData(), ZIP_CREATE | ZIP_TRUNCATE, &codigo),
        zip_discard);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, codigo);
        const QString texto = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return falha(arquivo + QStringLiteral(": ") + texto);
    }
    // Reads the message from the open archive, so it must run before the handle is discarded, as
    // it does inside each return.
    const auto falhaZip = [&](const QString& item) {
        return falha(item + QStringLiteral(": ") +
                     QString::fromUtf8(zip_error_strerror(zip_get_error(zip.get()))));
    };
    const QDir base(origem);
    for (const QString& caminho : std::as_const(itens)) {
        const QFileInfo info(caminho);
        // Entry names are relative to the packed folder, so the archive does not carry the
        // machine's own path.
        const QByteArray entrada = base.relativeFilePath(caminho).toUtf8();
        if (info.isDir()) {
            if (zip_dir_add(zip.get(), entrada.constData(), ZIP_FL_ENC_UTF_8) < 0)
                return falhaZip(caminho);
            continue;
        }
        zip_source_t* fonte =
            zip_source_file(zip.get(), QFile::encodeName(caminho).constData(), 0, 0);
        if (!fonte)
            return falhaZip(caminho);
        const zip_int64_t indice =
            zip_file_add(zip.get(), entrada.constData(), fonte, ZIP_FL_ENC_UTF_8);
        // libzip takes over the source only when the entry is added; after a failure it is still
        // ours to free.
        if (indice < 0) {
            zip_source_free(fonte);
            return falhaZip(caminho);
        }
        if (zip_set_file_compression(zip.get(), zip_uint64_t(indice), ZIP_CM_DEFLATE, 0) < 0)
            return falhaZip(caminho);
    }
    // libzip reads and compresses the files during this call, so one that has become unreadable
    // shows up as a failure here and not when it was added.
    if (zip_close(zip.get()) != 0)
        return falhaZip(arquivo);
    // A successful close has already freed the handle; without the release the deleter would free
    // it a second time. After a failed close the handle is still ours, and the deleter discards
    // it.
    zip.release();
    if (itens.isEmpty()) {
        // libzip writes no file for an archive without entries; an empty
        // archive is its end record alone.
        QFile vazio(arquivo);
        if (!vazio.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return falha(arquivo + QStringLiteral(": ") + vazio.errorString());
        // The record is the 4-byte signature plus 18 zero bytes, 22 in all: the zero counts, sizes
        // and offset of an archive with no entries and no comment.
        QByteArray registro("PK\x05\x06", 4);
        registro.append(18, '\0');
        if (vazio.write(registro) != registro.size() || !vazio.flush())
            return falha(arquivo + QStringLiteral(": ") + vazio.errorString());
        return true;
    }
    return true;
}

// Moves rather than copies: the sources no longer exist at the origin after success. Wildcards are
// accepted only in the last part of the origin, and several matches go into the destination
// folder, which is created if needed.
bool CopiaArquivos(QWidget* dono, const QString& origem, const QString& destino, bool silencioso) {
    Q_UNUSED(dono);
    Q_UNUSED(silencioso);
    QString origemTexto = origem;
    origemTexto.replace(u'\\', u'/');
    // The replacement above swaps one character for one, so this position is also valid in origem,
    // which is cut with it below.
    const qsizetype barra = origemTexto.lastIndexOf(u'/');
    const QString ultimo = barra >= 0 ? origemTexto.mid(barra + 1) : origemTexto;

    QStringList fontes;
    const bool varias = temCuringa(ultimo);
    if (varias) {
        const QString pasta = caminhoLocal(barra >= 0 ? origem.left(barra + 1) : QString());
        // "*.*" takes every name, with or without a dot.
        const QString filtro = ultimo == QStringLiteral("*.*") ? QStringLiteral("*") : ultimo;
        QDir dir(pasta);
        dir.setNameFilters({filtro});
        for (const QString& n :
             dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            fontes << dir.filePath(n);
        if (fontes.isEmpty())
            return false; // nothing to move is a failed move
    } else {
        fontes << caminhoLocal(origem);
    }

    const QString alvo = caminhoLocal(destino);
    const bool pastaAlvo = QFileInfo(alvo).isDir();
    // Without wildcards and with no folder at the destination, the last part of the destination is
    // the new name. If a folder is there, the source goes into it under its own name.
    if (!varias && !pastaAlvo) {
        // A single source takes the destination's name.
        const QString pai = QFileInfo(alvo).absolutePath();
        if (!QDir().mkpath(pai))
            return false;
        return moveItem(fontes.first(), alvo);
    }
    if (!pastaAlvo && !QDir().mkpath(alvo))
        return false;
    bool ok = true;
    for (const QString& f : std::as_const(fontes)) {
        // A folder cannot go into itself: the destination (or a folder that
        // holds it) matched by the wildcards stays where it is.
        if (dentroDe(alvo, f))
            continue;
        // As in moveConteudo, the move is called before ok is looked at, so a failed item does not
        // hold back the others.
        ok = moveItem(f, alvo + u'/' + QFileInfo(f).fileName()) && ok;
    }
    return ok;
}

// -------------------------------------------------------------------- password

QString DesembaralhaSenha(const QString& texto) {
    const QString limpo = texto.trimmed();
    QString r;
    r.reserve(limpo.size());
    for (QChar c : limpo) {
        // Spaces at both ends were trimmed and are not part of the password. A character outside
        // the table has no position to look up, so it yields the first character of the clear
        // table.
        const size_t pos = kTabelasSenha.embaralhado.find(c.unicode());
        r += QChar(pos == std::u16string_view::npos ? kTabelasSenha.claro.front()
                                                    : kTabelasSenha.claro[pos]);
    }
    return r;
}

QString EmbaralhaSenha(const QString& texto) {
    QString r;
    r.reserve(texto.size());
    for (QChar c : texto) {
        const size_t pos = kTabelasSenha.claro.find(c.unicode());
        // The reverse lookup of DesembaralhaSenha. A character outside the table, such as a space,
        // passes through unchanged.
        r += pos == std::u16string_view::npos ? c : QChar(kTabelasSenha.embaralhado[pos]);
    }
    return r;
}
